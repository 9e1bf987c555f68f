// The host's Python evaluator: the reply to each kind of text, one namespace
// kept from text to text, and evaluation from a thread other than the one
// that started the interpreter.
#include "plc_test.h"
#include "python/python_eval.h"

#include <atomic>
#include <chrono>
#include <thread>

namespace {

using qxhost::python_evaluator;

struct reply_case {
    const char *text;
    std::string reply;
};

TEST(host_python_eval, replies_to_each_kind_of_text)
{
    qxtest::scoped_work_dir dir;
    const reply_case cases[] = {
        // Expressions: str() of the value.
        {"6 * 7", "42"},
        {"'ab' * 2", "abab"},
        {"[1, 'x', None]", "[1, 'x', None]"},
        {"None", "None"},
        // Statements: the last one's value when it is an expression.
        {"y = 5", "None"},
        {"y = 5; y + 1", "6"},
        {"def twice(n):\n    return 2 * n\ntwice(21)", "42"},
        {"import math\nmath.floor(2.5)", "2"},
        {"total = 0\nfor i in range(4):\n    total += i", "None"},
        {"", "None"},
        // Syntax errors and exceptions: type name and message.
        {"1 +", "SyntaxError: invalid syntax (<plc>, line 1)"},
        {"x = (", "SyntaxError: '(' was never closed (<plc>, line 1)"},
        {"1 / 0", "ZeroDivisionError: division by zero"},
        {"nowhere", "NameError: name 'nowhere' is not defined"},
        {"y = 1\n{}['key']", "KeyError: 'key'"},
        {"raise KeyError", "KeyError"},
        // Leaving the interpreter is only an exception here.
        {"raise SystemExit(3)", "SystemExit: 3"},
        {"exit()", "SystemExit: None"},
        {"raise SystemExit", "SystemExit"},
        // A str() that fails is reported like any exception.
        {"class Odd:\n    def __str__(self):\n        raise ValueError('no "
         "text')\nOdd()",
         "ValueError: no text"},
        // Bytes that are not UTF-8 read as Latin-1; replies are UTF-8.
        {"'caf\xe9'", "caf\xc3\xa9"},
        {"'\xc3\xa9' * 2", "\xc3\xa9\xc3\xa9"},
        {"'\\ud800'", "\\ud800"},
    };
    python_evaluator evaluator;
    for (const reply_case &c : cases)
        EXPECT_EQ(evaluator.evaluate(c.text), c.reply) << c.text;
}

TEST(host_python_eval, gives_long_replies_whole)
{
    python_evaluator evaluator;
    EXPECT_EQ(evaluator.evaluate("'x' * 300 + 'end'"),
              std::string(300, 'x') + "end");
}

TEST(host_python_eval, keeps_one_namespace_per_evaluator)
{
    python_evaluator first;
    EXPECT_EQ(first.evaluate("x = 2"), "None");
    EXPECT_EQ(first.evaluate("x * 21"), "42");
    EXPECT_EQ(first.evaluate("def bump():\n    global x\n    x += 1\nbump()"),
              "None");
    EXPECT_EQ(first.evaluate("x"), "3");
    EXPECT_EQ(first.evaluate("__name__"), "__main__");
    // The evaluation rules live apart from the namespace.
    EXPECT_EQ(first.evaluate("'reply' in globals() or '_value' in globals()"),
              "False");

    python_evaluator second;
    EXPECT_EQ(second.evaluate("x"), "NameError: name 'x' is not defined");
    EXPECT_EQ(first.evaluate("x"), "3");
}

TEST(host_python_eval, evaluates_on_any_thread)
{
    python_evaluator evaluator;
    EXPECT_EQ(evaluator.evaluate("n = 40"), "None");
    std::string replies[2];
    std::thread one([&] { replies[0] = evaluator.evaluate("n + 1"); });
    one.join();
    std::thread two([&] { replies[1] = evaluator.evaluate("n + 2"); });
    two.join();
    EXPECT_EQ(replies[0], "41");
    EXPECT_EQ(replies[1], "42");
}

TEST(host_python_eval, cuts_short_an_evaluation_that_would_not_end)
{
    python_evaluator evaluator;
    evaluator.interrupt();
    std::atomic<bool> done{false};
    std::string reply;
    std::thread endless([&] {
        reply = evaluator.evaluate("while True:\n    pass");
        done.store(true);
    });
    while (!done.load()) {
        evaluator.interrupt();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    endless.join();
    EXPECT_EQ(reply, "KeyboardInterrupt");
    // The interrupt is spent: the namespace serves on.
    EXPECT_EQ(evaluator.evaluate("1 + 1"), "2");
}

} // namespace
