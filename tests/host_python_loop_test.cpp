// The host's Python loop against a stand-in for PythonIterator: the first
// call passes no reply, each later call passes the reply to the text handed
// out before, a null text ends the loop, and the trace shows both sides.
#include "plc_test.h"
#include "python/python_loop.h"

#include <cstdio>

namespace {

// The stand-in's script: texts to hand out, then null; and what it got.
std::vector<std::string> texts_to_hand_out;
std::vector<std::string> results_received;
std::vector<bool> results_were_null;
size_t handed_out = 0;
char hand_out_buffer[128];
int record_id = 0;

char *scripted_iterator(const char *result, void **id)
{
    results_were_null.push_back(result == nullptr);
    results_received.push_back(result ? result : "");
    if (handed_out == texts_to_hand_out.size())
        return nullptr;
    std::snprintf(hand_out_buffer, sizeof hand_out_buffer, "%s",
                  texts_to_hand_out[handed_out++].c_str());
    *id = &record_id;
    return hand_out_buffer;
}

class host_python_loop : public ::testing::Test {
protected:
    void script(std::vector<std::string> texts)
    {
        texts_to_hand_out = std::move(texts);
        results_received.clear();
        results_were_null.clear();
        handed_out = 0;
    }

    // Replies with the text upside down and counts the calls.
    qxhost::python_evaluate reverse = [this](const std::string &text) {
        ++evaluations_;
        return std::string(text.rbegin(), text.rend());
    };
    int evaluations_ = 0;
};

TEST_F(host_python_loop, hands_back_each_reply_with_the_next_call)
{
    script({"abc", "", "12345"});
    EXPECT_EQ(
        qxhost::serve_python_requests(scripted_iterator, reverse, nullptr), 3u);
    EXPECT_EQ(evaluations_, 3);
    EXPECT_EQ(results_were_null,
              (std::vector<bool>{true, false, false, false}));
    EXPECT_EQ(results_received,
              (std::vector<std::string>{"", "cba", "", "54321"}));
}

TEST_F(host_python_loop, ends_at_once_when_the_first_call_gives_nothing)
{
    script({});
    EXPECT_EQ(
        qxhost::serve_python_requests(scripted_iterator, reverse, nullptr), 0u);
    EXPECT_EQ(evaluations_, 0);
    EXPECT_EQ(results_were_null, std::vector<bool>{true});
}

TEST_F(host_python_loop, traces_requests_and_replies_on_one_line_each)
{
    qxtest::scoped_work_dir dir;
    std::FILE *trace = std::fopen("trace.txt", "w+");
    ASSERT_NE(trace, nullptr);
    script({"x = 1\nx", "ok"});
    qxhost::serve_python_requests(scripted_iterator, reverse, trace);
    std::rewind(trace);
    char text[256] = {};
    const size_t size = std::fread(text, 1, sizeof text - 1, trace);
    std::fclose(trace);
    EXPECT_EQ(std::string(text, size),
              "python> x = 1\\nx\npython< x\\n1 = x\npython> ok\npython< ko\n");
}

TEST(host_python_trace, writes_any_text_on_one_line)
{
    const struct {
        std::string text;
        std::string line;
    } cases[] = {
        {"plain text 42", "plain text 42"},
        {"a\nb\tc", "a\\nb\\tc"},
        {"back\\slash", "back\\\\slash"},
        {std::string("\x01\x7f\xe9", 3), "\\x01\\x7f\\xe9"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(qxhost::one_line(c.text), c.line) << c.text;
}

} // namespace
