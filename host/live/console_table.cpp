// The watch table with ncurses for the screen and GNU readline's callback
// interface for the command line: readline reads the keys ncurses hands it
// (rl_getc_function) and the line is drawn by ncurses
// (rl_redisplay_function), so readline never writes to the terminal.
#include "live/console_table.h"

#include "clock/host_clock.h"

#include <curses.h>
#include <readline/history.h>
#include <readline/readline.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <deque>
#include <mutex>
#include <optional>

namespace qxhost {

namespace {

constexpr const char *kCommands[] = {"watch",   "unwatch", "force", "write",
                                     "release", "list",    "vars",  "log",
                                     "stats",   "help",    "quit"};
// message() drops the oldest lines beyond this, so the log of a long run stays bounded.
constexpr size_t kMessagesKept = 200;
constexpr int64_t kRedrawEveryNs = 50'000'000;
constexpr int kNameWidth = 28;
constexpr int kTypeWidth = 8;

} // namespace

// The mutex guards what sample() and message() change from other threads: latest, samples,
// messages and dirty. The keys, the completed lines and the ncurses calls belong to the thread
// that calls poll() and need no lock.
struct console_table::screen {
    const debug_session &session;
    // Null leaves the cycles and missed samples out of the head line.
    const run_stats *stats;
    // Shared with the threads that report.
    std::mutex mutex;
    // Empty until the first sample; the table shows "?" as the values until then.
    std::optional<debug_sample> latest;
    uint64_t samples = 0;
    std::deque<std::string> messages;
    // Set by whatever changes the picture and cleared by poll() after a draw; it starts true so
    // that the first screen needs no event.
    bool dirty = true;
    // The loop thread's alone: keys read, not yet handed to readline.
    std::deque<int> keys;
    // Lines ended with Enter, put here by line_typed() until poll() hands them out.
    std::vector<std::string> completed;
    std::vector<std::string> names;
    int64_t drawn_at = 0;
    std::FILE *sink = nullptr;

    screen(const debug_session &s, const run_stats *r) : session(s), stats(r)
    {
        for (const variable_info &variable : s.description().variables)
            names.push_back(variable.name);
    }

