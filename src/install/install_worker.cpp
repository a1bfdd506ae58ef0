#include "install/install_worker.h"

#include <algorithm>
#include <cstdio>

#include "foundation/decimal.h"
#include "foundation/product_key_rule.h"
#include "foundation/run_time_error.h"
#include "install/install_undo.h"
#include "install/registry_entries.h"
#include "install/shortcuts.h"
#include "platform/device_names.h"

namespace {

const char kNotMovedAside[] = "not written: the earlier file could not be moved aside";

std::string Numbered(int32_t number, const char* suffix) {
    char name[32];
    std::snprintf(name, sizeof name, "%d%s", static_cast<int>(number), suffix);
    return name;
}

void EndWithBackslash(std::string& path) {
    if (path.empty() || path.back() != '\\')
        path += '\\';
}

// The group's folder names, each followed by one backslash ("Tools\\Demo\\"):
// empty pieces and "." left out, "" when none is left (Refuse has refused any
// group that climbs). Written in place.
std::string GroupPath(std::string group) {
    group += "\\";
    size_t out = 0, piece = 0;
    for (size_t at = 0; at < group.size(); at++) {
        const char c = group[at];
        if (c != '\\' && c != '/') {
            group[out++] = c;
            continue;
        }
        if (out == piece || (out - piece == 1 && group[piece] == '.'))
            out = piece;  // a piece that names no folder
        else
            group[out++] = '\\', piece = out;
    }
    group.resize(out);
    return group;
}

std::string ShortcutFailureText(int32_t code) {
    if (code == ShortcutPathTooLong)
        return "the shortcut's path is longer than " + Decimal(static_cast<uint32_t>(kMaxShortcutPath)) + " characters";
    char text[64];
    std::snprintf(text, sizeof text, "the shortcut could not be saved (result 0x%08X)", static_cast<unsigned>(code));
    return text;
}

// The partial file of the file being installed, abandoned unless committed,
// also when the worker leaves early (a fatal report turned into an exception,
// in the packaging tool).
class PartialFile {
public:
    PartialFile(InstallPlatform& platform, FileHandle file) : platform_(platform), file_(file) {}
    ~PartialFile() { Abandon(); }
    PartialFile(const PartialFile&) = delete;
    PartialFile& operator=(const PartialFile&) = delete;

    bool Commit(std::string& why) {
        if (!platform_.CommitFile(file_, why))
            return false;
        file_ = 0;
        return true;
    }
    // True when no partial file is left.
    bool Abandon() {
        FileHandle file = file_;
        file_ = 0;
        return file == 0 || platform_.AbandonFile(file);
    }

private:
    InstallPlatform& platform_;
    FileHandle file_;
};

// The worker's running state: the platform, the result it fills, the counter
// of "<j>.file" values and the progress.
class Installation {
public:
    Installation(const InstallJob& job, InstallPlatform& platform, InstallSource& source)
        : job_(job),
          script_(job.script),
          platform_(platform),
          source_(source),
          undo_(platform),
          registry_(platform, result_, &undo_) {}

