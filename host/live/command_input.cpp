/*
 * A reader thread appends lines from standard input to a shared queue, and take() empties that
 * queue without waiting. The mutex in the queue guards both the lines and the ended flag.
 */
#include "live/command_input.h"

#include "text/words.h"

#include <cstdio>

namespace qxhost {

namespace {

// One line without its line end; false at the end of the input.
bool read_line(std::string *line)
{
    line->clear();
    char chunk[256];
    // fgets takes at most 255 characters at a time, so a line of 600 is joined from three chunks.
    // A last line without a line end is still returned.
    while (std::fgets(chunk, sizeof chunk, stdin)) {
        *line += chunk;
        if (!line->empty() && line->back() == '\n') {
            line->pop_back();
            return true;
        }
    }
    return !line->empty();
}

bool says_quit(const std::string &line)
{
    return text::trimmed(line) == "quit";
}

} // namespace

command_input::command_input()
    : queue_(std::make_shared<line_queue>()), reader_(read_lines, queue_)
{
}

command_input::~command_input()
{
    bool ended = false;
    {
        std::lock_guard lock(queue_->mutex);
        ended = queue_->ended;
    }
    // ended is set as the reader's last step, so this join does not wait for input.
    if (ended)
        reader_.join();
    else
        reader_.detach();
}

std::vector<std::string> command_input::take()
{
    std::lock_guard lock(queue_->mutex);
    std::vector<std::string> lines(queue_->lines.begin(), queue_->lines.end());
    queue_->lines.clear();
    return lines;
}

void command_input::read_lines(std::shared_ptr<line_queue> queue)
{
    std::string line;
    bool more = true;
    while (more && read_line(&line)) {
        // The quit line is queued as well, so the caller of take() sees it.
        more = !says_quit(line);
        std::lock_guard lock(queue->mutex);
        queue->lines.push_back(line);
    }
    std::lock_guard lock(queue->mutex);
    queue->ended = true;
}

} // namespace qxhost
