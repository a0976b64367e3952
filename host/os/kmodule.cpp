/*
 * Finds the file behind an address in a loaded library, and reads a version number out of an ELF
 * file on disk. Both public functions speak UTF-16 while the system calls want UTF-8, so each
 * passes its path through one of the converters. The version lookup runs in stages: readSections
 * validates the header and lists the sections, the name table picks one out, and its 16 bytes are
 * decoded. Offsets taken from the file are checked against its size before use.
 */
#include "kmodule.h"

#include <dlfcn.h>
#include <elf.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

namespace
{

// UTF-8 <-> UTF-16 without Qt: this library sits below every Qt user.
std::u16string fromUtf8(const char* s)
{
    std::u16string out;
    const auto* p = reinterpret_cast<const unsigned char*>(s);
    while (*p) {
        uint32_t c = *p++;
        int extra = 0;
        // The lead byte sets how many continuation bytes follow and keeps its own payload bits: E2
        // 82 AC starts with c = 2 and extra = 2, then grows to 0x82 and 0x20AC.
        if (c >= 0xF0) {
            c &= 0x07;
            extra = 3;
        } else if (c >= 0xE0) {
            c &= 0x0F;
            extra = 2;
        } else if (c >= 0xC0) {
            c &= 0x1F;
            extra = 1;
        }
        // Stops at the first byte that is not a continuation, the terminating zero included, so a
        // sequence cut short cannot run past the end of the string.
        for (; extra > 0 && (*p & 0xC0) == 0x80; --extra)
            c = (c << 6) | (*p++ & 0x3F);
        // Above 0xFFFF a surrogate pair is needed: 0x1F600 leaves 0xF600, which splits into D83D
        // and DE00.
        if (c >= 0x10000) {
            c -= 0x10000;
            out.push_back(char16_t(0xD800 + (c >> 10)));
            out.push_back(char16_t(0xDC00 + (c & 0x3FF)));
        } else {
            out.push_back(char16_t(c));
        }
    }
    return out;
}

std::string toUtf8(const char16_t* s)
{
    std::string out;
    for (; *s; ++s) {
        uint32_t c = *s;
        // Reading s[1] stays in bounds because s[0] is not zero: at worst it is the terminator,
        // which fails the test. D83D DE00 joins to 0x1F600; a surrogate without its partner is
        // encoded as it stands, in three bytes.
        if (c >= 0xD800 && c < 0xDC00 && s[1] >= 0xDC00 && s[1] < 0xE000) {
            c = 0x10000 + ((c - 0xD800) << 10) + (s[1] - 0xDC00);
            ++s;
        }
        if (c < 0x80) {
            out.push_back(char(c));
        } else if (c < 0x800) {
            out.push_back(char(0xC0 | (c >> 6)));
            out.push_back(char(0x80 | (c & 0x3F)));
        } else if (c < 0x10000) {
            out.push_back(char(0xE0 | (c >> 12)));
            out.push_back(char(0x80 | ((c >> 6) & 0x3F)));
            out.push_back(char(0x80 | (c & 0x3F)));
        } else {
            out.push_back(char(0xF0 | (c >> 18)));
            out.push_back(char(0x80 | ((c >> 12) & 0x3F)));
            out.push_back(char(0x80 | ((c >> 6) & 0x3F)));
            out.push_back(char(0x80 | (c & 0x3F)));
        }
    }
    return out;
}

// Fills the whole buffer or fails: pread may return fewer bytes than asked, so the loop carries on
// where it stopped. End of file and a read error both give false, with buf possibly filled in
// part.
bool readAt(int fd, uint64_t offset, void* buf, size_t size)
{
    auto* p = static_cast<char*>(buf);
    while (size > 0) {
        ssize_t n = pread(fd, p, size, off_t(offset));
        if (n <= 0)
            return false;
        p += n;
        size -= size_t(n);
        offset += uint64_t(n);
    }
    return true;
}

// Closes the descriptor on whichever return leaves the scope; the -1 of a failed open is skipped.
struct Fd {
    int fd;
    ~Fd()
    {
        if (fd >= 0)
            close(fd);
    }
};

// Section headers of either ELF class, normalised to 64-bit fields.
struct Section {
    uint32_t name;
    uint64_t offset;
    uint64_t size;
    uint32_t type;
};

// On success out has one entry per header in file order, so *strIndex indexes it directly. After a
// failure both may hold partial results and must not be used.
bool readSections(int fd, uint64_t fileSize, std::vector<Section>* out, uint16_t* strIndex)
{
    unsigned char ident[EI_NIDENT];
    if (!readAt(fd, 0, ident, sizeof ident) || std::memcmp(ident, ELFMAG, SELFMAG) != 0)
        return false;
    // Only little-endian files: the section's numbers are little-endian too.
    if (ident[EI_DATA] != ELFDATA2LSB)
        return false;
    uint64_t shoff = 0;
    uint16_t shnum = 0, shentsize = 0;
    bool is64 = ident[EI_CLASS] == ELFCLASS64;
    if (is64) {
        Elf64_Ehdr eh;
        if (!readAt(fd, 0, &eh, sizeof eh))
            return false;
        shoff = eh.e_shoff;
        shnum = eh.e_shnum;
        shentsize = eh.e_shentsize;
        *strIndex = eh.e_shstrndx;
        // The loop below reads whole header structures at steps of shentsize, so the two sizes
        // must agree.
        if (shentsize != sizeof(Elf64_Shdr))
            return false;
    } else if (ident[EI_CLASS] == ELFCLASS32) {
        Elf32_Ehdr eh;
        if (!readAt(fd, 0, &eh, sizeof eh))
            return false;
        shoff = eh.e_shoff;
        shnum = eh.e_shnum;
        shentsize = eh.e_shentsize;
        *strIndex = eh.e_shstrndx;
        if (shentsize != sizeof(Elf32_Shdr))
            return false;
    } else {
        return false;
    }
    // The room left is found by subtraction, so a huge shoff cannot wrap a sum. With fileSize 1000
    // and shoff 900, one 64-byte header fits and two do not (128 > 100).
    if (shoff == 0 || shnum == 0 || shoff > fileSize ||
        uint64_t(shnum) * shentsize > fileSize - shoff || *strIndex >= shnum)
        return false;
    out->reserve(shnum);
    for (uint16_t i = 0; i < shnum; ++i) {
        Section s{};
        if (is64) {
            Elf64_Shdr sh;
            if (!readAt(fd, shoff + uint64_t(i) * shentsize, &sh, sizeof sh))
                return false;
            s = {sh.sh_name, sh.sh_offset, sh.sh_size, sh.sh_type};
        } else {
            Elf32_Shdr sh;
            if (!readAt(fd, shoff + uint64_t(i) * shentsize, &sh, sizeof sh))
                return false;
            s = {sh.sh_name, sh.sh_offset, sh.sh_size, sh.sh_type};
        }
        out->push_back(s);
    }
    return true;
}

} // namespace

