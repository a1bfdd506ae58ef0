/*
 * Finds records whose bodies share bytes by sorting the non-empty bodies by offset and sweeping
 * once, pairing each body with the earlier one that reaches furthest.
 */
#include "archive/body_overlap.h"

#include <algorithm>
#include <cstdint>

std::vector<BodyOverlap> FindOverlappingBodies(const std::vector<const TArchiveEntry*>& entries) {
    std::vector<size_t> order;
    order.reserve(entries.size());
    for (size_t i = 0; i < entries.size(); i++)
        if (entries[i]->storedLength > 0)
            order.push_back(i);
    // Stable, so records at the same offset keep their list order, and the later one is paired
    // with the earlier.
    std::stable_sort(order.begin(), order.end(),
                     [&](size_t a, size_t b) { return entries[a]->offset < entries[b]->offset; });
    // Sweep in order of offsets, keeping the record whose body reaches furthest.
    std::vector<BodyOverlap> overlaps;
    uint64_t furthestEnd = 0;
    size_t furthest = 0;
    for (size_t i : order) {
        const TArchiveEntry& e = *entries[i];
        uint64_t end = uint64_t{e.offset} + e.storedLength;
        // Example: one body at offset 0 of 10 bytes and one at offset 5 of 3 bytes. Since 10 > 5,
        // the second is paired with the first.
        if (furthestEnd > e.offset)
            overlaps.push_back({i, furthest});
        if (end > furthestEnd) {
            furthestEnd = end;
            furthest = i;
        }
    }
    return overlaps;
}
