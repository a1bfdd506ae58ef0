// The uninstaller's decisions: how it reads its command line, what it may
// remove of what a record lists, and what a run leaves on a machine kept in
// memory (files, folders and registry keys, names compared without case, as
// Windows does).
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "uninstall/uninstall_command_line.h"
#include "uninstall/uninstall_plan.h"
#include "uninstall/uninstall_run.h"
#include "uninstall/uninstall_texts.h"

namespace {

// Folds only ASCII letters; every other byte stays as it is.
std::string Lower(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return text;
}

// Checks for a strict descendant: the parent must be followed by a backslash and at least one more
// character. "c:\a\b" is below "c:\a", but "c:\ab" and "c:\a" itself are not. The comparison
// ignores case.
bool Below(const std::string& child, const std::string& parent) {
    std::string c = Lower(child), p = Lower(parent);
    return c.size() > p.size() + 1 && c.compare(0, p.size(), p) == 0 && c[p.size()] == '\\';
}

// A Windows machine in memory: files, folders, registry keys with their values.
class MemoryMachine : public UninstallPlatform {
public:
    // Folders come only from AddFile, which records the ancestors of each file it adds.
    std::set<std::string> files, folders;               // lower case
    // A key with an empty inner map exists but holds no values. SetValue creates parent keys in
    // this form.
    std::map<std::string, std::map<std::string, std::string>> keys;  // lower-case key -> lower-case name -> value
    std::set<std::string> locked;                       // files that cannot be removed
    // RemoveFile reports such a file as Scheduled and logs it, but leaves it in files.
    std::set<std::string> inUse;                        // files removed at the next start of Windows
    // Tests compare positions in this log to check the order in which things were removed.
    std::vector<std::string> log;                       // every change and run, in order
    // The last path passed to RemoveOwnFile, which lets a test see that the uninstaller removed
    // its own file through that call.
    std::string ownRemoved;

    // Registers every ancestor folder, starting the search at index 3 to skip "C:\", so the drive
    // itself never becomes a folder. "C:\A\B\c.txt" adds "c:\a" and "c:\a\b".
    void AddFile(const std::string& path) {
        files.insert(Lower(path));
        for (size_t slash = path.find('\\', 3); slash != std::string::npos; slash = path.find('\\', slash + 1))
            folders.insert(Lower(path.substr(0, slash)));
    }
    // Creates the key with the keys above it, as the registry does.
    void SetValue(const std::string& key, const std::string& name, const std::string& value) {
        // Every prefix that ends before a backslash becomes a key. "A\B\C" creates "a" and "a\b"
        // empty, and "a\b\c" receives the value. An empty name stands for the key's default value.
        for (size_t slash = key.find('\\'); slash != std::string::npos; slash = key.find('\\', slash + 1))
            keys[Lower(key.substr(0, slash))];
        keys[Lower(key)][Lower(name)] = value;
    }
    bool HasKey(const std::string& key) const { return keys.count(Lower(key)) != 0; }
    bool HasFile(const std::string& path) const { return files.count(Lower(path)) != 0; }
    bool HasFolder(const std::string& path) const { return folders.count(Lower(path)) != 0; }

    // A record is found whenever the key exists, even when it holds no values.
    bool FindRecord(const std::string& key) override { return HasKey(key); }
    // Returns false, leaving value untouched, when either the key or the name is absent.
    bool ReadString(const std::string& key, const std::string& name, std::string& value) override {
        auto found = keys.find(Lower(key));
        if (found == keys.end() || found->second.count(Lower(name)) == 0)
            return false;
        value = found->second.at(Lower(name));
        return true;
    }
    // Missing covers both an absent key and an absent value. The log keeps the case the caller
    // used.
    Removal RemoveValue(const std::string& key, const std::string& name) override {
        auto found = keys.find(Lower(key));
        if (found == keys.end() || found->second.erase(Lower(name)) == 0)
            return Removal::Missing;
        log.push_back("value " + key + ":" + name);
        return Removal::Removed;
    }
    // A key is Kept while it holds values or while any key lies below it. A parent can therefore
    // go only after all its children have gone, which fixes the order in which the uninstaller
    // must remove keys.
    Removal RemoveEmptyKey(const std::string& key) override {
        auto found = keys.find(Lower(key));
        if (found == keys.end())
            return Removal::Missing;
        if (!found->second.empty())
            return Removal::Kept;
        for (const auto& other : keys)
            if (Below(other.first, key))
                return Removal::Kept;
        keys.erase(found);
        log.push_back("key " + key);
        return Removal::Removed;
    }
    // The checks run in this order: a locked file fails, a file in use is scheduled and stays, a
    // path that is a folder fails, and an unknown path is Missing.
    Removal RemoveFile(const std::string& path) override {
        if (locked.count(Lower(path)))
            return Removal::Failed;
        if (inUse.count(Lower(path))) {
            log.push_back("scheduled " + path);
            return Removal::Scheduled;
        }
        if (HasFolder(path))
            return Removal::Failed;
        if (files.erase(Lower(path)) == 0)
            return Removal::Missing;
        log.push_back("file " + path);
        return Removal::Removed;
    }
    // Records the path first, then behaves exactly like RemoveFile.
    Removal RemoveOwnFile(const std::string& path) override {
        ownRemoved = path;
        return RemoveFile(path);
    }
    // A folder is Kept while any file or folder lies below it, and Missing when it was never
    // registered.
    Removal RemoveEmptyFolder(const std::string& path) override {
        if (!HasFolder(path))
            return Removal::Missing;
        for (const std::string& file : files)
            if (Below(file, path))
                return Removal::Kept;
        for (const std::string& folder : folders)
            if (Below(folder, path))
                return Removal::Kept;
        folders.erase(Lower(path));
        log.push_back("folder " + path);
        return Removal::Removed;
    }
    // Every attempt is logged, even one that never starts, so an empty log also means that nothing
    // was run. A missing program file gives NotStarted; a program in hangs gives TimedOut.
    ProgramRun RunAndWait(const std::string& program, const std::string& arguments, unsigned timeoutMs) override {
        log.push_back("run " + program + " " + arguments);
        waited = timeoutMs;
        if (!HasFile(program))
            return ProgramRun::NotStarted;
        return hangs.count(Lower(program)) != 0 ? ProgramRun::TimedOut : ProgramRun::Ended;
    }
    MachineFolders Folders() override { return machineFolders; }
    // Replaces a known short prefix only when it ends at the end of the path or at a backslash.
    // "C:\PROGRA~1\VELADE~1\demo.exe" becomes the long installation folder followed by
    // "\demo.exe". The map's keys must be lower case, because the comparison is made against the
    // lower-cased path.
    std::string LongPath(const std::string& path) override {
        for (const auto& [shortName, longName] : shortNames)
            if (Lower(path).rfind(shortName, 0) == 0 && (path.size() == shortName.size() || path[shortName.size()] == '\\'))
                return longName + path.substr(shortName.size());
        return path;
    }
    std::map<std::string, std::string> shortNames{{"c:\\prog~fbu", "C:\\Program Files"},
                                                  {"c:\\progra~1\\velade~1", "C:\\Program Files\\Vela Demo Test"}};

