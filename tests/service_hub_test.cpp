// The service's hub on dorvik1 running on its own timer: the clients'
// watches merged into one session, forces owned by the client that set them
// last, a client's end taking its forces and watches with it, writes, and
// samples handed out whole.
#include "plc_test.h"
#include "service/plc_hub.h"

#include "clock/host_clock.h"

#include <atomic>
#include <functional>
#include <set>
#include <thread>

namespace {

using qxhost::hub_client;
using qxhost::plc_hub;
using qxhost::shared_sample;

// The pointer points into the sample, so it lives only as long as the caller keeps that sample. A
// name the sample lacks gives nullptr.
const std::string *value_in(const qxhost::debug_sample &sample,
                            const std::string &name)
{
    for (const qxhost::named_value &value : sample.values) {
        if (value.name == name)
            return &value.value;
    }
    return nullptr;
}

std::set<std::string> names_in(const qxhost::debug_sample &sample)
{
    std::set<std::string> names;
    for (const qxhost::named_value &value : sample.values)
        names.insert(value.name);
    return names;
}

// Each test gets a freshly loaded dorvik1 and its own hub, not yet started. Tests can therefore
// connect clients and watch variables before the first cycle.
class service_hub : public qxtest::plc_test {
protected:
    void SetUp() override
    {
        plc_ = load("dorvik1");
        *plc_->api().common_ticktime__ = 2000000;
        hub_ = std::make_unique<plc_hub>(plc_->lib());
    }
    void TearDown() override { hub_->stop(); }

    // Waits (at most a few seconds) for a sample that satisfies wanted,
    // published after this call.
    bool sample_where(
        const std::function<bool(const qxhost::debug_sample &)> &wanted)
    {
        // One extra publication covers a cycle already under way at the call. With 10 published
        // now, after is 11 and a sample counts only once 12 have been published.
        const uint64_t after = hub_->samples_published() + 1;
        const int64_t deadline = qxhost::now_ns() + 5000000000;
        while (qxhost::now_ns() < deadline) {
            const shared_sample sample = hub_->latest();
            // latest() can be null before the first publication, so that is checked before wanted
            // sees the sample. Polling can skip samples, so wanted must describe a state that
            // lasts, not a single cycle.
            if (sample && hub_->samples_published() > after && wanted(*sample))
                return true;
            qxhost::sleep_ms(2);
        }
        return false;
    }
    // A name missing from the sample counts as not yet shown, so this also waits for a new watch
    // to take effect.
    bool shows(const std::string &name, const std::string &value)
    {
        return sample_where([&](const qxhost::debug_sample &s) {
            const std::string *got = value_in(s, name);
            return got && *got == value;
        });
    }
    // Compares whole sets, so a leftover name fails just as a missing one does.
    bool watches_exactly(const std::set<std::string> &names)
    {
        return sample_where([&](const qxhost::debug_sample &s) {
            return names_in(s) == names;
        });
    }
    uint8_t flags(const std::string &name)
    {
        return qxtest::shared(&plc_->flags(plc_->index_of(name)));
    }

