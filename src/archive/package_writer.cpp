// TPackageWriter: adding entries, writing the directory and trailer, and
// compaction. Linked only into programs that build packages.
#include <algorithm>
#include <cstring>
#include <ctime>
#include <new>
#include <vector>

#include "archive/archive_format.h"
#include "archive/body_overlap.h"
#include "archive/package_writer.h"
#include "compress/block_sort.h"
#include "compress/lz.h"
#include "platform/file_replace.h"

using namespace archive_format;

namespace {

// Writes to a C stream and remembers any failed write, even after a codec has
// cleared the stream's flags on its way out.
class CheckedFileOutput final : public ByteOutput {
public:
    explicit CheckedFileOutput(std::FILE* file) : file_(file) {}
    bool Write(const void* data, size_t size) override {
        if (size != 0 && std::fwrite(data, 1, size, file_) != size) {
            error_ = true;
            writeFailed_ = true;
        }
        return !error_;
    }
    bool Flush() override {
        if (std::fflush(file_) != 0) {
            error_ = true;
            writeFailed_ = true;
        }
        return !error_;
    }
    bool WriteFailed() const { return writeFailed_ || std::ferror(file_) != 0; }

private:
    std::FILE* file_;
    bool writeFailed_ = false;
};

// Copies count bytes from position start of from to the current position of to,
// in pieces of the buffer's size. False on a short read or a failed write.
bool CopyRange(std::FILE* from, int64_t start, int64_t count, std::FILE* to, uint8_t* buffer) {
    if (!SeekFile(from, start))
        return false;
    while (count > 0) {
        size_t piece = static_cast<size_t>(std::min<int64_t>(count, kIoBufferSize));
        if (std::fread(buffer, 1, piece, from) != piece || std::fwrite(buffer, 1, piece, to) != piece)
            return false;
        count -= static_cast<int64_t>(piece);
    }
    return true;
}

// Step 1 of adding an entry: the length and checksum of the whole source, read
// from its start. Returns none, or why the source cannot be an entry.
const char* MeasureSource(ByteInput& source, uint8_t* buffer, uint64_t& length, uint32_t& crc) {
    source.ClearFlags();
    if (!source.Seek(0)) {
        source.ClearFlags();
        return "the source cannot be read from its start";
    }
    crc = kArchiveCrcStart;
    length = 0;
    for (;;) {
        size_t n = source.Read(buffer, kIoBufferSize);
        crc = archiveCrcUpdate(crc, buffer, n);
        length += n;
        if (n < kIoBufferSize)
            break;
    }
    bool readFailed = source.Error();
    source.ClearFlags();
    if (readFailed)
        return "the source cannot be read";
    if (length > UINT32_MAX)
        return "an entry of 4 GiB or more cannot be stored";
    return nullptr;
}

// Copies source from its position to its end into output, in pieces of the
// buffer's size (kIoBufferSize); returns the bytes read.
uint64_t CopyAll(ByteInput& source, ByteOutput& output, uint8_t* buffer) {
    uint64_t copied = 0;
    for (;;) {
        size_t n = source.Read(buffer, kIoBufferSize);
        output.Write(buffer, n);
        copied += n;
        if (n < kIoBufferSize)
            break;
    }
    return copied;
}

}  // namespace

TPackageWriter::~TPackageWriter() {
    Flush();
}

std::unique_ptr<uint8_t[]> TPackageWriter::StartEntry(std::string_view name) {
    if (name.size() > static_cast<size_t>(kMaxNameLength)) {
        Fail("an entry name of 32768 bytes or more cannot be stored");
        return nullptr;
    }
    if (!writable || file == nullptr || !directory) {
        Fail("the archive is not open for writing");
        return nullptr;
    }
    std::unique_ptr<uint8_t[]> buffer(new (std::nothrow) uint8_t[kIoBufferSize]);
    if (!buffer)
        Fail("out of memory");
    return buffer;
}

bool TPackageWriter::StartBody(ByteInput& source, int64_t& offset) {
    offset = dataEnd - base;
    if (offset > static_cast<int64_t>(UINT32_MAX) || !SeekFile(file, dataEnd) || !source.Seek(0)) {
        source.ClearFlags();
        Fail(offset > static_cast<int64_t>(UINT32_MAX) ? "the archive's data area is full"
                                                        : "cannot position the archive or the source");
        return false;
    }
    // From here on the old directory and trailer are being overwritten: the next
    // Flush must write a directory whatever happens.
    modified = true;
    return true;
}

