/*
 * Decides from the headers of an ELF or PE file whether the file is long enough for what they
 * declare. The leading magic bytes pick the format; that format's walker reads offsets and lengths
 * from the headers and tests them with extent and each_entry. Headers are checked against the file
 * size before their fields are read, because field itself checks nothing. An empty string means
 * success on the way back up, the first shortfall ends the walk, and check_library_image turns it
 * into an exception.
 */
#include "load/library_image.h"

#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace qxhost {

namespace {

// Little-endian fields at an offset of the file, checked against its size
// by the caller's extent checks before they are read.
class image {
public:
    explicit image(std::string_view bytes) : bytes_(bytes) {}

    uint64_t size() const { return bytes_.size(); }
    bool holds(uint64_t offset, uint64_t length) const
    {
        // Subtracts instead of adding, since offset + length, both read from the file, could wrap
        // past 64 bits. In 4096 bytes, offset 4000 with length 200 fails because only 96 are left.
        return offset <= size() && length <= size() - offset;
    }
    // Needs a width of at most 8 and a prior holds. Bytes 34 12 give 0x1234; the uint8_t cast
    // keeps bytes above 0x7f from sign-extending over the higher bits.
    uint64_t field(uint64_t offset, unsigned width) const
    {
        uint64_t value = 0;
        for (unsigned i = 0; i < width; ++i)
            value |= uint64_t(uint8_t(bytes_[offset + i])) << (8 * i);
        return value;
    }
    bool starts_with(std::string_view magic) const
    {
        // substr stops at the end of the data, so a file shorter than magic just fails to match.
        return bytes_.substr(0, magic.size()) == magic;
    }

private:
    std::string_view bytes_;
};

std::string short_of(const std::string &what, uint64_t end, uint64_t size)
{
    return what + " ends at byte " + std::to_string(end) + ", the file at " +
           std::to_string(size);
}

// A table of count entries of entry_size bytes (at least least, the bytes
// check reads) from offset.
struct table_shape {
    uint64_t offset, count, entry_size, least;
};

// Checks that the table fits, then calls check(entry_offset, i) for each
// entry; the first shortfall wins.
template <class Check>
std::string each_entry(const image &file, const std::string &table,
                       const table_shape &shape, Check check)
{
    const auto [offset, count, entry_size, least] = shape;
    // An empty table may carry any offset and entry size. Past this test entry_size is not zero,
    // as each caller's least is positive, so the division below is defined.
    if (count > 0 && entry_size < least)
        return "its " + table + " entries have " + std::to_string(entry_size) +
               " bytes, fewer than " + std::to_string(least);
    // The division bounds count first, so the product cannot overflow in holds. Three 40-byte
    // entries at 4000 in a 4096-byte file pass the division (102) but fail holds: the table ends
    // at byte 4120.
    if (count > 0 && (count > file.size() / entry_size ||
                      !file.holds(offset, count * entry_size)))
        return short_of("its " + table + " table", offset + count * entry_size,
                        file.size());
    for (uint64_t i = 0; i < count; ++i) {
        std::string shortfall = check(offset + i * entry_size, i);
        if (!shortfall.empty())
            return shortfall;
    }
    return {};
}

std::string extent(const image &file, const std::string &what, uint64_t offset,
                   uint64_t length)
{
    if (file.holds(offset, length))
        return {};
    return short_of(what, offset + length, file.size());
}

std::string elf_shortfall(const image &file)
{
    // 52 bytes is the 32-bit header, the smaller one, and covers the class byte at 4 that tells
    // which size applies.
    if (!file.holds(0, 52))
        return short_of("its ELF header", 52, file.size());
    const bool wide = file.field(4, 1) == 2;
    const uint64_t header = wide ? 64 : 52;
    if (!file.holds(0, header))
        return short_of("its ELF header", header, file.size());
    const unsigned word = wide ? 8 : 4;
    const uint64_t phoff = file.field(wide ? 32 : 28, word);
    const uint64_t shoff = file.field(wide ? 40 : 32, word);
    const uint64_t base = wide ? 54 : 42;
    const uint64_t phentsize = file.field(base, 2);
    const uint64_t phnum = file.field(base + 2, 2);
    const uint64_t shentsize = file.field(base + 4, 2);
    const uint64_t shnum = file.field(base + 6, 2);
    const unsigned nobits = 8;
    std::string shortfall = each_entry(
        file, "program header", {phoff, phnum, phentsize, wide ? 56u : 32u},
        [&](uint64_t at, uint64_t i) {
            const uint64_t offset = file.field(at + (wide ? 8 : 4), word);
            // The size in the file, not in memory: a segment may grow when loaded, its tail filled
            // with zeros.
            const uint64_t length = file.field(at + (wide ? 32 : 16), word);
            return extent(file, "its segment " + std::to_string(i), offset,
                          length);
        });
    if (!shortfall.empty())
        return shortfall;
    return each_entry(
        file, "section header", {shoff, shnum, shentsize, wide ? 64u : 40u},
        [&](uint64_t at, uint64_t i) -> std::string {
            // Such a section (.bss, for one) has a size but no bytes in the file; counting it
            // would reject a complete library.
            if (file.field(at + 4, 4) == nobits)
                return {};
            const uint64_t offset = file.field(at + (wide ? 24 : 16), word);
            const uint64_t length = file.field(at + (wide ? 32 : 20), word);
            return extent(file, "its section " + std::to_string(i), offset,
                          length);
        });
}

// A COFF symbol table (mingw keeps one in a DLL that is not stripped) and
// the string table after it, whose first four bytes give its size.
std::string coff_symbols_shortfall(const image &file, uint64_t coff)
{
    const uint64_t symbols = file.field(coff + 8, 4);
    const uint64_t count = file.field(coff + 12, 4);
    if (symbols == 0)
        return {};
    // Records take 18 bytes each: 10 symbols at 4096 put the strings at 4276. The extent below
    // adds 4 so that the string table's size can be read; that size includes its own four bytes.
    const uint64_t strings = symbols + count * 18;
    std::string shortfall =
        extent(file, "its symbol table", symbols, count * 18 + 4);
    if (!shortfall.empty())
        return shortfall;
    return extent(file, "its string table", strings, file.field(strings, 4));
}

std::string pe_shortfall(const image &file)
{
    if (!file.holds(0, 64))
        return short_of("its DOS header", 64, file.size());
    const uint64_t pe = file.field(60, 4);
    const uint64_t coff = pe + 4;
    // Four signature bytes and the 20-byte COFF header, which the reads here and in
    // coff_symbols_shortfall rely on.
    if (!file.holds(pe, 24))
        return short_of("its PE header", pe + 24, file.size());
    const uint64_t sections = file.field(coff + 2, 2);
    const uint64_t optional_size = file.field(coff + 16, 2);
    const uint64_t table = coff + 20 + optional_size;
    if (!file.holds(coff + 20, optional_size))
        return short_of("its optional header", table, file.size());
    std::string shortfall =
        each_entry(file, "section", {table, sections, 40, 40},
                   [&](uint64_t at, uint64_t i) {
                       const uint64_t length = file.field(at + 16, 4);
                       const uint64_t offset = file.field(at + 20, 4);
                       return extent(file, "its section " + std::to_string(i),
                                     offset, length);
                   });
    if (!shortfall.empty())
        return shortfall;
    return coff_symbols_shortfall(file, coff);
}

} // namespace

std::string library_image_shortfall(std::string_view bytes)
{
    const image file(bytes);
    // The literal is split because \x would take the E as a further hex digit.
    if (file.starts_with("\x7f"
                         "ELF"))
        return elf_shortfall(file);
    if (file.starts_with("MZ"))
        return pe_shortfall(file);
    if (file.size() < 4)
        return "it holds only " + std::to_string(file.size()) + " bytes";
    return {};
}

void check_library_image(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    if (in)
        bytes << in.rdbuf();
    // An empty file passes here, as inserting nothing marks bytes as failed, not in; it is then
    // reported as holding 0 bytes.
    if (!in)
        throw std::runtime_error("cannot read " + path);
    const std::string shortfall = library_image_shortfall(bytes.str());
    if (!shortfall.empty())
        throw std::runtime_error(path +
                                 " is not a complete library: " + shortfall);
}

} // namespace qxhost
