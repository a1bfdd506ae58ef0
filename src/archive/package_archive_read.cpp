// The reading side of TPackageArchive: opening, loading every directory form,
// lookup, iteration and reading entries. Links only the decoders.
#include <algorithm>
#include <cstring>
#include <ctime>
#include <new>

#include "archive/archive_format.h"
#include "archive/package_archive.h"
#include "compress/block_sort.h"
#include "compress/lz.h"
#include "foundation/run_time_error.h"

using namespace archive_format;

namespace {

void NoProgress() {}

// True when the 16 bytes before end start with the trailer's magic.
bool TrailerAt(std::FILE* file, int64_t end) {
    char magic[sizeof kTrailerMagic];
    bool ok = end >= static_cast<int64_t>(kTrailerSize) && SeekFile(file, end - static_cast<int64_t>(kTrailerSize)) &&
              std::fread(magic, 1, sizeof magic, file) == sizeof magic &&
              std::memcmp(magic, kTrailerMagic, sizeof magic) == 0;
    std::clearerr(file);
    return ok;
}

// Where the archive ends in a file that may be a signed executable. Authenticode
// appends the certificate table at the end of the file, at the offset the PE
// header's security directory gives, after padding the file to a multiple of 8
// bytes with zeros. The archive's trailer then ends at the table's offset, or up
// to 7 zero bytes before it. Returns fileLength when the file is no signed
// executable or no trailer is found there.
int64_t SignedArchiveEnd(std::FILE* file, int64_t fileLength) {
    uint8_t dos[64];
    if (!SeekFile(file, 0) || std::fread(dos, 1, sizeof dos, file) != sizeof dos || dos[0] != 'M' || dos[1] != 'Z') {
        std::clearerr(file);
        return fileLength;
    }
    int64_t pe = LoadU32(dos + 0x3C);
    // Signature, file header (20 bytes), and the optional header as far as the
    // security directory of the larger (PE32+) form.
    uint8_t header[4 + 20 + 112 + 5 * 8];
    if (pe + static_cast<int64_t>(sizeof header) > fileLength || !SeekFile(file, pe) ||
        std::fread(header, 1, sizeof header, file) != sizeof header || std::memcmp(header, "PE\0\0", 4) != 0) {
        std::clearerr(file);
        return fileLength;
    }
    std::clearerr(file);
    const uint8_t* optional = header + 24;
    unsigned magic = optional[0] | optional[1] << 8;
    size_t directories = magic == 0x10B ? 96 : magic == 0x20B ? 112 : 0;
    if (directories == 0)
        return fileLength;
    const uint8_t* security = optional + directories + 4 * 8;  // entry 4 of the data directories
    int64_t tableOffset = LoadU32(security);
    int64_t tableSize = LoadU32(security + 4);
    if (tableOffset == 0 || tableSize == 0 || tableOffset + tableSize > fileLength)
        return fileLength;
    for (int64_t padding = 0; padding < 8 && padding <= tableOffset; padding++) {
        int64_t end = tableOffset - padding;
        if (padding > 0) {
            // Padding is zeros; anything else ends the search.
            int byte = SeekFile(file, end) ? std::fgetc(file) : EOF;
            std::clearerr(file);
            if (byte != 0)
                break;
        }
        if (TrailerAt(file, end))
            return end;
    }
    return fileLength;
}

// A window [start, end) of a file as a byte stream of its own: reads stop at the
// window's end as at the end of a file, so a damaged body or directory can never
// make a decoder read past its region. Positions count from the window's start.
class FileWindowInput final : public ByteInput {
public:
    FileWindowInput(std::FILE* file, int64_t start, int64_t end)
        : file_(file), start_(start), end_(end < start ? start : end), filePos_(start) {}

protected:
    size_t ReadSome(void* buffer, size_t size) override {
        auto* out = static_cast<uint8_t*>(buffer);
        size_t done = 0;
        while (done < size) {
            if (bufferPos_ == bufferFill_ && !Refill())
                break;
            size_t n = std::min(size - done, bufferFill_ - bufferPos_);
            std::memcpy(out + done, buffer_ + bufferPos_, n);
            bufferPos_ += n;
            done += n;
        }
        if (done < size && !error_)
            eof_ = true;
        return done;
    }

