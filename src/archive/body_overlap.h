// Records whose bodies share bytes. A writer gives every record a body of its
// own, so records that overlap are damage, or a crafted package: read one by one
// each looks sound, but copying them one by one (compaction) multiplies the
// shared bytes. The tool's verify reports them and compaction refuses them.
#pragma once
#include <cstddef>
#include <vector>

#include "archive/package_archive.h"

struct BodyOverlap {
    size_t entry;  // index into the list given
    size_t other;  // an earlier-starting record whose body it overlaps
};

// Every record (with a body of at least one byte) that starts inside the body
// of another, once each, paired with that other record. O(n log n).
std::vector<BodyOverlap> FindOverlappingBodies(const std::vector<const TArchiveEntry*>& entries);
