/*
 * Predicts which retain file a program will start from, and removes both files on request.
 * state_of classifies one file by comparing it with the loaded library and its description;
 * retain_start_note asks it about the retain file first and the backup second, and words the
 * outcome. The checks must stay in step with the library's own, or the note will announce a
 * different start from the one that happens.
 */
#include "load/retain_files.h"

#include "values/value_text.h"

#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

namespace qxhost {

namespace {

using crc_function = uint32_t (*)(const void *, uint32_t, uint32_t);

// state_of compares this sum with the size stored in the file, so a changed set of retained
// variables makes an old file foreign.
uint32_t retained_bytes(const deliverable &plc)
{
    uint32_t bytes = 0;
    for (const variable_info &variable : plc.description().variables)
        if (variable.retained)
            bytes += sampled_size(variable.type_code, 126);
    return bytes;
}

int hex_digit(char c)
{
    if (!std::isxdigit(static_cast<unsigned char>(c)))
        return -1;
    // 'c' gives 99 - 97 + 10 = 12.
    return std::isdigit(static_cast<unsigned char>(c))
               ? c - '0'
               : std::tolower(static_cast<unsigned char>(c)) - 'a' + 10;
}

// PLC_ID read as the runtime reads it: pairs of hexadecimal digits, a pair
// that is no number giving 0, an odd last digit ignored.
std::vector<uint8_t> program_hash(const deliverable &plc)
{
    std::vector<uint8_t> hash;
    const char *id = *plc.api().PLC_ID;
    // Testing id[i] first keeps the read of id[i + 1] within the string. "1f4" gives the single
    // byte 31, and a null id gives an empty hash.
    for (size_t i = 0; id && id[i] && id[i + 1]; i += 2) {
        const int high = hex_digit(id[i]);
        const int low = hex_digit(id[i + 1]);
        hash.push_back(
            high < 0 || low < 0 ? 0 : static_cast<uint8_t>(high * 16 + low));
    }
    return hash;
}

// Little-endian, with four bytes needed from offset. Widening before the shift keeps a high top
// byte out of an int's sign bit.
uint32_t word_at(const std::vector<uint8_t> &bytes, size_t offset)
{
    return static_cast<uint32_t>(bytes[offset]) |
           static_cast<uint32_t>(bytes[offset + 1]) << 8 |
           static_cast<uint32_t>(bytes[offset + 2]) << 16 |
           static_cast<uint32_t>(bytes[offset + 3]) << 24;
}

enum class file_state { missing, ours, foreign, damaged };

// The start's own check: the CRC, then the hash, the retain size and the
// length, which must all be this program's.
file_state state_of(const deliverable &plc, const char *file)
{
    std::error_code ignored;
    if (!std::filesystem::exists(file, ignored))
        return file_state::missing;
    std::ifstream in(file, std::ios::binary);
    const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in),
                                     std::istreambuf_iterator<char>()};
    // Two leading size words and the closing CRC take 12 bytes. A file that cannot be opened reads
    // as empty and ends up here too.
    if (bytes.size() < 12)
        return file_state::damaged;
    const auto crc =
        reinterpret_cast<crc_function>(plc.symbol("GenerateCRC32Sum"));
    const uint32_t body = static_cast<uint32_t>(bytes.size() - 4);
    // When the library has no such symbol the CRC test is skipped and the comparisons below decide
    // alone.
    if (crc && crc(bytes.data(), body, 0) != word_at(bytes, body))
        return file_state::damaged;
    const uint32_t size = word_at(bytes, 0);
    const uint32_t hash_size = word_at(bytes, 4);
    const std::vector<uint8_t> hash = program_hash(plc);
    // A 16-byte hash and 10 retained bytes need a file of 38. The length test comes before
    // std::equal, which would otherwise run past a short file; 12ull makes the sum 64-bit so that
    // it cannot wrap.
    const bool ours = size == retained_bytes(plc) && hash_size == hash.size() &&
                      bytes.size() == 12ull + hash_size + size &&
                      std::equal(hash.begin(), hash.end(), bytes.begin() + 8);
    return ours ? file_state::ours : file_state::foreign;
}

std::string about(const char *file, file_state state)
{
    return std::string(file) + (state == file_state::foreign
                                    ? " was written for another program"
                                    : " is damaged");
}

} // namespace

bool starts_from_retain_file(const deliverable &plc)
{
    bool retains = false;
    for (const variable_info &variable : plc.description().variables)
        retains = retains || variable.retained;
    std::error_code ignored;
    return retains && std::filesystem::exists(*plc.api().rb_file, ignored);
}

std::string retain_start_note(const deliverable &plc)
{
    if (retained_bytes(plc) == 0)
        return {};
    const std::string &name = plc.description().deliverable;
    const char *file = *plc.api().rb_file;
    const char *backup = *plc.api().rb_file_bckp;
    const file_state first = state_of(plc, file);
    if (first == file_state::ours)
        return name + " starts from the values kept in " + file +
               " (--fresh starts without them)";
    const file_state second = state_of(plc, backup);
    // With no retain file, a backup that will not do goes unmentioned.
    if (first == file_state::missing && second != file_state::ours)
        return {};
    const std::string problem =
        first == file_state::missing ? "" : about(file, first) + "; ";
    if (second == file_state::ours)
        return problem + name + " starts from the values kept in " + backup +
               " (--fresh starts without them)";
    return problem + name + " starts from its initial values";
}

void remove_retain_files(const deliverable &plc)
{
    std::error_code ignored;
    // The error_code overload does not throw, so a file that is already gone is no obstacle to
    // removing the other.
    for (const char *file : {*plc.api().rb_file, *plc.api().rb_file_bckp})
        std::filesystem::remove(file, ignored);
}

} // namespace qxhost
