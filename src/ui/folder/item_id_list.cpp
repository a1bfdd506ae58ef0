/*
 * Size arithmetic and byte copying for shell item identifier lists, done on raw bytes so it works
 * without the shell. Each writer has a matching size function, and callers allocate exactly that
 * many bytes before writing.
 */
#include "ui/folder/item_id_list.h"

#include <cstring>

namespace {

size_t EntrySize(const uint8_t* entry) {
    // Low byte first: the bytes 0x14 0x00 give 20.
    return static_cast<size_t>(entry[0]) | static_cast<size_t>(entry[1]) << 8;
}

}  // namespace

size_t IdListByteSize(const uint8_t* list) {
    if (list == nullptr)
        return 0;
    size_t total = 0;
    // A size below 2 ends the list like the terminator does: a malformed
    // entry of size 1 would otherwise never let the walk move on.
    for (size_t size = EntrySize(list); size >= 2; size = EntrySize(list + total))
        total += size;
    return total + 2;
}

size_t FirstItemIdByteSize(const uint8_t* list) {
    return list == nullptr ? 0 : EntrySize(list);
}

size_t ConcatIdListByteSize(const uint8_t* first, const uint8_t* second) {
    // first's terminator is dropped because second's own terminator ends the result: entries of 20
    // and 10 bytes followed by an empty second give 30 + 2 = 32.
    size_t firstEntries = first == nullptr ? 0 : IdListByteSize(first) - 2;
    size_t secondWhole = second == nullptr ? 2 : IdListByteSize(second);
    return firstEntries + secondWhole;
}

void ConcatIdListBytes(uint8_t* out, const uint8_t* first, const uint8_t* second) {
    size_t firstEntries = first == nullptr ? 0 : IdListByteSize(first) - 2;
    if (firstEntries > 0)
        std::memcpy(out, first, firstEntries);
    if (second == nullptr) {
        out[firstEntries] = 0;
        out[firstEntries + 1] = 0;
    } else {
        std::memcpy(out + firstEntries, second, IdListByteSize(second));
    }
}

void CopyFirstItemIdBytes(uint8_t* out, const uint8_t* list) {
    size_t size = FirstItemIdByteSize(list);
    if (size > 0)
        std::memcpy(out, list, size);
    out[size] = 0;
    out[size + 1] = 0;
}