uint32_t osGetModuleFileName(const void* addressInModule, char16_t* buffer, uint32_t size)
{
    if (!buffer || size == 0)
        return 0;
    // Done before anything can fail, so that a caller who ignores the result finds an empty
    // string.
    buffer[0] = 0;
    Dl_info info{};
    if (!addressInModule || dladdr(addressInModule, &info) == 0 || !info.dli_fname ||
        !*info.dli_fname)
        return 0;
    // dli_fname is the name the library was loaded by; make it absolute.
    std::string name = info.dli_fname;
    if (char* real = realpath(info.dli_fname, nullptr)) {
        name = real;
        free(real);
    }
    std::u16string wide = fromUtf8(name.c_str());
    // The zero needs a unit too: with size 260, a path of 259 units fits and returns 259, while
    // one of 260 is cut to 259 and returns 260.
    if (wide.size() >= size) {
        std::memcpy(buffer, wide.data(), (size - 1) * sizeof(char16_t));
        buffer[size - 1] = 0;
        return size;
    }
    std::memcpy(buffer, wide.data(), wide.size() * sizeof(char16_t));
    buffer[wide.size()] = 0;
    return uint32_t(wide.size());
}

bool osGetFileVersion(const char16_t* path, uint32_t* ms, uint32_t* ls)
{
    if (!path || !*path)
        return false;
    Fd f{open(toUtf8(path).c_str(), O_RDONLY | O_CLOEXEC)};
    if (f.fd < 0)
        return false;
    struct stat st;
    if (fstat(f.fd, &st) != 0 || !S_ISREG(st.st_mode))
        return false;
    const uint64_t fileSize = uint64_t(st.st_size);
    std::vector<Section> sections;
    uint16_t strIndex = 0;
    if (!readSections(f.fd, fileSize, &sections, &strIndex))
        return false;
    const Section& names = sections[strIndex];
    if (names.offset > fileSize || names.size > fileSize - names.offset)
        return false;
    static const char wanted[] = ".kversion";
    for (const Section& s : sections) {
        // The 10 bytes compared include the terminating zero, so a longer name such as
        // ".kversion2" does not match. An entry with fewer than 10 bytes left in the table cannot
        // match and is passed over.
        if (s.name + sizeof wanted > names.size)
            continue;
        char buf[sizeof wanted];
        if (!readAt(f.fd, names.offset + s.name, buf, sizeof buf) ||
            std::memcmp(buf, wanted, sizeof wanted) != 0)
            continue;
        // The first section with the right name settles the result: bad content ends the search.
        // SHT_NOBITS is refused because such a section has no bytes in the file.
        if (s.type == SHT_NOBITS || s.size != 16 || s.offset > fileSize || 16 > fileSize - s.offset)
            return false;
        unsigned char data[16];
        if (!readAt(f.fd, s.offset, data, sizeof data) || std::memcmp(data, "KVERSION", 8) != 0)
            return false;
        // Built byte by byte, so neither the byte order nor the alignment of the host matters: 02
        // 00 01 00 gives 0x00010002.
        auto le32 = [](const unsigned char* p) {
            return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 |
                   uint32_t(p[3]) << 24;
        };
        // Either output may be null; both stay untouched on failure.
        if (ms)
            *ms = le32(data + 8);
        if (ls)
            *ls = le32(data + 12);
        return true;
    }
    return false;
}