    // Entries must be lower case, because RunAndWait looks up the lower-cased program path.
    std::set<std::string> hangs;  // programs that do not end (lower case)
    unsigned waited = 0;          // the time limit of the last run

    // The fields follow MachineFolders' aggregate order. The tests below expect a record naming
    // any of these folders, as a file or as the installation folder, to be refused.
    MachineFolders machineFolders{
        "C:\\Windows",
        "C:\\Windows\\System32",
        "C:\\Users\\Ann\\Start Menu\\Programs",
        "C:\\Users\\Ann\\Desktop",
        "C:\\Users\\Ann\\Start Menu\\Programs\\Startup",
        {"C:\\Program Files", "C:\\Users\\Ann", "C:\\Users", "C:\\Users\\Ann\\Temp"},
    };
};

// This key holds the record and is also the last of the record's listed registry keys.
const char kProductKey[] = "Software\\Vela Tests\\Demo";
const char kFolder[] = "C:\\Program Files\\Vela Demo Test";
const char kGroup[] = "C:\\Users\\Ann\\Start Menu\\Programs\\Vela Demo";
const char kUninstallEntry[] = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Vela Demo";
const char kClass[] = "SOFTWARE\\Classes\\VelaDemo.Document";
const char kExtension[] = "SOFTWARE\\Classes\\.vdemo";

// What a Vela installation of a small product leaves, with the machine's own
// keys and folders around it, and the record listing it the way the installer
// writes it.
struct Installed {
    MemoryMachine machine;
    // The uninstaller's own path. It is passed to PlanUninstall and is also listed among the
    // record's files.
    std::string own = std::string(kFolder) + "\\uninstall.exe";

    // Lists the files as "0.file" to "7.file" in this order, and the keys as "0.regkey" to
    // "3.regkey" with the product key last. "Path" and "Program folder" end with a backslash.
    Installed() {
        const std::vector<std::string> files = {
            std::string(kFolder) + "\\demo.exe",
            std::string(kGroup) + "\\Vela Demo.lnk",
            std::string(kFolder) + "\\docs\\readme.txt",
            std::string(kFolder) + "\\docs\\pictures\\logo.bmp",
            own,
            std::string(kGroup) + "\\Uninstall.lnk",
            "C:\\Users\\Ann\\Desktop\\Vela Demo.lnk",
            "C:\\Users\\Ann\\Start Menu\\Programs\\Startup\\Vela Demo.lnk",
        };
        for (size_t i = 0; i < files.size(); i++) {
            machine.AddFile(files[i]);
            // The index becomes the value name: demo.exe is "0.file" and readme.txt is "2.file",
            // which a later test reads.
            machine.SetValue(kProductKey, std::to_string(i) + ".file", files[i]);
        }
        machine.SetValue(kProductKey, "Path", std::string(kFolder) + "\\");
        machine.SetValue(kProductKey, "Product", "Vela Demo");
        machine.SetValue(kProductKey, "Program folder", std::string(kGroup) + "\\");
        // This is the program the uninstaller runs with "/uninstall" before it removes anything.
        machine.SetValue(kProductKey, "Main executable", files[0]);
        const std::vector<std::string> keys = {kUninstallEntry, kClass, kExtension, kProductKey};
        for (size_t i = 0; i < keys.size(); i++)
            machine.SetValue(kProductKey, std::to_string(i) + ".regkey", keys[i]);
        machine.SetValue(kUninstallEntry, "DisplayName", "Vela Demo");
        machine.SetValue(kUninstallEntry, "DisplayVersion", "1.0");
        machine.SetValue(kUninstallEntry, "Publisher", "Vela");
        // The quoted path of the uninstaller followed by the product key, the form the
        // command-line cases below parse.
        machine.SetValue(kUninstallEntry, "UninstallString", "\"" + own + "\" " + kProductKey);
        // The open command and the icon both name demo.exe inside the installation folder. The
        // class test below expects these values to decide whether the class still belongs to the
        // product.
        machine.SetValue(std::string(kClass) + "\\shell\\open\\command", "", "\"" + files[0] + "\" \"%1\"");
        machine.SetValue(std::string(kClass) + "\\DefaultIcon", "", files[0] + ",1");
        machine.SetValue(kClass, "", "Vela Demo document");
        machine.SetValue(kExtension, "", "VelaDemo.Document");
        // The machine's own.
        machine.SetValue("SOFTWARE\\Classes\\.txt", "", "txtfile");
        machine.SetValue("SOFTWARE\\Classes\\txtfile\\shell\\open\\command", "", "notepad.exe \"%1\"");
        machine.SetValue("SOFTWARE\\Classes\\exefile\\shell\\open\\command", "", "\"%1\" %*");
        machine.SetValue("SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Other", "DisplayName", "Other");
        machine.SetValue("SOFTWARE\\Vela Tests\\Other", "Path", "C:\\Other\\");
        machine.AddFile("C:\\Windows\\System32\\kernel32.dll");
        machine.AddFile("C:\\Users\\Ann\\Desktop\\notes.txt");
        machine.AddFile("C:\\Program Files\\Other\\other.exe");
    }

