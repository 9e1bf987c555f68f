/*
 * Checks a retain file as plain bytes and turns its values area into a save that can be compared
 * and printed. valid_area hands out the area only when size, header and CRC agree, and an empty
 * vector otherwise. decode_area checks no bounds, so its pointer must reach layout::size bytes, as
 * a non-empty result does.
 */
#include "retain_image.h"

#include "generation.h"

#include <zlib.h>

#include <cstring>
#include <fstream>
#include <iterator>

namespace crash {

namespace {

using layout = generation::area_layout;

template <class T> T read_at(const uint8_t *bytes, uint32_t offset)
{
    // Offsets such as 9 and 11 are unaligned, so the value is copied out, not read through a cast
    // pointer.
    T value;
    std::memcpy(&value, bytes + offset, sizeof value);
    return value;
}

template <class T>
bool holds(const uint8_t *area, uint32_t offset, const T &expected)
{
    return std::memcmp(area + offset, &expected, sizeof expected) == 0;
}

bool all_cells_carry(const uint8_t *area, int32_t g)
{
    // g_dint is left out because decode_area took g from it. Strings are compared whole, so the
    // bytes behind a text must be zero, as text_of leaves them.
    bool same = holds(area, layout::g_bool, generation::bool_of(g)) &&
                holds(area, layout::g_int, generation::int_of(g)) &&
                holds(area, layout::g_lint, generation::lint_of(g)) &&
                holds(area, layout::g_real, generation::real_of(g)) &&
                holds(area, layout::g_lreal, generation::lreal_of(g)) &&
                holds(area, layout::g_time, generation::time_of(g)) &&
                holds(area, layout::g_string, generation::text_of(g, -1)) &&
                holds(area, layout::g_word, generation::word_of(g));
    for (uint32_t i = 0; same && i < generation::kBulkCells; ++i)
        same = holds(area, layout::bulk + i * sizeof(IEC_STRING),
                     generation::text_of(g, static_cast<int32_t>(i)));
    return same;
}

std::vector<uint8_t> program_hash()
{
    std::vector<uint8_t> hash;
    const std::string id = kProgramId;
    // Two hex digits make one byte: the 16 digits of kProgramId give 8 bytes, the first 0xC0.
    for (size_t i = 0; i + 1 < id.size(); i += 2)
        hash.push_back(
            static_cast<uint8_t>(std::stoul(id.substr(i, 2), nullptr, 16)));
    return hash;
}

} // namespace

save_id decode_area(const uint8_t *area)
{
    save_id save;
    save.runs = read_at<uint32_t>(area, layout::runs);
    save.tick = read_at<uint32_t>(area, layout::save_tick);
    save.generation = read_at<int32_t>(area, layout::g_dint);
    save.consistent = all_cells_carry(area, save.generation);
    return save;
}

std::vector<uint8_t> valid_area(const std::string &file_name)
{
    std::ifstream in(file_name, std::ios::binary);
    const std::vector<uint8_t> file{std::istreambuf_iterator<char>(in), {}};
    const std::vector<uint8_t> hash = program_hash();
    const size_t header = 8 + hash.size();
    // A file that cannot be opened reads as empty and ends here. The size is settled first because
    // the reads below check no bounds.
    if (file.size() != header + layout::size + 4)
        return {};
    if (read_at<uint32_t>(file.data(), 0) != layout::size ||
        read_at<uint32_t>(file.data(), 4) != hash.size() ||
        std::memcmp(file.data() + 8, hash.data(), hash.size()) != 0)
        return {};
    const size_t body = file.size() - 4;
    // The CRC covers the header as well as the values, all but its own four bytes at the end.
    const auto crc =
        static_cast<uint32_t>(crc32(0, file.data(), static_cast<uInt>(body)));
    if (read_at<uint32_t>(file.data(), static_cast<uint32_t>(body)) != crc)
        return {};
    return {file.begin() + static_cast<long>(header),
            file.begin() + static_cast<long>(body)};
}

std::string to_text(const save_id &save)
{
    return "run " + std::to_string(save.runs) + " tick " +
           std::to_string(save.tick) + " generation " +
           std::to_string(save.generation) +
           (save.consistent ? "" : " (mixed)");
}

} // namespace crash
