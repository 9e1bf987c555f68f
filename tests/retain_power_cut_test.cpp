// Retained values through a power cut at any moment of a save: a run makes
// four saves while every file call is recorded; then, for a cut after each
// call in turn, the disk is rebuilt as the cut leaves it (data not flushed
// and folder changes not flushed dropped, power_cut_disk.h), and a restart
// restores from it. It must find the last or the one-before-last save that
// reached the disk, never one older than the last complete save, and never
// the defaults once a save was complete.
#include "power_cut_disk.h"
#include "retain_fixture.h"

namespace {

namespace fs = std::filesystem;
using namespace qxtest::retain_files;

constexpr const char *kTemporary = "retain_buffer_file.tmp";
const bytes kHash = {0xC0, 0xFF, 0xEE};

qxtest::file_call_log *recording = nullptr;

void record_call(const plat_file_event *event) { recording->record(*event); }

// What the saves of a run had put on the disk by some moment: the values
// of each save whose new file was flushed, and which of them was complete
// (renamed into place and its folder flushed; -1 for none yet).
struct saves_so_far {
    std::vector<bytes> flushed;
    int complete = -1;
};

bytes values_area(const bytes &image)
{
    const auto from = image.begin() + 8 + static_cast<long>(kHash.size());
    return {from, from + kRetainSize};
}

saves_so_far saves_before(const std::vector<qxtest::file_call> &calls,
                          size_t count)
{
    saves_so_far saves;
    std::map<plat_file, bytes> written;
    bool renamed_into_place = false;
    for (size_t i = 0; i < count; ++i) {
        const qxtest::file_call &c = calls[i];
        if (!c.succeeded)
            continue;
        // Handles are reused from one save to the next.
        if (c.call == plat_file_call::create)
            written[c.file].clear();
        if (c.call == plat_file_call::write)
            written[c.file].insert(written[c.file].end(), c.data.begin(),
                                   c.data.end());
        if (c.call == plat_file_call::sync)
            saves.flushed.push_back(values_area(written[c.file]));
        if (c.call == plat_file_call::replace &&
            fs::path(c.to).filename() == kFile)
            renamed_into_place = true;
        if (c.call == plat_file_call::folder_sync && renamed_into_place) {
            saves.complete = static_cast<int>(saves.flushed.size()) - 1;
            renamed_into_place = false;
        }
    }
    return saves;
}

void lay_out(const qxtest::folder_contents &state)
{
    for (const char *name : {kFile, kBackup, kTemporary})
        fs::remove(name);
    for (const auto &[name, content] : state)
        write_file(name.c_str(), content);
}

// Which save the restored values are, counted from the first; -1 for the
// defaults, -2 for none of them.
int which_save(const bytes &restored, const saves_so_far &saves)
{
    for (int i = static_cast<int>(saves.flushed.size()) - 1; i >= 0; --i) {
        if (saves.flushed[static_cast<size_t>(i)] == restored)
            return i;
    }
    return restored == retained_values{}.area() ? -1 : -2;
}

class retain_power_cut : public retain {
protected:
    // Four saves: three cycles two seconds apart, then the stop's.
    std::vector<qxtest::file_call> record_a_run()
    {
        qxtest::file_call_log log;
        recording = &log;
        watch(record_call);
        set_id("C0FFEE");
        p->start_manual();
        for (int save = 0; save < 3; ++save) {
            set_clock(1000 + 2 * save);
            put_values(sample_values(save));
            p->cycle();
            settle();
        }
        put_values(sample_values(3));
        p->stop();
        watch(nullptr);
        recording = nullptr;
        return log.calls();
    }
    void watch(plat_file_observer observer)
    {
        p->symbol<void(plat_file_observer)>("qx_probe_watch_files")(observer);
    }
    void set_clock(int32_t seconds)
    {
        p->symbol<void(int32_t)>("qx_probe_set_clock")(seconds);
    }
    bytes restored_values()
    {
        p->start_manual();
        const bytes area = values().area();
        p->stop();
        return area;
    }
};

TEST_F(retain_power_cut, restores_one_of_the_last_two_saves_after_any_call)
{
    const std::vector<qxtest::file_call> calls = record_a_run();
    ASSERT_EQ(saves_before(calls, calls.size()).complete, 3)
        << "four complete saves";

    qxtest::power_cut_disk disk;
    for (size_t cut = 0; cut <= calls.size(); ++cut) {
        if (cut > 0)
            disk.apply(calls[cut - 1]);
        const saves_so_far saves = saves_before(calls, cut);
        const int newest = static_cast<int>(saves.flushed.size()) - 1;
        const auto states = disk.states_after_cut();
        for (size_t kept = 0; kept < states.size(); ++kept) {
            SCOPED_TRACE("cut after call " + std::to_string(cut) + ", " +
                         std::to_string(kept) + " folder changes kept");
            lay_out(states[kept]);
            const int restored = which_save(restored_values(), saves);
            ASSERT_NE(restored, -2) << "values of no save";
            if (saves.complete >= 0)
                EXPECT_GE(restored, std::max(saves.complete, newest - 1));
            else
                EXPECT_TRUE(restored == -1 || restored == newest);
        }
    }
    set_clock(-1);
}

// Each save flushes its new file before the rename, and the folder after.
TEST_F(retain_power_cut, a_save_flushes_the_file_then_renames_then_the_folder)
{
    const std::vector<qxtest::file_call> calls = record_a_run();
    std::vector<plat_file_call> second_save;
    int saves_seen = 0;
    for (const qxtest::file_call &c : calls) {
        if (c.call == plat_file_call::create)
            ++saves_seen;
        if (saves_seen == 2)
            second_save.push_back(c.call);
        EXPECT_TRUE(c.succeeded);
    }
    using call = plat_file_call;
    const std::vector<call> expected = {
        call::create,  call::write,   call::sync,       call::close,
        call::replace, call::replace, call::folder_sync};
    EXPECT_EQ(second_save, expected)
        << "the old file to the backup, the new one over it";
    set_clock(-1);
}

} // namespace
