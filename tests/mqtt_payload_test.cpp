// Sparkplug B payloads as the MQTT node builds and reads them: each IEC
// type's datatype and value (and back, as a DCMD writes it), the values a
// DCMD cannot write, the births and the changed-only data of a device with
// its deadband, the seq, commands against the writable list, and topics.
#include "service/mqtt/sparkplug_commands.h"
#include "service/mqtt/sparkplug_device.h"
#include "service/mqtt/sparkplug_topics.h"

#include "quabrix.h"
#include "values/value_bytes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

using namespace qxhost::sparkplug;
using qxhost::debug_sample;
using qxhost::project_description;
using qxhost::sampled_value;
using qxhost::text::bytes_of;
using Value = Metric::ValueCase;

// Builds the short form of a STRING: one length byte, then just the characters used. "a\xE9z"
// becomes the four bytes 3, 0x61, 0xE9, 0x7A. The length must fit in that one byte.
std::vector<uint8_t> string_bytes(const std::string &text)
{
    std::vector<uint8_t> bytes{static_cast<uint8_t>(text.size())};
    bytes.insert(bytes.end(), text.begin(), text.end());
    return bytes;
}

// Builds the long form: the whole IEC_STRING, with the bytes after the text zero because value is
// value-initialised. That matters because the tests compare vectors byte by byte, padding
// included. The text has to fit body, as std::copy does not check the room.
std::vector<uint8_t> full_string(const std::string &text)
{
    IEC_STRING value{};
    value.len = static_cast<uint8_t>(text.size());
    std::copy(text.begin(), text.end(), value.body);
    return bytes_of(value);
}

// One row of the mapping table. Of whole, real and text, the test compares just the one that field
// selects; the others hold 0 or "" as fillers.
struct mapped_case {
    const char *what;
    uint32_t type_code;
    std::vector<uint8_t> bytes;
    DataType datatype;
    // Which value field of the metric must be set. It also steers the switch in the test, so a
    // wrong entry here fails before a value is compared.
    Value field;
    // The value as the metric's field holds it (whole numbers, bits of a
    // float as its value).
    uint64_t whole;
    // Compared with == against float and double fields, so a REAL row needs a number that a float
    // holds exactly, such as 1.25.
    double real;
    std::string text;
    // Whether a DCMD of that metric gives back the same bytes.
    bool round_trip = true;
};

// Both parts carry the sign: -1 s and -500000000 ns make -1.5 s, which the table expects as -1500
// ms.
const IEC_TIME kMinusOneAndAHalf{-1, -500000000};

