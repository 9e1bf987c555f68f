// The parent of the crash test. Each round starts the child in the same
// directory, kills it with SIGKILL at a seeded random moment and collects
// what it reported. The completed saves form one history (reported by the
// child, or found complete on disk after the kill); every restart must
// restore the last or the second-to-last of them, consistently, and never
// defaults once a save has completed.
#include "crash.h"
#include "retain_image.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <ctime>
#include <filesystem>
#include <sstream>
#include <vector>

namespace crash {

namespace {

namespace fs = std::filesystem;

int64_t now_ns()
{
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec * 1000000000ll + t.tv_nsec;
}

// splitmix64: the same kill moments from the same seed on every machine.
class seeded_random {
public:
    explicit seeded_random(uint64_t seed) : state_(seed) {}
    uint64_t next()
    {
        uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    int64_t below(int64_t bound)
    {
        return static_cast<int64_t>(next() % static_cast<uint64_t>(bound));
    }

private:
    uint64_t state_;
};

// Where a kill is aimed: into the start (measured from the fork), at the
// first save one tick after start, at the second about a second later, or
// anywhere in the first 2.5 s.
struct kill_moment {
    const char *aim;
    bool from_fork;
    int64_t delay_ns;
};

constexpr int64_t kMs = 1000000;

kill_moment plan_kill(seeded_random &random)
{
    switch (random.below(4)) {
    case 0:
        return {"start", true, random.below(40 * kMs)};
    case 1:
        return {"first save", false, random.below(8 * kMs)};
    case 2:
        return {"second save", false, 995 * kMs + random.below(20 * kMs)};
    default:
        return {"anywhere", false, random.below(2500 * kMs)};
    }
}

class child_process {
public:
    child_process(const kill_plan &plan, int32_t first_generation)
    {
        int fds[2];
        if (pipe(fds) != 0)
            throw std::runtime_error("pipe failed");
        pid_ = fork();
        if (pid_ == 0) {
            dup2(fds[1], STDOUT_FILENO);
            close(fds[0]);
            close(fds[1]);
            const std::string generation = std::to_string(first_generation);
            execl(plan.self.c_str(), plan.self.c_str(), "--child",
                  plan.library.c_str(), generation.c_str(),
                  static_cast<char *>(nullptr));
            _exit(127);
        }
        close(fds[1]);
        fd_ = fds[0];
    }
    ~child_process()
    {
        kill_now();
        close(fd_);
    }

    // The next whole line, waiting until deadline; false at the deadline
    // or at the end of the output.
    bool line(std::string *out, int64_t deadline)
    {
        for (;;) {
            const size_t end = pending_.find('\n');
            if (end != std::string::npos) {
                *out = pending_.substr(0, end);
                pending_.erase(0, end + 1);
                return true;
            }
            if (eof_ || !fill(deadline))
                return false;
        }
    }

    void kill_now()
    {
        if (pid_ <= 0)
            return;
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }

private:
    bool fill(int64_t deadline)
    {
        const int64_t left = deadline - now_ns();
        if (left <= 0)
            return false;
        pollfd p{fd_, POLLIN, 0};
        const timespec wait{left / 1000000000, left % 1000000000};
        if (ppoll(&p, 1, &wait, nullptr) <= 0)
            return false;
        char chunk[4096];
        const ssize_t n = read(fd_, chunk, sizeof chunk);
        if (n <= 0)
            eof_ = true;
        else
            pending_.append(chunk, static_cast<size_t>(n));
        return true;
    }

    pid_t pid_ = -1;
    int fd_ = -1;
    bool eof_ = false;
    std::string pending_;
};

struct tally {
    int kills = 0;
    int restores_checked = 0;
    int restored_last = 0;
    int restored_second_to_last = 0;
    int defaults_before_first_save = 0;
    int kills_inside_a_save = 0;
    int saves = 0;
    std::vector<std::string> faults;
};

class save_history {
public:
    // A save not in the history yet becomes its newest entry.
    void add(const save_id &save)
    {
        if (position(save) < 0)
            saves_.push_back(save);
    }

    void check_restore(const save_id &restored, uint32_t invalid_messages,
                       tally &t) const
    {
        ++t.restores_checked;
        if (saves_.empty()) {
            if (restored.runs == 0 && restored.consistent &&
                invalid_messages == 1)
                ++t.defaults_before_first_save;
            else
                t.faults.push_back("before any save, restored " +
                                   to_text(restored));
            return;
        }
        const long at = position(restored);
        const long newest = static_cast<long>(saves_.size()) - 1;
        if (restored.consistent && invalid_messages == 0 && at == newest)
            ++t.restored_last;
        else if (restored.consistent && invalid_messages == 0 &&
                 at == newest - 1)
            ++t.restored_second_to_last;
        else
            t.faults.push_back("restored " + to_text(restored) +
                               (invalid_messages ? " (defaults logged)" : "") +
                               ", last completed save " +
                               to_text(saves_.back()));
    }
    size_t size() const { return saves_.size(); }

private:
    long position(const save_id &save) const
    {
        for (long i = static_cast<long>(saves_.size()) - 1; i >= 0; --i) {
            if (saves_[static_cast<size_t>(i)].same_save(save))
                return i;
        }
        return -1;
    }