    bool SeekTo(int64_t position) override {
        if (position < 0 || position > end_ - start_)
            return false;
        filePos_ = start_ + position;
        bufferPos_ = bufferFill_ = 0;
        seekPending_ = true;
        return true;
    }

    int64_t Position() override {
        return filePos_ - start_ - static_cast<int64_t>(bufferFill_ - bufferPos_);
    }

private:
    bool Refill() {
        bufferPos_ = bufferFill_ = 0;
        int64_t left = end_ - filePos_;
        if (left <= 0)
            return false;
        if (seekPending_) {
            if (!SeekFile(file_, filePos_)) {
                error_ = true;
                return false;
            }
            seekPending_ = false;
        }
        size_t want = static_cast<size_t>(std::min<int64_t>(left, sizeof buffer_));
        size_t got = std::fread(buffer_, 1, want, file_);
        if (got < want) {
            if (std::ferror(file_))
                error_ = true;
            std::clearerr(file_);
        }
        filePos_ += static_cast<int64_t>(got);
        bufferFill_ = got;
        return got > 0;
    }

    std::FILE* file_;
    int64_t start_;
    int64_t end_;
    int64_t filePos_ = 0;
    bool seekPending_ = true;
    uint8_t buffer_[2048];  // small: the installer's stack frames stay below a page
    size_t bufferPos_ = 0;
    size_t bufferFill_ = 0;
};

std::unique_ptr<uint8_t[]> Allocate(uint64_t size) {
    if (size == 0 || size > SIZE_MAX)
        return nullptr;
    return std::unique_ptr<uint8_t[]>(new (std::nothrow) uint8_t[static_cast<size_t>(size)]);
}

// How far a stored body is trusted to expand before its buffer is sized from
// the declared length. An LZ body cannot expand further at all (an item of 26
// bits yields at most 256 bytes); a block-sorting body past it is decoded into a
// buffer that grows with what the stream really produces.
constexpr uint32_t kTrustedExpansion = 64;
constexpr uint32_t kLzMaxExpansion = 79;

const char kDirectoryDamaged[] = "the directory's compressed record list is damaged";

// A decoded body of at most limit bytes (and room for a terminator), behind a
// CheckedOutput that drops anything beyond. The buffer is given whole when the
// stored size vouches for the length; otherwise (none given) it grows with what
// the stream really produces.
class GrowingOutput final : public ByteOutput {
public:
    GrowingOutput(uint32_t limit, std::unique_ptr<uint8_t[]> whole)
        : limit_(limit), capacity_(whole ? limit : 0), buffer_(std::move(whole)) {}

    bool Write(const void* data, size_t size) override {
        if (size > limit_ - size_)
            ReportError("compress", __LINE__, "Block overrun during decompression", true);
        if (size > capacity_ - size_ && !error_) {
            size_t need = size_ + size;  // at most limit_, checked above
            capacity_ = need < limit_ / 2 ? 2 * need : limit_;
            std::unique_ptr<uint8_t[]> bigger = Allocate(uint64_t{capacity_} + 1);  // and a terminator
            error_ = !bigger;
            if (bigger && size_ > 0)
                std::memcpy(bigger.get(), buffer_.get(), size_);
            buffer_ = std::move(bigger);
        }
        if (!error_)
            std::memcpy(buffer_.get() + size_, data, size);
        size_ += size;
        return true;
    }
    bool Flush() override { return true; }

