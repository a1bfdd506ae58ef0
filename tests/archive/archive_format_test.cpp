// The archive checksum and the trailer layout.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "archive/archive_format.h"

namespace {

// Pins three entries of the checksum table, the last one included, so a change in how the table is
// filled fails here before any checksum test does.
TEST(ArchiveCrc, TableIsFilledOnePositionOff) {
    EXPECT_EQ(archiveCrcTableEntry(0), 0x77073096u);
    EXPECT_EQ(archiveCrcTableEntry(254), 0x2D02EF8Du);
    EXPECT_EQ(archiveCrcTableEntry(255), 0x00000001u);
}

TEST(ArchiveCrc, StatedValues) {
    struct Case {
        std::string input;
        uint32_t crc;
    } cases[] = {
        {"", 0x00000000u},
        {std::string(1, '\0'), 0xFF000001u},
        {"abc", 0x5AFA2A22u},
        {"123456789", 0x3E543DF2u},  // the usual CRC-32 would be 0xCBF43926
    };
    for (const Case& c : cases) {
        // Sizes 0, 1, 3 and 9 tell the cases apart in the trace; the one-byte case is a NUL, which
        // would not show as text.
        SCOPED_TRACE(c.input.size());
        EXPECT_EQ(archiveCrc(c.input.data(), c.input.size()), c.crc);
    }
}

TEST(ArchiveCrc, PiecewiseEqualsWhole) {
    std::string text = "The quick brown fox jumps over the lazy dog, twice: the quick brown fox.";
    uint32_t whole = archiveCrc(text.data(), text.size());
    // Cuts at 0 and at the full length leave one of the two updates with no bytes, so an empty
    // update must leave the running value unchanged.
    for (size_t cut : {size_t{0}, size_t{1}, size_t{17}, text.size()}) {
        uint32_t crc = archiveCrcUpdate(kArchiveCrcStart, text.data(), cut);
        crc = archiveCrcUpdate(crc, text.data() + cut, text.size() - cut);
        EXPECT_EQ(archiveCrcFinish(crc), whole) << "cut at " << cut;
    }
}

TEST(ArchiveTrailer, ExampleTrailersAreReadAndWrittenAsDescribed) {
    // The same trailer without and with the texts' code page in bits 16-31.
    struct Case {
        uint8_t flagBytes[4];
        uint32_t flags;
        uint16_t codePage;
    };
    // In the two recorded cases bits 16-31 hold 0xFDE9 = 65001 and 0x04E3 = 1251, while the low
    // half 0x0305 stays the same.
    const Case cases[] = {
        {{0x05, 0x03, 0x00, 0x00}, 0x305u, 0},              // not recorded
        {{0x05, 0x03, 0xE9, 0xFD}, 0xFDE90305u, 65001},     // UTF-8
        {{0x05, 0x03, 0xE3, 0x04}, 0x04E30305u, 1251},      // Cyrillic
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.codePage);
        // Magic first, then 1092143 stored low byte first as 2F AA 10 00, then FFFFFC5F, which
        // read as signed is -929; the flag bytes fill positions 12 to 15.
        uint8_t bytes[16] = {0x73, 0x52, 0x42, 0x56, 0x2F, 0xAA, 0x10, 0x00, 0x5F, 0xFC, 0xFF, 0xFF};
        std::memcpy(bytes + 12, c.flagBytes, 4);
        archive_format::Trailer t = archive_format::ParseTrailer(bytes);
        EXPECT_TRUE(t.magicOk);
        EXPECT_EQ(t.directoryOffset, 1092143u);
        EXPECT_EQ(t.directoryFromEnd, -929);
        EXPECT_EQ(t.Version(), 5u);
        EXPECT_EQ(t.formatFlags, c.flags);
        EXPECT_EQ(t.TextCodePage(), c.codePage);

        // The writer produces the same bytes for a 913-byte directory.
        uint8_t built[16];
        // A 913-byte directory plus the 16-byte trailer gives the -929 read above, so the writer
        // derives the from-end field from the directory length.
        archive_format::BuildTrailer(built, 1092143, 913, c.codePage);
        EXPECT_EQ(0, std::memcmp(built, bytes, 16));
    }
}

}  // namespace