// Signed types up to 32 bits are widened with their sign before they go into the unsigned field:
// SINT -1 is 0xFFFFFFFF, not 0xFF. Times become whole milliseconds: TOD 45000 s and 250000000 ns
// is 45000 * 1000 + 250 = 45000250. Rows that leave out the last member get round_trip = true.
const mapped_case kMapped[] = {
    {"BOOL", QX_BOOL, {1}, DataType::Boolean, Value::kBooleanValue, 1, 0, ""},
    {"SINT -1 is 32-bit two's complement", QX_SINT, bytes_of(int8_t{-1}),
     DataType::Int8, Value::kIntValue, 0xFFFFFFFFu, 0, ""},
    {"INT", QX_INT, bytes_of(int16_t{-300}), DataType::Int16, Value::kIntValue,
     static_cast<uint32_t>(-300), 0, ""},
    {"DINT", QX_DINT, bytes_of(int32_t{-70000}), DataType::Int32,
     Value::kIntValue, static_cast<uint32_t>(-70000), 0, ""},
    {"LINT -2 is 64-bit two's complement", QX_LINT, bytes_of(int64_t{-2}),
     DataType::Int64, Value::kLongValue, static_cast<uint64_t>(-2), 0, ""},
    {"USINT", QX_USINT, bytes_of(uint8_t{200}), DataType::UInt8,
     Value::kIntValue, 200, 0, ""},
    {"UINT", QX_UINT, bytes_of(uint16_t{60000}), DataType::UInt16,
     Value::kIntValue, 60000, 0, ""},
    {"UDINT", QX_UDINT, bytes_of(uint32_t{4000000000u}), DataType::UInt32,
     Value::kIntValue, 4000000000u, 0, ""},
    {"ULINT above INT64_MAX", QX_ULINT, bytes_of(uint64_t{0xFFFFFFFFFFFFFFF0u}),
     DataType::UInt64, Value::kLongValue, 0xFFFFFFFFFFFFFFF0u, 0, ""},
    {"BYTE", QX_BYTE, bytes_of(uint8_t{0xA5}), DataType::UInt8,
     Value::kIntValue, 0xA5, 0, ""},
    {"WORD", QX_WORD, bytes_of(uint16_t{0xBEEF}), DataType::UInt16,
     Value::kIntValue, 0xBEEF, 0, ""},
    {"DWORD", QX_DWORD, bytes_of(uint32_t{0xDEADBEEF}), DataType::UInt32,
     Value::kIntValue, 0xDEADBEEF, 0, ""},
    {"LWORD", QX_LWORD, bytes_of(uint64_t{0x0123456789ABCDEF}),
     DataType::UInt64, Value::kLongValue, 0x0123456789ABCDEF, 0, ""},
    {"REAL", QX_REAL, bytes_of(1.25f), DataType::Float, Value::kFloatValue, 0,
     1.25, ""},
    {"LREAL", QX_LREAL, bytes_of(-2.5e300), DataType::Double,
     Value::kDoubleValue, 0, -2.5e300, ""},
    {"STRING with Latin-1 as UTF-8", QX_STRING, string_bytes("a\xE9z"),
     DataType::String, Value::kStringValue, 0, 0, "a\xC3\xA9z"},
    {"TIME in whole ms", QX_TIME, bytes_of(IEC_TIME{1, 500000000}),
     DataType::Int64, Value::kLongValue, 1500, 0, ""},
    {"TIME below zero", QX_TIME, bytes_of(kMinusOneAndAHalf), DataType::Int64,
     Value::kLongValue, static_cast<uint64_t>(int64_t{-1500}), 0, ""},
    {"TIME truncates below a ms", QX_TIME, bytes_of(IEC_TIME{0, 2999999}),
     DataType::Int64, Value::kLongValue, 2, 0, "", false},
    {"TOD since midnight", QX_TOD, bytes_of(IEC_TIME{45000, 250000000}),
     DataType::Int64, Value::kLongValue, 45000250, 0, ""},
    {"DATE as DateTime", QX_DATE, bytes_of(IEC_TIME{1706659200, 0}),
     DataType::DateTime, Value::kLongValue, 1706659200000u, 0, ""},
    {"DT as DateTime", QX_DT, bytes_of(IEC_TIME{1706704200, 0}),
     DataType::DateTime, Value::kLongValue, 1706704200000u, 0, ""},
    {"an output's type code maps as its base", QX_DINT + QX_ACCESS_OUTPUT,
     bytes_of(int32_t{7}), DataType::Int32, Value::kIntValue, 7, 0, ""},
};

// Takes each row through the full circle: IEC bytes into a metric, the metric onto the wire and
// back, and the decoded metric into bytes again.
TEST(mqtt_payload, each_type_maps_to_its_datatype_and_back)
{
    for (const mapped_case &c : kMapped) {
        SCOPED_TRACE(c.what);
        Metric metric;
        set_value(&metric, c.type_code, c.bytes);
        EXPECT_EQ(metric.datatype(), static_cast<uint32_t>(c.datatype));
        // The datatype found from the type code alone must agree with the one set_value stored
        // along with a value.
        EXPECT_EQ(datatype_of(c.type_code), c.datatype);
        // An ASSERT, because a protobuf getter for a field that is not set returns a default
        // instead of failing, so the switch below would compare meaningless values.
        ASSERT_EQ(metric.value_case(), c.field);
        switch (c.field) {
        case Value::kBooleanValue:
            EXPECT_EQ(metric.boolean_value(), c.whole != 0);
            break;
        case Value::kIntValue:
            // int_value is 32 bits wide and whole is 64, so the negative rows cast to uint32_t
            // first. INT -300 is expected as 4294966996; a direct cast to 64 bits would set the
            // upper half and never match.
            EXPECT_EQ(metric.int_value(), c.whole);
            break;
        case Value::kLongValue:
            EXPECT_EQ(metric.long_value(), c.whole);
            break;
        case Value::kFloatValue:
            EXPECT_EQ(metric.float_value(), c.real);
            break;
        case Value::kDoubleValue:
            EXPECT_EQ(metric.double_value(), c.real);
            break;
        default:
            // Reached just by the STRING row, since the other fields in the table have their own
            // case.
            EXPECT_EQ(metric.string_value(), c.text);
        }
        // The wire form decodes to the same metric.
        Metric decoded;
        ASSERT_TRUE(decoded.ParseFromString(metric.SerializeAsString()));
        std::string reason;
        const auto back = value_bytes(decoded, c.type_code, &reason);
        ASSERT_TRUE(back) << reason;
        // STRING goes in as the short form but comes back as a whole IEC_STRING, with the two
        // UTF-8 bytes C3 A9 turned back into the single byte E9. The other types return the bytes
        // they started from.
        const std::vector<uint8_t> expected =
            c.type_code == QX_STRING ? full_string("a\xE9z") : c.bytes;
        // A row that loses precision must still convert, but its bytes are not compared: 2999999
        // ns goes out as 2 ms, which can give back no more than 2000000 ns.
        if (c.round_trip) {
            EXPECT_EQ(*back, expected);
        }
    }
}

