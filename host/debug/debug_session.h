// Watching and forcing a running deliverable's variables by name, and
// decoding the per-cycle samples by name.
//
// The session keeps the wanted watch list (each variable watched, some
// forced to a value) and hands it to the runtime whole: the runtime has no
// per-variable release, so every change resets the list and registers all
// wanted variables again. While samples flow, a change is handed over while
// the session holds a sample, so that every sample is decoded with the list
// it was built from.
//
// A write is a force that lasts until the session sees a sample built with
// it, and is then released: an input keeps the written value, an output is
// computed again by the next cycle.
#pragma once

#include "load/deliverable.h"

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace qxhost {

// An unknown name, a variable that cannot be watched or a value that does
// not fit its type; what() is a one-line reason.
class session_error : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct named_value {
    std::string name;
    std::string value;
    bool operator==(const named_value &) const = default;
};

// No variable index known (a value built by hand).
constexpr uint32_t kNoIndex = UINT32_MAX;

// A value as sampled: its type code and bytes, for the trace writers, and
// the variable's index.
struct sampled_value {
    uint32_t type_code = 0;
    std::vector<uint8_t> bytes;
    uint32_t index = kNoIndex;
};

struct debug_sample {
    uint32_t tick = 0;
    // Watched variables in index order; each value's text is empty when
    // the sample was decoded without texts (see text_of).
    std::vector<named_value> values;
    // The same values as sampled, one for each of values.
    std::vector<sampled_value> raw = {};
    bool has_texts = true;
    // Which watch list the names were decoded with: a kept sample decoded
    // again with the same list keeps its names and only takes new bytes.
    uint64_t layout = 0;
};

// The text of the sample's i-th value: as decoded, or formatted now from
// its bytes when the sample was decoded without texts.
std::string text_of(const debug_sample &sample, size_t i);

// A value in bytes, as a server receives it: exactly qx_type_size of the
// variable's type.
struct raw_value {
    const variable_info *variable = nullptr;
    std::vector<uint8_t> bytes;
};

// A variable of the wanted list; forced_value is empty when only watched
// (also while a write to it is on its way).
struct watch_entry {
    std::string name;
    std::string forced_value;
};

// One variable of a list handed to the runtime: forced with these bytes,
// or (empty) only watched.
struct applied_variable {
    const variable_info *variable = nullptr;
    std::vector<uint8_t> forced;
};

// A list handed to the runtime, with __tick read just before and just after
// the hand-over: equal ticks mean no cycle began meanwhile, so the list
// took effect in cycle tick_after + 1.
struct applied_list {
    std::vector<applied_variable> variables;
    uint32_t tick_before = 0;
    uint32_t tick_after = 0;
};

class debug_session {
public:
    explicit debug_session(const deliverable &plc);
    debug_session(const debug_session &) = delete;
    debug_session &operator=(const debug_session &) = delete;

    // Edits of the wanted list. Names match in any case. Each throws
    // session_error and then changes nothing.
    void watch(const std::string &name);
    // Ends watching and forcing of one variable.
    void unwatch(const std::string &name);
    void force(const std::string &name, const std::string &value);
    // Forces every (name, value) pair, or none when one does not fit.
    void force(const std::vector<std::pair<std::string, std::string>> &values);
    // Ends forcing; the variable stays watched and keeps its value until
    // the program writes it.
    void release(const std::string &name);
    void release_all();
    // Writes each value once, before the next cycle, and holds none: all
    // or none, when one does not fit. A variable that was not watched
    // before is unwatched again afterwards. A forced variable is refused:
    // release it first.
    void write(const std::string &name, const std::string &value);
    void write(const std::vector<std::pair<std::string, std::string>> &values);
    void write(const std::vector<raw_value> &values);
    std::vector<watch_entry> watch_list() const;
    const project_description &description() const { return description_; }

    // Hands the wanted list to the runtime now. Only while the PLC runs and
    // no sample waits to be fetched: before the first, or from the thread
    // that fetches them, between two.
    void apply();
    // Waits for the next sample and decodes it; hands a changed list to the
    // runtime before giving the sample back. Empty once the runtime has
    // stopped.
    std::optional<debug_sample> next_sample();
    // The same into a sample kept by the caller, whose room is reused: with
    // texts false no value is formatted and, once the room has grown, no
    // memory is allocated. False once the runtime has stopped.
    bool next_sample(debug_sample &sample, bool texts);
    // From now on nothing reaches the runtime; call before stopping it.
    void close();
    // Called with every list handed to the runtime from now on, on the
    // thread that hands it over (a recording of the run); set before the
    // first hand-over.
    void on_apply(std::function<void(const applied_list &)> observer);

private:
    struct wanted_variable {
        const variable_info *variable;
        std::optional<std::vector<uint8_t>> force;
        std::string forced_text;
        // A write: force holds its bytes until a sample built with it.
        bool write = false;
        bool write_applied = false;
        bool unwatch_after_write = false;
    };

    const variable_info &watchable(const std::string &name) const;
    void check_raw(const raw_value &value) const;
    wanted_variable &wanted(const std::string &name);
    void apply_locked();
    void finish_applied_writes();
    void decode(const uint8_t *sample, uint32_t size, debug_sample *out,
                bool texts) const;

    const exports &api_;
    const project_description &description_;
    mutable std::mutex mutex_;
    std::map<uint32_t, wanted_variable> wanted_;
    // What the runtime was last given, in index order.
    std::vector<const variable_info *> applied_;
    // Counts the lists handed to the runtime (see debug_sample::layout).
    uint64_t layout_ = 0;
    // A write was handed over with the list and waits for its sample.
    bool writes_applied_ = false;
    bool changed_ = true;
    bool closed_ = false;
    std::function<void(const applied_list &)> on_apply_;
};

} // namespace qxhost
