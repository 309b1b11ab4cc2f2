/*
 * Builds a version-3 compound document that holds one stream under the root storage.
 * compoundFileWithStream leaves 512 bytes for the header, copies the stream after them and calls
 * completeCompoundFile. That function sizes every region, writes the header in place, pads the
 * stream, then appends the mini allocation table, directory, FAT and DIFAT in that order. Streams
 * under 4096 bytes become the mini stream owned by the root entry; larger ones fill regular
 * sectors right after the header. The sector numbers written in the header and FAT hold only
 * because regions are appended in exactly this order.
 */
#include "output/XlsCompoundFile.h"

#include <cstdint>
#include <vector>

namespace usws::xls {
namespace {

constexpr std::uint32_t kSectorSize = 512;
constexpr std::uint32_t kMiniSectorSize = 64;
constexpr std::uint32_t kMiniStreamCutoff = 4096;
constexpr std::uint32_t kIdsPerSector = kSectorSize / 4;
constexpr std::uint32_t kHeaderDifatEntries = 109;

constexpr std::uint32_t kFree = 0xFFFFFFFF;
constexpr std::uint32_t kEndOfChain = 0xFFFFFFFE;
constexpr std::uint32_t kFatSector = 0xFFFFFFFD;
constexpr std::uint32_t kDifatSector = 0xFFFFFFFC;
constexpr std::uint32_t kNoStream = 0xFFFFFFFF;

void put16(std::string& out, std::uint16_t v) {
    out += static_cast<char>(v & 0xFF);
    out += static_cast<char>(v >> 8);
}
void put32(std::string& out, std::uint32_t v) {
    put16(out, static_cast<std::uint16_t>(v & 0xFFFF));
    put16(out, static_cast<std::uint16_t>(v >> 16));
}

// Widens to 64 bits before adding, so a + b - 1 cannot wrap; for example, ceilDiv(1000, 512) = 2.
std::uint32_t ceilDiv(std::uint64_t a, std::uint64_t b) { return static_cast<std::uint32_t>((a + b - 1) / b); }

void padTo(std::string& out, std::size_t multiple, char fill = '\0') {
    if (out.size() % multiple) out.append(multiple - out.size() % multiple, fill);
}

// One 128-byte directory entry.
std::string directoryEntry(std::u16string_view name, std::uint8_t type, std::uint32_t child, std::uint32_t start,
                           std::uint32_t size) {
    std::string e;
    for (std::size_t i = 0; i < 32; ++i) put16(e, i < name.size() ? static_cast<std::uint16_t>(name[i]) : 0);
    // Name length in bytes, terminator included: "Root Entry" gives (10 + 1) * 2 = 22. The unused
    // entries, which have empty names, get 0.
    put16(e, name.empty() ? 0 : static_cast<std::uint16_t>((name.size() + 1) * 2));
    e += static_cast<char>(type);
    e += static_cast<char>(1);  // black
    put32(e, kNoStream);        // left sibling
    put32(e, kNoStream);        // right sibling
    put32(e, child);
    e.append(16, '\0');  // class id
    put32(e, 0);         // state bits
    e.append(16, '\0');  // creation and modification times
    put32(e, start);
    put32(e, size);
    put32(e, 0);  // high half of the size (version 3)
    return e;
}

}  // namespace

std::string compoundFileWithStream(std::u16string_view streamName, std::string_view stream) {
    std::string out(kCompoundHeaderSize, '\0');
    out.append(stream);
    completeCompoundFile(out, streamName);
    return out;
}

void completeCompoundFile(std::string& out, std::u16string_view streamName) {
    const std::size_t streamBytes = out.size() - kCompoundHeaderSize;
    const bool mini = streamBytes < kMiniStreamCutoff;
    const auto size = static_cast<std::uint32_t>(streamBytes);

    // Sector counts of each part, in file order after the header.
    const std::uint32_t streamSectors = mini ? 0 : ceilDiv(size, kSectorSize);
    const std::uint32_t miniSectors = mini ? ceilDiv(size, kMiniSectorSize) : 0;
    // For a 1000-byte stream: 16 mini sectors, which is 1024 bytes, so 2 regular sectors. The mini
    // FAT needs 16 * 4 = 64 bytes, so 1 sector.
    const std::uint32_t miniStreamSectors = ceilDiv(std::uint64_t(miniSectors) * kMiniSectorSize, kSectorSize);
    const std::uint32_t miniFatSectors = ceilDiv(std::uint64_t(miniSectors) * 4, kSectorSize);
    const std::uint32_t dirSectors = 1;
    std::uint32_t fatSectors = 0, difatSectors = 0;
    // The FAT must also map its own sectors and the DIFAT sectors, so its size feeds back into the
    // total; this repeats until the counts stop changing. For 1000 bytes: total 4 gives 1 FAT
    // sector, then total 5 still gives 1, so the loop stops.
    for (;;) {
        std::uint32_t total = streamSectors + miniStreamSectors + miniFatSectors + dirSectors + fatSectors + difatSectors;
        std::uint32_t needFat = ceilDiv(total, kIdsPerSector);
        // Each DIFAT sector holds 127 FAT sector numbers plus a link to the next DIFAT sector.
        std::uint32_t needDifat =
            needFat > kHeaderDifatEntries ? ceilDiv(needFat - kHeaderDifatEntries, kIdsPerSector - 1) : 0;
        if (needFat == fatSectors && needDifat == difatSectors) break;
        fatSectors = needFat;
        difatSectors = needDifat;
    }
    // Sector 0 is the first sector after the header, and the regions follow in the order they are
    // appended below.
    const std::uint32_t firstStream = 0;
    const std::uint32_t firstMiniStream = firstStream + streamSectors;
    const std::uint32_t firstMiniFat = firstMiniStream + miniStreamSectors;
    const std::uint32_t firstDir = firstMiniFat + miniFatSectors;
    const std::uint32_t firstFat = firstDir + dirSectors;
    const std::uint32_t firstDifat = firstFat + fatSectors;
    const std::uint32_t totalSectors = firstDifat + difatSectors;

    // Sized to whole FAT sectors; entries beyond totalSectors stay free.
    std::vector<std::uint32_t> fat(std::size_t(fatSectors) * kIdsPerSector, kFree);
    auto chain = [&](std::uint32_t first, std::uint32_t count) {
        // Each sector points to the next and the last ends the chain; a count of 0 writes nothing.
        for (std::uint32_t i = 0; i < count; ++i) fat[first + i] = i + 1 < count ? first + i + 1 : kEndOfChain;
    };
    chain(firstStream, streamSectors);
    chain(firstMiniStream, miniStreamSectors);
    chain(firstMiniFat, miniFatSectors);
    chain(firstDir, dirSectors);
    for (std::uint32_t i = 0; i < fatSectors; ++i) fat[firstFat + i] = kFatSector;
    for (std::uint32_t i = 0; i < difatSectors; ++i) fat[firstDifat + i] = kDifatSector;

    // The +1 covers the header sector.
    out.reserve(std::size_t(totalSectors + 1) * kSectorSize);

    // Header, written apart and then put in the room left for it.
    std::string header;
    header.reserve(kCompoundHeaderSize);
    header += std::string("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8);
    header.append(16, '\0');  // class id
    put16(header, 0x003E);    // minor version
    put16(header, 0x0003);    // major version
    put16(header, 0xFFFE);    // little-endian
    put16(header, 9);         // sector size 2^9
    put16(header, 6);         // mini sector size 2^6
    header.append(6, '\0');
    put32(header, 0);  // directory sectors (always 0 in version 3)
    put32(header, fatSectors);
    put32(header, firstDir);
    put32(header, 0);  // transaction signature
    put32(header, kMiniStreamCutoff);
    put32(header, miniFatSectors ? firstMiniFat : kEndOfChain);
    put32(header, miniFatSectors);
    put32(header, difatSectors ? firstDifat : kEndOfChain);
    put32(header, difatSectors);
    // The header lists the first 109 FAT sectors; any further ones go in the DIFAT sectors.
    for (std::uint32_t i = 0; i < kHeaderDifatEntries; ++i) put32(header, i < fatSectors ? firstFat + i : kFree);
    out.replace(0, kCompoundHeaderSize, header);

    // The stream data already follows (regular sectors or the mini stream held by the root entry).
    padTo(out, mini ? kMiniSectorSize : kSectorSize);
    padTo(out, kSectorSize);

    // Mini allocation table.
    if (mini) {
        std::string miniFat;
        // One chain through all mini sectors; the padding 0xFF bytes read as free entries.
        for (std::uint32_t i = 0; i < miniSectors; ++i) put32(miniFat, i + 1 < miniSectors ? i + 1 : kEndOfChain);
        padTo(miniFat, kSectorSize, '\xFF');
        out += miniFat;
    }

    // Directory: the root storage with the one stream as its child.
    std::string dir;
    // Child 1 is the stream's entry. In mini form the root's size is the stream rounded up to
    // whole mini sectors.
    dir += directoryEntry(u"Root Entry", 5, 1, mini ? firstMiniStream : kEndOfChain,
                          mini ? miniSectors * kMiniSectorSize : 0);
    // In mini form the start is mini sector 0 inside the root's mini stream.
    dir += directoryEntry(streamName, 2, kNoStream, mini ? 0 : firstStream, size);
    while (dir.size() < kSectorSize) dir += directoryEntry({}, 0, kNoStream, 0, 0);
    out += dir;

    // Allocation table.
    for (std::uint32_t id : fat) put32(out, id);

    // DIFAT sectors: the FAT sector numbers beyond the header's 109, 127 per sector and a link.
    for (std::uint32_t d = 0; d < difatSectors; ++d) {
        for (std::uint32_t i = 0; i < kIdsPerSector - 1; ++i) {
            // Index into the full list of FAT sectors, continuing after the 109 held in the
            // header.
            std::uint32_t n = kHeaderDifatEntries + d * (kIdsPerSector - 1) + i;
            put32(out, n < fatSectors ? firstFat + n : kFree);
        }
        // The last DIFAT sector ends the chain.
        put32(out, d + 1 < difatSectors ? firstDifat + d + 1 : kEndOfChain);
    }
}

}  // namespace usws::xls
