// TPackageArchive: a package archive file (layout in archive/archive_format.h).
// It opens a file, loads the directory, finds entries by name and hands out an
// entry's content as a new buffer; it also appends entries, writes the directory
// and trailer, and compacts the file.
//
// Reading and writing are linked separately. This class (library
// vela_archive_read) reads and depends only on the decoders; the installer links
// only that. The operations that need the encoders (AddEntry, Flush of a changed
// directory, Compact) are TPackageWriter's (archive/package_writer.h, library
// vela_archive_write), which programs that build packages use in its place. A
// plain TPackageArchive refuses them: `Failed()` becomes true and `FailureText()`
// says so.
//
// Failures are reported through `Failed()` and none results; `FailureText()` says
// what went wrong. A damaged compressed body or directory is such a failure too:
// the decoders hand the damage back (compress/decode_damage.h), and
// `DamagedStep()` names the check that found it.
//
// One instance is used by one thread at a time: reading moves the file position.
// The codecs keep their working state per call, so that separate instances (or
// bodies encoded with EncodeEntryBody, archive/package_writer.h) may be worked
// on by several threads at once.
#pragma once
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "compress/decode_damage.h"
#include "foundation/byte_stream.h"
#include "foundation/object.h"
#include "foundation/progress.h"

// Entry flags.
constexpr uint32_t EntryCompressed = 1;   // the body is a compressed stream
constexpr uint32_t EntryMarked = 2;       // set by the packager's caller; not interpreted
constexpr uint32_t EntryBlockSorted = 4;  // compressed with the block-sorting codec (clear: LZ)

// Options of AddEntry.
constexpr uint32_t AddCompress = 1;   // store compressed
constexpr uint32_t AddBlockSort = 2;  // with the block-sorting codec rather than LZ
constexpr uint32_t AddMark = 4;       // set EntryMarked
// With AddCompress: when the compressed body is not smaller than the content,
// store the content raw instead (in the same place; no dead bytes are left).
constexpr uint32_t AddStoreIfLarger = 8;

// One directory record. Pointers to records stay valid until the entry is
// removed or the archive destroyed; replacing an entry updates its record in place.
struct TArchiveEntry {
    std::string name;
    uint32_t offset = 0;        // body offset from the archive base
    uint32_t storedLength = 0;  // bytes the body occupies in the data area
    uint32_t length = 0;        // content length
    uint32_t checksum = 0;      // archiveCrc of the content
    uint32_t timeStamp = 0;     // seconds since 1970 at which the entry was added
    uint32_t flags = 0;
};

// Directory order: byte by byte, bytes as unsigned values, a prefix first.
struct ArchiveNameLess {
    using is_transparent = void;
    bool operator()(std::string_view a, std::string_view b) const;
};

// Names to records, in directory order, with the iteration cursor of
// FirstEntry / NextEntry. The records form a list sorted by name, searched by
// halving; each record is allocated on its own, so that pointers to it stay
// valid while the list changes around it.
class ArchiveDirectory {
public:
    using Records = std::vector<std::unique_ptr<TArchiveEntry>>;

    // Puts the record under its name; an existing record of that name is updated in place.
    TArchiveEntry& Put(const TArchiveEntry& entry);
    // Loading a directory: Append takes the records in the order the file lists
    // them, then Arrange sorts them once into directory order and, of records
    // that share a name, keeps the one listed last.
    void Append(TArchiveEntry&& entry);
    void Arrange();
    TArchiveEntry* Find(std::string_view name);
    void Remove(std::string_view name);
    size_t Size() const { return entries_.size(); }
    TArchiveEntry* First();
    TArchiveEntry* Next();
    const Records& Entries() const { return entries_; }

private:
    // The index of the first record whose name is not before name.
    size_t LowerBound(std::string_view name) const;

    Records entries_;
    size_t cursor_ = 0;  // the record Next returns; Size() at the end
};

class TPackageArchive : public TObject {
public:
    // A closed archive: Failed() is true until Open succeeds.
    TPackageArchive();
    // Builds the archive and opens archivePath (see Open).
    TPackageArchive(const char* archivePath, bool create);
    // Closes the file. (A TPackageWriter writes a changed directory first.)
    ~TPackageArchive() override;