    // The whole body, or none when it was short or out of memory.
    std::unique_ptr<uint8_t[]> Take() { return size_ == limit_ ? std::move(buffer_) : nullptr; }
    // The buffer as it is, and the bytes written to it.
    std::unique_ptr<uint8_t[]> TakeAll() { return std::move(buffer_); }
    size_t Size() const { return size_; }

private:
    size_t limit_;
    size_t size_ = 0;
    size_t capacity_ = 0;
    std::unique_ptr<uint8_t[]> buffer_;
};

// What an entry's content passes through on its way to the caller's output when
// it is read in pieces: counts it against the entry's length, keeps its running
// checksum and drops whatever comes beyond the length. It never refuses a piece
// (the decoder would take that for damage of the stream); a refusal of the
// output is noted and the rest of the content dropped.
class CheckedOutput final : public ByteOutput {
public:
    CheckedOutput(ByteOutput& output, uint32_t length) : output_(output), left_(length) {}

    bool Write(const void* data, size_t size) override {
        size_t n = size < left_ ? size : static_cast<size_t>(left_);
        overlong_ = overlong_ || n < size;
        crc_ = archiveCrcUpdate(crc_, data, n);
        left_ -= n;
        if (n > 0 && !refused_ && !output_.Write(data, n))
            refused_ = true;
        return true;
    }
    bool Flush() override { return true; }

    bool Overlong() const { return overlong_; }
    bool Short() const { return left_ > 0; }
    bool Refused() const { return refused_; }
    uint32_t Checksum() const { return archiveCrcFinish(crc_); }

private:
    ByteOutput& output_;
    uint64_t left_;
    uint32_t crc_ = kArchiveCrcStart;
    bool overlong_ = false;
    bool refused_ = false;
};

uint32_t Now() {
    return static_cast<uint32_t>(std::time(nullptr));
}

}  // namespace

// ---- directory -----------------------------------------------------------------

bool ArchiveNameLess::operator()(std::string_view a, std::string_view b) const {
    size_t common = std::min(a.size(), b.size());
    int c = common == 0 ? 0 : std::memcmp(a.data(), b.data(), common);  // memcmp compares unsigned bytes
    return c != 0 ? c < 0 : a.size() < b.size();
}

size_t ArchiveDirectory::LowerBound(std::string_view name) const {
    size_t low = 0, high = entries_.size();
    while (low < high) {
        size_t middle = low + (high - low) / 2;
        if (ArchiveNameLess()(entries_[middle]->name, name))
            low = middle + 1;
        else
            high = middle;
    }
    return low;
}

TArchiveEntry& ArchiveDirectory::Put(const TArchiveEntry& entry) {
    size_t at = LowerBound(entry.name);
    if (at < entries_.size() && entries_[at]->name == entry.name) {
        *entries_[at] = entry;
        return *entries_[at];
    }
    entries_.insert(entries_.begin() + static_cast<ptrdiff_t>(at), std::make_unique<TArchiveEntry>(entry));
    if (at <= cursor_)
        cursor_++;  // the cursor stays on its record (or at the end)
    return *entries_[at];
}

void ArchiveDirectory::Append(TArchiveEntry&& entry) {
    entries_.push_back(std::make_unique<TArchiveEntry>(std::move(entry)));
}

void ArchiveDirectory::Arrange() {
    // A merge sort from runs of one record up, through a second list: stable,
    // so records of one name stay in the order they were listed, and never
    // quadratic, whatever order the file lists its names in.
    size_t count = entries_.size();
    Records merged(count);
    for (size_t width = 1; width < count; width *= 2) {
        for (size_t low = 0; low < count; low += 2 * width) {
            size_t middle = std::min(low + width, count);
            size_t high = std::min(middle + width, count);
            size_t left = low, right = middle;
            for (size_t to = low; to < high; to++) {
                bool takeRight = right < high &&
                                 (left == middle || ArchiveNameLess()(entries_[right]->name, entries_[left]->name));
                merged[to].swap(entries_[takeRight ? right++ : left++]);
            }
        }
        entries_.swap(merged);
    }
    size_t kept = 0;
    for (size_t i = 0; i < entries_.size(); i++) {
        if (i + 1 < entries_.size() && entries_[i + 1]->name == entries_[i]->name)
            continue;  // a later record of this name follows
        entries_[kept++] = std::move(entries_[i]);
    }
    entries_.resize(kept);
    cursor_ = kept;
}