    InstallResult Run();
    // Counts bytes of the current file as written (never past its end).
    void Advance(size_t bytes) {
        done_ = done_ + bytes < fileEnd_ ? done_ + bytes : fileEnd_ - 1;
        PublishProgress();
    }
    // Whether the installation is to end and be undone: the user asked it to
    // stop (asked between files and between the pieces of one), or chose to
    // undo it after a write failed.
    [[gnu::noinline]] bool Stopping() {
        if (!undoing_ && job_.stopRequested && job_.stopRequested()) {
            undoing_ = true;
            result_.stopped = true;
        }
        return undoing_;
    }

private:
    bool Refuse();
    std::string NameProblem(const std::string& name, const std::string& path);
    bool EnoughSpace(uint64_t bytes);
    // The files take the values up to 99 in proportion to their bytes; the
    // worker's end publishes 100. Only a value above the last one is published,
    // so that the progress never goes back and is not sent for every piece.
    void PublishProgress(int32_t value) {
        if (value > published_) {
            published_ = value;
            Publish(value);
        }
    }
    // In floating point: a 64-bit division would bring the C run time's long
    // division into the installer.
    void PublishProgress() {
        PublishProgress(total_ != 0 ? static_cast<int32_t>(99.0 * static_cast<double>(done_) /
                                                           static_cast<double>(total_))
                                    : 99);
    }
    void Publish(int32_t value) {
        result_.progress.push_back(value);
        if (job_.progress)
            job_.progress(value);
    }
    void Fail(InstallIssue::Area area, const std::string& subject, const std::string& message) {
        result_.failures.push_back({area, subject, message});
    }
    // A file or shortcut that could not be written (a full disk, a file in
    // use): the first time, the installation offers to undo itself.
    void FailWrite(InstallIssue::Area area, const std::string& subject, const std::string& message) {
        Fail(area, subject, message);
        if (undoOffered_ || !job_.offerUndo)
            return;
        undoOffered_ = true;
        if (job_.offerUndo(result_.failures.back()))
            undoing_ = true;
    }
    // Writes "<j>.file" = path into the open product key.
    void ListFile(const std::string& path) {
        registry_.Write(productKey_, script_.registryKey, Numbered(j_++, ".file"), path, InstallIssue::ProductKey);
    }
    // Takes back the "<j>.file" written last.
    void UnlistFile() {
        registry_.Unwrite(productKey_, script_.registryKey, Numbered(--j_, ".file"));
    }
    void OpenProductKeyAndGroup();
    bool InstallFile(size_t index);
    void InstallFileInTurn(size_t index);
    void InstallFiles();
    void MakeShortcut(const ShortcutPlan& plan);
    void MainShortcut(SpecialFolder folder, const char* what);
    void RegisterUninstall(int32_t& k);
    void CloseRegistry(int32_t k);
    InstallResult RollBack();