TArchiveEntry* TPackageWriter::AddEntry(ByteInput& source, std::string_view name, uint32_t options) {
    std::unique_ptr<uint8_t[]> buffer = StartEntry(name);
    if (!buffer)
        return nullptr;

    // 1. Length and checksum of the whole source.
    uint64_t length = 0;
    uint32_t crc = 0;
    if (const char* failure = MeasureSource(source, buffer.get(), length, crc)) {
        Fail(failure);
        return nullptr;
    }

    // 2. The body goes where the directory starts now.
    int64_t offset = 0;
    if (!StartBody(source, offset))
        return nullptr;

    // 3. Compressed or raw body.
    CheckedFileOutput output(file);
    uint64_t copied = length;
    bool encoderFailed = false;
    auto copyRaw = [&]() { copied = CopyAll(source, output, buffer.get()); };
    if ((options & AddCompress) != 0) {
        if ((options & AddBlockSort) != 0)
            blockSortCompress(source, output, progress, encoderThreads);
        else
            encoderFailed = lzCompress(source, output, progress) < 0;
    } else {
        copyRaw();
    }
    source.ClearFlags();
    output.Flush();
    int64_t newEnd = TellFile(file);
    if ((options & AddCompress) != 0 && (options & AddStoreIfLarger) != 0 && !output.WriteFailed() &&
        !encoderFailed && newEnd - dataEnd >= static_cast<int64_t>(length)) {
        // Compressing did not help: write the content raw over the compressed
        // body. Whatever of it lies beyond goes when the directory is written,
        // which cuts the file after the trailer.
        options &= ~(AddCompress | AddBlockSort);
        if (!SeekFile(file, dataEnd) || !source.Seek(0)) {
            source.ClearFlags();
            Fail("cannot position the archive or the source");
            return nullptr;
        }
        copyRaw();
        source.ClearFlags();
        output.Flush();
        newEnd = TellFile(file);
    }
    if (output.WriteFailed() || encoderFailed || newEnd < dataEnd) {
        std::clearerr(file);
        Fail("writing the entry's body failed");
        return nullptr;
    }
    if (copied != length) {
        Fail("the source changed while it was being added");
        return nullptr;
    }
    int64_t storedLength = newEnd - dataEnd;
    if (newEnd - base > static_cast<int64_t>(UINT32_MAX)) {
        Fail("the archive's data area is full");
        return nullptr;
    }

    // 4. and 5. The record; an existing one of that name is updated in place.
    dataEnd = newEnd;
    return PutRecord(name, offset, storedLength, static_cast<uint32_t>(length), archiveCrcFinish(crc), options);
}

TArchiveEntry* TPackageWriter::PutRecord(std::string_view name, int64_t offset, int64_t storedLength, uint32_t length,
                                         uint32_t checksum, uint32_t options) {
    TArchiveEntry entry;
    entry.name.assign(name.data(), name.size());
    entry.offset = static_cast<uint32_t>(offset);
    entry.storedLength = static_cast<uint32_t>(storedLength);
    entry.length = length;
    entry.checksum = checksum;
    entry.timeStamp = hasEntryTime ? entryTime : static_cast<uint32_t>(std::time(nullptr));
    entry.flags = ((options & AddCompress) != 0 ? EntryCompressed : 0) | ((options & AddMark) != 0 ? EntryMarked : 0) |
                  ((options & AddBlockSort) != 0 ? EntryBlockSorted : 0);
    directory->Put(entry);
    Succeed();
    return FindEntry(name);
}

void TPackageWriter::SetEntryTime(uint32_t secondsSince1970) {
    entryTime = secondsSince1970;
    hasEntryTime = true;
}

