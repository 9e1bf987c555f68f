// The host's debug session against running libraries driven by hand
// cycles: forcing and decoding by name, releasing one or all, edits that
// fail leaving nothing forced, and the sample stream ending at stop.
#include "debug/debug_session.h"
#include "plc_test.h"

#include <functional>
#include <thread>

namespace qxhost {
// Readable failures: NAME=VALUE.
void PrintTo(const named_value &value, std::ostream *out)
{
    *out << value.name << "=" << value.value;
}
} // namespace qxhost

namespace {

using qxhost::debug_sample;
using qxhost::debug_session;
using qxhost::named_value;
using qxtest::plc_test;

using values = std::vector<named_value>;

// Tests edit the session by name, run cycles one at a time and compare two views: the decoded
// sample and the flags held by the library. Edits followed by apply() show in the next cycle's
// sample. Without apply(), reading a sample hands the changed list over, so that sample still has
// the old list and the one after it has the new.
class host_debug_session : public plc_test {
protected:
    // A started dorvik1 (IN_A, IN_B, AND_OUT1 = AND_OUT2 = IN_A AND IN_B).
    void start(const std::string &name = "dorvik1")
    {
        plc_ = name == "access_kinds" ? load_fixture(name) : load(name);
        plc_->start_manual();
        session_ = std::make_unique<debug_session>(plc_->lib());
    }

    // One cycle, then the sample it published.
    debug_sample cycle_and_sample()
    {
        // One cycle is paired with one read. A sample left unread would make each later call
        // return an older one, and the tests that count samples after an edit would be off by one.
        plc_->cycle();
        std::optional<debug_sample> sample = session_->next_sample();
        // An empty result means the stream has ended; throwing lets callers use the sample without
        // checking it.
        if (!sample)
            throw std::runtime_error("the sample stream ended");
        return *sample;
    }

    // Reads the flags from the running library rather than the session's own list, so a test sees
    // what was really handed over.
    uint8_t flags(const std::string &name)
    {
        return plc_->flags(plc_->index_of(name));
    }

