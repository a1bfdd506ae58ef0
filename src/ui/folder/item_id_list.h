// The byte layout of the shell's item identifier lists, apart from the
// allocator that holds them. A list is a sequence of entries, each starting
// with its own size in bytes as a 16-bit little-endian number (the two size
// bytes included), ended by a 16-bit zero. The shell folder tree allocates
// the lists from the shell's allocator and fills them with these functions.
#pragma once
#include <cstddef>
#include <cstdint>

// 0 for no list; otherwise the sizes of all entries plus 2 for the terminator.
size_t IdListByteSize(const uint8_t* list);

// The size of the list's first entry (its own size field); 0 for no list or an empty one.
size_t FirstItemIdByteSize(const uint8_t* list);

// The size of the concatenation of first (none allowed) and second (none
// stands for the empty list): first's entries, then the whole of second.
size_t ConcatIdListByteSize(const uint8_t* first, const uint8_t* second);
// Writes that concatenation to out, which holds ConcatIdListByteSize bytes.
void ConcatIdListBytes(uint8_t* out, const uint8_t* first, const uint8_t* second);

// Writes the list's first entry and a terminator to out, which holds
// FirstItemIdByteSize(list) + 2 bytes.
void CopyFirstItemIdBytes(uint8_t* out, const uint8_t* list);