// One value that must be refused for the given IEC type, with the exact reason expected.
struct refused_case {
    const char *what;
    uint32_t type_code;
    Metric metric;
    // Worded as the end of a sentence, without a subject; writes_of puts the variable's name and
    // "the value" in front of it.
    const char *reason;
};

// Builds a metric whose datatype and value are set apart from each other, so that a row can leave
// the value out or mark the metric null. As set is a plain function pointer, the lambdas passed in
// cannot capture anything.
Metric with(DataType type, void (*set)(Metric *))
{
    Metric metric;
    metric.set_datatype(type);
    set(&metric);
    return metric;
}

TEST(mqtt_payload, a_command_value_that_does_not_fit_is_refused)
{
    // Several rows sit just past a limit: 256 for USINT, -129 for SINT, 127 characters for STRING.
    // Others depend on scale: 1e39 exceeds the largest float, about 3.4e38, and 2^50 ms is about
    // 1.1e12 s, far more than 32 bits of seconds hold. The bytes E2 82 AC are U+20AC, beyond the
    // last Latin-1 character U+00FF.
    const refused_case cases[] = {
        {"USINT above 255", QX_USINT,
         with(DataType::UInt32, [](Metric *m) { m->set_int_value(256); }),
         "is out of the type's range"},
        {"SINT below -128", QX_SINT,
         with(DataType::Int32,
              [](Metric *m) { m->set_int_value(static_cast<uint32_t>(-129)); }),
         "is out of the type's range"},
        {"UINT from a negative Int32", QX_UINT,
         with(DataType::Int32,
              [](Metric *m) { m->set_int_value(static_cast<uint32_t>(-1)); }),
         "is out of the type's range"},
        {"BOOL from 2", QX_BOOL,
         with(DataType::UInt8, [](Metric *m) { m->set_int_value(2); }),
         "wants true or false"},
        {"DINT from a string", QX_DINT,
         with(DataType::String, [](Metric *m) { m->set_string_value("7"); }),
         "wants a whole number"},
        {"REAL above its range", QX_REAL,
         with(DataType::Double, [](Metric *m) { m->set_double_value(1e39); }),
         "is out of the type's range"},
        {"REAL without a value", QX_REAL,
         with(DataType::Float, [](Metric *) {}), "wants a number"},
        {"STRING of 127 characters", QX_STRING,
         with(DataType::String,
              [](Metric *m) { m->set_string_value(std::string(127, 'x')); }),
         "is longer than 126 characters"},
        {"STRING beyond Latin-1", QX_STRING,
         with(DataType::String,
              [](Metric *m) { m->set_string_value("\xE2\x82\xAC"); }),
         "holds characters a STRING cannot"},
        {"TIME beyond 32-bit seconds", QX_TIME,
         with(DataType::Int64,
              [](Metric *m) { m->set_long_value(uint64_t{1} << 50); }),
         "is out of the type's range"},
        {"a null metric", QX_DINT,
         with(DataType::Int32, [](Metric *m) { m->set_is_null(true); }),
         "is null"},
    };
    for (const refused_case &c : cases) {
        SCOPED_TRACE(c.what);
        // Declared inside the loop, so the reason left by an earlier row cannot satisfy a later
        // one.
        std::string reason;
        EXPECT_FALSE(value_bytes(c.metric, c.type_code, &reason));
        EXPECT_EQ(reason, c.reason);
    }
    // Int8 -128 as its 32-bit two's complement, and REAL from whole numbers,
    // are taken.
    std::string reason;
    // The lowest value a SINT takes, held as 0xFFFFFF80. Together with the refused -129 it pins
    // the lower limit from both sides.
    const Metric low = with(DataType::Int8, [](Metric *m) {
        m->set_int_value(static_cast<uint32_t>(-128));
    });
    EXPECT_EQ(value_bytes(low, QX_SINT, &reason), bytes_of(int8_t{-128}));
    // The number is converted, not its bits copied: the integer 3 must become the four bytes of
    // 3.0f.
    const Metric whole =
        with(DataType::Int32, [](Metric *m) { m->set_int_value(3); });
    EXPECT_EQ(value_bytes(whole, QX_REAL, &reason), bytes_of(3.0f));
}