TArchiveEntry* ArchiveDirectory::Find(std::string_view name) {
    size_t at = LowerBound(name);
    return at < entries_.size() && entries_[at]->name == name ? entries_[at].get() : nullptr;
}

void ArchiveDirectory::Remove(std::string_view name) {
    size_t at = LowerBound(name);
    if (at == entries_.size() || entries_[at]->name != name)
        return;
    entries_.erase(entries_.begin() + static_cast<ptrdiff_t>(at));
    if (at < cursor_)
        cursor_--;  // removing the record under the cursor moves it to the successor
}

TArchiveEntry* ArchiveDirectory::First() {
    cursor_ = 0;
    return Next();
}

TArchiveEntry* ArchiveDirectory::Next() {
    if (cursor_ >= entries_.size())
        return nullptr;
    return entries_[cursor_++].get();
}

// ---- archive ---------------------------------------------------------------------

TPackageArchive::TPackageArchive() : progress(NoProgress) {}

TPackageArchive::TPackageArchive(const char* archivePath, bool create) : progress(NoProgress) {
    Open(archivePath, create);
}

TPackageArchive::~TPackageArchive() {
    Close();
}

void TPackageArchive::Close() {
    directory.reset();
    if (file != nullptr)
        std::fclose(file);
    file = nullptr;
    writable = false;
    path.clear();
}

void TPackageArchive::Fail(const char* text) {
    failed = true;
    failureText = text;
    damagedStep = nullptr;
}

void TPackageArchive::FailDamaged(const char* what, const DecodeDamage& damage) {
    // "<what> (<step>)", cut to the buffer.
    size_t n = 0;
    for (const char* part : {what, " (", damage.step, ")"})
        for (; *part != '\0' && n + 1 < sizeof damageText; part++)
            damageText[n++] = *part;
    damageText[n] = '\0';
    Fail(damageText);
    damagedStep = damage.step;
}

void TPackageArchive::Succeed() {
    failed = false;
    failureText = "";
    damagedStep = nullptr;
}

void TPackageArchive::Open(const char* archivePath, bool create) {
    // Changes not yet in the file are written before the file is let go.
    Flush();
    Close();
    progress = NoProgress;
    modified = false;
    base = dataEnd = 0;
    formatVersion = -1;
    textCodePage = 0;
    Fail("no archive is open");
    if (archivePath == nullptr || *archivePath == '\0') {
        Fail("no archive path given");
        return;
    }
    if (!ioBuffer) {
        ioBuffer.reset(new (std::nothrow) char[kIoBufferSize]);
        if (!ioBuffer) {
            Fail("out of memory");
            return;
        }
    }
    file = std::fopen(archivePath, create ? "r+b" : "rb");
    if (file == nullptr && create) {
        // Created only when missing: an existing file that cannot be opened for
        // writing is never truncated.
        std::FILE* probe = std::fopen(archivePath, "rb");
        if (probe != nullptr)
            std::fclose(probe);
        else
            file = std::fopen(archivePath, "w+b");
    }
    if (file == nullptr) {
        Fail(create ? "cannot open or create the archive file" : "cannot open the archive file");
        return;
    }
    std::setvbuf(file, ioBuffer.get(), _IOFBF, kIoBufferSize);
    path = archivePath;
    Load(create);
}