    // Declared before hub_ so that it is destroyed after it: the hub works on this plc's library.
    std::unique_ptr<qxtest::plc> plc_;
    std::unique_ptr<plc_hub> hub_;
};

TEST_F(service_hub, merges_the_watches_of_its_clients)
{
    auto a = hub_->connect();
    auto b = hub_->connect();
    a->watch("IN_A");
    ASSERT_TRUE(hub_->start());
    b->watch("AND_OUT1");
    b->watch("IN_A");
    EXPECT_TRUE(watches_exactly({"IN_A", "AND_OUT1"}));
    a->unwatch("IN_A");
    EXPECT_TRUE(watches_exactly({"IN_A", "AND_OUT1"})) << "b still wants it";
    b->unwatch("IN_A");
    EXPECT_TRUE(watches_exactly({"AND_OUT1"}));
    // The client gave up this watch above, so a second unwatch is an error even while the hub
    // runs.
    EXPECT_THROW(a->unwatch("IN_A"), qxhost::session_error);
    // Ending b drops its last watch, AND_OUT1. Samples still arrive afterwards, but with no
    // values.
    b.reset();
    EXPECT_TRUE(watches_exactly({}));
    ASSERT_EQ(a->watch_list().size(), 0u);
}

// The force a client set last holds; another client's release leaves it,
// its own end releases it, and the variable then keeps its value.
TEST_F(service_hub, a_force_belongs_to_the_client_that_set_it_last)
{
    auto a = hub_->connect();
    auto b = hub_->connect();
    ASSERT_TRUE(hub_->start());
    b->force("IN_A", "FALSE");
    a->force({{"IN_A", "TRUE"}, {"IN_B", "TRUE"}});
    // Caught by hand because the exact message matters, not only the type.
    try {
        b->release("IN_A");
        ADD_FAILURE() << "released another client's force";
    } catch (const qxhost::session_error &e) {
        EXPECT_STREQ(e.what(), "IN_A is not forced by this client");
    }
    // With both inputs forced TRUE the output turns TRUE. Waiting for it also makes sure the
    // forces have reached the plc before its flags are read directly.
    b->watch("AND_OUT1");
    EXPECT_TRUE(shows("AND_OUT1", "TRUE"));
    EXPECT_EQ(flags("IN_A"), VAR_WATCHED | VAR_FORCED);
    // b still lists IN_A from its lost force, followed by AND_OUT1, so entry 0 is IN_A with no
    // forced value.
    ASSERT_EQ(b->watch_list().size(), 2u);
    EXPECT_EQ(b->watch_list()[0].forced_value, "") << "b lost its force";
    EXPECT_EQ(a->watch_list()[0].forced_value, "TRUE");

    // IN_A stays watched because b still lists it, while IN_B was held by this client alone.
    a.reset();
    EXPECT_TRUE(watches_exactly({"IN_A", "AND_OUT1"}));
    EXPECT_EQ(flags("IN_A"), VAR_WATCHED) << "released with its client";
    EXPECT_EQ(flags("IN_B"), 0) << "released and no longer watched";
    EXPECT_TRUE(shows("IN_A", "TRUE")) << "an input keeps its value";
}

TEST_F(service_hub, a_write_through_a_client_sets_an_input_once)
{
    auto a = hub_->connect();
    a->watch("AND_OUT1");
    ASSERT_TRUE(hub_->start());
    a->write({{"IN_A", "TRUE"}, {"IN_B", "TRUE"}});
    EXPECT_TRUE(shows("AND_OUT1", "TRUE"));
    EXPECT_TRUE(watches_exactly({"AND_OUT1"}));
    EXPECT_EQ(flags("IN_A"), 0) << "neither forced nor watched afterwards";
    EXPECT_TRUE(shows("AND_OUT1", "TRUE")) << "and it lasts";
    const qxhost::variable_info *in_b = a->description().find("IN_B");
    // A raw write takes the value's bytes. One zero byte makes IN_B FALSE and so AND_OUT1 FALSE;
    // the two bytes below do not fit the variable and are refused.
    a->write({qxhost::raw_value{in_b, {0}}});
    EXPECT_TRUE(shows("AND_OUT1", "FALSE"));
    EXPECT_THROW(a->write({qxhost::raw_value{in_b, {0, 0}}}),
                 qxhost::session_error);
}

// Readers of latest() and a callback race the hub's thread: every sample
// holds one cycle's values (the two outputs agree with the inputs) and the
// callback sees each cycle once, in order, until its client goes.
TEST_F(service_hub, samples_are_handed_out_whole_and_in_order)
{
    auto a = hub_->connect();
    a->watch("AND_OUT1");
    a->watch("AND_OUT2");
    std::atomic<uint32_t> calls{0};
    std::atomic<bool> in_order{true};
    // Needs no atomic because only the callback touches it once it is registered. A repeated tick
    // counts as out of order too.
    uint32_t last_tick = 0;
    a->on_sample([&](const shared_sample &sample) {
        if (sample->tick <= last_tick)
            in_order.store(false);
        last_tick = sample->tick;
        calls.fetch_add(1);
    });
    ASSERT_TRUE(hub_->start());
    std::atomic<bool> done{false};
    std::atomic<int> torn{0};
    std::thread reader([&] {
        while (!done.load()) {
            const shared_sample sample = hub_->latest();
            // Four values means both watched outputs plus IN_A and IN_B, which join through the
            // forces below. Before that value_in could return nullptr.
            if (!sample || sample->values.size() < 4)
                continue;
            const bool in = *value_in(*sample, "IN_A") == "TRUE" &&
                            *value_in(*sample, "IN_B") == "TRUE";
            const std::string out = in ? "TRUE" : "FALSE";
            if (*value_in(*sample, "AND_OUT1") != out ||
                *value_in(*sample, "AND_OUT2") != out)
                torn.fetch_add(1);
        }
    });
    // With IN_B held TRUE both outputs follow IN_A, so each toggle below changes three of the four
    // values together.
    a->force("IN_B", "TRUE");
    for (int i = 0; i < 20; ++i) {
        a->force("IN_A", i % 2 ? "TRUE" : "FALSE");
        // Must not be an ASSERT: returning here would destroy the reader thread unjoined and
        // terminate the program.
        EXPECT_TRUE(shows("IN_A", i % 2 ? "TRUE" : "FALSE"));
    }
    done.store(true);
    reader.join();
    EXPECT_EQ(torn.load(), 0);
    EXPECT_TRUE(in_order.load());
    // Each shows() above spans at least two publications, so twenty rounds leave ample room over
    // this bound.
    EXPECT_GT(calls.load(), 20u);
    // The callback holds references to locals declared after the client, so the client has to end
    // before they do.
    a.reset();
    const uint32_t calls_then = calls.load();
    EXPECT_TRUE(
        sample_where([](const qxhost::debug_sample &) { return true; }));
    EXPECT_EQ(calls.load(), calls_then) << "no callback after its client";
}

} // namespace