const char* EncodeEntryBody(ByteInput& source, uint32_t options, EntryBodyOutput& body, EncodedEntry& encoded,
                            ProgressCallback progress) {
    std::unique_ptr<uint8_t[]> buffer(new (std::nothrow) uint8_t[kIoBufferSize]);
    if (!buffer)
        return "out of memory";
    uint64_t length = 0;
    uint32_t crc = 0;
    if (const char* failure = MeasureSource(source, buffer.get(), length, crc))
        return failure;
    if (!source.Seek(0) || !body.Restart()) {
        source.ClearFlags();
        return "cannot position the archive or the source";
    }
    // The same body AddEntry writes into the archive: compressed, or raw when
    // asked for or when compressing does not make it smaller.
    uint64_t copied = length;
    bool encoderFailed = false;
    if ((options & AddCompress) != 0) {
        if ((options & AddBlockSort) != 0)
            blockSortCompress(source, body, progress);
        else
            encoderFailed = lzCompress(source, body, progress) < 0;
    } else {
        copied = CopyAll(source, body, buffer.get());
    }
    source.ClearFlags();
    body.Flush();
    if ((options & AddCompress) != 0 && (options & AddStoreIfLarger) != 0 && !body.WriteFailed() && !encoderFailed &&
        body.Size() >= length) {
        options &= ~(AddCompress | AddBlockSort);
        if (!body.Restart() || !source.Seek(0)) {
            source.ClearFlags();
            return "cannot position the archive or the source";
        }
        copied = CopyAll(source, body, buffer.get());
        source.ClearFlags();
        body.Flush();
    }
    if (body.WriteFailed() || encoderFailed)
        return "writing the entry's body failed";
    if (copied != length)
        return "the source changed while it was being added";
    encoded.length = static_cast<uint32_t>(length);
    encoded.checksum = archiveCrcFinish(crc);
    encoded.options = options;
    return nullptr;
}

TArchiveEntry* TPackageWriter::AddEncodedEntry(ByteInput& body, std::string_view name, const EncodedEntry& encoded) {
    std::unique_ptr<uint8_t[]> buffer = StartEntry(name);
    if (!buffer)
        return nullptr;
    int64_t offset = 0;
    body.ClearFlags();
    if (!StartBody(body, offset))
        return nullptr;
    CheckedFileOutput output(file);
    CopyAll(body, output, buffer.get());
    bool readFailed = body.Error();
    body.ClearFlags();
    output.Flush();
    int64_t newEnd = TellFile(file);
    if (output.WriteFailed() || newEnd < dataEnd) {
        std::clearerr(file);
        Fail("writing the entry's body failed");
        return nullptr;
    }
    if (readFailed) {
        Fail("the entry's encoded body cannot be read");
        return nullptr;
    }
    if (newEnd - base > static_cast<int64_t>(UINT32_MAX)) {
        Fail("the archive's data area is full");
        return nullptr;
    }
    int64_t storedLength = newEnd - dataEnd;
    dataEnd = newEnd;
    return PutRecord(name, offset, storedLength, encoded.length, encoded.checksum, encoded.options);
}

bool TPackageWriter::WriteDirectory(std::FILE* stream, int64_t directoryStart, const std::vector<uint32_t>* offsets) {
    // The record list, in directory order.
    std::vector<uint8_t> list;
    size_t index = 0;
    for (const auto& record : directory->Entries()) {
        const TArchiveEntry& entry = *record;
        const std::string& name = entry.name;
        size_t at = list.size();
        list.resize(at + kRecordFixedSize + name.size());
        uint8_t* p = list.data() + at;
        StoreI16(p, static_cast<int16_t>(name.size()));
        if (!name.empty())
            std::memcpy(p + 2, name.data(), name.size());
        uint8_t* fields = p + 2 + name.size();
        StoreU32(fields, offsets != nullptr ? (*offsets)[index] : entry.offset);
        StoreU32(fields + 4, entry.storedLength);
        StoreU32(fields + 8, entry.length);
        StoreU32(fields + 12, entry.checksum);
        StoreU32(fields + 16, entry.timeStamp);
        StoreU32(fields + 20, entry.flags);
        index++;
    }
    MemoryInput listInput(list.data(), list.size());
    MemoryOutput stream5;
    blockSortCompress(listInput, stream5, nullptr, encoderThreads);
    const std::vector<uint8_t>& compressed = stream5.Bytes();

    uint64_t directoryLength = kDirectoryHeaderSize + compressed.size();
    int64_t directoryOffset = directoryStart - base;
    if (list.size() > UINT32_MAX || directoryLength + kTrailerSize > INT32_MAX || directoryOffset < 0 ||
        directoryOffset > static_cast<int64_t>(UINT32_MAX))
        return false;

    uint8_t header[kDirectoryHeaderSize];
    std::memcpy(header, kDirectoryMagic, sizeof kDirectoryMagic);
    StoreU32(header + 4, static_cast<uint32_t>(list.size()));
    StoreU32(header + 8, static_cast<uint32_t>(directory->Size()));
    uint8_t trailer[kTrailerSize];
    BuildTrailer(trailer, static_cast<uint32_t>(directoryOffset), static_cast<uint32_t>(directoryLength), textCodePage);

    std::clearerr(stream);
    bool ok = SeekFile(stream, directoryStart) && std::fwrite(header, 1, sizeof header, stream) == sizeof header &&
              (compressed.empty() ||
               std::fwrite(compressed.data(), 1, compressed.size(), stream) == compressed.size()) &&
              std::fwrite(trailer, 1, sizeof trailer, stream) == sizeof trailer && std::fflush(stream) == 0;
    // The file ends right after the trailer.
    ok = ok && TruncateFile(stream, directoryStart + static_cast<int64_t>(directoryLength + kTrailerSize));
    if (!ok)
        std::clearerr(stream);
    return ok;
}