void TPackageArchive::OpenStream(std::FILE* stream) {
    Flush();
    Close();
    progress = NoProgress;
    modified = false;
    base = dataEnd = 0;
    formatVersion = -1;
    textCodePage = 0;
    Fail("no archive is open");
    if (stream == nullptr) {
        Fail("cannot open the archive file");
        return;
    }
    file = stream;
    if (!ioBuffer)
        ioBuffer.reset(new (std::nothrow) char[kIoBufferSize]);
    if (ioBuffer)
        std::setvbuf(file, ioBuffer.get(), _IOFBF, kIoBufferSize);
    Load(false);
}

void TPackageArchive::Load(bool create) {
    int64_t fileLength = -1;
    if (SeekFile(file, 0, SEEK_END))
        fileLength = TellFile(file);

    uint8_t trailerBytes[kTrailerSize];
    bool found = false;
    int64_t directoryStart = 0;
    int64_t foundBase = 0;
    Trailer trailer{};
    // A signed installer carries its certificate table behind the archive: the
    // archive then ends where that table (and its alignment padding) begins.
    // Writing keeps the physical end, so an edit drops the stale signature.
    if (!create && fileLength >= 0 && !TrailerAt(file, fileLength))
        fileLength = SignedArchiveEnd(file, fileLength);
    if (fileLength >= static_cast<int64_t>(kTrailerSize) &&
        SeekFile(file, fileLength - static_cast<int64_t>(kTrailerSize)) &&
        std::fread(trailerBytes, 1, kTrailerSize, file) == kTrailerSize) {
        trailer = ParseTrailer(trailerBytes);
        found = trailer.magicOk && trailer.Version() <= kCurrentVersion;
        if (found) {
            // A trailer that puts the directory or the base outside the file
            // describes no archive this file can hold.
            directoryStart = fileLength + trailer.directoryFromEnd;
            foundBase = directoryStart - static_cast<int64_t>(trailer.directoryOffset);
            found = directoryStart >= 0 && directoryStart <= fileLength - static_cast<int64_t>(kTrailerSize) &&
                    foundBase >= 0;
        }
    }
    std::clearerr(file);

    if (!found) {
        if (!create || fileLength < 0) {
            Fail(fileLength < 0 ? "cannot read the archive file" : "the file holds no archive");
            return;
        }
        // A new, empty archive behind whatever the file holds.
        base = dataEnd = fileLength;
        directory.reset(new (std::nothrow) ArchiveDirectory);
        if (!directory) {
            Fail("out of memory");
            return;
        }
        writable = true;
        Succeed();
        return;
    }

    dataEnd = directoryStart;
    base = foundBase;
    formatVersion = static_cast<int32_t>(trailer.Version());
    textCodePage = trailer.TextCodePage();
    std::unique_ptr<ArchiveDirectory> records(new (std::nothrow) ArchiveDirectory);
    if (!records) {
        Fail("out of memory");
        return;
    }
    int64_t directoryEnd = fileLength - static_cast<int64_t>(kTrailerSize);
    bool loaded = trailer.Version() == kCurrentVersion
                      ? LoadVersion5(directoryStart, directoryEnd, *records)
                      : LoadOldVersion(directoryStart, directoryEnd, trailer.formatFlags, *records);
    if (!loaded) {
        // An unusable directory: nothing can be read, and nothing is written
        // either, since a new directory would drop every existing entry.
        directory.reset(new (std::nothrow) ArchiveDirectory);
        return;
    }
    directory = std::move(records);
    writable = create;
    Succeed();
}

