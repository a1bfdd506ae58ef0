#include "entry_packer.h"

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstdlib>
#include <exception>
#include <mutex>
#include <thread>

#include "package_io.h"
#include "platform/file_replace.h"
#include "progress_line.h"

namespace vela {

namespace {

constexpr int kMaxJobs = 256;

std::unique_ptr<ByteInput> OpenFileInput(const std::string& path) {
    auto input = std::make_unique<FileInput>(path.c_str());
    if (!input->IsOpen())
        return nullptr;
    return input;
}

SourceOpener sourceOpener = OpenFileInput;
size_t bodyMemoryLimit = kBodyMemoryLimit;

uint32_t EntryOptions(const PackOptions& options) {
    return CodecAddOptions(options.codec) | options.extraOptions;
}

// One line of the build's report, when the caller wants them.
void Record(std::vector<PackedEntry>* packed, const std::string& shownName, const TArchiveEntry& entry) {
    if (packed != nullptr)
        packed->push_back({shownName, entry.length, entry.storedLength, CodecName(entry.flags)});
}

// The one-by-one path: each entry read, compressed and written by AddEntry.
bool PackOneByOne(const char* command, TPackageWriter& archive, const std::vector<PackSource>& sources,
                  const PackOptions& options, std::vector<PackedEntry>* packed) {
    ProgressLine progress(!options.showProgress);
    for (size_t i = 0; i < sources.size(); i++) {
        const PackSource& s = sources[i];
        progress.Show(i, sources.size(), s.shownName);
        TArchiveEntry* entry;
        if (s.bytes != nullptr) {
            MemoryInput input(s.bytes->data(), s.bytes->size());
            entry = AddOne(command, archive, input, s.entryName, s.shownName, options.codec, options.extraOptions);
        } else {
            std::unique_ptr<ByteInput> input = sourceOpener(s.path);
            if (!input) {
                progress.Clear();
                PrintError(command, s.path + ": cannot open");
                return false;
            }
            entry = AddOne(command, archive, *input, s.entryName, s.shownName, options.codec, options.extraOptions);
        }
        if (entry == nullptr)
            return false;
        Record(packed, s.shownName, *entry);
    }
    return true;
}

// An entry's body as a worker makes it: in memory up to bodyMemoryLimit, then
// in a scratch file beside the package (a file replacement that is never
// committed: created exclusively, removed when the body goes away).
class BodyBuffer final : public EntryBodyOutput {
public:
    explicit BodyBuffer(const std::string& scratchBeside) : scratchBeside_(scratchBeside) {}

    bool Write(const void* data, size_t size) override {
        size_ += size;
        if (size == 0 || failed_)
            return !error_;
        if (scratch_.File() == nullptr && memory_.size() + size > bodyMemoryLimit && !MoveToScratch())
            return false;
        if (scratch_.File() != nullptr) {
            if (std::fwrite(data, 1, size, scratch_.File()) != size)
                Failed();
        } else {
            const auto* bytes = static_cast<const uint8_t*>(data);
            memory_.insert(memory_.end(), bytes, bytes + size);
        }
        return !error_;
    }
    bool Flush() override {
        if (scratch_.File() != nullptr && std::fflush(scratch_.File()) != 0)
            Failed();
        return !error_;
    }
    bool Restart() override {
        scratch_.Abandon();
        memory_.clear();
        size_ = 0;
        failed_ = false;
        error_ = false;
        return true;
    }
    uint64_t Size() const override { return size_; }
    bool WriteFailed() const override { return failed_; }

    // The body to read back, from its start.
    std::unique_ptr<ByteInput> Reader() {
        if (scratch_.File() != nullptr)
            return std::make_unique<FileInput>(scratch_.File());
        return std::make_unique<MemoryInput>(memory_.data(), memory_.size());
    }

private:
    void Failed() {
        failed_ = true;
        error_ = true;
    }
    bool MoveToScratch() {
        bool moved = scratch_.Begin(scratchBeside_.c_str()) &&
                     (memory_.empty() || std::fwrite(memory_.data(), 1, memory_.size(), scratch_.File()) == memory_.size());
        std::vector<uint8_t>().swap(memory_);
        if (!moved) {
            scratch_.Abandon();
            Failed();
        }
        return moved;
    }

