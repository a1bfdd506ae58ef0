// What the commands that write packages share: the --codec option, adding one
// entry with it, and copying a whole file into the new package's stream.
//
// None of these commands damages the package it changes: the new package is
// built in a temporary file beside the target (exclusive create), flushed to
// disk, and put in the target's place only when complete
// (platform/file_replace.h). Killed at any moment or stopped by a full disk, the
// old file (or, after the replacement, the new one) is intact, and a reported
// failure leaves no temporary behind.
#pragma once
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

#include "archive/package_writer.h"
#include "cli.h"

namespace vela {

enum class EntryCodec { Auto, BlockSort, Lz, Store };

// Reads --codec=auto|bs|lz|store (default auto); false after a usage error.
bool ParseCodec(const Command& command, const ParsedArgs& args, EntryCodec& codec);

// The AddEntry options of a codec: with the automatic one an entry that does
// not get smaller is stored raw.
uint32_t CodecAddOptions(EntryCodec codec);

// Adds one entry; with the automatic codec an entry that does not get smaller
// is stored raw. Returns the record, or none after a message naming shownName.
TArchiveEntry* AddOne(const char* command, TPackageWriter& archive, ByteInput& source, const std::string& name,
                      const std::string& shownName, EntryCodec codec, uint32_t extraOptions);

// Copies the whole of a file into an open stream and flushes it.
bool CopyFileInto(const std::filesystem::path& source, std::FILE* out);

}  // namespace vela