bool TPackageArchive::LoadVersion5(int64_t directoryStart, int64_t directoryEnd, ArchiveDirectory& into) {
    FileWindowInput input(file, directoryStart, directoryEnd);
    uint8_t header[kDirectoryHeaderSize];
    if (input.Read(header, sizeof header) != sizeof header) {
        Fail("the directory is cut short");
        return false;
    }
    if (std::memcmp(header, kDirectoryMagic, sizeof kDirectoryMagic) != 0) {
        Fail("the directory does not start with \"ix50\"");
        return false;
    }
    uint32_t listLength = LoadU32(header + 4);
    uint32_t count = LoadU32(header + 8);
    if (listLength > kMaxRecordListBytes) {
        Fail("the directory declares an implausibly long record list");
        return false;
    }
    if (count > listLength / kRecordFixedSize) {
        Fail("the directory's record list is shorter than its record count");
        return false;
    }
    // One spare byte so that an empty list still has a buffer.
    std::unique_ptr<uint8_t[]> list = Allocate(uint64_t{listLength} + 1);
    if (!list) {
        Fail("out of memory");
        return false;
    }
    DecodeDamage damage;
    size_t decoded = blockSortDecompress(input, list.get(), listLength, progress, &damage);
    if (damage.Found()) {
        FailDamaged(kDirectoryDamaged, damage);
        return false;
    }

    const uint8_t* p = list.get();
    size_t left = decoded;
    for (uint32_t i = 0; i < count; i++) {
        if (left < 2) {
            Fail("the directory's record list is shorter than its record count");
            return false;
        }
        int16_t nameLength = LoadI16(p);
        if (nameLength < 0) {
            Fail("the directory holds a negative name length");
            return false;
        }
        size_t recordSize = kRecordFixedSize + static_cast<size_t>(nameLength);
        if (left < recordSize) {
            Fail("the directory's record list is shorter than its record count");
            return false;
        }
        TArchiveEntry entry;
        entry.name.assign(reinterpret_cast<const char*>(p + 2), static_cast<size_t>(nameLength));
        const uint8_t* fields = p + 2 + nameLength;
        entry.offset = LoadU32(fields);
        entry.storedLength = LoadU32(fields + 4);
        entry.length = LoadU32(fields + 8);
        entry.checksum = LoadU32(fields + 12);
        entry.timeStamp = LoadU32(fields + 16);
        entry.flags = LoadU32(fields + 20);
        into.Append(std::move(entry));
        p += recordSize;
        left -= recordSize;
    }
    into.Arrange();  // a repeated name: the later record wins
    return true;
}

bool TPackageArchive::LoadOldVersion(int64_t directoryStart, int64_t directoryEnd, uint32_t formatFlags,
                                     ArchiveDirectory& into) {
    FileWindowInput input(file, directoryStart, directoryEnd);
    uint8_t countBytes[4];
    if (input.Read(countBytes, sizeof countBytes) != sizeof countBytes) {
        Fail("the directory is cut short");
        return false;
    }
    uint32_t count = LoadU32(countBytes);
    bool compressed = (formatFlags & kFlagCompressedDirectory) != 0;
    OldRecordLayout layout = compressed || (formatFlags & kFlagLongRecords) != 0 ? kLongRecord : kShortRecord;
    uint64_t listLength = uint64_t{count} * layout.size;
    uint64_t available = static_cast<uint64_t>(directoryEnd - directoryStart - 4);
    if (listLength > kMaxRecordListBytes || (!compressed && listLength > available)) {
        Fail("the directory's record list is shorter than its record count");
        return false;
    }
    std::unique_ptr<uint8_t[]> list = Allocate(listLength + 1);
    if (!list) {
        Fail("out of memory");
        return false;
    }
    DecodeDamage damage;
    size_t got = compressed
                     ? blockSortDecompress(input, list.get(), static_cast<size_t>(listLength), progress, &damage)
                     : input.Read(list.get(), static_cast<size_t>(listLength));
    if (damage.Found()) {
        FailDamaged(kDirectoryDamaged, damage);
        return false;
    }
    if (got < listLength) {
        Fail("the directory's record list is shorter than its record count");
        return false;
    }
    uint32_t now = Now();
    for (uint32_t i = 0; i < count; i++) {
        const uint8_t* record = list.get() + size_t{i} * layout.size;
        const auto* nameStart = reinterpret_cast<const char*>(record);
        const void* terminator = std::memchr(nameStart, 0, layout.nameField);
        size_t nameLength = terminator != nullptr ? static_cast<size_t>(static_cast<const char*>(terminator) - nameStart)
                                                  : layout.nameField;
        TArchiveEntry entry;
        entry.name.assign(nameStart, nameLength);
        const uint8_t* fields = record + layout.nameField;
        entry.offset = LoadU32(fields);
        entry.storedLength = LoadU32(fields + 4);
        entry.length = LoadU32(fields + 8);
        entry.checksum = LoadU32(fields + 12);
        entry.timeStamp = now;  // old directories' stamps are not kept
        entry.flags = LoadU32(fields + 20);
        into.Append(std::move(entry));
    }
    into.Arrange();
    return true;
}

