/*
 * Builds two kinds of binary file in memory and returns each as a byte string. Small helpers
 * append integers in a fixed byte order, low byte first for the zip and high byte first for the
 * PNG, so the output doesn't depend on the machine. Both builders take checksums through the same
 * CRC-32 helper from zlib. Nothing is shared between calls, and equal input gives equal bytes.
 */
#include "simfiles.h"

#include <zlib.h>

namespace simfiles
{

namespace
{

void put16(std::string& out, uint32_t v)
{
    out += static_cast<char>(v & 0xff);
    out += static_cast<char>((v >> 8) & 0xff);
}

// Low half first: 0x04034b50 comes out as 50 4b 03 04, the "PK" mark that starts a zip entry.
void put32(std::string& out, uint32_t v)
{
    put16(out, v & 0xffff);
    put16(out, v >> 16);
}

void put32be(std::string& out, uint32_t v)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        out += static_cast<char>((v >> shift) & 0xff);
}

uint32_t crcOf(const std::string& data)
{
    return static_cast<uint32_t>(
        crc32(0L, reinterpret_cast<const Bytef*>(data.data()), static_cast<uInt>(data.size())));
}

// The length counts the data alone, while the CRC covers the four type letters and the data, so
// the two are joined before the checksum is taken.
void pngChunk(std::string& out, const char* type, const std::string& data)
{
    put32be(out, static_cast<uint32_t>(data.size()));
    const std::string typed = std::string(type, 4) + data;
    out += typed;
    put32be(out, crcOf(typed));
}

} // namespace

std::string makeZip(const std::vector<std::pair<std::string, std::string>>& entries)
{
    // Fixed time stamp (2024-01-01 00:00) so the same package always has the same MD5.
    const uint32_t dosTime = 0, dosDate = ((2024 - 1980) << 9) | (1 << 5) | 1;
    // The central directory must follow all the entries, so it grows in its own string and is
    // appended after the loop. With no entries the result is just the 22-byte end record.
    std::string out, central;
    for (const auto& entry : entries) {
        // Must be read before the local header is written: the directory points at the header, not
        // at the file data.
        const uint32_t offset = static_cast<uint32_t>(out.size());
        const uint32_t crc = crcOf(entry.second);
        const uint32_t size = static_cast<uint32_t>(entry.second.size());
        const uint32_t nameSize = static_cast<uint32_t>(entry.first.size());
        put32(out, 0x04034b50);
        put16(out, 20);
        put16(out, 0x0800); // names are UTF-8
        put16(out, 0);      // stored
        put16(out, dosTime);
        put16(out, dosDate);
        put32(out, crc);
        // Packed and unpacked size, equal because the data is stored as it is.
        put32(out, size);
        put32(out, size);
        put16(out, nameSize);
        put16(out, 0);
        out += entry.first;
        out += entry.second;

        put32(central, 0x02014b50);
        put16(central, 0x031e); // made by Unix, 3.0
        put16(central, 20);
        put16(central, 0x0800);
        put16(central, 0);
        put16(central, dosTime);
        put16(central, dosDate);
        put32(central, crc);
        put32(central, size);
        put32(central, size);
        put16(central, nameSize);
        put16(central, 0);
        put16(central, 0);
        put16(central, 0);
        put16(central, 0);
        // The Unix mode sits in the upper 16 bits.
        put32(central, 0100644u << 16); // -rw-r--r--
        put32(central, offset);
        central += entry.first;
    }
    const uint32_t centralOffset = static_cast<uint32_t>(out.size());
    out += central;
    put32(out, 0x06054b50);
    put16(out, 0);
    put16(out, 0);
    put16(out, static_cast<uint32_t>(entries.size()));
    put16(out, static_cast<uint32_t>(entries.size()));
    put32(out, static_cast<uint32_t>(central.size()));
    put32(out, centralOffset);
    put16(out, 0);
    return out;
}

std::string makePng(int size, uint32_t rgb)
{
    // Each row is a filter byte plus three bytes a pixel, so size 2 gives 2 * (1 + 6) = 14 bytes.
    std::string raw;
    for (int y = 0; y < size; ++y) {
        raw += '\0'; // no filter
        for (int x = 0; x < size; ++x) {
            raw += static_cast<char>((rgb >> 16) & 0xff);
            raw += static_cast<char>((rgb >> 8) & 0xff);
            raw += static_cast<char>(rgb & 0xff);
        }
    }
    uLongf packedSize = compressBound(static_cast<uLong>(raw.size()));
    std::string packed(packedSize, '\0');
    compress(reinterpret_cast<Bytef*>(&packed[0]), &packedSize,
             reinterpret_cast<const Bytef*>(raw.data()), static_cast<uLong>(raw.size()));
    // compress has replaced the upper bound in packedSize with the real length; the unused tail
    // must not reach the chunk.
    packed.resize(packedSize);

    std::string out("\x89PNG\r\n\x1a\n", 8);
    std::string header;
    put32be(header, static_cast<uint32_t>(size));
    put32be(header, static_cast<uint32_t>(size));
    header += '\x08'; // 8 bits
    header += '\x02'; // RGB
    // Compression, filter and interlace method, all zero, which completes the 13 header bytes.
    header += std::string(3, '\0');
    pngChunk(out, "IHDR", header);
    pngChunk(out, "IDAT", packed);
    pngChunk(out, "IEND", std::string());
    return out;
}

} // namespace simfiles