    std::string scratchBeside_;
    std::vector<uint8_t> memory_;
    FileReplacement scratch_;
    uint64_t size_ = 0;
    bool failed_ = false;
};

// One entry on its way through the workers, from claimed to appended.
struct EntryWork {
    bool done = false;
    bool cannotOpen = false;
    const char* failure = nullptr;  // why it cannot be added (AddEntry's words)
    std::exception_ptr exception;   // a fatal report (or out of memory) met while encoding
    int systemError = 0;            // errno of the worker after a failure (a full disk)
    std::unique_ptr<BodyBuffer> body;
    EncodedEntry encoded;
};

// Worker threads that encode the sources in list order, no further ahead of
// the calling thread than the window: twice the threads, and four more so
// that a long entry at the head keeps no worker waiting while short ones
// behind it are done. The calling thread takes each entry's
// result with Take, in order, and releases it with Appended. Destroying the
// pool stops the workers after the entry each is encoding and waits for them.
class EncoderPool {
public:
    EncoderPool(const std::vector<PackSource>& sources, const PackOptions& options, int threads)
        : sources_(sources), options_(options), work_(sources.size()), window_(2 * static_cast<size_t>(threads) + 4) {
        threads_.reserve(static_cast<size_t>(threads));
        try {
            for (int t = 0; t < threads; t++)
                threads_.emplace_back(&EncoderPool::Work, this);
        } catch (...) {
            Stop();
            throw;
        }
    }
    ~EncoderPool() { Stop(); }
    EncoderPool(const EncoderPool&) = delete;
    EncoderPool& operator=(const EncoderPool&) = delete;

    // Waits until entry i is encoded (or failed) and returns it.
    EntryWork& Take(size_t i) {
        std::unique_lock<std::mutex> lock(mutex_);
        entryDone_.wait(lock, [&] { return work_[i].done; });
        return work_[i];
    }
    // Entry i is in the package: its body goes, and the window moves on.
    void Appended(size_t i) {
        work_[i].body.reset();
        std::lock_guard<std::mutex> lock(mutex_);
        appended_ = i + 1;
        roomFreed_.notify_all();
    }

private:
    void Stop() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            stopping_ = true;
        }
        roomFreed_.notify_all();
        for (std::thread& thread : threads_)
            if (thread.joinable())
                thread.join();
    }

    void Work() {
        for (;;) {
            size_t i;
            {
                std::unique_lock<std::mutex> lock(mutex_);
                roomFreed_.wait(lock, [&] {
                    return stopping_ || next_ >= work_.size() || next_ < appended_ + window_;
                });
                if (stopping_ || next_ >= work_.size())
                    return;
                i = next_++;
            }
            EntryWork& w = work_[i];  // this thread's alone until done is set
            try {
                Encode(sources_[i], w);
            } catch (...) {
                w.body.reset();
                w.exception = std::current_exception();
            }
            std::lock_guard<std::mutex> lock(mutex_);
            w.done = true;
            entryDone_.notify_all();
        }
    }

    void Encode(const PackSource& source, EntryWork& w) {
        std::unique_ptr<ByteInput> input;
        if (source.bytes != nullptr)
            input = std::make_unique<MemoryInput>(source.bytes->data(), source.bytes->size());
        else if (!(input = sourceOpener(source.path))) {
            w.cannotOpen = true;
            return;
        }
        w.body = std::make_unique<BodyBuffer>(options_.scratchBeside);
        // No progress callback: the progress line counts whole entries.
        errno = 0;
        w.failure = EncodeEntryBody(*input, EntryOptions(options_), *w.body, w.encoded, nullptr);
        if (w.failure != nullptr) {
            w.systemError = errno;  // errno is the worker thread's own
            w.body.reset();
        }
    }