int32_t TPackageArchive::Count() {
    if (!directory)
        return 0;
    return static_cast<int32_t>(std::min<size_t>(directory->Size(), INT32_MAX));
}

TArchiveEntry* TPackageArchive::FindEntry(std::string_view name) {
    return directory ? directory->Find(name) : nullptr;
}

TArchiveEntry* TPackageArchive::FirstEntry() {
    return directory ? directory->First() : nullptr;
}

TArchiveEntry* TPackageArchive::NextEntry() {
    return directory ? directory->Next() : nullptr;
}

void TPackageArchive::RemoveEntry(std::string_view name) {
    if (directory)
        directory->Remove(name);
}

void TPackageArchive::SetProgress(ProgressCallback callback) {
    progress = callback != nullptr ? callback : NoProgress;
}

void TPackageArchive::SetMemo(const void* bytes, int32_t byteCount) {
    if (bytes == nullptr || byteCount <= 0)
        return;
    const auto* p = static_cast<const uint8_t*>(bytes);
    memo.assign(p, p + byteCount);
}

bool TPackageArchive::BodyInDataArea(const TArchiveEntry& entry) const {
    int64_t end = base + int64_t{entry.offset} + int64_t{entry.storedLength};
    return end <= dataEnd;
}

std::unique_ptr<uint8_t[]> TPackageArchive::ReadEntry(std::string_view name, bool verify, uint32_t* sizeOut) {
    TArchiveEntry* entry = FindEntry(name);
    if (entry == nullptr)
        return ReadDiskFile(name, sizeOut);
    if (!Decodable(*entry))
        return nullptr;

    // A block-sorting body too short for its length: never allocate what it
    // cannot hold, but grow with what it really produces.
    bool grow = (entry->flags & (EntryCompressed | EntryBlockSorted)) == (EntryCompressed | EntryBlockSorted) &&
                entry->length / kTrustedExpansion > entry->storedLength;
    std::unique_ptr<uint8_t[]> whole = grow ? nullptr : Allocate(uint64_t{entry->length} + 1);
    if (!whole && !grow) {
        Fail("out of memory");
        return nullptr;
    }
    GrowingOutput output(entry->length, std::move(whole));
    if (!DecodeEntry(*entry, output, verify) || damagedStep != nullptr)
        return nullptr;
    std::unique_ptr<uint8_t[]> buffer = grow ? output.Take() : output.TakeAll();
    if (!buffer) {
        Fail(grow ? "the entry's body is too short for its length" : "out of memory");
        return nullptr;
    }
    // A short body leaves zero bytes up to the terminator (text stays parseable).
    if (output.Size() < entry->length)
        std::memset(buffer.get() + output.Size(), 0, entry->length - output.Size());
    buffer[entry->length] = 0;
    if (sizeOut != nullptr)
        *sizeOut = entry->length;
    return buffer;
}

bool TPackageArchive::ReadEntryTo(std::string_view name, ByteOutput& output) {
    TArchiveEntry* entry = FindEntry(name);
    if (entry == nullptr) {
        Fail("no such entry in the package");
        return false;
    }
    return DecodeEntry(*entry, output, true) && !failed;
}