    // create false: the file must exist and hold an archive; it is opened for
    // reading only. create true: the file is opened for reading and writing and
    // created when missing; an existing archive is kept, any other content becomes
    // the host prefix of a new, empty archive. Success is Failed() == false.
    // A trailer that places the directory or the base outside the file counts as
    // no archive. A directory that cannot be loaded leaves Failed() true with an
    // empty directory.
    virtual void Open(const char* archivePath, bool create);
    // Number of entries (0 without a directory).
    virtual int32_t Count();
    // The content of an entry followed by one zero byte, in a new buffer owned by
    // the caller, or none. sizeOut, when given, receives the content length.
    // verify tests the checksum; a mismatch sets Failed() but still returns the
    // buffer. A body that decodes to fewer bytes than its length is returned
    // zero-filled up to the terminator (the checksum test then fails); a raw body
    // the file cannot deliver in full is returned the same way with Failed() set.
    // A record whose body lies outside the entry data area, a raw record whose
    // length exceeds its stored length, or a length that cannot be allocated
    // gives none with Failed() set, and so does a damaged compressed body. A
    // name that is not in the archive (or no archive at all) is read from the
    // disk file of that name, relative to the current folder, without touching
    // Failed(); none when there is no such file.
    virtual std::unique_ptr<uint8_t[]> ReadEntry(std::string_view name, bool verify, uint32_t* sizeOut = nullptr);
    // The content of the entry name decoded in pieces into output, so that no
    // buffer of the content's size is needed (installing a large file): its
    // bytes are counted and its checksum computed on the way. True when exactly
    // the entry's length came out and the checksum matches. Otherwise false with
    // Failed() set and FailureText() saying why: no such entry (no disk file is
    // read instead), a body outside the entry data area or too short for its
    // length, more bytes than the length, a checksum mismatch, or an output
    // that refused a piece (it then receives nothing more; the rest is decoded
    // and dropped), or a damaged compressed body. The output may have received
    // part of the content when it fails.
    bool ReadEntryTo(std::string_view name, ByteOutput& output);
    // The writing operations, which only a TPackageWriter carries out; here they
    // refuse (and Flush refuses only when there is a change to write).
    //
    // Appends the whole content of source (readable and seekable) as the entry
    // name and returns its record, or none (Failed() set): a name of 32768 bytes or
    // more, an archive not opened for writing, a source that cannot be read twice
    // alike, or a write that failed. A name that exists is replaced; its old body
    // stays in the file as dead bytes until Compact.
    virtual TArchiveEntry* AddEntry(ByteInput& source, std::string_view name, uint32_t options);
    // Drops the entry from the directory in memory. This alone does not mark the
    // directory changed: the removal reaches the file with the next directory
    // written (a Flush after an AddEntry, or Compact).
    virtual void RemoveEntry(std::string_view name);
    // Iteration in directory order; none at the end. NextEntry returns none until
    // FirstEntry has been called after Open. Removing the entry the cursor stands
    // on moves the cursor to its successor.
    virtual TArchiveEntry* FirstEntry();
    virtual TArchiveEntry* NextEntry();
    virtual TArchiveEntry* FindEntry(std::string_view name);
    // Writes the directory and trailer when the directory changed since the file
    // last agreed with it. A failed write sets Failed() and keeps the change pending.
    virtual void Flush();
    // Rewrites the file without dead bodies: the host prefix, the live bodies back
    // to back in directory order, the directory and the trailer. The new file is
    // built beside the original and replaces it only when complete and on disk, so
    // the archive survives a crash or a full disk. On failure Failed() stays true
    // and the original file is untouched.
    virtual void Compact();
    // Progress callback passed to the codecs; nullptr installs one that does nothing.
    virtual void SetProgress(ProgressCallback callback);
    // Keeps a copy of byteCount bytes in memory (never written to the file);
    // ignored when bytes is none or byteCount is not positive.
    virtual void SetMemo(const void* bytes, int32_t byteCount);

    // Opens an archive held in an already open binary stream, for reading only.
    // The archive takes the stream over and closes it.
    void OpenStream(std::FILE* stream);

    bool Failed() const { return failed; }
    const char* FailureText() const { return failureText; }
    // The decoder's name for the damage that made the last operation fail
    // (e.g. "Unblock error"); none when it failed otherwise or succeeded.
    const char* DamagedStep() const { return damagedStep; }
    bool Modified() const { return modified; }
    // File offsets of the archive base and of the end of the entry data area.
    int64_t Base() const { return base; }
    int64_t DataEnd() const { return dataEnd; }
    // The format version in the trailer of the archive found; -1 without one.
    int32_t FormatVersion() const { return formatVersion; }
    // The code page of the texts (entry names, the script, the catalogues) as the
    // trailer records it: 65001 for UTF-8, an ANSI code page, or 0 when the
    // package does not say, in which case they are in the ANSI code page of the
    // machine that reads them.
    uint16_t TextCodePage() const { return textCodePage; }
    bool Writable() const { return writable; }
    const std::vector<uint8_t>& Memo() const { return memo; }

protected:
    void Fail(const char* text);
    // Fails with "<what> (<the decoder's step>)".
    void FailDamaged(const char* what, const DecodeDamage& damage);
    void Succeed();
    // True when the body of entry lies inside the entry data area.
    bool BodyInDataArea(const TArchiveEntry& entry) const;

    // The archive's state, shared with the writer. file is open for reading and
    // writing when writable; base and dataEnd are file offsets; a directory change
    // not yet in the file leaves modified set.
    std::FILE* file = nullptr;
    std::string path;
    bool failed = true;
    bool modified = false;
    bool writable = false;
    int64_t base = 0;
    int64_t dataEnd = 0;
    int32_t formatVersion = -1;
    uint16_t textCodePage = 0;
    std::unique_ptr<char[]> ioBuffer;
    std::unique_ptr<ArchiveDirectory> directory;
    ProgressCallback progress;
    std::vector<uint8_t> memo;
    const char* failureText = "";
    const char* damagedStep = nullptr;
    char damageText[96];

private:
    void Close();
    // Common part of Open and OpenStream once the stream is open.
    void Load(bool create);
    bool LoadVersion5(int64_t directoryStart, int64_t directoryEnd, ArchiveDirectory& into);
    bool LoadOldVersion(int64_t directoryStart, int64_t directoryEnd, uint32_t formatFlags,
                        ArchiveDirectory& into);
    std::unique_ptr<uint8_t[]> ReadDiskFile(std::string_view name, uint32_t* sizeOut);
    // Decodes the body of entry into output, checked on the way (the checksum
    // only with verify), and sets Failed() for what the checks find; false
    // (Failed() set) when the record itself rules decoding out.
    bool DecodeEntry(const TArchiveEntry& entry, ByteOutput& output, bool verify);
    // False (Failed() set) when entry's record cannot be decoded at all: no
    // file, a body outside the data area, or a body too short for any content
    // of its length. Clears Failed() otherwise.
    bool Decodable(const TArchiveEntry& entry);
};