// Whether the record list fits what readers accept; Fails when it does not.
bool TPackageWriter::DirectoryFitsReaders() {
    uint64_t listBytes = 0;
    for (const auto& record : directory->Entries())
        listBytes += kRecordFixedSize + record->name.size();
    if (listBytes <= kMaxRecordListBytes)
        return true;
    Fail("the directory would exceed the 64 MiB readers accept (too many entries or too long names)");
    return false;
}

void TPackageWriter::Flush() {
    if (!modified)
        return;
    if (!writable || file == nullptr || !directory) {
        Fail("the archive is not open for writing");
        return;
    }
    if (!DirectoryFitsReaders())
        return;
    if (!WriteDirectory(file, dataEnd, nullptr)) {
        Fail("writing the directory failed");
        return;  // still modified: a later Flush tries again
    }
    modified = false;
}

void TPackageWriter::Compact() {
    if (!writable || file == nullptr || !directory || path.empty()) {
        Fail("the archive is not open for writing");
        return;
    }
    Fail("compaction did not complete");
    std::unique_ptr<uint8_t[]> buffer(new (std::nothrow) uint8_t[kIoBufferSize]);
    if (!buffer) {
        Fail("out of memory");
        return;
    }
    for (const auto& record : directory->Entries()) {
        if (!BodyInDataArea(*record)) {
            Fail("an entry's body lies outside the entry data area");
            return;
        }
    }
    if (!DirectoryFitsReaders())
        return;
    std::vector<const TArchiveEntry*> records;
    for (const auto& record : directory->Entries())
        records.push_back(record.get());
    if (!FindOverlappingBodies(records).empty()) {
        // Each record's body would be copied whole: shared bytes once per record.
        Fail("entries' bodies overlap, which no writer makes: the package is damaged (see vela verify)");
        return;
    }

    // The compacted file is built beside the archive: the host prefix as it is,
    // the live bodies back to back in directory order, the directory, the trailer.
    FileReplacement replacement;
    if (!replacement.Begin(path.c_str())) {
        Fail("cannot create the compacted file beside the archive");
        return;
    }
    std::FILE* out = replacement.File();
    std::clearerr(file);
    if (!CopyRange(file, 0, base, out, buffer.get())) {
        std::clearerr(file);
        Fail("copying the host prefix failed");
        return;
    }
    std::vector<uint32_t> newOffsets;
    newOffsets.reserve(directory->Size());
    int64_t position = 0;  // from the base
    for (const auto& record : directory->Entries()) {
        newOffsets.push_back(static_cast<uint32_t>(position));
        if (!CopyRange(file, base + record->offset, record->storedLength, out, buffer.get())) {
            std::clearerr(file);
            Fail("copying an entry's body failed");
            return;
        }
        position += record->storedLength;
    }
    std::clearerr(file);
    if (!WriteDirectory(out, base + position, &newOffsets)) {
        Fail("writing the compacted directory failed");
        return;
    }

    // A file cannot be replaced on Windows while it is open: let go of the
    // archive, replace it, and open the result (or the untouched original).
    std::fclose(file);
    file = nullptr;
    bool committed = replacement.Commit();
    file = std::fopen(path.c_str(), "r+b");
    if (file != nullptr)
        std::setvbuf(file, ioBuffer.get(), _IOFBF, kIoBufferSize);
    if (committed) {
        size_t index = 0;
        for (const auto& record : directory->Entries())
            record->offset = newOffsets[index++];
        dataEnd = base + position;
    }
    if (file == nullptr) {
        writable = false;
        Fail("cannot open the archive again after compaction");
        return;
    }
    if (!committed) {
        Fail("cannot replace the archive with its compacted copy");
        return;
    }
    Succeed();
}
