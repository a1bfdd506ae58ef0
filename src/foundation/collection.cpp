/*
 * Implements TCollection's pointer array: items holds limit slots, of which the first count are in
 * use. Insertion and removal shift pointers with memmove, and SetLimit is the only place that
 * reallocates. Bad indices go through ReportIndex or ReportError. FreeAll, AtFree and Free release
 * items through the virtual FreeItem.
 */
#include "foundation/collection.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "foundation/run_time_error.h"

namespace {

const char kModule[] = "acollect";

// Formats the index into a 64-byte message, which snprintf truncates if too long. It then reports
// it as fatal under kModule with the caller's line.
[[noreturn]] void ReportIndex(int line, const char* format, int32_t index) {
    char message[64];
    std::snprintf(message, sizeof message, format, static_cast<int>(index));
    ReportError(kModule, line, message, true);
    std::abort();  // not reached: a fatal report never returns
}

}  // namespace

TCollection::TCollection(int32_t initialLimit, int32_t delta_) : delta(delta_) {
    SetLimit(initialLimit);
}

TObject* TCollection::IsA(const char* name) {
    return ClassNameIs(name, "TCollection") ? this : TObject::IsA(name);
}

void TCollection::Done() {
    if (ownsItems)
        FreeAll();
    SetLimit(0);
}

TCollection::~TCollection() {
    std::free(items);
}

void* TCollection::At(int32_t index) {
    if (index < 0 || index >= count)
        ReportIndex(__LINE__, "Collection index %d is out of bounds", index);
    return items[index];
}

// This is a linear search by pointer identity, so when an item is stored twice the lowest slot
// wins. The return after the fatal report only satisfies the signature.
int32_t TCollection::IndexOf(void* item) {
    for (int32_t i = 0; i < count; i++)
        if (items[i] == item)
            return i;
    ReportError(kModule, __LINE__, "Item not found", true);
    return 0;
}

// Reads the item before AtRemove overwrites its slot, and frees it only once it has left the
// array.
void TCollection::AtFree(int32_t index) {
    void* item = At(index);
    AtRemove(index);
    FreeItem(item);
}

void TCollection::AtRemove(int32_t index) {
    if (index < 0 || index >= count)
        ReportIndex(__LINE__, "Removing element no. %d", index);
    // Example: with count 5 and index 1, count becomes 4 and 3 pointers slide down from slots 2..4
    // to 1..3. The array keeps its size.
    count--;
    std::memmove(&items[index], &items[index + 1], sizeof(void*) * static_cast<size_t>(count - index));
}

void TCollection::Remove(void* item) {
    AtRemove(IndexOf(item));
}

void TCollection::RemoveAll() {
    count = 0;
}

void TCollection::Free(void* item) {
    Remove(item);
    FreeItem(item);
}

void TCollection::FreeAll() {
    for (int32_t i = 0; i < count; i++)
        FreeItem(At(i));
    count = 0;
}

void TCollection::AtInsert(int32_t index, void* item) {
    // Writing outside the array would corrupt memory: an index beyond 0 .. count
    // is reported like the other bad indices instead.
    if (index < 0 || index > count)
        ReportIndex(__LINE__, "Collection index %d is out of bounds", index);
    if (count == limit) {
        SetLimit(count + delta);
        // At 65535 items, or with a delta of 0, the array cannot grow.
        if (count == limit)
            ReportIndex(__LINE__, "Collection overflow at %d items", count);
    }
    // Example: with count 3 and index 1, 2 pointers move from slots 1..2 to 2..3. An index equal
    // to count moves none, which is how Insert appends.
    std::memmove(&items[index + 1], &items[index], sizeof(void*) * static_cast<size_t>(count - index));
    count++;
    items[index] = item;
}

void TCollection::AtPut(int32_t index, void* item) {
    if (index < 0 || index >= count)
        ReportIndex(__LINE__, "Collection index %d is out of bounds", index);
    items[index] = item;
}

int32_t TCollection::Insert(void* item) {
    int32_t index = count;
    AtInsert(index, item);
    return index;
}

void* TCollection::FirstThat(TestFunction test, void* argument) {
    for (int32_t i = 0; i < count; i++) {
        void* item = At(i);
        // Only a return of exactly 1 is a match; other nonzero results are skipped.
        if (test(item, argument) == 1)
            return item;
    }
    return nullptr;
}

void* TCollection::LastThat(TestFunction test, void* argument) {
    for (int32_t i = count - 1; i >= 0; i--) {
        void* item = At(i);
        if (test(item, argument) == 1)
            return item;
    }
    return nullptr;
}

void TCollection::ForEach(ActionFunction action, void* argument) {
    for (int32_t i = 0; i < count; i++)
        action(At(i), argument);
}

void TCollection::Pack() {
    // Compacts in place: kept never passes i, so each read comes from a slot not yet overwritten.
    int32_t kept = 0;
    for (int32_t i = 0; i < count; i++)
        if (items[i] != nullptr)
            items[kept++] = items[i];
    count = kept;
}

void TCollection::SetLimit(int32_t newLimit) {
    // The new size is clamped between count and kMaxCollectionSize. A limit of 0 leaves items
    // null; any other size copies the count live pointers into a fresh block.
    if (newLimit < count)
        newLimit = count;
    if (newLimit > kMaxCollectionSize)
        newLimit = kMaxCollectionSize;
    if (newLimit == limit)
        return;
    void** newItems = nullptr;
    if (newLimit > 0) {
        newItems = static_cast<void**>(std::malloc(sizeof(void*) * static_cast<size_t>(newLimit)));
        if (count > 0)
            std::memcpy(newItems, items, sizeof(void*) * static_cast<size_t>(count));
    }
    std::free(items);
    items = newItems;
    limit = newLimit;
}

void TCollection::FreeItem(void* item) {
    std::free(item);
}