// A device of three variables: a BOOL input, a REAL and a DINT output.
class device_fixture : public ::testing::Test {
protected:
    // The leading numbers 0, 1 and 2 match the positions in the list, and the tests expect those
    // same numbers as metric aliases. A variable added here needs an entry in sample() and new
    // expected aliases.
    device_fixture()
    {
        description_.deliverable = "demo";
        description_.variables = {{0, "IN_A", "BOOL", QX_BOOL, false},
                                  {1, "LEVEL", "REAL", QX_REAL, false},
                                  {2, "FB.COUNT", "DINT", QX_DINT, false}};
    }

    // Lists the raw values in the order of description_, each with its type code, its bytes and
    // the matching number 0, 1 or 2.
    static debug_sample sample(bool in, float level, int32_t count)
    {
        debug_sample s;
        s.raw = {{QX_BOOL, {static_cast<uint8_t>(in)}, 0},
                 {QX_REAL, bytes_of(level), 1},
                 {QX_DINT, bytes_of(count), 2}};
        return s;
    }

    // The aliases of the metrics of the next data message, none when
    // nothing changed.
    std::vector<uint64_t> changes(device_metrics &device, const debug_sample &s)
    {
        // A fresh payload for each call, so the aliases belong to this sample alone. The call
        // still changes the device: whatever it reports becomes the value that later samples are
        // compared with, so the order of calls in a test matters.
        Payload data;
        const bool any = device.add_changes(s, 1000, &data);
        std::vector<uint64_t> aliases;
        for (const Metric &metric : data.metrics()) {
            EXPECT_FALSE(metric.has_name()) << "data metrics go by alias";
            aliases.push_back(metric.alias());
        }
        // The return value has to agree with the payload: true exactly when at least one metric
        // was added.
        EXPECT_EQ(any, !aliases.empty());
        return aliases;
    }

    project_description description_;
};

TEST_F(device_fixture, a_birth_names_every_variable_with_its_value_or_null)
{
    device_metrics device(description_, 0);
    Payload birth;
    const debug_sample s = sample(true, 2.5f, -4);
    // The sample is passed by address because a birth may also come before there is one; the null
    // pointer further down stands for that.
    device.add_birth(&s, 1234, &birth);
    // The checks below index into the metrics, so a wrong count has to end the test here.
    ASSERT_EQ(birth.metrics_size(), 3);
    EXPECT_EQ(birth.metrics(0).name(), "IN_A");
    EXPECT_TRUE(birth.metrics(0).boolean_value());
    EXPECT_EQ(birth.metrics(1).name(), "LEVEL");
    EXPECT_EQ(birth.metrics(1).datatype(), DataType::Float);
    EXPECT_EQ(birth.metrics(1).float_value(), 2.5f);
    EXPECT_EQ(birth.metrics(2).name(), "FB.COUNT");
    EXPECT_EQ(birth.metrics(2).alias(), 2u);
    EXPECT_EQ(birth.metrics(2).timestamp(), 1234u);

    Payload empty;
    // Without a sample the birth still lists the three variables, each marked null and with no
    // value set, but with its real datatype, so a reader learns the types before the first value.
    device.add_birth(nullptr, 1, &empty);
    ASSERT_EQ(empty.metrics_size(), 3);
    for (const Metric &metric : empty.metrics()) {
        EXPECT_TRUE(metric.is_null()) << metric.name();
        EXPECT_EQ(metric.value_case(), Value::VALUE_NOT_SET);
        EXPECT_NE(metric.datatype(), DataType::Unknown);
    }
    // After a null birth the first sample is all news.
    EXPECT_EQ(changes(device, s), (std::vector<uint64_t>{0, 1, 2}));
}

