// TPackageWriter: a package archive that also writes. Programs that build or
// change packages (the packaging tool, tests, benchmarks) use it where they
// would use TPackageArchive; it adds the operations that need the encoders and
// the crash-safe file replacement: AddEntry, Flush and Compact (documented in
// archive/package_archive.h). Reading is the archive's own.
//
// It lives in its own library (vela_archive_write), so that a program that only
// reads, as the installer does, links neither it nor the encoders; there a
// TPackageArchive refuses to write.
//
// A packer that compresses several entries at once splits AddEntry in two:
// EncodeEntryBody makes an entry's body away from any archive, on a thread of
// its own, and AddEncodedEntry appends the bodies to the archive in order on
// one thread. The package is the same byte for byte as with AddEntry.
#pragma once
#include "archive/package_archive.h"

// What a record needs besides the body's place, for a body made by EncodeEntryBody.
struct EncodedEntry {
    uint32_t length = 0;    // content length
    uint32_t checksum = 0;  // archiveCrc of the content
    // The AddEntry options the body was made with, AddStoreIfLarger decided:
    // AddCompress and AddBlockSort are clear when the body is the raw content.
    uint32_t options = 0;
};

// Where EncodeEntryBody writes a body: a sink that can start over, for the raw
// content that replaces a compressed body that did not get smaller.
class EntryBodyOutput : public ByteOutput {
public:
    // Drops everything written so far; false when that is not possible.
    virtual bool Restart() = 0;
    // Bytes written since the last Restart.
    virtual uint64_t Size() const = 0;
    // True when a write failed since the last Restart, whatever flags a codec
    // cleared on its way out.
    virtual bool WriteFailed() const = 0;
};

// Reads the whole of source (readable and seekable) and writes into body what
// AddEntry(source, name, options) would write into the archive. Uses no archive
// and no state shared between calls: several threads may encode at once, each
// with its own source and body. Returns none, or the failure text AddEntry
// would give; fatal reports of the encoders (a source that fails while it is
// compressed) reach the caller as they would from AddEntry.
const char* EncodeEntryBody(ByteInput& source, uint32_t options, EntryBodyOutput& body, EncodedEntry& encoded,
                            ProgressCallback progress);

class TPackageWriter : public TPackageArchive {
public:
    using TPackageArchive::TPackageArchive;
    // Writes a changed directory (Flush), then closes the file.
    ~TPackageWriter() override;

    TArchiveEntry* AddEntry(ByteInput& source, std::string_view name, uint32_t options) override;
    void Flush() override;
    void Compact() override;

    // Appends body, read from its start to its end, as the entry name with the
    // record encoded describes (see EncodeEntryBody); otherwise as AddEntry.
    TArchiveEntry* AddEncodedEntry(ByteInput& body, std::string_view name, const EncodedEntry& encoded);
    // Entries added from now on carry this time stamp instead of the current
    // time, so that building the same files again gives the same package.
    void SetEntryTime(uint32_t secondsSince1970);
    // Threads the block-sorting encoder may use for each entry AddEntry adds and
    // for the directory (1, the default, codes on the calling thread; the
    // streams are the same for any count).
    void SetEncoderThreads(int threads) { encoderThreads = threads < 1 ? 1 : threads; }
    // Records the code page of the package's texts in the trailer (see
    // TextCodePage); a change is written with the next directory.
    void SetTextCodePage(uint16_t codePage) {
        if (codePage != textCodePage) {
            textCodePage = codePage;
            modified = true;
        }
    }

private:
    // The checks before an entry is added: a name that can be stored, an archive
    // open for writing. Returns the copy buffer, or none after Fail.
    std::unique_ptr<uint8_t[]> StartEntry(std::string_view name);
    // Step 2: the archive's writing position at the end of the data area (offset
    // receives it, from the base) and source at its start. False after Fail;
    // true marks the archive modified, as its directory is being overwritten.
    bool StartBody(ByteInput& source, int64_t& offset);
    // Steps 4 and 5 of adding an entry: the record of a body written at offset,
    // put under its name (an existing one is updated in place).
    TArchiveEntry* PutRecord(std::string_view name, int64_t offset, int64_t storedLength, uint32_t length,
                             uint32_t checksum, uint32_t options);
    // Writes the version-5 directory and the trailer at directoryStart and cuts the
    // file after them; offsets, when given, replace the records' offsets in order.
    bool WriteDirectory(std::FILE* stream, int64_t directoryStart, const std::vector<uint32_t>* offsets);
    bool DirectoryFitsReaders();

    bool hasEntryTime = false;
    uint32_t entryTime = 0;
    int encoderThreads = 1;
};
