// Packing a list of entries into a package, for the commands that write several
// at once (build, add): one after the other on the calling thread, or with
// worker threads that compress entries side by side while the calling thread
// appends the finished bodies to the package in list order.
//
// Either way the package is the same byte for byte, and a failure is reported
// the same way: the first entry in list order that fails is named, with the
// message the one-by-one path prints, and a fatal report of an encoder reaches
// the caller as the same exception (see RunCommand in cli.h), whichever thread
// met it. Memory stays bounded: at most a window of twice the thread count
// plus four entries is in flight, and a body that outgrows kBodyMemoryLimit moves to a
// scratch file beside the package, removed once the body is appended (or the
// packing is given up).
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "archive/package_writer.h"
#include "cli.h"
#include "foundation/byte_stream.h"
#include "package_edit.h"

namespace vela {

// One entry to pack: a file, or content already in memory.
struct PackSource {
    std::string entryName;  // the package's name for it (code-page bytes)
    std::string shownName;  // how messages and reports call it (UTF-8)
    std::string path;       // the file to open, as messages name it; unused when bytes is set
    const std::string* bytes = nullptr;  // the content, when it is in memory
};

// What the report of a build shows for each entry.
struct PackedEntry {
    std::string shownName;
    uint32_t length = 0, storedLength = 0;
    const char* codec = "";
};

struct PackOptions {
    EntryCodec codec = EntryCodec::Auto;
    uint32_t extraOptions = 0;  // AddMark, for every entry
    int jobs = 1;               // 1: one entry after the other, on the calling thread
    bool showProgress = false;  // the progress line (shown on a terminal only)
    std::string scratchBeside;  // scratch files for large bodies go into this file's folder
};

// A body larger than this is kept in a scratch file rather than in memory.
inline constexpr size_t kBodyMemoryLimit = 4u << 20;
// Changes that limit (tests lower it to reach the scratch files with small
// entries); returns the previous one. Set it only while nothing is packed.
size_t SetBodyMemoryLimit(size_t bytes);

// The processors this machine offers, at least 1: the default of -j.
int DefaultJobs();

// Reads -j N (also -jN, --jobs N): the threads that compress entries. Returns
// false after a usage error.
bool ParseJobs(const Command& command, const ParsedArgs& args, int& jobs);

// Opens a file to pack; none when it cannot be opened. The default opens a
// FileInput; tests put an opener of their own in place to make a source fail
// part way. Called on the worker threads: it must be safe to call from several
// at once. Returns the previous opener; nullptr restores the default.
using SourceOpener = std::unique_ptr<ByteInput> (*)(const std::string& path);
SourceOpener SetSourceOpener(SourceOpener opener);

// Adds every source to archive, in order. Returns false after printing
// "vela: <command>: ..." about the first source that failed; packed, when
// given, receives one line per entry added.
bool PackEntries(const char* command, TPackageWriter& archive, const std::vector<PackSource>& sources,
                 const PackOptions& options, std::vector<PackedEntry>* packed);

// With SOURCE_DATE_EPOCH set to a number of seconds, every entry gets it as its
// time stamp, so that the same files give the same package. Returns false after
// a message when the variable holds something else.
bool ApplySourceDateEpoch(const char* command, TPackageWriter& archive);

}  // namespace vela
