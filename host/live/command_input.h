// Lines typed on standard input, read on a thread of their own so that the
// run goes on while the engineer types.
#pragma once

#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace qxhost {

class command_input {
public:
    // Starts reading. Reading ends at the end of the input or after a line
    // that says quit.
    command_input();
    // Joins the reader once reading has ended. A reader still waiting for
    // a line is let go (a read from a console cannot be woken); it only
    // holds its own share of the line queue.
    ~command_input();
    command_input(const command_input &) = delete;
    command_input &operator=(const command_input &) = delete;

    // The lines that arrived since the last call.
    std::vector<std::string> take();

private:
    struct line_queue {
        std::mutex mutex;
        std::deque<std::string> lines;
        bool ended = false;
    };
    static void read_lines(std::shared_ptr<line_queue> queue);

    std::shared_ptr<line_queue> queue_;
    std::thread reader_;
};

} // namespace qxhost
