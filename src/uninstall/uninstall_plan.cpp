/*
 * Turns an installation record into an ordered uninstall plan. ReadUninstallRecord collects the
 * product key's values through the platform; PlanUninstall gives the record and the machine's
 * folders to a Planner, whose Run first decides whether the key is usable, then appends steps in
 * execution order. An entry that falls outside what an installation may touch goes to the refused
 * list with a reason instead of becoming a step; NormalWindowsPath gives each path one comparable
 * form.
 */
#include "uninstall/uninstall_plan.h"

#include <algorithm>
#include <cstdio>

#include "foundation/product_key_rule.h"
#include "platform/install_platform.h"
#include "uninstall/uninstall_command_line.h"

namespace {

// Each product's uninstall entry sits directly below this key under the product's name; keys are
// compared with it in NormalKey form.
const char kUninstallKey[] = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall";
const char kClassesKey[] = "SOFTWARE\\Classes";

std::string Numbered(size_t number, const char* suffix) {
    char name[32];
    std::snprintf(name, sizeof name, "%u%s", static_cast<unsigned>(number), suffix);
    return name;
}

std::string Lower(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return text;
}

bool SameText(const std::string& a, const std::string& b) {
    return a.size() == b.size() && Lower(a) == Lower(b);
}

// child lies strictly below parent (both normal paths or keys).
bool IsBelow(const std::string& child, const std::string& parent) {
    // IsBelow("C:\A\B", "C:\A") holds, but not for "C:\AB" (no backslash at the parent's length)
    // nor "C:\A\" (nothing after it).
    return !parent.empty() && child.size() > parent.size() + 1 && child[parent.size()] == '\\' &&
           SameText(child.substr(0, parent.size()), parent);
}

bool IsAtOrBelow(const std::string& child, const std::string& parent) {
    return SameText(child, parent) || IsBelow(child, parent);
}

// Parent("C:\A\b.txt") is "C:\A", Parent("C:\A") is "C:", and a path without a backslash gives
// empty.
std::string Parent(const std::string& path) {
    size_t slash = path.rfind('\\');
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

bool EndsWithNoCase(const std::string& text, const std::string& end) {
    return text.size() >= end.size() && SameText(text.substr(text.size() - end.size()), end);
}

// A registry key path without outer or doubled backslashes; empty when none is left.
std::string NormalKey(const std::string& key) {
    // A backslash is skipped when nothing or another backslash precedes it, which drops leading
    // and doubled ones: "\A\\B\" becomes "A\B" once the trailing one is popped below.
    std::string normal;
    for (char c : key) {
        if (c == '\\' && (normal.empty() || normal.back() == '\\'))
            continue;
        normal += c;
    }
    if (!normal.empty() && normal.back() == '\\')
        normal.pop_back();
    return normal;
}

bool IsBlankName(const std::string& name) { return name.find_first_not_of('\\') == std::string::npos; }

// Counts backslashes: "C:" is 0, "C:\A" is 1, and "SOFTWARE\Classes\name" is 2, the depth every
// class or extension key must have.
size_t Depth(const std::string& path) {
    return static_cast<size_t>(std::count(path.begin(), path.end(), '\\'));
}

// Why key cannot be a product key; empty when it can.
std::string ProductKeyProblemOf(const std::string& key) {
    const char* problem = key.empty() ? "names no key" : ProductKeyProblem(key);
    return problem != nullptr ? problem : "";
}

// Holds the record by reference, so it must outlive the Planner; Run moves plan_ out, so each
// Planner yields one plan. Paths kept here are already in NormalWindowsPath form.
class Planner {
public:
    Planner(const UninstallRecord& record, const MachineFolders& folders, const std::string& ownPath)
        : record_(record) {
        // NormalWindowsPath clears its output on failure, so an unusable own path leaves ownPath_
        // empty and no listed file is then held back as the uninstaller's own.
        NormalWindowsPath(ownPath, ownPath_);
        for (const std::string* folder : {&folders.windows, &folders.system, &folders.programs, &folders.desktop,
                                          &folders.startup}) {
            std::string normal;
            if (NormalWindowsPath(*folder, normal))
                machine_.push_back(normal);
        }
        for (const std::string& folder : folders.shared) {
            std::string normal;
            if (NormalWindowsPath(folder, normal))
                machine_.push_back(normal);
        }
        NormalWindowsPath(folders.windows, windows_);
        NormalWindowsPath(folders.system, system_);
        NormalWindowsPath(folders.programs, programs_);
        NormalWindowsPath(folders.desktop, desktop_);
        NormalWindowsPath(folders.startup, startup_);
    }

    UninstallPlan Run();

private:
    void Refuse(const std::string& subject, const std::string& reason) { plan_.refused.push_back({subject, reason}); }
    // A folder at or above one of the machine's own folders.
    bool HoldsMachineFolder(const std::string& folder) const {
        // IsAtOrBelow(machine, folder) asks whether folder is the machine folder or an ancestor of
        // it: for "C:\Windows\System32", both "C:\Windows" and "C:" hold it, "C:\Windows\Temp"
        // does not.
        for (const std::string& machine : machine_)
            if (IsAtOrBelow(machine, folder))
                return true;
        return false;
    }
    bool InstallationFolder(const std::string& given, std::string& folder);
    bool GroupFolder(const std::string& given, std::string& folder);
    // Where a listed file may be removed from: the folder whose subfolders then
    // become candidates for removal (empty when none do); false when refused.
    bool FileAllowed(const std::string& file, std::string& root, std::string& why) const;
    void PlanFiles();
    void PlanKeys();
    void PlanProductKey(const std::string& productKey);
    // A record without the mark that an earlier installer wrote whole.
    bool WholeUnmarkedRecord(const std::string& productKey) const;

    const UninstallRecord& record_;
    std::string ownPath_;
    std::vector<std::string> machine_;
    std::string windows_, system_, programs_, desktop_, startup_;
    std::string installation_, group_;  // normal forms; empty when refused or missing
    UninstallPlan plan_;
};

// An empty given is no folder and no refusal. A bare drive (Depth 0) is refused like an unparsable
// path; each refusal clears folder, so installation_ stays empty.
bool Planner::InstallationFolder(const std::string& given, std::string& folder) {
    if (given.empty())
        return false;
    if (!NormalWindowsPath(given, folder) || Depth(folder) == 0) {
        Refuse(given, "the installation folder is not a folder path below a drive");
        folder.clear();
        return false;
    }
    if (HoldsMachineFolder(folder)) {
        Refuse(given, "the installation folder is one of the machine's own folders or holds one");
        folder.clear();
        return false;
    }
    return true;
}

// With no known Programs folder every group is refused; a group must lie strictly below it, so the
// Programs menu itself is never a group.
bool Planner::GroupFolder(const std::string& given, std::string& folder) {
    if (given.empty())
        return false;
    if (!NormalWindowsPath(given, folder) || programs_.empty() || !IsBelow(folder, programs_) ||
        HoldsMachineFolder(folder)) {
        Refuse(given, "the program group is not a folder inside the Programs menu");
        folder.clear();
        return false;
    }
    return true;
}

// The first matching rule decides: installation folder (any file, root set), program group
// (shortcuts, root set), shortcuts directly on the desktop, in start-up or in Programs, then
// anything below Windows or system; the last two set no root.
bool Planner::FileAllowed(const std::string& file, std::string& root, std::string& why) const {
    root.clear();
    // Checked before any root, so even a path inside the installation folder cannot be a bare
    // drive or hold a machine folder.
    if (Depth(file) == 0 || HoldsMachineFolder(file)) {
        why = "is one of the machine's own folders or holds one";
        return false;
    }
    if (!installation_.empty() && IsBelow(file, installation_)) {
        root = installation_;
        return true;
    }
    const bool link = EndsWithNoCase(file, ".lnk");
    if (!group_.empty() && IsBelow(file, group_)) {
        if (!link) {
            why = "only shortcuts are put in the program group";
            return false;
        }
        root = group_;
        return true;
    }
    // Shortcuts on the desktop, in the start-up folder, and straight in the
    // Programs menu (an installation without a group).
    const std::string parent = Parent(file);
    if ((!desktop_.empty() && SameText(parent, desktop_)) || (!startup_.empty() && SameText(parent, startup_)) ||
        (!programs_.empty() && SameText(parent, programs_))) {
        if (!link) {
            why = "only shortcuts are put on the desktop, in the start-up folder and in the Programs menu";
            return false;
        }
        return true;
    }
    // Allowed without a root: the file may go, but no folder below Windows or system is ever
    // planned for removal.
    if ((!windows_.empty() && IsBelow(file, windows_)) || (!system_.empty() && IsBelow(file, system_)))
        return true;
    why = "lies outside the folders an installation writes to";
    return false;
}

void Planner::PlanFiles() {
    // Files and shortcuts, the uninstaller's own file last; the folders between
    // each of them and its root become candidates.
    std::vector<std::string> candidates;
    // The roots themselves are candidates, so an emptied installation folder or group goes too.
    if (!installation_.empty())
        candidates.push_back(installation_);
    if (!group_.empty())
        candidates.push_back(group_);
    bool ownListed = false;
    std::string ownGiven;
    for (const std::string& given : record_.files) {
        std::string file, root, why;
        if (!NormalWindowsPath(given, file)) {
            Refuse(given, "is not a file path below a drive");
            continue;
        }
        if (!FileAllowed(file, root, why)) {
            Refuse(given, why);
            continue;
        }
        // Walks upward while still strictly below root: "C:\App\bin\x\f.dll" with root "C:\App"
        // adds "C:\App\bin\x" and "C:\App\bin".
        if (!root.empty())
            for (std::string folder = Parent(file); IsBelow(folder, root); folder = Parent(folder))
                candidates.push_back(folder);
        // The partial file beside it, of an installation that stopped while
        // writing it, and the earlier file it kept aside to put back should
        // the installation be undone (both usually missing).
        plan_.steps.push_back({UninstallStep::RemoveFile, file + kPartialSuffix, {}, {}});
        plan_.steps.push_back({UninstallStep::RemoveFile, file + kKeptSuffix, {}, {}});
        // The uninstaller's own file is held back and added as RemoveOwnFile once every other file
        // is planned.
        if (!ownPath_.empty() && SameText(file, ownPath_)) {
            ownListed = true;
            ownGiven = file;
            continue;
        }
        plan_.steps.push_back({UninstallStep::RemoveFile, file, {}, {}});
    }
    if (ownListed)
        plan_.steps.push_back({UninstallStep::RemoveOwnFile, ownGiven, {}, {}});

    // Innermost first; each once.
    std::sort(candidates.begin(), candidates.end(), [](const std::string& a, const std::string& b) {
        // Deeper paths first, so a folder comes before its parent and can be empty by then; equal
        // depths sort case-insensitively so duplicates end up side by side.
        if (Depth(a) != Depth(b))
            return Depth(a) > Depth(b);
        return Lower(a) < Lower(b);
    });
    for (size_t i = 0; i < candidates.size(); i++)
        if (i == 0 || !SameText(candidates[i], candidates[i - 1]))
            plan_.steps.push_back({UninstallStep::RemoveFolder, candidates[i], {}, {}});
}

void Planner::PlanKeys() {
    const std::string productKey = NormalKey(record_.productKey);
    // A backslash in the product name would make the entry path a deeper key, so only plain,
    // non-empty names get the entry handling.
    const bool productNamed = !record_.product.empty() && record_.product.find('\\') == std::string::npos;
    const std::string uninstallEntry = std::string(kUninstallKey) + "\\" + record_.product;

    // The product's class names first: an extension key is the product's only
    // while its default value still names one of them.
    std::vector<std::string> classes;
    for (const std::string& given : record_.keys) {
        std::string key = NormalKey(given);
        // A class name is the last part of a key exactly two levels deep, as in
        // "SOFTWARE\Classes\name"; one starting with a dot is an extension and is not collected.
        if (IsBelow(key, kClassesKey) && Depth(key) == 2 && key.substr(key.rfind('\\') + 1)[0] != '.')
            classes.push_back(key.substr(key.rfind('\\') + 1));
    }

    for (const std::string& given : record_.keys) {
        std::string key = NormalKey(given);
        if (SameText(key, productKey))
            continue;  // removed last
        // The product's uninstall entry loses only the four values named here, then the key
        // itself.
        if (productNamed && SameText(key, uninstallEntry)) {
            for (const char* name : {"DisplayName", "UninstallString", "DisplayVersion", "Publisher"})
                plan_.steps.push_back({UninstallStep::RemoveValue, key, name, {}, true});
            plan_.steps.push_back({UninstallStep::RemoveKey, key, {}, {}, true});
            continue;
        }
        // Every other key must be a direct child of SOFTWARE\Classes; deeper keys and keys
        // elsewhere are refused.
        if (!IsBelow(key, kClassesKey) || Depth(key) != 2) {
            Refuse(given, "is not a key an installation of this product creates");
            continue;
        }
        // Never empty: IsBelow demands a character after the backslash and NormalKey leaves no
        // trailing one, so name[0] is readable.
        const std::string name = key.substr(key.rfind('\\') + 1);
        if (name[0] == '.') {
            plan_.steps.push_back({UninstallStep::RemoveOwnedValue, key, "", classes});
            plan_.steps.push_back({UninstallStep::RemoveKey, key, {}, {}});
            continue;
        }
        if (IsSystemClassName(name)) {
            Refuse(given, "is a class of Windows itself");
            continue;
        }
        // A class: its open command, its icon and its description, then each
        // key that has become empty; all of it only while the class is still
        // the product's (CheckClass).
        const size_t check = plan_.steps.size();
        plan_.steps.push_back({UninstallStep::CheckClass, key, installation_, {}});
        const std::string command = key + "\\shell\\open\\command";
        plan_.steps.push_back({UninstallStep::RemoveValue, command, "", {}});
        plan_.steps.push_back({UninstallStep::RemoveKey, command, {}, {}});
        plan_.steps.push_back({UninstallStep::RemoveKey, key + "\\shell\\open", {}, {}});
        plan_.steps.push_back({UninstallStep::RemoveKey, key + "\\shell", {}, {}});
        plan_.steps.push_back({UninstallStep::RemoveValue, key + "\\DefaultIcon", "", {}});
        plan_.steps.push_back({UninstallStep::RemoveKey, key + "\\DefaultIcon", {}, {}});
        plan_.steps.push_back({UninstallStep::RemoveValue, key, "", {}});
        plan_.steps.push_back({UninstallStep::RemoveKey, key, {}, {}});
        // guarded counts the steps after CheckClass: eight here, from the command's value through
        // the class key.
        plan_.steps[check].guarded = plan_.steps.size() - check - 1;
    }
}

// Removes the values ReadUninstallRecord reads and the mark, one numbered value per listed file
// and key, then the key; Run plans this after every other step.
void Planner::PlanProductKey(const std::string& productKey) {
    for (const char* name : {kRecordMarkName, "Path", "Product", "Program folder", "Main executable"})
        plan_.steps.push_back({UninstallStep::RemoveValue, productKey, name, {}, true});
    for (size_t i = 0; i < record_.files.size(); i++)
        plan_.steps.push_back({UninstallStep::RemoveValue, productKey, Numbered(i, ".file"), {}, true});
    for (size_t i = 0; i < record_.keys.size(); i++)
        plan_.steps.push_back({UninstallStep::RemoveValue, productKey, Numbered(i, ".regkey"), {}, true});
    plan_.steps.push_back({UninstallStep::RemoveKey, productKey, {}, {}, true});
}

// Accepts an unmarked record only with a folder, a non-blank product name without backslash, the
// product key as its last listed key, and an uninstall entry command naming this same key.
bool Planner::WholeUnmarkedRecord(const std::string& productKey) const {
    if (record_.path.empty() || IsBlankName(record_.product) || record_.product.find('\\') != std::string::npos ||
        record_.keys.empty() || !SameText(NormalKey(record_.keys.back()), productKey))
        return false;
    UninstallCommand command;
    return ParseUninstallCommandLine(record_.entryCommand, "", command) &&
           SameText(NormalKey(command.productKey), productKey);
}

UninstallPlan Planner::Run() {
    plan_.product = record_.product;
    const std::string productKey = NormalKey(record_.productKey);
    std::string problem = ProductKeyProblemOf(productKey);
    // The first problem found wins, in this order: a key the rule rejects, no record there, an
    // unmarked record that is not whole, no installation folder.
    if (problem.empty() && !record_.found)
        problem = "holds no installation";
    else if (problem.empty() && !record_.marked && !WholeUnmarkedRecord(productKey))
        problem = "holds no record of an installation: it has no mark of the installer, and is not a whole record "
                  "of an earlier one";
    else if (problem.empty() && record_.path.empty())
        problem = "records no installation folder";
    if (!problem.empty()) {
        plan_.unusableWhy = "the key " + record_.productKey + " " + problem;
        return std::move(plan_);
    }
    plan_.usable = true;

    // A refusal here only empties installation_ or group_; the plan stays usable, and files under
    // a refused folder must pass the remaining rules of FileAllowed.
    InstallationFolder(record_.path, installation_);
    GroupFolder(record_.programFolder, group_);

    // The program is told first, while its files are still there.
    if (!record_.mainExecutable.empty()) {
        // Only a program inside the installation folder: one in the Windows or
        // system folder may be any program of the machine's (cmd.exe).
        std::string program;
        const bool normal = NormalWindowsPath(record_.mainExecutable, program);
        const bool inside = normal && !HoldsMachineFolder(program) && !installation_.empty() &&
                            IsBelow(program, installation_);
        if (inside)
            plan_.steps.push_back({UninstallStep::RunProgram, program, "/uninstall", {}});
        else
            Refuse(record_.mainExecutable, "the main executable lies outside the installation folder; it was not run");
    }
    // Steps thus run in this order: program, files (own file last), folders innermost first, keys,
    // and the product key.
    PlanFiles();
    PlanKeys();
    PlanProductKey(productKey);
    return std::move(plan_);
}

}  // namespace

// Strictly below: a path equal to folder, or either one failing to normalize, gives false.
bool PathLiesIn(const std::string& path, const std::string& folder) {
    std::string normalPath, normalFolder;
    return NormalWindowsPath(path, normalPath) && NormalWindowsPath(folder, normalFolder) &&
           IsBelow(normalPath, normalFolder);
}

// A quoted program ends at its closing quote, an unclosed quote giving empty; unquoted, it ends at
// the first space, so C:\Program Files\a.exe gives C:\Program.
std::string CommandProgram(const std::string& command) {
    if (!command.empty() && command[0] == '"') {
        const size_t close = command.find('"', 1);
        return close == std::string::npos ? std::string() : command.substr(1, close - 1);
    }
    return command.substr(0, command.find(' '));
}

// Drops a trailing ",index" at the last comma, then outer quotes: "C:\a.exe",0 gives C:\a.exe.
std::string IconFile(const std::string& icon) {
    const size_t comma = icon.rfind(',');
    std::string file = comma == std::string::npos ? icon : icon.substr(0, comma);
    if (file.size() >= 2 && file.front() == '"' && file.back() == '"')
        file = file.substr(1, file.size() - 2);
    return file;
}

// Only drive-rooted paths pass; "c:/Apps/Tool. /" becomes "c:\Apps\Tool": slashes turn into
// backslashes, one trailing backslash goes, and each name loses trailing dots and spaces, while
// the drive letter keeps its case.
bool NormalWindowsPath(const std::string& path, std::string& normal) {
    normal.clear();
    std::string text = path;
    std::replace(text.begin(), text.end(), '/', '\\');
    const bool drive = text.size() >= 2 && ((text[0] >= 'A' && text[0] <= 'Z') || (text[0] >= 'a' && text[0] <= 'z')) &&
                       text[1] == ':';
    if (!drive || (text.size() > 2 && text[2] != '\\'))
        return false;
    if (text.size() > 3 && text.back() == '\\')
        text.pop_back();
    if (text.size() == 3)
        text.pop_back();  // "C:\" is the drive "C:"
    size_t start = 3;
    while (start < text.size()) {
        size_t end = text.find('\\', start);
        if (end == std::string::npos)
            end = text.size();
        std::string piece = text.substr(start, end - start);
        // An empty name (from a doubled backslash), "." or "..", or a character Windows forbids in
        // names makes the whole path fail.
        if (piece.empty() || piece == "." || piece == ".." || piece.find_first_of(":*?\"<>|") != std::string::npos)
            return false;
        // Windows drops a name's trailing dots and spaces: "Program Files." is
        // "Program Files". A name of nothing else names no file of its own.
        const size_t kept = piece.find_last_not_of(". ");
        if (kept == std::string::npos)
            return false;
        text.erase(start + kept + 1, piece.size() - kept - 1);
        end = start + kept + 1;
        start = end + 1;
    }
    normal = text;
    return true;
}

UninstallRecord ReadUninstallRecord(UninstallPlatform& platform, const std::string& productKey) {
    UninstallRecord record;
    record.productKey = productKey;
    std::string key = NormalKey(productKey);
    if (key.empty() || !platform.FindRecord(key))
        return record;
    record.found = true;
    platform.ReadString(key, "Path", record.path);
    platform.ReadString(key, "Product", record.product);
    platform.ReadString(key, "Program folder", record.programFolder);
    platform.ReadString(key, "Main executable", record.mainExecutable);
    // Paths as Windows resolves them: a short (8.3) name is the folder it names.
    for (std::string* path : {&record.path, &record.programFolder, &record.mainExecutable})
        if (!path->empty())
            *path = platform.LongPath(*path);
    std::string mark;
    record.marked = platform.ReadString(key, kRecordMarkName, mark);
    // The entry command is read only for a plain product name, the same entry PlanKeys handles.
    if (!record.product.empty() && record.product.find('\\') == std::string::npos)
        platform.ReadString(std::string(kUninstallKey) + "\\" + record.product, "UninstallString", record.entryCommand);
    // The lists run from 0 to the first missing number.
    constexpr size_t kMaxListed = 1 << 20;
    std::string value;
    // Each list stops at the first missing number or at 1 << 20, that is 1,048,576 entries.
    while (record.files.size() < kMaxListed && platform.ReadString(key, Numbered(record.files.size(), ".file"), value))
        record.files.push_back(platform.LongPath(value));
    while (record.keys.size() < kMaxListed && platform.ReadString(key, Numbered(record.keys.size(), ".regkey"), value))
        record.keys.push_back(value);
    return record;
}

UninstallPlan PlanUninstall(const UninstallRecord& record, const MachineFolders& folders, const std::string& ownPath) {
    Planner planner(record, folders, ownPath);
    return planner.Run();
}
