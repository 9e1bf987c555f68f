// The service's run file and its command-line companions: what a complete
// file sets, relative paths, defaults of the units, and the one-line reason
// with file and line for each kind of bad file.
#include "service/run_file.h"

#include <gtest/gtest.h>

namespace {

namespace fs = std::filesystem;
using qxhost::parse_run_file;
using qxhost::service_error;
using qxhost::service_options;

// Only a name to resolve against: parse_run_file gets its text directly, so the folder need not
// exist.
const fs::path kFolder = fs::path("base") / "dir";

service_options parsed(const std::string &text)
{
    service_options options;
    parse_run_file(text, "run.toml", kFolder, &options);
    return options;
}

// Normalizes the text of the path without touching the disk, so "../state" becomes base/state in
// the platform's own spelling.
std::string in_folder(const std::string &path)
{
    return (kFolder / path).lexically_normal().string();
}

TEST(service_run_file, a_complete_file_sets_everything)
{
    // Goes into the file between single quotes, a TOML literal string, so backslashes in a Windows
    // path are not read as escapes.
    const std::string absolute = fs::absolute("maps").string();
    const service_options o = parsed(R"(# a comment
library_dir = "lib"
state_dir = "../state"
tick_ns = 5000000
[modbus]
address = "127.0.0.2"
port = 0
max_clients = 3
idle_timeout_s = 5
enabled = false
[[deliverable]]
name = "dorvik1"
unit = 7
map = "dorvik1.map"
[[deliverable]]
name = "dorvik4"
map = ')" + absolute + R"(/dorvik4.map'
)");
    EXPECT_EQ(o.library_dir, in_folder("lib"));
    EXPECT_EQ(o.state_dir, in_folder("../state"));
    EXPECT_EQ(o.tick_ns, 5000000u);
    EXPECT_EQ(o.modbus.address, "127.0.0.2");
    // Port 0 is accepted here and kept as given, not replaced by the default.
    EXPECT_EQ(o.modbus.port, 0);
    EXPECT_EQ(o.modbus.max_clients, 3u);
    EXPECT_EQ(o.modbus.idle_timeout_s, 5u);
    EXPECT_FALSE(o.modbus.enabled);
    ASSERT_EQ(o.deliverables.size(), 2u);
    EXPECT_EQ(o.deliverables[0].name, "dorvik1");
    EXPECT_EQ(o.deliverables[0].unit, 7u);
    EXPECT_EQ(o.deliverables[0].map, in_folder("dorvik1.map"));
    // 0 stands for a unit the file did not give; settle_units replaces it.
    EXPECT_EQ(o.deliverables[1].unit, 0u) << "settled later";
    // An absolute path is kept as written and not joined to the run file's folder.
    EXPECT_EQ(o.deliverables[1].map, absolute + "/dorvik4.map");
}

TEST(service_run_file, an_empty_file_keeps_the_defaults)
{
    service_options o;
    // Set beforehand to show that parsing changes only what the file names, so values from
    // elsewhere survive a file that is silent about them.
    o.library_dir = "from the command";
    parse_run_file("", "run.toml", kFolder, &o);
    EXPECT_EQ(o.library_dir, "from the command");
    // A default is not resolved against the run file's folder; only paths written in the file are.
    EXPECT_EQ(o.state_dir, ".");
    EXPECT_EQ(o.modbus.address, "127.0.0.1");
    EXPECT_EQ(o.modbus.port, 1502);
    EXPECT_EQ(o.modbus.max_clients, 8u);
    EXPECT_EQ(o.modbus.idle_timeout_s, 60u);
    EXPECT_TRUE(o.modbus.enabled);
    EXPECT_TRUE(o.deliverables.empty());
}

// The web monitor is on unless the file turns it off; its token file is
// relative to the run file like every path.
TEST(service_run_file, the_web_table_sets_the_web_monitor)
{
    const service_options defaults = parsed("");
    EXPECT_TRUE(defaults.web.enabled);
    EXPECT_EQ(defaults.web.address, "127.0.0.1");
    EXPECT_EQ(defaults.web.port, 8080);
    EXPECT_EQ(defaults.web.token_file, "") << "STATE/web-token";
    EXPECT_FALSE(defaults.web.require_token_to_view);
    const service_options o = parsed(R"([web]
enabled = false
address = "127.0.0.3"
port = 0
token_file = "secret/token"
require_token_to_view = true
)");
    EXPECT_FALSE(o.web.enabled);
    EXPECT_EQ(o.web.address, "127.0.0.3");
    EXPECT_EQ(o.web.port, 0);
    EXPECT_EQ(o.web.token_file, in_folder("secret/token"));
    EXPECT_TRUE(o.web.require_token_to_view);
}

TEST(service_run_file, the_mqtt_table_sets_the_edge_node)
{
    const service_options o = parsed(R"([mqtt]
host = "broker.plant"
port = 8883
client_id = "c1"
group = "plant"
node = "line7"
keepalive_s = 10
min_interval_ms = 100
deadband = 0.25
credentials_file = "secret/mqtt.toml"
[[deliverable]]
name = "kestova1"
mqtt_writable = ["TIMER_IN", "SPARE1"]
)");
    // The table has no enabled key: giving a host is what turns MQTT on.
    EXPECT_TRUE(o.mqtt.enabled());
    EXPECT_EQ(o.mqtt.host, "broker.plant");
    EXPECT_EQ(o.mqtt.port, 8883);
    EXPECT_EQ(o.mqtt.client_id, "c1");
    EXPECT_EQ(o.mqtt.group, "plant");
    EXPECT_EQ(o.mqtt.node, "line7");
    EXPECT_EQ(o.mqtt.keepalive_s, 10u);
    EXPECT_EQ(o.mqtt.min_interval_ms, 100u);
    // Exact comparison works because 0.25 has an exact binary form.
    EXPECT_EQ(o.mqtt.deadband, 0.25);
    EXPECT_EQ(o.mqtt.credentials_file, in_folder("secret/mqtt.toml"));
    ASSERT_EQ(o.deliverables.size(), 1u);
    EXPECT_EQ(o.deliverables[0].mqtt_writable,
              (std::vector<std::string>{"TIMER_IN", "SPARE1"}));
    // Off unless a host is given; nothing writable unless listed.
    const service_options none = parsed("[[deliverable]]\nname = \"a\"");
    EXPECT_FALSE(none.mqtt.enabled());
    EXPECT_EQ(none.mqtt.port, 1883);
    EXPECT_TRUE(none.deliverables[0].mqtt_writable.empty());
}

// One rejected file and the text its error message must begin with.
struct bad_file {
    const char *text;
    const char *reason;
};

const bad_file kBad[] = {
    {"library_dir = \"lib\"\nlibary = 1", "run.toml:2: unknown key libary"},
    {"[modbus]\nports = 1", "run.toml:2: unknown key modbus.ports"},
    {"[[deliverable]]\nname = \"a\"\nunits = 2",
     "run.toml:3: unknown key deliverable.units"},
    {"tick_ns = \"20ms\"", "run.toml:1: tick_ns must be an integer"},
    {"tick_ns = 0", "run.toml:1: tick_ns must lie in 1 to "},
    {"state_dir = 3", "run.toml:1: state_dir must be a string"},
    {"state_dir = \"\"", "run.toml:1: state_dir must not be empty"},
    {"modbus = 1", "run.toml:1: modbus must be a table"},
    {"[modbus]\nport = 65536",
     "run.toml:2: modbus.port must lie in 0 to 65535"},
    {"[modbus]\nenabled = 1",
     "run.toml:2: modbus.enabled must be true or false"},
    {"[modbus]\nmax_clients = 0",
     "run.toml:2: modbus.max_clients must lie in 1 to 1000"},
    {"deliverable = \"dorvik1\"",
     "run.toml:1: deliverable must be a list of tables: [[deliverable]]"},
    {"[[deliverable]]\nunit = 1", "run.toml:1: a deliverable needs a name"},
    {"[[deliverable]]\nname = \"\"",
     "run.toml:2: deliverable.name must not be empty"},
    {"[[deliverable]]\nname = \"a\"\nunit = 248",
     "run.toml:3: deliverable.unit must lie in 1 to 247"},
    {"[[deliverable]]\nname = \"a\"\n[[deliverable]]\nname = \"a\"",
     "run.toml:3: deliverable a is named twice"},
    {"[[deliverable]]\nname = \"a\"\nunit = 2\n[[deliverable]]\nname = "
     "\"b\"\nunit = 2",
     "run.toml:4: unit 2 is given to two deliverables"},
    {"[mqtt]\nhots = \"b\"", "run.toml:2: unknown key mqtt.hots"},
    {"[mqtt]\nport = 0", "run.toml:2: mqtt.port must lie in 1 to 65535"},
    {"[mqtt]\ndeadband = -0.5",
     "run.toml:2: mqtt.deadband must not be below 0"},
    {"[mqtt]\ndeadband = \"1\"", "run.toml:2: mqtt.deadband must be a number"},
    {"[mqtt]\nkeepalive_s = 1",
     "run.toml:2: mqtt.keepalive_s must lie in 5 to 65535"},
    {"[[deliverable]]\nname = \"a\"\nmqtt_writable = \"IN_A\"",
     "run.toml:3: deliverable.mqtt_writable must be a list of names"},
    {"[[deliverable]]\nname = \"a\"\nmqtt_writable = [1]",
     "run.toml:3: deliverable.mqtt_writable must be a string"},
    {"tick_ns = 1\ntick_ns = 2", "run.toml:2: "},
    {"[modbus\n", "run.toml:1: "},
    {"[web]\nprot = 1", "run.toml:2: unknown key web.prot"},
    {"web = true", "run.toml:1: web must be a table"},
    {"[web]\nport = -1", "run.toml:2: web.port must lie in 0 to 65535"},
    {"[web]\nrequire_token_to_view = \"yes\"",
     "run.toml:2: web.require_token_to_view must be true or false"},
    {"[web]\ntoken_file = \"\"",
     "run.toml:2: web.token_file must not be empty"},
};

TEST(service_run_file, a_bad_file_gives_file_line_and_reason)
{
    for (const bad_file &bad : kBad) {
        SCOPED_TRACE(bad.text);
        try {
            parsed(bad.text);
            ADD_FAILURE() << "accepted";
        } catch (const service_error &e) {
            const std::string what = e.what();
            // Position 0 means the message starts with the expected reason; anything may follow
            // it.
            EXPECT_EQ(what.find(bad.reason), 0u) << what;
            // The reason must stay on one line, for syntax errors as well.
            EXPECT_EQ(what.find('\n'), std::string::npos) << what;
        }
    }
}

// The commented example in examples/ is a file the service takes.
TEST(service_run_file, the_example_reads_whole)
{
    service_options o;
    qxhost::read_run_file(std::string(QX_TEST_EXAMPLES_DIR) + "/service.toml",
                          &o);
    // Reading alone leaves units that were not given at 0, so they are settled before the check
    // below.
    qxhost::settle_units(&o);
    ASSERT_EQ(o.deliverables.size(), 2u);
    EXPECT_EQ(o.deliverables[1].name, "dorvik4");
    EXPECT_EQ(o.deliverables[1].unit, 2u);
    // Only the last component is compared, since the folder before it depends on where the
    // examples lie.
    EXPECT_EQ(fs::path(o.state_dir).filename(), "service-state");
    EXPECT_EQ(o.modbus.port, 1502);
}

TEST(service_run_file, a_missing_file_is_named)
{
    service_options o;
    // The inner catch checks the message and rethrows, so that EXPECT_THROW still sees the
    // exception. If nothing is thrown, the outer macro fails the test.
    EXPECT_THROW(
        {
            try {
                qxhost::read_run_file("no/such/run.toml", &o);
            } catch (const service_error &e) {
                EXPECT_STREQ(e.what(), "cannot read run file no/such/run.toml");
                throw;
            }
        },
        service_error);
}

// Units not given follow the place in the list; the checks after the
// command line has had its say.
TEST(service_options, units_default_to_the_place_and_must_differ)
{
    service_options o;
    // Unit 0 means not given. Places count from 1 and include entries with their own unit, so c in
    // third place gets 3, not 2 or 6.
    o.deliverables = {{"a", 0, {}}, {"b", 5, {}}, {"c", 0, {}}};
    qxhost::settle_units(&o);
    EXPECT_EQ(o.deliverables[0].unit, 1u);
    EXPECT_EQ(o.deliverables[1].unit, 5u);
    EXPECT_EQ(o.deliverables[2].unit, 3u);

    // These reasons carry no file or line, because the list is built in memory and has no text
    // behind it.
    struct bad_list {
        std::vector<qxhost::served_deliverable> deliverables;
        const char *reason;
    };
    // In the third list b has no unit and takes 2 from its place, which collides with the 2 given
    // to a. Uniqueness therefore has to be checked against the units after defaults are filled in,
    // not only against those given. In the second list the places would yield different units, so
    // the repeated name alone is the fault.
    const bad_list bad[] = {
        {{}, "no deliverable to serve"},
        {{{"a", 0, {}}, {"a", 0, {}}}, "deliverable a is named twice"},
        {{{"a", 2, {}}, {"b", 0, {}}}, "unit 2 is given to two deliverables"},
        {{{"a", 300, {}}}, "unit 300 of a is outside 1 to 247"},
    };
    for (const bad_list &b : bad) {
        // settle_units changes the options in place, so each list gets fresh ones.
        service_options options;
        options.deliverables = b.deliverables;
        try {
            qxhost::settle_units(&options);
            ADD_FAILURE() << "accepted " << b.reason;
        } catch (const service_error &e) {
            EXPECT_EQ(std::string(e.what()).find(b.reason), 0u) << e.what();
        }
    }
}

} // namespace
