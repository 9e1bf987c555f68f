/*
 * Turns scenario text into a list of steps, checking what can be judged from a line alone; names,
 * value types and the cycle period play no part yet. parse_scenario() cuts the text into lines,
 * strips comments and gives each remaining line to parse_step(), which reads an optional moment,
 * then the action word, then a name and value as the kind requires. The helpers throw
 * scenario_error with a bare reason, and parse_scenario() puts file and line in front, so the
 * first bad line ends the parse.
 */
#include "sim/scenario_format.h"

#include "clock/nanoseconds.h"
#include "quabrix.h"
#include "text/words.h"
#include "values/value_bytes.h"
#include "values/value_text.h"

#include <cctype>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace qxhost {

namespace {

// The line without its comment: a '#' that starts the line or follows a
// blank, outside a quoted STRING (16#FF and T#1s are values, not comments).
std::string_view without_comment(std::string_view line)
{
    bool quoted = false;
    for (size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        // In a quoted STRING '$' escapes the next character, so that one is skipped: in 'it$'s #
        // 1' the middle quote does not close the string and the '#' stays part of the value.
        if (quoted && c == '$')
            ++i;
        else if (c == '\'')
            quoted = !quoted;
        else if (!quoted && c == '#' && (i == 0 || text::is_blank(line[i - 1])))
            return line.substr(0, i);
    }
    return line;
}

bool all_digits(std::string_view text)
{
    for (char c : text) {
        if (!std::isdigit(static_cast<unsigned char>(c)))
            return false;
    }
    // Empty text is not a number, so a bare "@" goes on to be read as a time and is refused there.
    return !text.empty();
}

moment parse_moment(std::string_view text)
{
    moment m;
    if (all_digits(text)) {
        // Digits alone mean a cycle. Nine digits at most keep stoull from overflowing and the
        // number within 32 bits; the limit counts leading zeros, so 0000000012 is refused although
        // it is only 12.
        if (text.size() > 9)
            throw scenario_error("cycle " + std::string(text) +
                                 " is out of range");
        m.cycle = std::stoull(std::string(text));
        if (m.cycle == 0)
            throw scenario_error("cycles count from 1");
        return m;
    }
    // Anything else must read as a TIME value. The value_error is replaced because the user may
    // have meant a cycle, and the message names both forms.
    std::vector<uint8_t> bytes;
    try {
        bytes = parse_value(QX_TIME, text);
    } catch (const value_error &) {
        throw scenario_error("'" + std::string(text) +
                             "' is neither a cycle (120) nor a time (2.4s)");
    }
    m.is_time = true;
    m.nanoseconds = nanoseconds_of(text::value_of<IEC_TIME>(bytes));
    if (m.nanoseconds <= 0)
        throw scenario_error("a time must lie after the start");
    return m;
}

// "@120", "@2.4s", "@100..149": the moment or range into step.
void parse_when(std::string_view text, scenario_step *step)
{
    // Two dots separate a range, so the single dot of 2.4s is left alone. For "100..149" dots is
    // 3, giving "100" and "149"; without dots substr() takes the whole text.
    const size_t dots = text.find("..");
    step->at = parse_moment(text.substr(0, dots));
    if (dots == std::string_view::npos)
        return;
    step->until = parse_moment(text.substr(dots + 2));
    const moment &from = *step->at, &to = *step->until;
    // Only ends of the same sort can be compared here. A mixed range such as @100..2.4s needs the
    // cycle period and is compared when the scenario is planned.
    if (from.is_time == to.is_time &&
        (from.is_time ? to.nanoseconds < from.nanoseconds
                      : to.cycle < from.cycle))
        throw scenario_error("the range ends before it starts");
}

step_kind kind_of(std::string_view word)
{
    const struct {
        std::string_view word;
        step_kind kind;
    } kinds[] = {{"watch", step_kind::watch},   {"force", step_kind::force},
                 {"write", step_kind::write},   {"release", step_kind::release},
                 {"expect", step_kind::expect}, {"stamp", step_kind::stamp},
                 {"origin", step_kind::origin}, {"reply", step_kind::reply}};
    for (const auto &k : kinds) {
        if (text::equal_ignoring_case(word, k.word))
            return k.kind;
    }
    // A line holding just a moment, such as "@12", leaves an empty word and ends up here.
    if (word.empty())
        throw scenario_error("an action must follow the moment");
    throw scenario_error("unknown action '" + std::string(word) +
                         "' (watch, force, write, release or expect)");
}

// What each kind takes besides its name, and where it may stand.
void check_shape(const scenario_step &step, std::string_view word,
                 std::string_view value)
{
    // Runs after the name has been split off, so value is whatever followed it. The name is tested
    // first because the later messages quote it. Only a kind that wants a value may have one: "@12
    // release A B" is refused for its "B".
    const std::string action(word);
    if (step.name.empty())
        throw scenario_error(action + " needs a variable name");
    const bool wants_value = step.kind == step_kind::force ||
                             step.kind == step_kind::write ||
                             step.kind == step_kind::expect;
    if (wants_value && value.empty())
        throw scenario_error(action + " " + step.name + " needs a value");
    if (!wants_value && !value.empty())
        throw scenario_error(action + " takes one name, not '" +
                             std::string(value) + "'");
    if (step.kind == step_kind::watch && step.at)
        throw scenario_error("watch takes no moment: it lasts the whole run");
    if (step.kind != step_kind::watch && !step.at)
        throw scenario_error(action + " needs a moment before it, as in @12 " +
                             action);
    if (step.until && step.kind != step_kind::expect)
        throw scenario_error("only expect takes a range of cycles");
}

// "@N stamp TIME": one cycle, one time.
void check_stamp_shape(const scenario_step &step, std::string_view value)
{
    // An origin is itself the start of the run, so a moment before it is an error, whereas stamp
    // and reply below require one.
    if (step.kind == step_kind::origin) {
        if (step.at)
            throw scenario_error("origin takes no moment: it is the start");
        if (value.empty())
            throw scenario_error("origin needs the seconds since 1970, as "
                                 "in origin 1766352300.120");
        return;
    }
    const bool stamp = step.kind == step_kind::stamp;
    const std::string example = stamp ? "@12 stamp T#241ms" : "@12 reply '42'";
    // The order matters: step.at is tested before it is dereferenced. A time such as @2.4s is
    // refused even if it would fall on a cycle.
    if (!step.at || step.at->is_time || step.until)
        throw scenario_error(std::string(stamp ? "stamp" : "reply") +
                             " needs one cycle before it, as in " + example);
    if (value.empty())
        throw scenario_error(stamp ? "stamp needs a time, as in " + example
                                   : "reply needs a text, as in " + example);
}

scenario_step parse_step(std::string_view line)
{
    scenario_step step;
    std::string_view rest = line;
    std::string_view word = text::next_word(&rest);
    // front() needs a non-empty word, which holds because parse_scenario() passes on only trimmed
    // lines with something in them.
    if (word.front() == '@') {
        parse_when(word.substr(1), &step);
        word = text::next_word(&rest);
    }
    step.kind = kind_of(word);
    // These three have no variable name, so all the text after the action word is the value. They
    // must leave before the next word is taken as a name.
    if (step.kind == step_kind::stamp || step.kind == step_kind::origin ||
        step.kind == step_kind::reply) {
        check_stamp_shape(step, rest);
        step.value = std::string(rest);
        return step;
    }
    step.name = std::string(text::next_word(&rest));
    // "release all" becomes its own kind only when nothing follows. The name stays "all", so
    // check_shape() does not complain of a missing one, and it still demands a moment and refuses
    // a range.
    if (step.kind == step_kind::release &&
        text::equal_ignoring_case(step.name, "all") && rest.empty())
        step.kind = step_kind::release_all;
    check_shape(step, word, rest);
    step.value = std::string(rest);
    return step;
}

} // namespace