    void draw();
    void draw_table(int top, int rows);
    void draw_messages(int top, int rows, int width);
};

namespace {

// Readline's callbacks carry no pointer of the caller's, so they find the table here. A second
// table would overwrite it, so one may exist at a time.
console_table::screen *active = nullptr;

// A key for readline: the next one read, else (readline wants the rest of
// a sequence) the next one typed.
int next_key(FILE *)
{
    std::deque<int> &keys = active->keys;
    if (keys.empty()) {
        // The rest of the sequence may not have arrived yet, so getch() has to wait here. poll()
        // relies on it not waiting, hence the switch back below.
        nodelay(stdscr, FALSE);
        int key = getch();
        while (key != ERR && key > 0xFF)
            key = getch();
        nodelay(stdscr, TRUE);
        return key == ERR ? EOF : key;
    }
    const int key = keys.front();
    keys.pop_front();
    return key;
}

void redisplay()
{
    // Runs inside rl_callback_read_char(), so poll() must not hold this mutex while it feeds keys.
    // The drawing itself is left to poll().
    std::lock_guard lock(active->mutex);
    active->dirty = true;
}

void line_typed(char *line)
{
    // Readline passes null at the end of input.
    if (!line)
        return;
    if (*line)
        add_history(line);
    // An empty line gets no history entry but is still handed out. Readline allocated the line and
    // leaves it to this handler, which frees it once copied.
    active->completed.emplace_back(line);
    std::free(line);
}

// Commands first on the line, variable names after them (and "all" for
// release).
std::vector<std::string> candidates(bool first_word)
{
    if (first_word)
        return {std::begin(kCommands), std::end(kCommands)};
    std::vector<std::string> words = active->names;
    words.push_back("all");
    return words;
}

// Filled by complete() and walked by next_completion(), whose position has to last from one call
// to the next.
std::vector<std::string> completion_words;
size_t completion_at = 0;

// Readline calls this with state 0 first and then again until it returns null. It frees the
// strings it gets, hence strdup. Case is ignored, so "WA" finds "watch".
char *next_completion(const char *text, int state)
{
    if (state == 0)
        completion_at = 0;
    const size_t length = std::strlen(text);
    while (completion_at < completion_words.size()) {
        const std::string &word = completion_words[completion_at++];
        if (word.size() >= length &&
            strncasecmp(word.c_str(), text, length) == 0)
            return strdup(word.c_str());
    }
    return nullptr;
}

char **complete(const char *text, int start, int)
{
    // start is where the word being completed begins in the line. For "fo" it is 0, nothing stands
    // before it and commands are offered; for "force Va" it is 6, "force " stands before it and
    // variable names are offered. Leading blanks do not count as a word.
    const std::string before(rl_line_buffer, static_cast<size_t>(start));
    completion_words =
        candidates(before.find_first_not_of(' ') == std::string::npos);
    // Keeps readline from falling back to file names when nothing matches.
    rl_attempted_completion_over = 1;
    return rl_completion_matches(text, next_completion);
}

// Several matches: named in the message area instead of printed.
void show_matches(char **matches, int count, int)
{
    std::string line = "matches:";
    // matches[0] is the text common to the matches, so the matches themselves run from 1 to count.
    for (int i = 1; i <= count; ++i)
        line += std::string(" ") + matches[i];
    std::lock_guard lock(active->mutex);
    active->messages.push_back(line);
    active->dirty = true;
}

// Fits text to a column of width characters, at least 1, that ends in a blank: with width 8, "INT"
// gets five blanks, and a text of eight characters or more is cut to seven and one blank.
std::string padded(const std::string &text, int width)
{
    if (static_cast<int>(text.size()) >= width)
        return text.substr(0, static_cast<size_t>(width - 1)) + " ";
    return text + std::string(static_cast<size_t>(width) - text.size(), ' ');
}

} // namespace

// Needs the mutex held, since it reads latest. rows includes the header, so 16 rows show up to 15
// variables and the rest are left out.
void console_table::screen::draw_table(int top, int rows)
{
    const std::vector<watch_entry> list = session.watch_list();
    attron(A_BOLD);
    mvaddstr(top, 0,
             (padded("NAME", kNameWidth) + padded("TYPE", kTypeWidth) + "VALUE")
                 .c_str());
    attroff(A_BOLD);
    int row = top + 1;
    for (const watch_entry &entry : list) {
        if (row >= top + rows)
            break;
        const variable_info *variable = session.description().find(entry.name);
        // Stays "?" when the newest sample does not hold the variable, as may happen just after it
        // was watched.
        std::string value = "?";
        if (latest) {
            for (size_t i = 0; i < latest->values.size(); ++i) {
                if (latest->values[i].name == entry.name)
                    value = text_of(*latest, i);
            }
        }
        std::string markers;
        if (!entry.forced_value.empty())
            markers += " [forced]";
        if (variable && variable->retained)
            markers += " [retained]";
        mvaddstr(row, 0,
                 (padded(entry.name, kNameWidth) +
                  padded(variable ? variable->type : "", kTypeWidth))
                     .c_str());
        if (!entry.forced_value.empty())
            attron(A_BOLD);
        addstr((value + markers).c_str());
        if (!entry.forced_value.empty())
            attroff(A_BOLD);
        ++row;
    }
    if (list.empty())
        mvaddstr(top + 1, 0, "(nothing watched: type watch NAME, or vars)");
}

// The newest messages, each cut to the width of the screen.
void console_table::screen::draw_messages(int top, int rows, int width)
{
    const size_t shown = std::min(messages.size(), static_cast<size_t>(rows));
    int row = top;
    // With 200 messages and 5 rows this starts at index 195, so the newest message is the lowest.
    for (size_t i = messages.size() - shown; i < messages.size(); ++i)
        mvaddnstr(row++, 0, messages[i].c_str(), std::max(width - 1, 1));
}

void console_table::screen::draw()
{
    int height = 0, width = 0;
    getmaxyx(stdscr, height, width);
    erase();
    std::string head = session.description().deliverable + " (" +
                       session.description().program + ")";
    if (latest)
        head += "  tick " + std::to_string(latest->tick);
    if (stats) {
        const stats_figures figures = stats->figures();
        head += "  cycles " + std::to_string(figures.cycles) + "  missed " +
                std::to_string(figures.missed);
    }
    attron(A_REVERSE);
    mvaddstr(0, 0, padded(head, std::max(width, 1)).c_str());
    attroff(A_REVERSE);
    const int message_rows = std::max(3, (height - 4) / 4);
    const int table_rows = std::max(1, height - 3 - message_rows);
    draw_table(1, table_rows);
    mvaddstr(1 + table_rows, 0,
             std::string(static_cast<size_t>(std::max(width, 1)), '-').c_str());
    draw_messages(2 + table_rows, message_rows, width);
    const std::string prompt = "> ";
    mvaddstr(height - 1, 0, (prompt + rl_line_buffer).c_str());
    // Puts the cursor where readline will insert the next key, which need not be the end of the
    // line.
    move(height - 1, static_cast<int>(prompt.size()) + rl_point);
    refresh();
}

bool console_table::available() { return true; }

console_table::console_table(const debug_session &session,
                             const run_stats *stats)
    : screen_(std::make_unique<screen>(session, stats))
{
    // Set before the handler is installed, because installing it makes readline call redisplay(),
    // which uses active.
    active = screen_.get();
    initscr();
    // keypad() stays off, so arrow keys come as plain escape sequences, which readline decodes
    // itself.
    cbreak();
    noecho();
    nodelay(stdscr, TRUE);
    // Readline reads the keys ncurses hands it and draws nothing itself.
    screen_->sink = std::fopen("/dev/null", "w");
    // Whatever readline still writes on its own, such as a bell, goes here and not into the
    // ncurses screen.
    rl_outstream = screen_->sink;
    rl_catch_signals = 0;
    // Leaves a resize to ncurses, which reports it to poll() as a key code above 0xFF.
    rl_catch_sigwinch = 0;
    // The terminal modes are those ncurses set above; readline must not change them.
    rl_prep_term_function = nullptr;
    rl_deprep_term_function = nullptr;
    rl_getc_function = next_key;
    rl_redisplay_function = redisplay;
    rl_attempted_completion_function = complete;
    rl_completion_display_matches_hook = show_matches;
    // With the blank as the sole break, a name with dots or brackets is completed as one word.
    rl_completer_word_break_characters = const_cast<char *>(" ");
    rl_callback_handler_install("", line_typed);
}

console_table::~console_table()
{
    // The handler goes first, while active and the sink it may use still exist.
    rl_callback_handler_remove();
    endwin();
    if (screen_->sink)
        std::fclose(screen_->sink);
    active = nullptr;
}

void console_table::sample(const debug_sample &sample)
{
    std::lock_guard lock(screen_->mutex);
    screen_->latest = sample;
    ++screen_->samples;
    screen_->dirty = true;
}

void console_table::message(const std::string &line)
{
    std::lock_guard lock(screen_->mutex);
    screen_->messages.push_back(line);
    while (screen_->messages.size() > kMessagesKept)
        screen_->messages.pop_front();
    screen_->dirty = true;
}

std::vector<std::string> console_table::poll()
{
    bool resized = false;
    for (int key = getch(); key != ERR; key = getch()) {
        // ncurses' own codes (a resized terminal) are not readline's keys.
        if (key > 0xFF)
            resized = true;
        else
            screen_->keys.push_back(key);
    }
    // Noted before the keys are consumed; a resize counts as typing so that it is redrawn at once.
    const bool typed = !screen_->keys.empty() || resized;
    // One call may take several keys through next_key(). The mutex is not held yet, because
    // redisplay() and show_matches() lock it themselves.
    while (!screen_->keys.empty())
        rl_callback_read_char();
    const int64_t now = now_ns();
    std::lock_guard lock(screen_->mutex);
    // A draw that is put off leaves dirty set: a sample 10 ms after the last draw is shown by the
    // first poll() at least 50 ms after that draw.
    screen_->dirty = screen_->dirty || resized;
    // Keys are echoed at once, samples at most twenty times a second.
    if (screen_->dirty &&
        (typed || now - screen_->drawn_at >= kRedrawEveryNs)) {
        screen_->draw();
        screen_->drawn_at = now;
        screen_->dirty = false;
    }
    std::vector<std::string> lines;
    lines.swap(screen_->completed);
    return lines;
}

} // namespace qxhost
