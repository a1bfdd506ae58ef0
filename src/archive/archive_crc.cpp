// The archive checksum and its table, filled one position off (see archive_format.h).
#include "archive/archive_format.h"

namespace {

// Entry n holds the usual reflected CRC-32 table value of n + 1; entry 255 is
// therefore the eight shifts of 256, that is 1. Filled on first use, whatever
// the order in which static objects are built, and read-only afterwards;
// computing it costs a few instructions where a stored table would add 1 KB to
// the installer.
struct ChecksumTable {
    uint32_t entries[256];
    ChecksumTable() {
        for (uint32_t n = 0; n < 256; n++) {
            uint32_t x = n + 1;
            for (int bit = 0; bit < 8; bit++)
                x = (x & 1) != 0 ? (x >> 1) ^ 0xEDB88320u : x >> 1;
            entries[n] = x;
        }
    }
};

const uint32_t* Table() {
    static const ChecksumTable table;
    return table.entries;
}

}  // namespace

uint32_t archiveCrcUpdate(uint32_t crc, const void* data, size_t dataLength) {
    const auto* p = static_cast<const uint8_t*>(data);
    const uint32_t* kTable = Table();
    for (size_t i = 0; i < dataLength; i++)
        crc = kTable[(crc ^ p[i]) & 0xFF] ^ (crc >> 8);
    return crc;
}

uint32_t archiveCrc(const void* data, size_t dataLength) {
    return archiveCrcFinish(archiveCrcUpdate(kArchiveCrcStart, data, dataLength));
}

uint32_t archiveCrcTableEntry(unsigned n) {
    return n < 256 ? Table()[n] : 0;
}