    const InstallJob& job_;
    const SetupScript& script_;
    InstallPlatform& platform_;
    InstallSource& source_;
    InstallResult result_;
    InstallUndo undo_;
    RegistryRecorder registry_;
    bool undoing_ = false;
    bool undoOffered_ = false;
    RegistryHandle productKey_ = 0;
    bool groupKnown_ = false;
    std::vector<uint8_t> installed_;  // 1 for each file written
    int32_t j_ = 0;
    // Progress in bytes: each file counts its length and one more, so that
    // empty files and files of unknown length move it too.
    uint64_t total_ = 0;
    uint64_t done_ = 0;
    uint64_t fileEnd_ = 0;  // done_ once the current file is over
    int32_t published_ = -1;
};

// The bytes of a file as the source delivers them, written piece by piece to
// the partial file; the first failed piece ends the writing and keeps its reason.
// Every piece written moves the installation's progress.
class PartialFileOutput final : public ByteOutput {
public:
    PartialFileOutput(InstallPlatform& platform, FileHandle file, Installation& installation)
        : platform_(platform), file_(file), installation_(installation) {}
    bool Write(const void* data, size_t size) override {
        if (!error_ && installation_.Stopping())
            error_ = stopped_ = true;
        if (!error_ && !platform_.WriteFilePiece(file_, static_cast<const uint8_t*>(data), size, why_))
            error_ = true;
        if (!error_)
            installation_.Advance(size);
        return !error_;
    }
    bool Flush() override { return !error_; }
    const std::string& Why() const { return why_; }
    // The writing ended because the installation is stopping, not by a fault.
    bool Stopped() const { return stopped_; }

private:
    InstallPlatform& platform_;
    FileHandle file_;
    Installation& installation_;
    std::string why_;
    bool stopped_ = false;
};


// Whether the volume of the installation folder has room for the files
// (counted there all, wherever they go: usually one volume). When it has not,
// nothing is written and the failure says how much is needed. Unknown free
// space lets the installation go on.
bool Installation::EnoughSpace(uint64_t bytes) {
    uint64_t free = 0;
    if (!platform_.FreeSpace(result_.installPath, free) || free >= bytes)
        return true;
    // In MB, what is needed rounded up and what is free down; by shifts, as a
    // 64-bit division would bring the C run time's long division into the
    // installer.
    auto megabytes = [](uint64_t n) { return Decimal(static_cast<uint32_t>(n >> 20)); };
    Fail(InstallIssue::Folder, result_.installPath,
         "not enough free space: the installation needs " + megabytes(bytes + (uint64_t{1} << 20) - 1) +
             " MB, the drive has " + megabytes(free) + " MB free; nothing was installed");
    PublishProgress(100);
    return false;
}

// What keeps Windows from writing a file at path, by the rule `vela check`
// and the staging machine apply too: a piece of its name (relative, from the
// script) that Windows takes for a device, or a path that, with the suffix of
// the partial file written first, is too long. Empty when there is none.
std::string Installation::NameProblem(const std::string& name, const std::string& path) {
    if (std::string_view device = DeviceNamePiece(name, platform_.CodePage()); !device.empty())
        return "\"" + std::string(device) + "\" is a name Windows keeps for a device";
    const size_t length = platform_.WideLength(path + kPartialSuffix);
    if (length > kMaxFilePath)
        return "with the suffix \"" + std::string(kPartialSuffix) + "\" it is written under first, the path is " +
               Decimal(static_cast<uint32_t>(length)) + " characters long; Windows takes at most " +
               Decimal(static_cast<uint32_t>(kMaxFilePath));
    return {};
}

bool Installation::Refuse() {
    result_.failures = ScriptRefusals(job_);
    // The chosen folder, whoever chose it: one the installation could not be
    // removed from again is refused.
    if (std::string why = InstallFolderProblem(job_.choices.installPath); !why.empty())
        result_.failures.push_back({InstallIssue::Folder, job_.choices.installPath, "the installation folder " + why});
    // The program group, typed in the dialog or the script's: a folder in the
    // Programs menu, never one beside it.
    if (!StaysInsideFolder(job_.choices.programGroup))
        Fail(InstallIssue::Folder, job_.choices.programGroup, kClimbsOut);
    result_.refused = !result_.failures.empty();
    return result_.refused;
}

bool Installation::InstallFile(size_t index) {
    const FileRecord& file = script_.files[index];
    std::string& targetFolder = result_.targetFolders[index];
    targetFolder = result_.installPath;
    if (file.toWindowsFolder != 0 || file.toSystemFolder != 0) {
        std::string folder;
        bool windows = file.toWindowsFolder != 0;
        bool known = windows ? platform_.GetWindowsFolder(folder) : platform_.GetSystemFolder(folder);
        if (!known) {
            targetFolder.clear();
            Fail(InstallIssue::File, file.createName,
                 windows ? "the Windows folder is unknown" : "the system folder is unknown");
            return false;
        }
        targetFolder = folder + "\\";
    }
    const std::string path = targetFolder + file.createName;
    if (std::string why = NameProblem(file.createName, path); !why.empty()) {
        Fail(InstallIssue::File, path, "not written: " + why);
        return false;
    }
    CreateDirectoryPath(platform_, path, &undo_);

    // Listed for the uninstaller before it is written, so that an installation
    // that stops during the file (killed, the machine off) leaves a record of
    // it and of its partial file; taken back when the file fails. (The
    // uninstaller itself is written before there is a product key to list it
    // in: Run lists it next.)
    const bool listed = file.canUninstall != 0 && productKey_ != 0;
    if (listed)
        ListFile(path);
    // Written in pieces beside the target and moved over it when complete.
    std::string why;
    FileHandle handle = platform_.BeginFile(path, why);
    if (handle == 0) {
        FailWrite(InstallIssue::File, path, why);
        if (listed)
            UnlistFile();
        return false;
    }
    PartialFile partial(platform_, handle);
    PartialFileOutput output(platform_, handle, *this);
    const bool written = source_.ReadTo(file.name, output, why);
    // A write that fails, unlike a damaged entry, is the machine's fault: a
    // full disk, a file in use. An earlier file at the target is moved aside
    // only now that the new one is whole, and back when it cannot take its place.
    bool writeFailed = !written && output.Error();
    if (!written) {
        why = output.Error() ? output.Why() : "not written: package entry \"" + file.name + "\": " + why;
    } else if (!undo_.SetAside(path)) {
        why = kNotMovedAside;
        writeFailed = true;
    } else {
        writeFailed = !partial.Commit(why);
        if (!undo_.Written(path, !writeFailed))
            result_.warnings.push_back({InstallIssue::File, path + kKeptSuffix, kKeptHere});
    }
    if (!written || writeFailed) {
        // Stopped by the user, the file is no failure: the installation is
        // being undone.
        if (writeFailed && !output.Stopped())
            FailWrite(InstallIssue::File, path, why);
        else if (!output.Stopped())
            Fail(InstallIssue::File, path, why);
        const bool partialLeft = !partial.Abandon();
        if (partialLeft)
            result_.warnings.push_back({InstallIssue::File, path + kPartialSuffix,
                                        "the partly written file could not be removed"});
        // A partial file left behind keeps the record, so that the uninstaller
        // removes it.
        else if (listed)
            UnlistFile();
        return false;
    }
    result_.files.push_back(path);
    if (!platform_.SetNormalAttributes(path))
        result_.warnings.push_back({InstallIssue::File, path, "its attributes could not be set to normal"});
    return true;
}

void Installation::MakeShortcut(const ShortcutPlan& plan) {
    // Listed for the uninstaller first, and whether or not it can be made.
    const std::string path = plan.FilePath();
    ListFile(path);
    const std::string name = path.substr(path.find_last_of('\\') + 1);
    if (IsWindowsDeviceName(name, platform_.CodePage())) {
        Fail(InstallIssue::Shortcut, path, "not created: \"" + name + "\" is a name Windows keeps for a device");
        return;
    }
    // An earlier shortcut of that name is kept aside until the run stands.
    if (!undo_.SetAside(path)) {
        FailWrite(InstallIssue::Shortcut, path, kNotMovedAside);
        return;
    }
    int32_t code = CreateShortcut(platform_, plan);
    if (!undo_.Written(path, code == ShortcutOk))
        result_.warnings.push_back({InstallIssue::Shortcut, path + kKeptSuffix, kKeptHere});
    if (code == ShortcutOk)
        result_.shortcuts.push_back(plan.FilePath());
    else
        FailWrite(InstallIssue::Shortcut, plan.FilePath(), ShortcutFailureText(code));
}

void Installation::MainShortcut(SpecialFolder folder, const char* what) {
    const size_t mainIndex = static_cast<size_t>(script_.mainExecutable);
    const FileRecord& main = script_.files[mainIndex];
    const std::string mainPath = result_.targetFolders[mainIndex] + main.createName;
    std::string folderPath;
    if (!platform_.GetSpecialFolder(folder, folderPath)) {
        Fail(InstallIssue::Shortcut, main.shortcutName + ".lnk",
             std::string("not created: the ") + what + " folder is unknown");
        return;
    }
    ShortcutPlan plan = ::MainShortcut(main, mainPath, result_.installPath, folderPath);
    if (installed_[mainIndex] == 0) {
        Fail(InstallIssue::Shortcut, plan.FilePath(), "not created: its target was not installed");
        return;
    }
    MakeShortcut(plan);
}

// The product key's mark, "Path" and "Product", and the program group below the
// Programs menu with "Program folder"; the product key stays open for the
// files' values.
void Installation::OpenProductKeyAndGroup() {
    const std::string& key = script_.registryKey;
    productKey_ = registry_.Open(key, InstallIssue::ProductKey);
    // The mark first: from then on the uninstaller knows the key for a record.
    registry_.Write(productKey_, key, kRecordMarkName, kRecordMarkValue, InstallIssue::ProductKey);
    registry_.Write(productKey_, key, "Path", result_.installPath, InstallIssue::ProductKey);
    registry_.Write(productKey_, key, "Product", script_.productName, InstallIssue::ProductKey);
    const std::string group = GroupPath(result_.programGroup);
    std::string programs;
    groupKnown_ = platform_.GetSpecialFolder(SpecialFolder::Programs, programs);
    if (groupKnown_) {
        // Without a group the shortcuts go straight into the Programs menu,
        // which is no folder of the product's.
        result_.programGroup = programs + "\\" + group;
        if (!group.empty()) {
            CreateDirectoryPath(platform_, result_.programGroup, &undo_);
            registry_.Write(productKey_, key, "Program folder", result_.programGroup, InstallIssue::ProductKey);
        }
    } else {
        Fail(InstallIssue::Folder, result_.programGroup,
             "the Programs menu folder is unknown: no program group and no group shortcuts");
    }
}

// One file, with the progress moving through its bytes.
void Installation::InstallFileInTurn(size_t index) {
    fileEnd_ = done_ + source_.Length(script_.files[index].name) + 1;
    installed_[index] = InstallFile(index) ? 1 : 0;
    // Written, failed or damaged: the file is over.
    done_ = fileEnd_;
    PublishProgress();
}

// Every file but the uninstaller (written first) in list order, each with its
// group shortcut; the progress follows the bytes written.
void Installation::InstallFiles() {
    const size_t n = script_.files.size();
    for (size_t index = 0; index < n && !Stopping(); index++) {
        const FileRecord& file = script_.files[index];
        if (index + 1 < n)
            InstallFileInTurn(index);
        const bool installed = installed_[index] != 0;
        if (!file.shortcutName.empty() && groupKnown_ && !Stopping()) {
            ShortcutPlan plan = GroupShortcut(file, result_.targetFolders[index] + file.createName,
                                              result_.installPath, result_.programGroup);
            if (installed)
                MakeShortcut(plan);
            else
                Fail(InstallIssue::Shortcut, plan.FilePath(), "not created: its target was not installed");
        }
    }
}

// The product key's "0.regkey" and the product's Uninstall key. Without a
// product name (or with one of backslashes only) that key would be the
// Uninstall key itself, so there is none.
void Installation::RegisterUninstall(int32_t& k) {
    const std::string& productName = script_.productName;
    if (IsBlankKeyName(productName)) {
        result_.warnings.push_back({InstallIssue::Uninstall, kUninstallKeyPrefix + productName,
                                    "no uninstall registration: the product name is empty"});
    } else {
        const std::string uninstallKey = kUninstallKeyPrefix + productName;
        registry_.Write(productKey_, script_.registryKey, Numbered(k++, ".regkey"), uninstallKey,
                        InstallIssue::ProductKey);
        const std::string uninstaller =
            result_.targetFolders.back() + script_.files.back().createName;
        RegistryHandle key = registry_.Open(uninstallKey, InstallIssue::Uninstall);
        registry_.Write(key, uninstallKey, "DisplayName", productName, InstallIssue::Uninstall);
        registry_.Write(key, uninstallKey, "UninstallString",
                        QuotedCommandPath(uninstaller) + " " + script_.registryKey, InstallIssue::Uninstall);
        // What the list of installed programs shows beside the name, when the
        // script gives it.
        if (!script_.version.empty())
            registry_.Write(key, uninstallKey, "DisplayVersion", script_.version, InstallIssue::Uninstall);
        if (!script_.publisher.empty())
            registry_.Write(key, uninstallKey, "Publisher", script_.publisher, InstallIssue::Uninstall);
        registry_.Close(key);
    }
}

// The product key lists itself as the last "<k>.regkey", and the registry is saved.
void Installation::CloseRegistry(int32_t k) {
    const std::string& key = script_.registryKey;
    registry_.WriteOnce(key, Numbered(k, ".regkey"), key, InstallIssue::ProductKey);
    if (!platform_.FlushRegistry()) {
        // Nothing of this installation reached the registry after all.
        for (RegistryWrite& write : result_.registry)
            write.written = false;
        result_.warnings.push_back({InstallIssue::ProductKey, key,
                                    "the registry could not be saved: no value of the installation is recorded"});
    }
}

InstallResult Installation::Run() {
    // A refused job's result names the folder and group as they were chosen.
    result_.installPath = job_.choices.installPath;
    result_.programGroup = job_.choices.programGroup;
    if (Refuse())
        return std::move(result_);
    const size_t n = script_.files.size();
    installed_ = std::vector<uint8_t>(n);
    result_.targetFolders = std::vector<std::string>(n);
    EndWithBackslash(result_.installPath);
    uint64_t bytes = 0;
    for (const FileRecord& file : script_.files)
        bytes += source_.Length(file.name);
    total_ = bytes + n;
    PublishProgress(0);
    if (!EnoughSpace(bytes))
        return std::move(result_);
    if (Stopping())
        return RollBack();
    CreateDirectoryPath(platform_, result_.installPath, &undo_);

    // The uninstaller (the last file) first, and with it the registration:
    // from then on the installation can be removed, however it ends. Without
    // the uninstaller nothing is written, as nothing could remove it.
    InstallFileInTurn(n - 1);
    if (Stopping())
        return RollBack();
    if (installed_[n - 1] == 0) {
        // The folders made for it go again.
        undo_.Undo(result_.warnings);
        Fail(InstallIssue::Uninstall, kUninstallKeyPrefix + script_.productName,
             "nothing was installed: the uninstaller could not be written");
        PublishProgress(100);
        return std::move(result_);
    }
    OpenProductKeyAndGroup();
    if (script_.files[n - 1].canUninstall != 0)
        ListFile(result_.targetFolders[n - 1] + script_.files[n - 1].createName);
    int32_t k = 0;
    RegisterUninstall(k);

    platform_.InitShell();
    InstallFiles();
    if (Stopping())
        return RollBack();

    // Main executable.
    const size_t mainIndex = static_cast<size_t>(script_.mainExecutable);
    const std::string mainPath = result_.targetFolders[mainIndex] + script_.files[mainIndex].createName;
    if (script_.runWithUninstall != 0)
        registry_.Write(productKey_, script_.registryKey, "Main executable", mainPath, InstallIssue::ProductKey);
    if (job_.choices.desktopShortcut)
        MainShortcut(SpecialFolder::Desktop, "desktop");
    if (job_.choices.startupShortcut)
        MainShortcut(SpecialFolder::Startup, "start-up");
    registry_.Close(productKey_);
    productKey_ = 0;

    // A type whose command starts the main executable is not registered
    // without it: its files would open nothing.
    for (const FileTypeRecord& type : script_.fileTypes) {
        if (type.openCommandFile < 0 || installed_[mainIndex] != 0)
            RegisterFileType(registry_, type, script_.registryKey, mainPath, script_.files, k, result_);
        else
            Fail(InstallIssue::FileType, type.name, "not registered: the program it opens was not installed");
    }
    CloseRegistry(k);
    // The run stands: the earlier files kept aside go.
    undo_.Settle(result_.warnings);

    PublishProgress(100);
    result_.success = result_.failures.empty();
    return std::move(result_);
}

// Takes back everything the run wrote, newest first, and says what could not be.
InstallResult Installation::RollBack() {
    registry_.Close(productKey_);
    productKey_ = 0;
    undo_.Undo(result_.warnings);
    if (!platform_.FlushRegistry())
        result_.warnings.push_back({InstallIssue::ProductKey, script_.registryKey,
                                    "the registry could not be saved"});
    result_.files.clear();
    result_.shortcuts.clear();
    result_.registry.clear();
    result_.undone = true;
    result_.success = false;
    PublishProgress(100);
    return std::move(result_);
}

}  // namespace

InstallResult RunInstallation(const InstallJob& job, InstallPlatform& platform, InstallSource& source) {
    Installation installation(job, platform, source);
    return installation.Run();
}

void CreateDirectoryPath(InstallPlatform& platform, const std::string& path, InstallUndo* undo) {
    std::string copy = path;
    for (size_t i = 0; i < copy.size(); i++) {
        if (copy[i] != '\\' && copy[i] != '/')
            continue;
        const std::string folder = copy.substr(0, i);
        if (platform.CreateFolder(folder) && undo != nullptr)
            undo->FolderCreated(folder);
        copy[i] = '\\';
    }
}
