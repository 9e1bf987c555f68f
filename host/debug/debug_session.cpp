/*
 * Edits change a map of wanted variables under one mutex and mark it changed, without touching the
 * runtime. The thread that fetches samples decodes each one with applied_, the list last handed
 * over, then ends the writes that sample was built with, and registers a changed map while it
 * still holds the sample. An edit looks up and parses its input before it alters the map, so a
 * refused call leaves the map as it was. changed_ starts out true, so the first sample fetched
 * hands the list over even if apply() was not called before.
 */
#include "debug/debug_session.h"

#include "load/variable_lookup.h"
#include "values/variable_value.h"

#include "quabrix.h"

namespace qxhost {

// Both members are references and the map keeps pointers to variable descriptions, so the API and
// the description taken here must outlive the session.
debug_session::debug_session(const deliverable &plc)
    : api_(plc.api()), description_(plc.description())
{
}

const variable_info &debug_session::watchable(const std::string &name) const
{
    return watchable_variable<session_error>(description_, name);
}

// The caller must hold mutex_. The reference returned points into wanted_ and is valid until that
// entry is erased. A variable that exists but is not on the list throws too.
debug_session::wanted_variable &debug_session::wanted(const std::string &name)
{
    const variable_info &variable = watchable(name);
    const auto found = wanted_.find(variable.index);
    if (found == wanted_.end())
        throw session_error(variable.name + " is not watched");
    return found->second;
}

void debug_session::watch(const std::string &name)
{
    const variable_info &variable = watchable(name);
    std::lock_guard lock(mutex_);
    // An existing entry is left alone, so watching a variable that is already forced or being
    // written keeps its bytes. Clearing unwatch_after_write below lets a variable that only a
    // write had added stay on the list when that write is done.
    const auto [entry, added] =
        wanted_.try_emplace(variable.index, wanted_variable{&variable, {}, {}});
    entry->second.unwatch_after_write = false;
    changed_ = true;
}

void debug_session::unwatch(const std::string &name)
{
    std::lock_guard lock(mutex_);
    wanted_variable &variable = wanted(name);
    // A write on its way still reaches the PLC; the variable goes with it.
    if (variable.write)
        variable.unwatch_after_write = true;
    else
        wanted_.erase(variable.variable->index);
    changed_ = true;
}

void debug_session::force(const std::string &name, const std::string &value)
{
    force({{name, value}});
}

void debug_session::force(
    const std::vector<std::pair<std::string, std::string>> &values)
{
    // All entries are built before the lock is taken, so a bad value in the third pair throws
    // while the first two have changed nothing.
    std::vector<wanted_variable> forced;
    for (const auto &[name, value] : values) {
        const variable_info &variable = watchable(name);
        std::vector<uint8_t> bytes =
            parse_variable_value<session_error>(variable, value);
        // The text comes from the parsed bytes, not from what was typed, so watch_list() shows the
        // value in the form samples use.
        std::string shown = format_value(variable.type_code, bytes);
        forced.push_back({&variable, std::move(bytes), std::move(shown)});
    }
    std::lock_guard lock(mutex_);
    // The whole entry is replaced: a write still pending on the variable is dropped and the force
    // takes its place. If a name is given twice, the last pair wins.
    for (wanted_variable &variable : forced)
        wanted_.insert_or_assign(variable.variable->index, std::move(variable));
    changed_ = true;
}

void debug_session::release(const std::string &name)
{
    std::lock_guard lock(mutex_);
    wanted_variable &variable = wanted(name);
    // A pending write keeps its bytes in force as well, so force alone does not tell the two
    // apart; a variable with a write pending counts as not forced.
    if (!variable.force || variable.write)
        throw session_error(variable.variable->name + " is not forced");
    variable.force.reset();
    variable.forced_text.clear();
    changed_ = true;
}

void debug_session::release_all()
{
    std::lock_guard lock(mutex_);
    for (auto &[index, variable] : wanted_) {
        // Clearing force here would lose a write that has not reached the runtime yet.
        if (variable.write)
            continue;
        variable.force.reset();
        variable.forced_text.clear();
    }
    changed_ = true;
}

void debug_session::write(const std::string &name, const std::string &value)
{
    write({{name, value}});
}

void debug_session::write(
    const std::vector<std::pair<std::string, std::string>> &values)
{
    std::vector<raw_value> written;
    for (const auto &[name, value] : values) {
        const variable_info &variable = watchable(name);
        written.push_back(
            {&variable, parse_variable_value<session_error>(variable, value)});
    }
    // The lock is not held at this point, because the overload for raw values takes it itself.
    write(written);
}

void debug_session::check_raw(const raw_value &value) const
{
    const variable_info *variable = value.variable;
    // Addresses are compared, not just names: the pointer must be the description's own entry,
    // because wanted_ and applied_ go on using it after the call.
    if (!variable || find_variable(description_, variable->name) != variable)
        throw session_error("a write names no variable of " +
                            description_.deliverable);
    watchable(variable->name);
    const uint32_t size = qx_type_size(variable->type_code);
    if (value.bytes.size() != size)
        throw session_error(variable->name + " (" + variable->type +
                            "): " + std::to_string(value.bytes.size()) +
                            " bytes given, the type takes " +
                            std::to_string(size));
}

void debug_session::write(const std::vector<raw_value> &values)
{
    for (const raw_value &value : values)
        check_raw(value);
    std::lock_guard lock(mutex_);
    // This pass refuses before the next one changes anything: with A free and B forced, writing
    // both leaves A unwritten. A write already pending is no obstacle; its bytes are replaced.
    for (const raw_value &value : values) {
        const auto found = wanted_.find(value.variable->index);
        if (found != wanted_.end() && found->second.force &&
            !found->second.write)
            throw session_error(value.variable->name +
                                " is forced: release it before writing");
    }
    for (const raw_value &value : values) {
        const auto [entry, added] = wanted_.try_emplace(
            value.variable->index, wanted_variable{value.variable, {}, {}});
        wanted_variable &variable = entry->second;
        // An entry created here is on the list for the write alone. An existing entry keeps its
        // flag, so a second write to a variable added by the first still ends with it unwatched.
        if (added)
            variable.unwatch_after_write = true;
        variable.force = value.bytes;
        variable.write = true;
        // Marks these bytes as not handed over yet. If 1 was applied and 2 is written before the
        // sample for 1 is handled, that sample must not end the write of 2.
        variable.write_applied = false;
    }
    changed_ = true;
}

std::vector<watch_entry> debug_session::watch_list() const
{
    std::lock_guard lock(mutex_);
    std::vector<watch_entry> list;
    for (const auto &[index, variable] : wanted_)
        list.push_back({variable.variable->name, variable.forced_text});
    return list;
}

void debug_session::apply()
{
    std::lock_guard lock(mutex_);
    apply_locked();
}

// The caller must hold mutex_. applied_ is filled in the order of registration, which is the order
// decode() walks the sample bytes in; the two must stay in step. After close() this returns at
// once and changed_ stays set.
void debug_session::apply_locked()
{
    if (closed_)
        return;
    applied_list seen;
    if (on_apply_)
        seen.tick_before = __atomic_load_n(api_.__tick, __ATOMIC_SEQ_CST);
    api_.suspendDebug(0);
    api_.ResetDebugVariables();
    applied_.clear();
    // Each hand-over gets a new number, even with the same variables, so a sample kept from before
    // takes its names afresh.
    ++layout_;
    writes_applied_ = false;
    for (auto &[index, variable] : wanted_) {
        api_.RegisterDebugVariable(static_cast<int>(index),
                                   variable.force ? variable.force->data()
                                                  : nullptr);
        applied_.push_back(variable.variable);
        variable.write_applied = variable.write;
        writes_applied_ = writes_applied_ || variable.write;
        if (on_apply_)
            seen.variables.push_back(
                {variable.variable,
                 variable.force.value_or(std::vector<uint8_t>{})});
    }
    api_.resumeDebug();
    changed_ = false;
    if (!on_apply_)
        return;
    seen.tick_after = __atomic_load_n(api_.__tick, __ATOMIC_SEQ_CST);
    // The observer runs with mutex_ held and must not call a session method that locks it, since
    // std::mutex is not recursive.
    on_apply_(seen);
}

void debug_session::on_apply(std::function<void(const applied_list &)> observer)
{
    std::lock_guard lock(mutex_);
    on_apply_ = std::move(observer);
}

// The index is not checked: i must be below the number of values in the sample.
std::string text_of(const debug_sample &sample, size_t i)
{
    if (sample.has_texts)
        return sample.values[i].value;
    const sampled_value &raw = sample.raw[i];
    return format_value(raw.type_code, raw.bytes);
}

std::optional<debug_sample> debug_session::next_sample()
{
    debug_sample sample;
    if (!next_sample(sample, true))
        return std::nullopt;
    return sample;
}

bool debug_session::next_sample(debug_sample &sample, bool texts)
{
    uint32_t size = 0;
    void *buffer = nullptr;
    // Called before the lock is taken, so that other threads can edit the list while this one
    // waits.
    if (api_.GetDebugData(&sample.tick, &size, &buffer) != 0)
        return false;
    std::lock_guard lock(mutex_);
    // The order matters. Decoding needs applied_ as it was when the sample was built, ended writes
    // must leave the map before it is registered again, and the buffer is freed last because
    // decode() reads from it.
    decode(static_cast<const uint8_t *>(buffer), size, &sample, texts);
    finish_applied_writes();
    if (changed_)
        apply_locked();
    api_.FreeDebugData();
    return true;
}

// The sample at hand was built with every write applied before it: those
// are done, and their variables go back to what they were before.
void debug_session::finish_applied_writes()
{
    if (!writes_applied_)
        return;
    writes_applied_ = false;
    // erase() gives back the next entry, so the loop steps forward itself only when the entry
    // stays.
    for (auto entry = wanted_.begin(); entry != wanted_.end();) {
        wanted_variable &variable = entry->second;
        if (!variable.write_applied) {
            ++entry;
            continue;
        }
        changed_ = true;
        if (variable.unwatch_after_write) {
            entry = wanted_.erase(entry);
            continue;
        }
        // forced_text needs no clearing here, because a write leaves it empty.
        variable.force.reset();
        variable.write = variable.write_applied = false;
        ++entry;
    }
}

void debug_session::close()
{
    std::lock_guard lock(mutex_);
    // Edits are still accepted and samples still decoded afterwards; only apply_locked() stops
    // doing anything.
    closed_ = true;
}

// Fills out in place: names, bytes and texts are assigned over what it
// held, so a sample kept from cycle to cycle reuses its room.
void debug_session::decode(const uint8_t *sample, uint32_t size,
                           debug_sample *out, bool texts) const
{
    out->has_texts = texts;
    const bool same_names = out->layout == layout_;
    out->layout = layout_;
    uint32_t offset = 0;
    size_t count = 0;
    for (const variable_info *variable : applied_) {
        // Must come before the size is worked out, because that reads the value's first byte.
        if (offset >= size)
            break;
        const uint32_t length =
            sampled_size(variable->type_code, sample[offset]);
        // The subtraction cannot wrap, as offset is below size here. With size 10, offset 8 and
        // length 4, 4 is more than the 2 bytes left, so this value and those after it are left
        // out.
        if (length > size - offset)
            break;
        if (out->values.size() <= count) {
            out->values.emplace_back();
            out->raw.emplace_back();
        }
        named_value &value = out->values[count];
        sampled_value &raw = out->raw[count];
        ++count;
        // A slot added just now has no name even when the list is the same, for instance when an
        // earlier sample was cut short and shrank the vectors from 3 to 2.
        if (!same_names || value.name.empty())
            value.name.assign(variable->name);
        if (texts)
            value.value =
                format_value(variable->type_code, {sample + offset, length});
        else
            value.value.clear();
        raw.type_code = variable->type_code;
        raw.bytes.assign(sample + offset, sample + offset + length);
        raw.index = variable->index;
        offset += length;
    }
    // Drops slots left over from a sample that held more values.
    out->values.resize(count);
    out->raw.resize(count);
}

} // namespace qxhost