std::string where(const std::string &file, int line)
{
    return file + ":" + std::to_string(line) + ": ";
}

scenario parse_scenario(std::string_view text, const std::string &file)
{
    // Editors on Windows may start a UTF-8 file with a byte-order mark.
    constexpr std::string_view byte_order_mark = "\xEF\xBB\xBF";
    // Left in place, the mark would become part of the first word, and a valid first line would
    // fail as an unknown action. substr() clamps its length, so shorter texts are fine.
    if (text.substr(0, byte_order_mark.size()) == byte_order_mark)
        text.remove_prefix(byte_order_mark.size());
    scenario result{file, {}};
    int number = 0;
    while (!text.empty()) {
        const size_t end = text.find('\n');
        const std::string_view line =
            text::trimmed(without_comment(text.substr(0, end)));
        // A last line without a newline has end at npos; removing all that is left then ends the
        // loop.
        text.remove_prefix(end == std::string_view::npos ? text.size()
                                                         : end + 1);
        // Counted before empty lines are skipped, so blank and comment lines keep the numbers in
        // step with an editor's.
        ++number;
        if (line.empty())
            continue;
        try {
            result.steps.push_back(parse_step(line));
        } catch (const scenario_error &e) {
            throw scenario_error(where(file, number) + e.what());
        }
        // parse_step() does not know its line number, so it is filled in here, for messages about
        // the step later on.
        result.steps.back().line = number;
    }
    return result;
}

scenario read_scenario(const std::string &path)
{
    // Opening a folder as a stream can succeed on some platforms and would then look like an empty
    // scenario. The error_code form does not throw, so a missing path falls through to the open
    // check below.
    std::error_code ignored;
    if (std::filesystem::is_directory(path, ignored))
        throw scenario_error("scenario " + path + " is a folder, not a file");
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw scenario_error("cannot read scenario " + path);
    std::ostringstream text;
    text << in.rdbuf();
    return parse_scenario(text.str(), path);
}

} // namespace qxhost