    std::vector<save_id> saves_;
};

save_id parse_save(std::istringstream &in)
{
    save_id save;
    int consistent = 0;
    in >> save.runs >> save.tick >> save.generation >> consistent;
    save.consistent = consistent != 0;
    return save;
}

void take_line(const std::string &line, save_history &history, tally &t)
{
    std::istringstream in(line);
    std::string what;
    in >> what;
    if (what == "restored") {
        const save_id restored = parse_save(in);
        uint32_t invalid_messages = 0;
        in >> invalid_messages;
        history.check_restore(restored, invalid_messages, t);
    } else if (what == "saved") {
        const save_id save = parse_save(in);
        if (!save.consistent)
            t.faults.push_back("a completed save holds " + to_text(save));
        history.add(save);
    } else if (what != "started") {
        t.faults.push_back("child said: " + line);
    }
}

// After the kill: complete files on disk are completed saves too (the
// child may have died before it saw them); a retain file that is there
// but not complete means the kill landed inside a save.
void inspect_files(save_history &history, tally &t)
{
    for (const char *name : {"retain_buffer_file.bak", "retain_buffer_file"}) {
        const std::vector<uint8_t> area = valid_area(name);
        if (!area.empty())
            history.add(decode_area(area.data()));
    }
    std::error_code ignored;
    if (fs::exists("retain_buffer_file", ignored) &&
        valid_area("retain_buffer_file").empty())
        ++t.kills_inside_a_save;
}

void run_round(const kill_plan &plan, seeded_random &random, int round,
               save_history &history, tally &t)
{
    const kill_moment moment = plan_kill(random);
    const int64_t forked = now_ns();
    child_process child(plan, (round + 1) * 100000);
    const int64_t give_up = forked + 30000 * kMs;
    std::string line;
    int64_t kill_at = forked + moment.delay_ns;
    if (!moment.from_fork) {
        while (child.line(&line, give_up) && line != "started")
            take_line(line, history, t);
        if (line != "started")
            t.faults.push_back("round " + std::to_string(round) +
                               ": the child did not start");
        kill_at = now_ns() + moment.delay_ns;
    }
    while (child.line(&line, kill_at))
        take_line(line, history, t);
    child.kill_now();
    while (child.line(&line, now_ns() + 1000 * kMs))
        take_line(line, history, t);
    ++t.kills;
    inspect_files(history, t);
}

void print(const tally &t, size_t saves)
{
    std::printf(
        "kills: %d\nrestores checked: %d\n  restored the last completed "
        "save: %d\n  restored the second-to-last: %d\n  defaults before "
        "the first save: %d\nkills that landed inside a save: "
        "%d\ncompleted saves seen: %zu\nfaults: %zu\n",
        t.kills, t.restores_checked, t.restored_last, t.restored_second_to_last,
        t.defaults_before_first_save, t.kills_inside_a_save, saves,
        t.faults.size());
    for (const std::string &fault : t.faults)
        std::printf("FAULT: %s\n", fault.c_str());
}

} // namespace

int run_parent(const kill_plan &given)
{
    kill_plan plan = given;
    plan.library = fs::absolute(plan.library).string();
    plan.self = fs::canonical("/proc/self/exe").string();
    const fs::path dir = fs::temp_directory_path() /
                         ("quabrix-retain-crash-" + std::to_string(getpid()));
    fs::create_directories(dir);
    fs::current_path(dir);
    signal(SIGPIPE, SIG_IGN);

    seeded_random random(plan.seed);
    save_history history;
    tally t;
    for (int round = 0; round < plan.kills; ++round)
        run_round(plan, random, round, history, t);
    // One last start, only to check what the last kill left.
    {
        child_process child(plan, (plan.kills + 1) * 100000);
        std::string line;
        const int64_t give_up = now_ns() + 30000 * kMs;
        while (child.line(&line, give_up) && line.rfind("restored", 0) != 0)
            take_line(line, history, t);
        take_line(line, history, t);
    }
    print(t, history.size());
    fs::current_path(dir.parent_path());
    std::error_code ignored;
    fs::remove_all(dir, ignored);
    return t.faults.empty() ? 0 : 1;
}

} // namespace crash