    // Reads the record, plans and runs. usable is only an EXPECT, because ASSERT cannot be used in
    // a function that returns a value, so the run happens even with an unusable plan.
    UninstallReport Uninstall() {
        UninstallRecord record = ReadUninstallRecord(machine, kProductKey);
        UninstallPlan plan = PlanUninstall(record, machine.Folders(), own);
        EXPECT_TRUE(plan.usable) << plan.unusableWhy;
        return RunUninstall(plan, machine);
    }
    // Writes to the first free index: with the fixture's 8 files the new path becomes "8.file".
    void List(const std::string& path) {
        size_t n = 0;
        std::string value;
        while (machine.ReadString(kProductKey, std::to_string(n) + ".file", value))
            n++;
        machine.SetValue(kProductKey, std::to_string(n) + ".file", path);
    }
    // Keeps the product key last: with 4 regkeys, n is 4, the new key goes to "3.regkey" and the
    // product key moves to "4.regkey".
    void ListKey(const std::string& key) {
        // Before the product key, which stays last.
        size_t n = 0;
        std::string value;
        while (machine.ReadString(kProductKey, std::to_string(n) + ".regkey", value))
            n++;
        machine.SetValue(kProductKey, std::to_string(n - 1) + ".regkey", key);
        machine.SetValue(kProductKey, std::to_string(n) + ".regkey", kProductKey);
    }
};

std::vector<std::string> Subjects(const std::vector<UninstallRefusal>& refused) {
    std::vector<std::string> subjects;
    for (const UninstallRefusal& refusal : refused)
        subjects.push_back(refusal.subject);
    return subjects;
}

// A missing entry fails the expectation and returns the log's size, so a comparison that uses it
// proves nothing more.
size_t LogIndex(const MemoryMachine& machine, const std::string& entry) {
    auto found = std::find(machine.log.begin(), machine.log.end(), entry);
    EXPECT_NE(found, machine.log.end()) << entry;
    return static_cast<size_t>(found - machine.log.begin());
}

}  // namespace