// A deadband of 0 is used throughout, so a real counts as changed on any step. The calls build on
// each other, each compared with what the device last published.
TEST_F(device_fixture, data_holds_only_what_changed_since_it_was_published)
{
    device_metrics device(description_, 0);
    Payload birth;
    const debug_sample first = sample(false, 1.0f, 0);
    device.add_birth(&first, 0, &birth);
    // The birth already published these values, so the same sample again holds no news.
    EXPECT_TRUE(changes(device, first).empty());
    EXPECT_EQ(changes(device, sample(false, 1.0f, 5)),
              std::vector<uint64_t>{2});
    // The 5 went out with the previous call and is now the value compared with, so it is not sent
    // twice.
    EXPECT_TRUE(changes(device, sample(false, 1.0f, 5)).empty());
    EXPECT_EQ(changes(device, sample(true, 1.5f, 5)),
              (std::vector<uint64_t>{0, 1}));
    // A new birth makes its values the ones compared with.
    const debug_sample later = sample(true, 9.0f, 9);
    device.add_birth(&later, 0, &birth);
    EXPECT_TRUE(changes(device, later).empty());
}

TEST_F(device_fixture, a_real_goes_out_once_it_moved_past_the_deadband)
{
    // The deadband of 0.5 is in the unit of the value itself, not a percentage.
    device_metrics device(description_, 0.5);
    Payload birth;
    const debug_sample first = sample(false, 10.0f, 0);
    device.add_birth(&first, 0, &birth);
    const std::vector<uint64_t> none, level{1};
    // Each step is measured from the value last published, so creeping
    // changes add up.
    EXPECT_EQ(changes(device, sample(false, 10.3f, 0)), none);
    // 10.5 and 10.0 are exact as floats, so the distance is exactly 0.5; a step equal to the
    // deadband stays back.
    EXPECT_EQ(changes(device, sample(false, 10.5f, 0)), none) << "not past";
    // 0.6 away from the published 10.0, so it goes out and 10.6 becomes the new base. The 10.2
    // that follows is 0.4 from that base and stays back, while 9.9 is 0.7 below it and goes out:
    // the direction does not matter.
    EXPECT_EQ(changes(device, sample(false, 10.6f, 0)), level);
    EXPECT_EQ(changes(device, sample(false, 10.2f, 0)), none);
    EXPECT_EQ(changes(device, sample(false, 9.9f, 0)), level);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // A distance to NaN is itself NaN and compares as not greater than 0.5, so a plain deadband
    // test would hide this change. Going to NaN and leaving it must both be reported, while NaN
    // after NaN is no change, although NaN never equals itself.
    EXPECT_EQ(changes(device, sample(false, nan, 0)), level);
    EXPECT_EQ(changes(device, sample(false, nan, 0)), none);
    EXPECT_EQ(changes(device, sample(false, 9.9f, 0)), level);
    // The deadband is for reals only: a DINT step of 1 goes out.
    EXPECT_EQ(changes(device, sample(false, 9.9f, 1)),
              std::vector<uint64_t>{2});
}

TEST(mqtt_payload, seq_runs_0_to_255_and_wraps)
{
    sequence seq;
    // Takes 256 numbers, 0 to 255, so the next take is the one that wraps.
    for (uint64_t expected = 0; expected < 256; ++expected)
        ASSERT_EQ(seq.take(), expected);
    EXPECT_EQ(seq.take(), 0u);
    EXPECT_EQ(seq.take(), 1u);
    // The next number would have been 2, so the 0 below comes from the restart and not from
    // another wrap.
    seq.restart();
    EXPECT_EQ(seq.take(), 0u) << "NBIRTH takes 0";
}