bool TPackageArchive::Decodable(const TArchiveEntry& entry) {
    if (file == nullptr) {
        Fail("the archive file is not open");
        return false;
    }
    if (!BodyInDataArea(entry)) {
        Fail("the entry's body lies outside the entry data area");
        return false;
    }
    // A raw body holds its content as it is, and an LZ body cannot expand
    // further than kLzMaxExpansion: such records cannot be right.
    if ((entry.flags & EntryCompressed) != 0
            ? (entry.flags & EntryBlockSorted) == 0 && entry.length / kLzMaxExpansion > entry.storedLength
            : entry.length > entry.storedLength) {
        Fail("the entry's body is too short for its length");
        return false;
    }
    Succeed();
    return true;
}

bool TPackageArchive::DecodeEntry(const TArchiveEntry& entry, ByteOutput& output, bool verify) {
    if (!Decodable(entry))
        return false;
    const bool compressed = (entry.flags & EntryCompressed) != 0;
    const bool blockSorted = (entry.flags & EntryBlockSorted) != 0;
    int64_t bodyStart = base + entry.offset;
    FileWindowInput input(file, bodyStart, bodyStart + entry.storedLength);
    CheckedOutput checked(output, entry.length);
    DecodeDamage damage;
    if (compressed && blockSorted) {
        blockSortDecompressToStream(input, checked, progress, &damage);
    } else if (compressed) {
        lzDecompressToStream(input, checked, progress, &damage);
    } else {
        // A raw body goes across in pieces.
        uint8_t piece[1024];
        for (uint32_t left = entry.length; left > 0;) {
            size_t got = input.Read(piece, left < sizeof piece ? left : sizeof piece);
            if (got == 0)
                break;
            checked.Write(piece, got);
            left -= static_cast<uint32_t>(got);
        }
    }
    if (damage.Found())
        FailDamaged("the entry's compressed body is damaged", damage);
    else if (checked.Overlong())
        Fail("the entry's body decodes to more than its length");
    else if (verify && checked.Short())
        Fail("the entry's body is too short for its length");
    else if (verify && checked.Checksum() != entry.checksum)
        Fail("the entry's checksum does not match its content");
    else if (checked.Refused())
        Fail("the entry's content could not be written");
    return true;
}

std::unique_ptr<uint8_t[]> TPackageArchive::ReadDiskFile(std::string_view name, uint32_t* sizeOut) {
    // A name with a NUL byte in it names no file.
    if (name.empty() || name.find('\0') != std::string_view::npos)
        return nullptr;
    std::string diskPath(name);
    std::FILE* disk = std::fopen(diskPath.c_str(), "rb");
    if (disk == nullptr)
        return nullptr;
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> closer(disk, std::fclose);
    int64_t length = -1;
    if (SeekFile(disk, 0, SEEK_END))
        length = TellFile(disk);
    if (length < 0 || length > UINT32_MAX || !SeekFile(disk, 0))
        return nullptr;
    std::unique_ptr<uint8_t[]> buffer = Allocate(static_cast<uint64_t>(length) + 1);
    if (!buffer)
        return nullptr;
    if (std::fread(buffer.get(), 1, static_cast<size_t>(length), disk) != static_cast<size_t>(length))
        return nullptr;
    buffer[length] = 0;
    if (sizeOut != nullptr)
        *sizeOut = static_cast<uint32_t>(length);
    return buffer;
}

// ---- writing operations: a TPackageWriter's (archive/package_writer.h) --------------

namespace {
const char kReaderCannotWrite[] = "this archive only reads: writing needs a TPackageWriter";
}

TArchiveEntry* TPackageArchive::AddEntry(ByteInput&, std::string_view, uint32_t) {
    Fail(kReaderCannotWrite);
    return nullptr;
}

void TPackageArchive::Flush() {
    if (modified)
        Fail(kReaderCannotWrite);
}

void TPackageArchive::Compact() {
    Fail(kReaderCannotWrite);
}