    std::unique_ptr<qxtest::plc> plc_;
    // Declared after plc_ so that it is destroyed first, while the library it was built on is
    // still there.
    std::unique_ptr<debug_session> session_;
};

TEST_F(host_debug_session, forces_inputs_by_name_and_decodes_the_sample_by_name)
{
    start();
    session_->watch("AND_OUT1");
    // The names are given out of order and in mixed case on purpose: the sample below still lists
    // IN_A first, under its declared spelling.
    session_->force({{"IN_B", "TRUE"}, {"in_a", "1"}});
    session_->apply();
    const debug_sample sample = cycle_and_sample();
    EXPECT_EQ(sample.tick, qxtest::shared(plc_->api().__tick));
    EXPECT_EQ(
        sample.values,
        (values{{"IN_A", "TRUE"}, {"IN_B", "TRUE"}, {"AND_OUT1", "TRUE"}}));
    // Forcing also watches: IN_A was never watched explicitly, yet it carries both flags and
    // appears in the sample.
    EXPECT_EQ(flags("IN_A"), VAR_WATCHED | VAR_FORCED);
    EXPECT_EQ(flags("AND_OUT1"), VAR_WATCHED);
    EXPECT_EQ(flags("AND_OUT2"), 0);
}

TEST_F(host_debug_session, releasing_one_keeps_the_others_forced)
{
    start();
    // Both outputs are forced against their logic: TRUE AND TRUE computes TRUE, so a forced FALSE
    // shows that the force holds and a change to TRUE shows that it has gone.
    session_->force({{"IN_A", "TRUE"},
                     {"IN_B", "TRUE"},
                     {"AND_OUT1", "FALSE"},
                     {"AND_OUT2", "FALSE"}});
    session_->apply();
    EXPECT_EQ(cycle_and_sample().values, (values{{"IN_A", "TRUE"},
                                                 {"IN_B", "TRUE"},
                                                 {"AND_OUT1", "FALSE"},
                                                 {"AND_OUT2", "FALSE"}}));
    session_->release("AND_OUT2");
    cycle_and_sample(); // hands the changed list over
    EXPECT_EQ(cycle_and_sample().values, (values{{"IN_A", "TRUE"},
                                                 {"IN_B", "TRUE"},
                                                 {"AND_OUT1", "FALSE"},
                                                 {"AND_OUT2", "TRUE"}}));
    EXPECT_EQ(flags("AND_OUT1"), VAR_WATCHED | VAR_FORCED);
    // Release takes away the force only; the variable stays watched until unwatch, which clears
    // the last flag further down.
    EXPECT_EQ(flags("AND_OUT2"), VAR_WATCHED);

    session_->release_all();
    cycle_and_sample();
    // The inputs stay TRUE with no force on them, since the program doesn't compute them, and the
    // outputs are TRUE because they are computed again.
    EXPECT_EQ(cycle_and_sample().values, (values{{"IN_A", "TRUE"},
                                                 {"IN_B", "TRUE"},
                                                 {"AND_OUT1", "TRUE"},
                                                 {"AND_OUT2", "TRUE"}}));
    for (const char *name : {"IN_A", "IN_B", "AND_OUT1", "AND_OUT2"})
        EXPECT_EQ(flags(name), VAR_WATCHED) << name;

    session_->unwatch("IN_B");
    cycle_and_sample();
    EXPECT_EQ(
        cycle_and_sample().values,
        (values{{"IN_A", "TRUE"}, {"AND_OUT1", "TRUE"}, {"AND_OUT2", "TRUE"}}));
    EXPECT_EQ(flags("IN_B"), 0);
}

// A sample published before an edit is decoded with the list it was built
// from: here the old list's one byte is IN_B's, never IN_A's.
TEST_F(host_debug_session, a_sample_waiting_during_an_edit_keeps_its_own_names)
{
    start();
    session_->force("IN_B", "TRUE");
    session_->apply();
    plc_->cycle();
    // The edit comes after the cycle has published its sample and before that sample is read,
    // which is the moment when old bytes could meet new names.
    session_->watch("IN_A");
    EXPECT_EQ(session_->next_sample()->values, (values{{"IN_B", "TRUE"}}));
    // One cycle is enough here because the read just above already handed the new list over.
    EXPECT_EQ(cycle_and_sample().values,
              (values{{"IN_A", "FALSE"}, {"IN_B", "TRUE"}}));
}

// An edit that must throw a session_error. The reason may stand anywhere in the message, and what
// names the row in a failure report.
struct bad_edit {
    const char *what;
    std::function<void(debug_session &)> edit;
    const char *reason;
};

// Several rows start with a valid FLAG=TRUE and fail on a later entry, so an edit that applied its
// entries one by one would leave FLAG forced. The list is checked after each row, which ties any
// leftover to the edit that caused it.
TEST_F(host_debug_session, an_edit_that_fails_changes_nothing)
{
    start("access_kinds");
    session_->watch("FLAG");
    session_->force("COUNT", "7");
    const bad_edit edits[] = {
        {"unknown name", [](debug_session &s) { s.watch("NOPE"); },
         "no variable named NOPE in access_kinds"},
        {"no type", [](debug_session &s) { s.watch("UNTYPED"); },
         "UNTYPED has no type"},
        {"one bad value of several",
         [](debug_session &s) {
             // INT ends at 32767, so 40000 is refused after FLAG has already been accepted as
             // good.
             s.force({{"FLAG", "TRUE"}, {"COUNT", "40000"}});
         },
         "COUNT (INT): '40000' is outside INT"},
        {"one unknown name of several",
         [](debug_session &s) {
             s.force({{"FLAG", "TRUE"}, {"NOPE", "1"}});
         },
         "no variable named NOPE"},
        {"force without a type",
         [](debug_session &s) { s.force("UNTYPED", "1"); },
         "UNTYPED has no type"},
        {"release of a name not forced",
         [](debug_session &s) { s.release("FLAG"); }, "FLAG is not forced"},
        {"release of a name not watched",
         [](debug_session &s) { s.release("NAME"); }, "NAME is not watched"},
        {"unwatch of a name not watched",
         [](debug_session &s) { s.unwatch("NAME"); }, "NAME is not watched"},
    };
    for (const bad_edit &bad : edits) {
        SCOPED_TRACE(bad.what);
        try {
            bad.edit(*session_);
            // Reached only when the edit returned without throwing.
            ADD_FAILURE() << "accepted";
        } catch (const qxhost::session_error &e) {
            EXPECT_NE(std::string(e.what()).find(bad.reason), std::string::npos)
                << e.what();
        }
        const std::vector<qxhost::watch_entry> list = session_->watch_list();
        ASSERT_EQ(list.size(), 2u);
        EXPECT_EQ(list[0].name, "FLAG");
        // An empty forced_value marks an entry that is watched but not forced.
        EXPECT_EQ(list[0].forced_value, "");
        EXPECT_EQ(list[1].name, "COUNT");
        EXPECT_EQ(list[1].forced_value, "7");
    }
    // Applied only after all the failed edits, so the library's flags would also show anything
    // they left pending.
    session_->apply();
    EXPECT_EQ(flags("FLAG"), VAR_WATCHED);
    EXPECT_EQ(flags("COUNT"), VAR_WATCHED | VAR_FORCED);
    EXPECT_EQ(cycle_and_sample().values,
              (values{{"FLAG", "FALSE"}, {"COUNT", "7"}}));
}

TEST_F(host_debug_session, a_bad_value_on_a_fresh_session_forces_nothing)
{
    start();
    EXPECT_THROW(session_->force({{"IN_A", "TRUE"}, {"IN_B", "maybe"}}),
                 qxhost::session_error);
    session_->apply();
    // Looks at each variable of the description, not just the two named, to show that the valid
    // IN_A=TRUE was not kept either.
    for (const qxhost::variable_info &v : plc_->lib().description().variables)
        EXPECT_EQ(plc_->flags(v.index), 0) << v.name;
    // The cycle still publishes a sample when nothing is watched; it has no values, which differs
    // from the end of the stream.
    EXPECT_TRUE(cycle_and_sample().values.empty());
}

// Every access kind and a mix of sizes, with a STRING of its own length
// in the middle of the sample.
TEST_F(host_debug_session, forces_and_decodes_every_access_kind_by_name)
{
    start("access_kinds");
    *plc_->symbol<double>("ratio_target") = 0.25;
    session_->watch("FLAG");
    // Asked for second but expected last in the sample, which again doesn't follow the order of
    // the requests. Its 0.25 comes from ratio_target, set above, so the value is read through the
    // reference.
    session_->watch("RATIO_REF");
    session_->force({{"COUNT", "-5"},
                     {"WORD_REF", "16#BEEF"},
                     {"LAMP_OUT", "TRUE"},
                     {"TEXT_OUT", "'out'"},
                     {"PERIOD", "T#1s300ms"},
                     {"NAME", "'hello'"},
                     {"RATIO", "2.5"}});
    session_->apply();
    EXPECT_EQ(cycle_and_sample().values, (values{{"FLAG", "FALSE"},
                                                 {"COUNT", "-5"},
                                                 {"WORD_REF", "16#BEEF"},
                                                 {"LAMP_OUT", "TRUE"},
                                                 {"TEXT_OUT", "'out'"},
                                                 {"PERIOD", "T#1s300ms"},
                                                 {"NAME", "'hello'"},
                                                 {"RATIO", "2.5"},
                                                 {"RATIO_REF", "0.25"}}));
    // The force must reach the variable that LAMP_OUT refers to, not just the sample's bytes.
    EXPECT_EQ(*plc_->symbol<uint8_t>("lamp_target"), 1);
    EXPECT_EQ(plc_->get<int16_t>("COUNT"), -5);
    EXPECT_EQ(plc_->get<double>("RATIO"), 2.5);
}

// A write holds its value for the one cycle whose sample shows it: an
// input keeps it afterwards, an output is computed again, and a variable
// watched only for the write leaves the list.
TEST_F(host_debug_session, a_write_lasts_one_cycle_and_an_input_keeps_it)
{
    start();
    session_->watch("IN_A");
    session_->force("IN_B", "TRUE");
    session_->apply();
    cycle_and_sample();
    // AND_OUT1 isn't watched yet, so the write adds it to the list for its own duration: three
    // entries now, two again once the write is over.
    session_->write({{"IN_A", "TRUE"}, {"AND_OUT1", "TRUE"}});
    EXPECT_EQ(session_->watch_list().size(), 3u);
    EXPECT_EQ(session_->watch_list()[0].forced_value, "") << "not forced";
    // No apply() followed the write, so this sample was built with the old list; reading it hands
    // the write over.
    EXPECT_EQ(cycle_and_sample().values.size(), 2u) << "built before it";
    // A write is carried out as a force, which is why the flag is set now, before the cycle that
    // uses it.
    EXPECT_EQ(flags("IN_A"), VAR_WATCHED | VAR_FORCED);
    EXPECT_EQ(
        cycle_and_sample().values,
        (values{{"IN_A", "TRUE"}, {"IN_B", "TRUE"}, {"AND_OUT1", "TRUE"}}));
    // Reading the sample that shows the write has also ended it, so no further call is needed to
    // release IN_A.
    EXPECT_EQ(flags("IN_A"), VAR_WATCHED) << "released";
    EXPECT_EQ(flags("AND_OUT1"), 0) << "unwatched again";
    // With IN_B FALSE the output computes to FALSE, so a written TRUE that lingered on AND_OUT1
    // would be seen at the end.
    session_->force("IN_B", "FALSE");
    cycle_and_sample(); // built before the force
    // Several cycles show that IN_A keeps the written TRUE by itself, with no force renewing it.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(cycle_and_sample().values,
                  (values{{"IN_A", "TRUE"}, {"IN_B", "FALSE"}}));
    EXPECT_FALSE(plc_->get_bool("AND_OUT1")) << "the output is computed";
    const std::vector<qxhost::watch_entry> list = session_->watch_list();
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].name, "IN_A");
    EXPECT_EQ(list[0].forced_value, "");
}

