/*
 * Builds a shell command for cyclictest, runs it through std::system on a separate thread and
 * turns the histogram it leaves into a latency_summary. The text from description() is both what
 * the report shows and what start() runs, with the output redirected to a log. finish() joins the
 * thread before it looks at the status or the files, and puts the log into the error when the
 * status is not zero.
 */
#include "cyclictest_run.h"

#include "cyclictest_histogram.h"
#include "platform.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace bench {

namespace {

std::string shell_quoted(const std::string &text)
{
    // Inside single quotes the shell expands nothing; a quote in the text closes the string, adds
    // an escaped quote and reopens it.
    std::string out = "'";
    for (char c : text)
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

// A fresh name in the temporary folder for one of this run's files.
std::string temporary_file(const char *kind)
{
    namespace fs = std::filesystem;
    const std::string name = "quabrix-bench-cyclictest-" +
                             std::to_string(plat_monotonic_ns()) + "." + kind;
    return (fs::temp_directory_path() / name).string();
}

std::string file_text(const std::string &path)
{
    std::ifstream in(path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

} // namespace

cyclictest_run::cyclictest_run(cyclictest_options options)
    : options_(std::move(options)), histogram_path_(temporary_file("hist")),
      log_path_(temporary_file("log"))
{
}

cyclictest_run::~cyclictest_run()
{
    // Joining first keeps the command from using files already removed, and destroying a joinable
    // std::thread would terminate the program.
    wait();
    std::error_code ignored;
    std::filesystem::remove(histogram_path_, ignored);
    std::filesystem::remove(log_path_, ignored);
}

std::string cyclictest_run::description() const
{
    std::ostringstream cmd;
    // Its main thread too, so that it never wakes on the probe's CPU.
    cmd << shell_quoted(options_.program) << " -q -a " << options_.cpu
        << " --mainaffinity=" << options_.cpu;
    if (options_.realtime)
        cmd << " -p " << options_.priority;
    else
        cmd << " --policy=other";
    cmd << " -i " << options_.interval_us << " -l " << options_.loops << " -h "
        << options_.histogram_us
        << " --histfile=" << shell_quoted(histogram_path_);
    return cmd.str();
}

void cyclictest_run::start()
{
    const std::string line =
        description() + " > " + shell_quoted(log_path_) + " 2>&1";
    thread_ =
        std::thread([this, line] { status_ = std::system(line.c_str()); });
}

void cyclictest_run::wait()
{
    // False before start() and after the first join, so finish() and the destructor can both call
    // this.
    if (thread_.joinable())
        thread_.join();
}

latency_summary cyclictest_run::finish()
{
    wait();
    // The status starts at -1, so finish() without start() throws too.
    if (status_ != 0)
        throw std::runtime_error("cyclictest failed (status " +
                                 std::to_string(status_) +
                                 "): " + file_text(log_path_));
    return read_cyclictest_histogram(histogram_path_);
}

} // namespace bench