    const std::vector<PackSource>& sources_;
    const PackOptions& options_;
    std::vector<EntryWork> work_;
    const size_t window_;
    std::mutex mutex_;
    std::condition_variable entryDone_, roomFreed_;
    size_t next_ = 0;      // the next entry a worker takes
    size_t appended_ = 0;  // entries already in the package
    bool stopping_ = false;
    std::vector<std::thread> threads_;
};

bool PackSideBySide(const char* command, TPackageWriter& archive, const std::vector<PackSource>& sources,
                    const PackOptions& options, int threads, std::vector<PackedEntry>* packed) {
    ProgressLine progress(!options.showProgress);
    EncoderPool pool(sources, options, threads);
    for (size_t i = 0; i < sources.size(); i++) {
        const PackSource& s = sources[i];
        progress.Show(i, sources.size(), s.shownName);
        EntryWork& w = pool.Take(i);
        if (w.exception)
            std::rethrow_exception(w.exception);
        if (w.cannotOpen) {
            progress.Clear();
            PrintError(command, s.path + ": cannot open");
            return false;
        }
        if (w.failure != nullptr) {
            PrintError(command, s.shownName + ": cannot add (" + w.failure + ")" + WriteFailureDetail(w.systemError));
            return false;
        }
        std::unique_ptr<ByteInput> body = w.body->Reader();
        errno = 0;
        TArchiveEntry* entry = archive.AddEncodedEntry(*body, s.entryName, w.encoded);
        if (entry == nullptr) {
            PrintError(command, s.shownName + ": cannot add (" + archive.FailureText() + ")" + WriteFailureDetail(errno));
            return false;
        }
        Record(packed, s.shownName, *entry);
        body.reset();
        pool.Appended(i);
    }
    return true;
}

}  // namespace

int DefaultJobs() {
    unsigned n = std::thread::hardware_concurrency();
    return n == 0 ? 1 : static_cast<int>(std::min<unsigned>(n, kMaxJobs));
}

bool ParseJobs(const Command& command, const ParsedArgs& args, int& jobs) {
    jobs = DefaultJobs();
    const std::string* value = args.Value("j");
    if (const std::string* longForm = args.Value("jobs"))
        value = longForm;
    if (value == nullptr)
        return true;
    char* end = nullptr;
    long n = std::strtol(value->c_str(), &end, 10);
    if (value->empty() || *end != '\0' || n < 1 || n > kMaxJobs) {
        UsageError(command, "-j needs a number of threads from 1 to " + std::to_string(kMaxJobs));
        return false;
    }
    jobs = static_cast<int>(n);
    return true;
}

SourceOpener SetSourceOpener(SourceOpener opener) {
    SourceOpener previous = sourceOpener;
    sourceOpener = opener != nullptr ? opener : OpenFileInput;
    return previous;
}

size_t SetBodyMemoryLimit(size_t bytes) {
    size_t previous = bodyMemoryLimit;
    bodyMemoryLimit = bytes;
    return previous;
}

bool PackEntries(const char* command, TPackageWriter& archive, const std::vector<PackSource>& sources,
                 const PackOptions& options, std::vector<PackedEntry>* packed) {
    int threads = static_cast<int>(std::min<size_t>(static_cast<size_t>(std::max(options.jobs, 1)), sources.size()));
    if (threads <= 1) {
        // One entry (or -j 1): the threads go to the encoder inside the entry,
        // which sorts that many of its blocks at once.
        archive.SetEncoderThreads(options.jobs);
        return PackOneByOne(command, archive, sources, options, packed);
    }
    return PackSideBySide(command, archive, sources, options, threads, packed);
}

bool ApplySourceDateEpoch(const char* command, TPackageWriter& archive) {
    const char* value = std::getenv("SOURCE_DATE_EPOCH");
    if (value == nullptr || *value == '\0')
        return true;
    char* end = nullptr;
    unsigned long long seconds = std::strtoull(value, &end, 10);
    if (*end != '\0' || *value == '-' || seconds > UINT32_MAX) {
        PrintError(command, std::string("SOURCE_DATE_EPOCH is not a time in seconds since 1970: '") + value + "'");
        return false;
    }
    archive.SetEntryTime(static_cast<uint32_t>(seconds));
    return true;
}

}  // namespace vela