TEST_F(host_debug_session, a_write_that_does_not_fit_writes_nothing)
{
    start("access_kinds");
    session_->force("COUNT", "7");
    const qxhost::project_description &description = plc_->lib().description();
    const qxhost::variable_info *flag = description.find("FLAG");
    const qxhost::variable_info *period = description.find("PERIOD");
    // A copy with the same contents at another address. A raw write must point at the session's
    // own description, so an equal name and index are not enough.
    const qxhost::variable_info stranger = *flag;
    const bad_edit writes[] = {
        {"unknown name",
         [](debug_session &s) {
             s.write({{"FLAG", "TRUE"}, {"NOPE", "1"}});
         },
         "no variable named NOPE in access_kinds"},
        {"value out of range",
         [](debug_session &s) {
             // 16#10000 is 65536, one more than a WORD holds.
             s.write({{"FLAG", "TRUE"}, {"WORD_REF", "16#10000"}});
         },
         "WORD_REF (WORD): "},
        {"a forced variable", [](debug_session &s) { s.write("COUNT", "8"); },
         "COUNT is forced: release it before writing"},
        {"bytes of the wrong size",
         [&](debug_session &s) {
             // FLAG's single byte fits, but PERIOD gets 3 bytes where TIME takes 8, so the whole
             // write is refused.
             s.write({{flag, {1}}, {period, {1, 2, 3}}});
         },
         "PERIOD (TIME): 3 bytes given, the type takes 8"},
        {"a variable of another description",
         [&](debug_session &s) {
             s.write({{&stranger, {1}}});
         },
         "a write names no variable of access_kinds"},
        {"no variable",
         [](debug_session &s) {
             s.write({qxhost::raw_value{nullptr, {1}}});
         },
         "a write names no variable of access_kinds"},
    };
    for (const bad_edit &bad : writes) {
        SCOPED_TRACE(bad.what);
        try {
            bad.edit(*session_);
            ADD_FAILURE() << "accepted";
        } catch (const qxhost::session_error &e) {
            EXPECT_NE(std::string(e.what()).find(bad.reason), std::string::npos)
                << e.what();
        }
        // The one entry is the forced COUNT. FLAG, valid in several rows, must not be left on the
        // list by a write that failed.
        ASSERT_EQ(session_->watch_list().size(), 1u) << "nothing added";
    }
    // The same raw form is accepted once pointer and size are right. With apply() before the
    // cycle, the first sample already shows it.
    session_->write({{flag, {1}}});
    session_->apply();
    EXPECT_EQ(cycle_and_sample().values,
              (values{{"FLAG", "TRUE"}, {"COUNT", "7"}}));
}

TEST_F(host_debug_session, stopping_ends_the_sample_stream_of_a_waiting_thread)
{
    start();
    session_->watch("IN_A");
    session_->apply();
    // The final cycle may publish one more sample before the stop's empty
    // wake-up; the thread then sees the end and returns.
    std::thread reader([&] {
        // The samples themselves don't matter; the loop runs until next_sample() comes back empty.
        while (session_->next_sample()) {
        }
    });
    session_->close();
    plc_->stop();
    // If the stop failed to wake the reader, the test would hang here rather than report a
    // failure.
    reader.join();
    // The end is lasting: another call returns empty at once instead of waiting for a sample.
    EXPECT_FALSE(session_->next_sample());
}

} // namespace