TEST_F(device_fixture, a_command_writes_only_writable_variables)
{
    Payload dcmd;
    // Adds a Boolean metric to dcmd and returns a pointer to it, so that a caller can alter it
    // afterwards. A null name leaves the name field unset, which is not the same as an empty name.
    auto add = [&](const char *name, bool value) {
        Metric *m = dcmd.add_metrics();
        if (name)
            m->set_name(name);
        m->set_datatype(DataType::Boolean);
        m->set_boolean_value(value);
        return m;
    };
    add("IN_A", true);
    add(nullptr, true)->set_alias(0);   // by alias
    add("FB.COUNT", true);              // not writable
    add("NOPE", true);                  // no variable
    add(nullptr, true);                 // neither name nor alias
    Metric *level = add("LEVEL", true); // writable, value does not fit
    level->clear_boolean_value();
    // The datatype stays Boolean while the value is now text. LEVEL is a REAL, so the refusal says
    // that a number is wanted.
    level->set_string_value("x");
    // The last argument lists the writable variables by number: IN_A and LEVEL. FB.COUNT, number
    // 2, is left out.
    const command_writes writes = writes_of(dcmd, description_, {0, 1});
    // IN_A is accepted twice, once by name and once through alias 0; repeated writes are not
    // merged. The four refused metrics do not hold back the accepted ones.
    ASSERT_EQ(writes.accepted.size(), 2u);
    for (const qxhost::raw_value &value : writes.accepted) {
        EXPECT_EQ(value.variable->name, "IN_A");
        EXPECT_EQ(value.bytes, std::vector<uint8_t>{1});
    }
    // One text for each refused metric, in the order of the payload. A metric with neither name
    // nor alias has nothing to be called by and gets a fixed text.
    EXPECT_EQ(writes.refused,
              (std::vector<std::string>{
                  "FB.COUNT is not writable", "NOPE is no variable",
                  "a metric without name or alias is no variable",
                  "LEVEL: the value wants a number"}));
}

TEST(mqtt_payload, only_a_true_rebirth_metric_asks_for_births)
{
    Payload ncmd;
    EXPECT_FALSE(asks_rebirth(ncmd));
    Metric *m = ncmd.add_metrics();
    m->set_name(kRebirthMetric);
    // The metric being present is not enough; its value decides.
    m->set_boolean_value(false);
    EXPECT_FALSE(asks_rebirth(ncmd));
    m->set_boolean_value(true);
    EXPECT_TRUE(asks_rebirth(ncmd));

    Payload garbage;
    // Each 0xFF has the varint continuation bit set, so the first field tag never ends and
    // protobuf cannot parse the bytes.
    const uint8_t bytes[] = {0xFF, 0xFF, 0xFF};
    EXPECT_FALSE(decode(bytes, &garbage));
}

TEST(mqtt_payload, topics_name_group_kind_node_and_device)
{
    const node_name node{"plant", "line7"};
    // Without a device the topic ends at the node, with no trailing slash.
    EXPECT_EQ(topic(node, "NBIRTH"), "spBv1.0/plant/NBIRTH/line7");
    EXPECT_EQ(topic(node, "DDATA", "dorvik1"),
              "spBv1.0/plant/DDATA/line7/dorvik1");
    // An empty device means the topic is not a command for a device of this node. The refused rows
    // each break one part: an empty or absent device, another node, another group, another message
    // kind, or one level too many.
    const struct {
        const char *topic;
        const char *device;
    } cases[] = {
        {"spBv1.0/plant/DCMD/line7/dorvik1", "dorvik1"},
        {"spBv1.0/plant/DCMD/line7/", ""},
        {"spBv1.0/plant/DCMD/line7", ""},
        {"spBv1.0/plant/DCMD/line8/dorvik1", ""},
        {"spBv1.0/other/DCMD/line7/dorvik1", ""},
        {"spBv1.0/plant/DDATA/line7/dorvik1", ""},
        {"spBv1.0/plant/DCMD/line7/a/b", ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(dcmd_device(node, c.topic), c.device) << c.topic;
}

} // namespace
