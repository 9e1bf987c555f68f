// Test support for the retain tests: the retained variables of the
// mixed_cells fixture, retain files built byte by byte (the CRC from zlib),
// and a fixture that loads the library.
#pragma once

#include "debug_host.h"
#include "plc_test.h"

#include "platform.h"

#include <zlib.h>

#include <fstream>
#include <string>
#include <vector>

namespace qxtest::retain_files {

namespace fs = std::filesystem;
using bytes = std::vector<uint8_t>;
using qxtest::iec_string;
using qxtest::plc_test;

inline constexpr const char *kFile = "retain_buffer_file";
inline constexpr const char *kBackup = "retain_buffer_file.bak";
inline constexpr char kInvalidMessage[] =
    "RETAIN memory invalid - defaults used";

inline uint32_t zlib_crc(const bytes &data)
{
    return static_cast<uint32_t>(
        crc32(0, data.data(), static_cast<uInt>(data.size())));
}

inline void append_u32(bytes &out, uint32_t value)
{
    for (int shift = 0; shift < 32; shift += 8)
        out.push_back(static_cast<uint8_t>(value >> shift));
}

inline bytes read_file(const char *name)
{
    std::ifstream in(name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

inline void write_file(const char *name, const bytes &content)
{
    std::ofstream out(name, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char *>(content.data()),
              static_cast<std::streamsize>(content.size()));
}

// The retained variables of the mixed_cells fixture, in table order.
struct retained_values {
    int16_t count = 0;
    IEC_STRING name = iec_string("init");
    int32_t total = 1000;
    uint8_t mark = 0;
    int64_t stamp = -2;

    bytes area() const
    {
        qxtest::packed_bytes p;
        p.add(count).add(name).add(total).add(mark).add(stamp);
        return p.bytes;
    }
    bool operator==(const retained_values &o) const
    {
        return area() == o.area();
    }
};
inline constexpr uint32_t kRetainSize = 2 + 127 + 4 + 1 + 8;

inline retained_values sample_values(int seed)
{
    retained_values v;
    v.count = static_cast<int16_t>(1000 + seed);
    v.name = iec_string("saved " + std::to_string(seed));
    v.total = -70000 - seed;
    v.mark = 1;
    v.stamp = 0x0123456789ABCDEFll + seed;
    return v;
}

// A whole retain file as laid out on disk, its CRC from zlib.
inline bytes retain_file(const bytes &hash, const bytes &area,
                         uint32_t stored_size = UINT32_MAX)
{
    bytes file;
    append_u32(file, stored_size == UINT32_MAX
                         ? static_cast<uint32_t>(area.size())
                         : stored_size);
    append_u32(file, static_cast<uint32_t>(hash.size()));
    file.insert(file.end(), hash.begin(), hash.end());
    file.insert(file.end(), area.begin(), area.end());
    append_u32(file, zlib_crc(file));
    return file;
}

inline void put_retained(qxtest::plc &p, const retained_values &v)
{
    p.put("COUNT", v.count);
    p.put("NAME", v.name);
    *p.symbol<int32_t>("total_target") = v.total;
    p.put("MARK", v.mark);
    p.put("STAMP", v.stamp);
}

class retain : public plc_test {
protected:
    void SetUp() override { p = load_fixture("mixed_cells"); }

    void set_id(const std::string &id)
    {
        id_ = id;
        *p->api().PLC_ID = id_.data();
    }
    retained_values values() const
    {
        retained_values v;
        v.count = p->get<int16_t>("COUNT");
        v.name = p->get<IEC_STRING>("NAME");
        v.total = *p->symbol<int32_t>("total_target");
        v.mark = p->get<uint8_t>("MARK");
        v.stamp = p->get<int64_t>("STAMP");
        return v;
    }
    void put_values(const retained_values &v) { put_retained(*p, v); }
    uint32_t invalid_messages() const { return p->api().GetLogCount(1); }
    // Saves are written by the runtime's retain writer, after the cycle:
    // waits until every save handed over so far is on the disk.
    void settle() const
    {
        const auto settled = p->symbol<int()>("qx_probe_retain_settled");
        for (int waited = 0; !settled(); ++waited) {
            ASSERT_LT(waited, 10000) << "the retain writer never finished";
            plat_sleep_ms(1);
        }
    }
    // Starts, checks what was restored, stops (which saves again).
    retained_values start_and_restore()
    {
        p->start_manual();
        retained_values restored = values();
        p->stop();
        return restored;
    }

    std::unique_ptr<qxtest::plc> p;
    std::string id_;
};

} // namespace qxtest::retain_files