// The cases expect /S in either case to be recognised only as a word of its own and anywhere on
// the line, with one blank closing the gap it leaves. A quoted key loses its quotes. Without
// quotes, the module's path is recognised in full, ignoring case; otherwise the first word is
// taken as the program. A line without a key is refused but still fills program and silent.
TEST(UninstallCommandLine, SplitsProgramKeyAndSilentSwitch) {
    const std::string module = "C:\\Program Files\\Vela Demo\\uninstall.exe";
    struct Case {
        const char* line;
        bool parsed;
        const char* program;
        const char* key;
        bool silent;
    } cases[] = {
        // As the installer writes "UninstallString": the quoted path, a key with spaces.
        {"\"C:\\Program Files\\Vela Demo\\uninstall.exe\" Software\\Vela Tests\\Demo", true, module.c_str(),
         "Software\\Vela Tests\\Demo", false},
        {"\"C:\\Program Files\\Vela Demo\\uninstall.exe\" Software\\Vela Tests\\Demo /S", true, module.c_str(),
         "Software\\Vela Tests\\Demo", true},
        {"\"C:\\Program Files\\Vela Demo\\uninstall.exe\" /s Software\\Vela Tests\\Demo", true, module.c_str(),
         "Software\\Vela Tests\\Demo", true},
        {"\"C:\\Program Files\\Vela Demo\\uninstall.exe\" Software\\Vela /S Tests", true, module.c_str(),
         "Software\\Vela Tests", true},
        // Without quotes, the program's own path is recognised whole.
        {"C:\\Program Files\\Vela Demo\\uninstall.exe Software\\Vela Tests\\Demo", true, module.c_str(),
         "Software\\Vela Tests\\Demo", false},
        {"c:\\program files\\vela demo\\UNINSTALL.EXE Software\\A", true, "c:\\program files\\vela demo\\UNINSTALL.EXE",
         "Software\\A", false},
        {"C:\\Apps\\uninstall.exe Software\\A B", true, "C:\\Apps\\uninstall.exe", "Software\\A B", false},
        // Blanks inside the key stay; words that only contain "/S" stay.
        {"u.exe Software\\A  B", true, "u.exe", "Software\\A  B", false},
        {"u.exe Software\\A/S /Sx x/S", true, "u.exe", "Software\\A/S /Sx x/S", false},
        {"u.exe \"Software\\Quoted Key\" /S", true, "u.exe", "Software\\Quoted Key", true},
        {"  u.exe   Software\\A   ", true, "u.exe", "Software\\A", false},
        // No key.
        {"\"C:\\Program Files\\Vela Demo\\uninstall.exe\"", false, module.c_str(), "", false},
        {"u.exe /S", false, "u.exe", "", true},
        {"", false, "", "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        // Each case starts from a fresh command, so every field checked comes from this call.
        UninstallCommand command;
        EXPECT_EQ(ParseUninstallCommandLine(c.line, module, command), c.parsed);
        EXPECT_EQ(command.program, c.program);
        EXPECT_EQ(command.productKey, c.key);
        EXPECT_EQ(command.silent, c.silent);
    }
}

// The normal form uses backslashes, has no trailing backslash and drops trailing dots and spaces
// from each name. Refused paths are those with names made only of dots or spaces, empty names,
// wildcards, stream colons, server or device prefixes, or no drive root. A refusal must leave
// normal empty.
TEST(UninstallPlan, NormalPaths) {
    struct Case {
        const char* path;
        const char* normal;  // nullptr: refused
    } cases[] = {
        {"C:\\Program Files\\Demo\\", "C:\\Program Files\\Demo"},
        {"C:/Program Files/Demo/demo.exe", "C:\\Program Files\\Demo\\demo.exe"},
        {"C:\\", "C:"},
        {"d:", "d:"},
        {"C:\\Program Files.\\Demo. .\\a.exe. ", "C:\\Program Files\\Demo\\a.exe"},
        {"C:\\A\\...\\b", nullptr},
        {"C:\\A\\ .\\b", nullptr},
        {"C:\\A\\..\\Windows", nullptr},
        {"C:\\A\\.\\b", nullptr},
        {"C:\\A\\\\b", nullptr},
        {"C:\\A\\*.exe", nullptr},
        {"C:\\A\\b:stream", nullptr},
        {"\\\\server\\share\\a", nullptr},
        {"\\\\?\\C:\\a", nullptr},
        {"demo.exe", nullptr},
        {"C:demo.exe", nullptr},
        {"", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        std::string normal;
        EXPECT_EQ(NormalWindowsPath(c.path, normal), c.normal != nullptr);
        EXPECT_EQ(normal, c.normal != nullptr ? c.normal : "");
    }
}

TEST(Uninstall, RemovesEverythingTheInstallationMadeAndNothingElse) {
    Installed installed;
    // A copy of the machine taken before the run, for comparison afterwards.
    MemoryMachine before = installed.machine;
    UninstallReport report = installed.Uninstall();
    EXPECT_TRUE(report.Clean());
    EXPECT_TRUE(report.kept.empty());
    EXPECT_TRUE(report.failed.empty());

    const MemoryMachine& after = installed.machine;
    // A file survives only if it is neither below the installation folder or the group nor a
    // shortcut. The desktop shortcut goes; notes.txt and kernel32.dll stay.
    for (const std::string& file : before.files)
        EXPECT_EQ(after.files.count(file) != 0,
                  !Below(file, kFolder) && !Below(file, kGroup) && file.find(".lnk") == std::string::npos)
            << file;
    for (const char* gone : {kFolder, "C:\\Program Files\\Vela Demo Test\\docs",
                             "C:\\Program Files\\Vela Demo Test\\docs\\pictures", kGroup})
        EXPECT_FALSE(after.HasFolder(gone)) << gone;
    for (const char* kept : {"C:\\Program Files", "C:\\Users\\Ann\\Desktop", "C:\\Users\\Ann\\Start Menu\\Programs",
                             "C:\\Users\\Ann\\Start Menu\\Programs\\Startup", "C:\\Windows\\System32"})
        EXPECT_TRUE(after.HasFolder(kept)) << kept;
    // Every key of the product, and only those: the keys left that hold values.
    std::set<std::string> keys;
    // Keys without values, such as the emptied parents "software" or "software\classes", are
    // ignored. Only keys that still hold values must equal the machine's own.
    for (const auto& key : after.keys)
        if (!key.second.empty())
            keys.insert(key.first);
    EXPECT_EQ(keys, (std::set<std::string>{"software\\classes\\.txt",
                                           "software\\classes\\exefile\\shell\\open\\command",
                                           "software\\classes\\txtfile\\shell\\open\\command",
                                           "software\\microsoft\\windows\\currentversion\\uninstall\\other",
                                           "software\\vela tests\\other"}));
    // The uninstaller's own file must go through RemoveOwnFile and no other call.
    EXPECT_EQ(installed.machine.ownRemoved, installed.own);
}

// An installation that stopped while writing files (killed, the machine off)
// lists each file before writing it, beside it as "<name>.vela~": the listed
// file may be missing, its partial file there, or an earlier version of the
// file with a partial new one beside it, or the earlier version kept aside as
// "<name>.~vela" to be put back if the installation were undone. Everything
// goes, folders included, and a listed file that is missing is no failure.
TEST(Uninstall, RemovesThePartialFilesOfAnInstallationThatStopped) {
    Installed installed;
    // Listed but never created, so removing it gives Missing, which must not count as a failure.
    const std::string stopped = std::string(kFolder) + "\\docs\\big.dat";
    installed.List(stopped);
    // Partial files and kept-aside copies are on disk but not in the record; they must still go
    // for the folders to empty.
    for (const std::string& partial : {stopped + ".vela~", std::string(kFolder) + "\\demo.exe.vela~",
                                       installed.own + ".vela~", stopped + ".~vela",
                                       std::string(kFolder) + "\\demo.exe.~vela"})
        installed.machine.AddFile(partial);
    UninstallReport report = installed.Uninstall();
    EXPECT_TRUE(report.failed.empty());
    EXPECT_TRUE(report.kept.empty());
    for (const std::string& file : installed.machine.files)
        EXPECT_FALSE(Below(file, kFolder)) << file;
    EXPECT_FALSE(installed.machine.HasFolder(kFolder));
}

TEST(Uninstall, RunsTheProgramFirstAndRemovesInnermostFoldersFirstTheProductKeyLast) {
    Installed installed;
    installed.Uninstall();
    const MemoryMachine& m = installed.machine;
    ASSERT_FALSE(m.log.empty());
    // The main program is run with "/uninstall" before anything is removed.
    EXPECT_EQ(m.log.front(), "run C:\\Program Files\\Vela Demo Test\\demo.exe /uninstall");
    // The uninstaller's own file after the other files, before the folders.
    EXPECT_LT(LogIndex(m, "file C:\\Users\\Ann\\Start Menu\\Programs\\Startup\\Vela Demo.lnk"),
              LogIndex(m, "file C:\\Program Files\\Vela Demo Test\\uninstall.exe"));
    EXPECT_LT(LogIndex(m, "file C:\\Program Files\\Vela Demo Test\\uninstall.exe"),
              LogIndex(m, "folder C:\\Program Files\\Vela Demo Test\\docs\\pictures"));
    EXPECT_LT(LogIndex(m, "folder C:\\Program Files\\Vela Demo Test\\docs\\pictures"),
              LogIndex(m, "folder C:\\Program Files\\Vela Demo Test\\docs"));
    EXPECT_LT(LogIndex(m, "folder C:\\Program Files\\Vela Demo Test\\docs"),
              LogIndex(m, "folder C:\\Program Files\\Vela Demo Test"));
    // The product key is removed last of all.
    EXPECT_EQ(m.log.back(), std::string("key ") + kProductKey);
}

TEST(Uninstall, KeepsWhatTheUserAddedWithItsFolders) {
    Installed installed;
    installed.machine.AddFile(std::string(kFolder) + "\\docs\\my notes.txt");
    installed.machine.AddFile(std::string(kGroup) + "\\My own link.lnk");
    // Another program took the extension over, and added a verb to the class.
    installed.machine.SetValue(kExtension, "", "Other.Document");
    installed.machine.SetValue(std::string(kClass) + "\\shell\\print\\command", "", "other.exe /p \"%1\"");
    // The program kept its settings below the product key.
    installed.machine.SetValue(std::string(kProductKey) + "\\Settings", "Colour", "blue");

    UninstallReport report = installed.Uninstall();
    MemoryMachine& m = installed.machine;
    EXPECT_TRUE(report.failed.empty());
    EXPECT_TRUE(report.refused.empty());
    EXPECT_TRUE(m.HasFile(std::string(kFolder) + "\\docs\\my notes.txt"));
    EXPECT_TRUE(m.HasFolder(std::string(kFolder) + "\\docs"));
    EXPECT_TRUE(m.HasFolder(kFolder));
    EXPECT_FALSE(m.HasFolder(std::string(kFolder) + "\\docs\\pictures"));
    EXPECT_FALSE(m.HasFile(std::string(kFolder) + "\\demo.exe"));
    EXPECT_TRUE(m.HasFile(std::string(kGroup) + "\\My own link.lnk"));
    EXPECT_FALSE(m.HasFile(std::string(kGroup) + "\\Vela Demo.lnk"));
    // The extension still names the other program; the class keeps the other
    // verb and loses what the installation wrote.
    std::string value;
    EXPECT_TRUE(m.ReadString(kExtension, "", value));
    EXPECT_EQ(value, "Other.Document");
    EXPECT_TRUE(m.HasKey(std::string(kClass) + "\\shell\\print\\command"));
    EXPECT_FALSE(m.HasKey(std::string(kClass) + "\\shell\\open\\command"));
    EXPECT_FALSE(m.HasKey(std::string(kClass) + "\\DefaultIcon"));
    EXPECT_FALSE(m.ReadString(kClass, "", value));
    EXPECT_FALSE(m.HasKey(kUninstallEntry));
    // The record is gone, the program's settings are not.
    EXPECT_FALSE(m.ReadString(kProductKey, "Path", value));
    EXPECT_FALSE(m.ReadString(kProductKey, "0.file", value));
    EXPECT_TRUE(m.HasKey(std::string(kProductKey) + "\\Settings"));

    std::vector<std::string> kept = report.kept;
    // Sorting makes the comparison independent of removal order. ASCII order puts upper case
    // first, so "SOFTWARE\Classes..." sorts before "Software\Vela...".
    std::sort(kept.begin(), kept.end());
    EXPECT_EQ(kept, (std::vector<std::string>{
                        "C:\\Program Files\\Vela Demo Test", "C:\\Program Files\\Vela Demo Test\\docs",
                        "C:\\Users\\Ann\\Start Menu\\Programs\\Vela Demo", "SOFTWARE\\Classes\\.vdemo",
                        "SOFTWARE\\Classes\\VelaDemo.Document", "SOFTWARE\\Classes\\VelaDemo.Document\\shell",
                        kProductKey}));
}

TEST(Uninstall, RefusesWhatNoInstallationOfTheProductCanHaveWritten) {
    struct Case {
        const char* what;
        std::vector<std::string> files;  // listed as well
        std::vector<std::string> keys;   // listed as well
    } cases[] = {
        {"the Windows folder itself", {"C:\\Windows"}, {}},
        {"the system folder itself", {"C:\\Windows\\System32"}, {}},
        {"a drive", {"C:\\"}, {}},
        {"a folder that holds the installation's", {"C:\\Program Files"}, {}},
        {"a path that climbs out", {"C:\\Program Files\\Vela Demo Test\\..\\Other\\other.exe"}, {}},
        {"a file in another program's folder", {"C:\\Program Files\\Other\\other.exe"}, {}},
        {"a file on the desktop that is no shortcut", {"C:\\Users\\Ann\\Desktop\\notes.txt"}, {}},
        {"a file in the program group that is no shortcut", {std::string(kGroup) + "\\readme.txt"}, {}},
        {"a file in the Programs menu that is no shortcut", {"C:\\Users\\Ann\\Start Menu\\Programs\\notes.txt"}, {}},
        {"a shortcut in a folder of the Programs menu that is no group of the product",
         {"C:\\Users\\Ann\\Start Menu\\Programs\\Other\\Other.lnk"}, {}},
        {"a relative path", {"other.exe"}, {}},
        // Names Windows reads as the machine's own folders: trailing dots and
        // spaces dropped.
        {"Program Files with a trailing dot", {"C:\\Program Files.\\Other\\other.exe"}, {}},
        {"a profile with a trailing dot and space", {"C:\\Users\\Ann. \\Desktop\\notes.txt"}, {}},
        {"the system folder with trailing dots", {"C:\\Windows\\System32.."}, {}},
        // At the edge: a folder whose name only starts like the installation's.
        {"a folder named like the installation folder and more", {"C:\\Program Files\\Vela Demo Test2\\x.exe"}, {}},
        {"a key named like Classes and more", {}, {"SOFTWARE\\ClassesX\\VelaDemo.Document"}},
        {"SOFTWARE\\Classes itself", {}, {"SOFTWARE\\Classes", "SOFTWARE\\Classes\\", "\\SOFTWARE\\\\Classes"}},
        {"the Uninstall key itself", {}, {"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall"}},
        {"another product's Uninstall entry", {}, {"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Other"}},
        {"another product's key", {}, {"SOFTWARE\\Vela Tests\\Other"}},
        {"a key deeper below Classes", {}, {"SOFTWARE\\Classes\\.txt\\ShellNew"}},
        {"a class of Windows itself", {}, {"SOFTWARE\\Classes\\txtfile", "SOFTWARE\\Classes\\ExeFile"}},
        {"a key outside SOFTWARE", {}, {"SYSTEM\\CurrentControlSet"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts from a fresh installation, so refusals from earlier cases do not carry
        // over.
        Installed installed;
        for (const std::string& file : c.files)
            installed.List(file);
        for (const std::string& key : c.keys)
            installed.ListKey(key);
        MemoryMachine before = installed.machine;
        UninstallReport report = installed.Uninstall();
        std::vector<std::string> listed = c.files;
        listed.insert(listed.end(), c.keys.begin(), c.keys.end());
        // Exactly the listed entries are refused, verbatim and in listing order, files before
        // keys.
        EXPECT_EQ(Subjects(report.refused), listed);
        // Any refusal makes the report not clean.
        EXPECT_FALSE(report.Clean());
        EXPECT_TRUE(installed.machine.HasFolder("C:\\Windows\\System32"));
        EXPECT_TRUE(installed.machine.HasFile("C:\\Windows\\System32\\kernel32.dll"));
        EXPECT_TRUE(installed.machine.HasFile("C:\\Program Files\\Other\\other.exe"));
        EXPECT_TRUE(installed.machine.HasFile("C:\\Users\\Ann\\Desktop\\notes.txt"));
        EXPECT_TRUE(installed.machine.HasKey("SOFTWARE\\Classes\\.txt"));
        EXPECT_TRUE(installed.machine.HasKey("SOFTWARE\\Classes\\txtfile\\shell\\open\\command"));
        EXPECT_TRUE(installed.machine.HasKey("SOFTWARE\\Classes\\exefile\\shell\\open\\command"));
        EXPECT_TRUE(installed.machine.HasKey("SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Other"));
        EXPECT_TRUE(installed.machine.HasKey("SOFTWARE\\Vela Tests\\Other"));
        // What the installation made is removed all the same.
        EXPECT_FALSE(installed.machine.HasFolder(kFolder));
        EXPECT_FALSE(installed.machine.HasKey(kUninstallEntry));
        // No log entry mentions the other program, so none of its files or keys was touched.
        for (const std::string& entry : installed.machine.log)
            EXPECT_EQ(entry.find("Other"), std::string::npos) << entry;
    }
}

// Each case changes one value of the record. The cases expect that a folder of the machine given
// as the installation folder leaves everything in it standing and keeps the program from running,
// and that a program group that is the Programs menu refuses the shortcuts but still lets the
// program run.
TEST(Uninstall, DistrustsFoldersAndProgramsOfTheRecord) {
    struct Case {
        const char* what;
        const char* name;
        const char* value;
        std::vector<std::string> refused;
        bool programRun;
    } cases[] = {
        // An installation folder that is a folder of the machine: nothing below
        // it is removed, nor it.
        {"Program Files as installation folder", "Path", "C:\\Program Files\\",
         {"C:\\Program Files\\", "C:\\Program Files\\Vela Demo Test\\demo.exe",
          "C:\\Program Files\\Vela Demo Test\\docs\\readme.txt",
          "C:\\Program Files\\Vela Demo Test\\docs\\pictures\\logo.bmp",
          "C:\\Program Files\\Vela Demo Test\\uninstall.exe", "C:\\Program Files\\Vela Demo Test\\demo.exe"},
         false},
        {"the Windows folder as installation folder", "Path", "C:\\Windows",
         {"C:\\Windows", "C:\\Program Files\\Vela Demo Test\\demo.exe",
          "C:\\Program Files\\Vela Demo Test\\docs\\readme.txt",
          "C:\\Program Files\\Vela Demo Test\\docs\\pictures\\logo.bmp",
          "C:\\Program Files\\Vela Demo Test\\uninstall.exe", "C:\\Program Files\\Vela Demo Test\\demo.exe"},
         false},
        {"the Programs menu as program group", "Program folder", "C:\\Users\\Ann\\Start Menu\\Programs\\",
         {"C:\\Users\\Ann\\Start Menu\\Programs\\", std::string(kGroup) + "\\Vela Demo.lnk",
          std::string(kGroup) + "\\Uninstall.lnk"},
         true},
        {"a main executable in another program's folder", "Main executable", "C:\\Program Files\\Other\\other.exe",
         {"C:\\Program Files\\Other\\other.exe"}, false},
        {"a main executable that is a folder of the machine", "Main executable", "C:\\Windows\\System32",
         {"C:\\Windows\\System32"}, false},
        {"Program Files by its short name", "Path", "C:\\PROG~FBU",
         {"C:\\Program Files", "C:\\Program Files\\Vela Demo Test\\demo.exe"}, false},
        {"Program Files with a trailing dot", "Path", "C:\\Program Files.\\",
         {"C:\\Program Files.\\", "C:\\Program Files\\Vela Demo Test\\demo.exe"}, false},
        {"a main executable in the system folder", "Main executable", "C:\\Windows\\System32\\kernel32.dll",
         {"C:\\Windows\\System32\\kernel32.dll"}, false},
        {"a main executable in a folder named like the installation's and more", "Main executable",
         "C:\\Program Files\\Vela Demo Test2\\demo.exe", {"C:\\Program Files\\Vela Demo Test2\\demo.exe"}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Installed installed;
        installed.machine.SetValue(kProductKey, c.name, c.value);
        UninstallReport report = installed.Uninstall();
        std::vector<std::string> refused = Subjects(report.refused);
        // The program appears in the list of refusals once more when it is
        // refused as a file too; only its presence matters.
        for (const std::string& expected : c.refused)
            EXPECT_NE(std::find(refused.begin(), refused.end(), expected), refused.end()) << expected;
        // A run is any log entry starting with "run "; RunAndWait logs even attempts that never
        // start.
        const bool run = std::any_of(installed.machine.log.begin(), installed.machine.log.end(),
                                     [](const std::string& entry) { return entry.rfind("run ", 0) == 0; });
        EXPECT_EQ(run, c.programRun);
        EXPECT_TRUE(installed.machine.HasFolder("C:\\Program Files"));
        EXPECT_TRUE(installed.machine.HasFolder("C:\\Users\\Ann\\Start Menu\\Programs"));
        EXPECT_TRUE(installed.machine.HasFile("C:\\Program Files\\Other\\other.exe"));
        EXPECT_TRUE(installed.machine.HasFile("C:\\Windows\\System32\\kernel32.dll"));
    }
}

// Each key is either shared by products or, in the last case, absent. A record that looks complete
// under any of them must give an unusable plan with no steps, a reason naming the key, and no
// changes.
TEST(Uninstall, UsesNoRecordUnderAKeyEveryProductShares) {
    const char* keys[] = {"SOFTWARE",
                          "SOFTWARE\\Microsoft",
                          "SOFTWARE\\Classes",
                          "SOFTWARE\\Classes\\VelaDemo.Document",
                          "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall",
                          "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Vela Demo",
                          "SOFTWARE\\Wow6432Node",
                          "SOFTWARE\\Wow6432Node\\Vela Demo",
                          "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\iexplore.exe",
                          "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run",
                          "SYSTEM\\Vela Demo",
                          "Software\\Vela Tests\\Missing"};
    for (const char* key : keys) {
        SCOPED_TRACE(key);
        Installed installed;
        // A record that looks complete under that key.
        installed.machine.SetValue(key, "Path", std::string(kFolder) + "\\");
        installed.machine.SetValue(key, "0.file", std::string(kFolder) + "\\demo.exe");
        installed.machine.SetValue(key, "0.regkey", key);
        // The key is erased after being filled, so the record key does not exist; the parent keys
        // SetValue created remain.
        if (std::string(key).find("Missing") != std::string::npos)
            installed.machine.keys.erase(Lower(key));
        UninstallRecord record = ReadUninstallRecord(installed.machine, key);
        UninstallPlan plan = PlanUninstall(record, installed.machine.Folders(), installed.own);
        EXPECT_FALSE(plan.usable);
        EXPECT_TRUE(plan.steps.empty());
        EXPECT_NE(plan.unusableWhy.find(key), std::string::npos) << plan.unusableWhy;
        RunUninstall(plan, installed.machine);
        // An empty log shows that running the unusable plan neither removed nor ran anything.
        EXPECT_TRUE(installed.machine.log.empty());
    }
}

// A key without the installer's mark is a record only when an earlier
// installer wrote it whole; otherwise nothing in it is touched. The mark makes
// the same key a record.
TEST(Uninstall, TakesAKeyForARecordByItsMarkOrAsAWholeEarlierRecord) {
    const std::string entry = kUninstallEntry;
    struct Case {
        const char* what;
        // Each damage breaks one thing that makes an unmarked key count as a record written in
        // full by an earlier installer.
        std::function<void(MemoryMachine&)> damage;
    } cases[] = {
        {"the last regkey is not the product key",
         [](MemoryMachine& m) { m.SetValue(kProductKey, "3.regkey", kExtension); }},
        {"no regkey at all",
         [](MemoryMachine& m) {
             // Removes "0.regkey" to "3.regkey", all the keys the fixture lists.
             for (int i = 0; i < 4; i++)
                 m.RemoveValue(kProductKey, std::to_string(i) + ".regkey");
         }},
        {"the Uninstall entry starts another key",
         [&](MemoryMachine& m) { m.SetValue(entry, "UninstallString", "\"C:\\x\\u.exe\" Software\\Other"); }},
        {"no Uninstall entry", [&](MemoryMachine& m) { m.RemoveValue(entry, "UninstallString"); }},
        {"no product", [](MemoryMachine& m) { m.RemoveValue(kProductKey, "Product"); }},
        {"a product with a backslash",
         [](MemoryMachine& m) { m.SetValue(kProductKey, "Product", "Vela Demo\\..\\Other"); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Every damage is tried twice on a fresh installation: without the mark nothing may
        // change, and with it the whole removal must happen.
        for (bool marked : {false, true}) {
            Installed installed;
            c.damage(installed.machine);
            if (marked)
                installed.machine.SetValue(kProductKey, "Vela record", "1");
            UninstallRecord record = ReadUninstallRecord(installed.machine, kProductKey);
            UninstallPlan plan = PlanUninstall(record, installed.machine.Folders(), installed.own);
            EXPECT_EQ(plan.usable, marked) << plan.unusableWhy;
            RunUninstall(plan, installed.machine);
            // demo.exe and the product key are gone exactly when the plan was usable.
            EXPECT_EQ(installed.machine.HasFile(std::string(kFolder) + "\\demo.exe"), !marked);
            EXPECT_EQ(installed.machine.HasKey(kProductKey), !marked);
        }
    }
    // Whole, with the mark: the mark goes with the rest.
    Installed installed;
    installed.machine.SetValue(kProductKey, "Vela record", "1");
    EXPECT_TRUE(installed.Uninstall().Clean());
    // The product key goes, mark value included.
    EXPECT_FALSE(installed.machine.HasKey(kProductKey));
}

// A product name is one key name: with a backslash in it, "Product" would
// name a key below another product's Uninstall entry.
TEST(Uninstall, AProductNameReachesNoOtherUninstallEntry) {
    const std::string other = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Other";
    Installed installed;
    // The mark makes the record usable even though "Product" contains a backslash.
    installed.machine.SetValue(kProductKey, "Vela record", "1");
    installed.machine.SetValue(other + "\\Part", "DisplayName", "Other part");
    installed.machine.SetValue(other + "\\Part", "UninstallString", "other.exe");
    installed.machine.SetValue(kProductKey, "Product", "Other\\Part");
    installed.ListKey(other + "\\Part");
    UninstallReport report = installed.Uninstall();
    // The product's own entry is no longer named by "Product" either.
    EXPECT_EQ(Subjects(report.refused), (std::vector<std::string>{kUninstallEntry, other + "\\Part"}));
    std::string value;
    // Both values of the other product's entry are still there afterwards.
    EXPECT_TRUE(installed.machine.ReadString(other + "\\Part", "DisplayName", value));
    EXPECT_TRUE(installed.machine.ReadString(other + "\\Part", "UninstallString", value));
}

// An installation without a program group put its shortcuts straight into the
// Programs menu and recorded no "Program folder": they go, the menu stays.
TEST(Uninstall, RemovesShortcutsStraightInTheProgramsMenu) {
    const std::string link = "C:\\Users\\Ann\\Start Menu\\Programs\\Vela Demo.lnk";
    Installed installed;
    // Without "Program folder" no group is recorded, so the fixture's group shortcuts are refused.
    installed.machine.RemoveValue(kProductKey, "Program folder");
    installed.machine.AddFile(link);
    installed.List(link);
    UninstallReport report = installed.Uninstall();
    // (The fixture's group shortcuts are refused now that no group is recorded.)
    const std::vector<std::string> refused = Subjects(report.refused);
    // The shortcut straight in the Programs menu is not refused, and the next checks show it
    // removed while the menu folder stays.
    EXPECT_EQ(std::count(refused.begin(), refused.end(), link), 0);
    EXPECT_FALSE(installed.machine.HasFile(link));
    EXPECT_TRUE(installed.machine.HasFolder("C:\\Users\\Ann\\Start Menu\\Programs"));
}

// A record that names the installation by short (8.3) names is the same
// installation: everything goes as with the long names.
TEST(Uninstall, ShortNamesAreTheFoldersTheyName) {
    Installed installed;
    // Short names map to the long folder through LongPath, so the record is treated as the same
    // installation and the removal must be clean.
    installed.machine.SetValue(kProductKey, "Path", "C:\\PROGRA~1\\VELADE~1\\");
    installed.machine.SetValue(kProductKey, "0.file", "c:\\progra~1\\velade~1\\demo.exe");
    UninstallReport report = installed.Uninstall();
    // On failure, the message shows the first refused subject, if there is one.
    EXPECT_TRUE(report.Clean()) << (report.refused.empty() ? "" : report.refused[0].subject);
    EXPECT_FALSE(installed.machine.HasFolder(kFolder));
}

// A class is removed only while it is still the product's: its open command
// or its icon names a file in the installation folder. One that another
// program has taken over since is left whole and reported as kept.
TEST(Uninstall, LeavesAClassAnotherProgramHasTakenOver) {
    const std::string command = std::string(kClass) + "\\shell\\open\\command";
    const std::string icon = std::string(kClass) + "\\DefaultIcon";
    struct Case {
        const char* what;
        const char* command;  // nullptr: as the installation wrote it
        const char* icon;
        bool removed;
    } cases[] = {
        {"both another program's", "\"C:\\Program Files\\Other\\other.exe\" \"%1\"",
         "C:\\Program Files\\Other\\other.exe,0", false},
        {"a folder named like the installation's and more", "\"C:\\Program Files\\Vela Demo Test2\\x.exe\" %1",
         "C:\\Program Files\\Vela Demo Test2\\x.exe,0", false},
        {"the command another's, the icon still ours", "other.exe %1", nullptr, true},
        {"unquoted, ours", "C:\\Program Files\\Vela Demo Test\\demo.exe", nullptr, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Installed installed;
        // A null entry keeps the fixture's value, which names demo.exe.
        if (c.command != nullptr)
            installed.machine.SetValue(command, "", c.command);
        if (c.icon != nullptr)
            installed.machine.SetValue(icon, "", c.icon);
        UninstallReport report = installed.Uninstall();
        std::string value;
        // The class's values are still readable exactly when the class was left.
        EXPECT_EQ(installed.machine.ReadString(command, "", value), !c.removed);
        EXPECT_EQ(installed.machine.ReadString(kClass, "", value), !c.removed);
        // A class that was left appears exactly once in the kept list.
        EXPECT_EQ(std::count(report.kept.begin(), report.kept.end(), kClass), c.removed ? 0 : 1);
        // The product key goes in every case, whatever happens to the class.
        EXPECT_FALSE(installed.machine.HasKey(kProductKey));
    }
}

TEST(Uninstall, ReportsWhatCouldNotBeRemovedAndGoesOn) {
    Installed installed;
    // Marks readme.txt locked, so RemoveFile returns Failed for it.
    installed.machine.locked.insert(Lower(std::string(kFolder) + "\\docs\\readme.txt"));
    UninstallReport report = installed.Uninstall();
    EXPECT_EQ(report.failed, std::vector<std::string>{std::string(kFolder) + "\\docs\\readme.txt"});
    // docs still holds readme.txt and the installation folder still holds docs, so both are kept,
    // in that order.
    EXPECT_EQ(report.kept, (std::vector<std::string>{std::string(kFolder) + "\\docs", kFolder}));
    EXPECT_FALSE(report.Clean());
    EXPECT_FALSE(installed.machine.HasFile(std::string(kFolder) + "\\demo.exe"));
    // The record stays, with its Uninstall entry, so that another run can
    // finish the job; that run removes the rest and the record.
    EXPECT_TRUE(installed.machine.HasKey(kUninstallEntry));
    std::string value;
    // readme.txt is "2.file"; the record still lists it for the next run.
    EXPECT_TRUE(installed.machine.ReadString(kProductKey, "2.file", value));
    installed.machine.locked.clear();
    // The second run finds demo.exe already removed, so the run gives NotStarted, which is
    // reported as "<program> /uninstall".
    UninstallReport again = installed.Uninstall();
    // (The program, removed by the first run, cannot be told again.)
    EXPECT_EQ(again.failed, std::vector<std::string>{std::string(kFolder) + "\\demo.exe /uninstall"});
    EXPECT_FALSE(installed.machine.HasFolder(kFolder));
    EXPECT_FALSE(installed.machine.HasKey(kUninstallEntry));
    EXPECT_FALSE(installed.machine.HasKey(kProductKey));

    // The report's lists, cut to a number of lines.
    const UninstallTexts& texts = TextsForLanguage(0x09);
    // With a limit of 2, the two kept folders give one line followed by "(1 more)".
    std::vector<ReportSection> sections = ReportSections(report, texts, 2);
    ASSERT_EQ(sections.size(), 2u);
    EXPECT_STREQ(sections[0].heading, texts.failedHeading);
    EXPECT_EQ(sections[1].lines, std::vector<std::string>{std::string(kFolder) + "\\docs"});
    EXPECT_EQ(sections[1].more, "(1 more)");
}

// A file in use goes when Windows next starts: reported as such, and the
// record goes, since nothing is left for another run.
TEST(Uninstall, AFileInUseIsScheduledAndTheRecordGoes) {
    Installed installed;
    const std::string program = std::string(kFolder) + "\\demo.exe";
    // RemoveFile reports Scheduled and leaves the file in place, yet nothing is counted as failed.
    installed.machine.inUse.insert(Lower(program));
    UninstallReport report = installed.Uninstall();
    EXPECT_EQ(report.scheduled, std::vector<std::string>{program});
    EXPECT_TRUE(report.failed.empty());
    EXPECT_FALSE(installed.machine.HasKey(kUninstallEntry));
    EXPECT_FALSE(installed.machine.HasKey(kProductKey));
    const UninstallTexts& texts = TextsForLanguage(0x19);
    std::vector<ReportSection> sections = ReportSections(report, texts);
    ASSERT_FALSE(sections.empty());
    // With nothing failed, the scheduled section comes first.
    EXPECT_STREQ(sections[0].heading, texts.scheduledHeading);
}

// A program that does not end within the minute is reported and left running;
// the rest of the removal goes on.
TEST(Uninstall, AProgramThatDoesNotEndInTimeIsReportedAndTheRestRemoved) {
    Installed installed;
    installed.machine.hangs.insert(Lower(std::string(kFolder) + "\\demo.exe"));
    UninstallReport report = installed.Uninstall();
    // The program is given 60000 ms, one minute, before the run counts as timed out.
    EXPECT_EQ(installed.machine.waited, 60000u);
    // A timeout is reported as a failure naming the program and "/uninstall"; the rest of the
    // removal goes on.
    EXPECT_EQ(report.failed, std::vector<std::string>{std::string(kFolder) + "\\demo.exe /uninstall"});
    EXPECT_FALSE(installed.machine.HasKey(kProductKey));
    EXPECT_FALSE(installed.machine.HasKey(kUninstallEntry));
}

TEST(Uninstall, AMissingProgramIsReportedAndTheRestRemoved) {
    Installed installed;
    // Only the file is erased, so its folder still exists for the run to remove.
    installed.machine.files.erase(Lower(std::string(kFolder) + "\\demo.exe"));
    UninstallReport report = installed.Uninstall();
    // The program cannot start, which is reported as a failure; the folder and the record are
    // removed all the same.
    EXPECT_EQ(report.failed, std::vector<std::string>{std::string(kFolder) + "\\demo.exe /uninstall"});
    EXPECT_FALSE(installed.machine.HasFolder(kFolder));
    EXPECT_FALSE(installed.machine.HasKey(kProductKey));
}
