// The byte layout of item identifier lists: sizes, concatenation and the copy
// of a first entry, over lists written byte by byte.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "ui/folder/item_id_list.h"

namespace {

using Bytes = std::vector<uint8_t>;

// An entry of the given payload: its 16-bit little-endian size, then the payload.
Bytes Entry(const Bytes& payload) {
    // The size field counts its own two bytes, so a 5-byte payload gives 7. kLarge's 300 bytes
    // give 302, stored as low byte 0x2E, then high byte 0x01.
    size_t size = payload.size() + 2;
    Bytes entry = {static_cast<uint8_t>(size & 0xFF), static_cast<uint8_t>(size >> 8)};
    entry.insert(entry.end(), payload.begin(), payload.end());
    return entry;
}

// Entries are placed back to back and closed by a two-byte zero terminator, which reads as an
// entry of size 0. List({}) is just those two bytes.
Bytes List(const std::vector<Bytes>& entries) {
    Bytes list;
    for (const Bytes& entry : entries)
        list.insert(list.end(), entry.begin(), entry.end());
    list.push_back(0);
    list.push_back(0);
    return list;
}

// kDrive's five payload bytes make a 7-byte entry, and kFolder's six make an 8-byte one.
const Bytes kDrive = Entry({0x2F, 'C', ':', '\\', 0});
const Bytes kFolder = Entry({0x31, 'P', 'r', 'o', 'g', 0});
const Bytes kLarge = Entry(Bytes(300, 0x5A));  // a size above 255 uses both size bytes

TEST(ItemIdList, SizeCountsEveryEntryAndTheTerminator) {
    struct Case {
        const char* what;
        Bytes list;
        size_t size;
        size_t first;
    };
    // A list's size is the sum of its entries plus the terminator, for example 7 + 8 + 2 = 17. The
    // first-entry size is 0 for the empty list, because its first size field is the terminator.
    const Case cases[] = {
        {"empty list", List({}), 2, 0},
        {"one entry", List({kDrive}), 7 + 2, 7},
        {"two entries", List({kDrive, kFolder}), 7 + 8 + 2, 7},
        {"large entry", List({kLarge, kDrive}), 302 + 7 + 2, 302},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(IdListByteSize(c.list.data()), c.size) << c.what;
        EXPECT_EQ(FirstItemIdByteSize(c.list.data()), c.first) << c.what;
    }
    // A null list counts as 0 bytes, not the 2 of an empty list.
    EXPECT_EQ(IdListByteSize(nullptr), 0u);
    EXPECT_EQ(FirstItemIdByteSize(nullptr), 0u);
}

TEST(ItemIdList, ConcatenationIsFirstsEntriesThenAllOfSecond) {
    struct Case {
        const char* what;
        const Bytes* first;  // nullptr: no list
        Bytes second;
        Bytes expected;
    };
    const Bytes drive = List({kDrive});
    const Bytes empty = List({});
    const Bytes twoLevels = List({kLarge, kDrive});
    // A concatenation keeps the first list's entries without its terminator, then all of the
    // second list with its terminator. So drive + folder is 7 + 8 + 2 = 17 bytes, the same as
    // List({kDrive, kFolder}).
    const Case cases[] = {
        {"no first list: a copy of the second", nullptr, List({kFolder}), List({kFolder})},
        {"empty first list", &empty, List({kFolder}), List({kFolder})},
        {"drive + folder", &drive, List({kFolder}), List({kDrive, kFolder})},
        {"second of two entries", &drive, List({kFolder, kLarge}), List({kDrive, kFolder, kLarge})},
        {"deep first list", &twoLevels, List({kFolder}), List({kLarge, kDrive, kFolder})},
        {"empty second list", &drive, List({}), List({kDrive})},
    };
    for (const Case& c : cases) {
        const uint8_t* first = c.first != nullptr ? c.first->data() : nullptr;
        size_t size = ConcatIdListByteSize(first, c.second.data());
        ASSERT_EQ(size, c.expected.size()) << c.what;
        // The four 0xEE bytes past the computed size must stay as they are, showing that the
        // writer stores exactly size bytes.
        Bytes out(size + 4, 0xEE);  // guard bytes after the list stay untouched
        ConcatIdListBytes(out.data(), first, c.second.data());
        EXPECT_EQ(Bytes(out.begin(), out.begin() + static_cast<long>(size)), c.expected) << c.what;
        EXPECT_EQ(Bytes(out.begin() + static_cast<long>(size), out.end()), Bytes(4, 0xEE)) << c.what;
    }
    // No second list stands for the empty one.
    ASSERT_EQ(ConcatIdListByteSize(drive.data(), nullptr), drive.size());
    Bytes out(drive.size());
    ConcatIdListBytes(out.data(), drive.data(), nullptr);
    EXPECT_EQ(out, drive);
}

TEST(ItemIdList, CopyOfFirstEntryIsTerminated) {
    const Bytes list = List({kLarge, kDrive, kFolder});
    // The copy is the first entry plus a new terminator: 302 + 2 = 304 bytes, matching
    // List({kLarge}).
    size_t size = FirstItemIdByteSize(list.data()) + 2;
    Bytes out(size, 0xEE);
    CopyFirstItemIdBytes(out.data(), list.data());
    EXPECT_EQ(out, List({kLarge}));

    const Bytes empty = List({});
    // Copying from an empty list writes only the terminator, turning both 0xEE bytes into zeros.
    Bytes emptyOut(2, 0xEE);
    CopyFirstItemIdBytes(emptyOut.data(), empty.data());
    EXPECT_EQ(emptyOut, empty);
}

}  // namespace
