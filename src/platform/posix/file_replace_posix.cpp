// File replacement on POSIX systems: mkstemp (O_EXCL, random name) in the
// target's folder, fsync, rename, and an fsync of the folder so that the rename
// itself is on disk.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

#include "platform/file_replace.h"
#include "platform/temporary_files.h"

namespace {

std::string FolderOf(const std::string& path) {
    size_t slash = path.find_last_of('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string NameOf(const std::string& path) {
    size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

void SyncFolder(const std::string& folder) {
    int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY);
    if (fd >= 0) {
        fsync(fd);  // best effort: some file systems refuse to sync folders
        close(fd);
    }
}

// Where a chain of symbolic links ends (the path itself when it is no link), so
// that replacing a link's path replaces the file it points to and keeps the link.
std::string FinalTarget(std::string path) {
    for (int hops = 0; hops < 40; hops++) {
        struct stat state;
        if (lstat(path.c_str(), &state) != 0 || !S_ISLNK(state.st_mode))
            return path;
        char link[4096];
        ssize_t n = readlink(path.c_str(), link, sizeof link);
        if (n <= 0 || static_cast<size_t>(n) >= sizeof link)
            return path;
        std::string next(link, static_cast<size_t>(n));
        path = next[0] == '/' ? next : FolderOf(path) + "/" + next;
    }
    return path;
}

void Remove(const char* path) {
    unlink(path);
}

void RemoveTemporariesAndDie(int signalNumber) {
    RemoveRegisteredTemporaryFiles();
    // End as the signal ends a process, so the caller sees the signal.
    signal(signalNumber, SIG_DFL);
    raise(signalNumber);
}

}  // namespace

void RemoveRegisteredTemporaryFiles() {
    ForEachTemporary(Remove);
}

void RemoveTemporaryFilesOnSignals() {
    for (int signalNumber : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE}) {
        struct sigaction current;
        if (sigaction(signalNumber, nullptr, &current) != 0 || current.sa_handler == SIG_IGN)
            continue;
        struct sigaction action = {};
        action.sa_handler = RemoveTemporariesAndDie;
        sigemptyset(&action.sa_mask);
        sigaction(signalNumber, &action, nullptr);
    }
}

bool FileReplacement::Begin(const char* targetPath) {
    Abandon();
    if (targetPath == nullptr || *targetPath == '\0')
        return false;
    std::string target = FinalTarget(targetPath);
    // A device, a pipe or a folder is never replaced by a renamed file.
    struct stat existing;
    if (stat(target.c_str(), &existing) == 0 && !S_ISREG(existing.st_mode))
        return false;
    std::string folder = FolderOf(target);
    // The temporary name carries the target's name for whoever finds it, cut so
    // that the dot and the 11-byte suffix keep it within the 255 bytes a name
    // may have (a 250-byte name must still be writable).
    std::string pattern =
        (folder == "/" ? "" : folder) + "/." + NameOf(target).substr(0, 200) + ".new-XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    int fd = mkstemp(name.data());
    if (fd < 0)
        return false;
    // mkstemp creates the file 0600; a replaced file keeps its own mode, a new
    // one gets what the umask allows, as any other tool's output does.
    struct stat targetState;
    if (stat(target.c_str(), &targetState) == 0) {
        fchmod(fd, targetState.st_mode & 07777);
    } else {
        mode_t mask = umask(0);
        umask(mask);
        fchmod(fd, 0666 & ~mask);
    }
    file_ = fdopen(fd, "w+b");
    if (file_ == nullptr) {
        close(fd);
        unlink(name.data());
        return false;
    }
    targetPath_ = target;
    temporaryPath_ = name.data();
    signalSlot_ = RegisterTemporary(temporaryPath_);
    return true;
}

bool FileReplacement::Commit() {
    if (file_ == nullptr)
        return false;
    bool ok = std::fflush(file_) == 0 && !std::ferror(file_) && fsync(fileno(file_)) == 0;
    ok = std::fclose(file_) == 0 && ok;
    file_ = nullptr;
    if (ok && std::rename(temporaryPath_.c_str(), targetPath_.c_str()) == 0) {
        UnregisterTemporary(signalSlot_);
        SyncFolder(FolderOf(targetPath_));
        temporaryPath_.clear();
        return true;
    }
    Abandon();
    return false;
}

void FileReplacement::Abandon() {
    if (file_ != nullptr)
        std::fclose(file_);
    file_ = nullptr;
    if (!temporaryPath_.empty())
        unlink(temporaryPath_.c_str());
    UnregisterTemporary(signalSlot_);
    temporaryPath_.clear();
}

bool TruncateFile(std::FILE* file, int64_t length) {
    if (file == nullptr || length < 0 || std::fflush(file) != 0)
        return false;
    return ftruncate(fileno(file), static_cast<off_t>(length)) == 0;
}
