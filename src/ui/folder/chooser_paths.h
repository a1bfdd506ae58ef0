// The folder chooser's decisions about path texts, which need no window: the
// path that a selected folder gives, the folder the chooser opens on, how a
// path is cut into the drive and the folder names that the tree walks, and
// the text a tree item is matched by. Paths are byte strings in the program's
// code page (the package's) with backslashes; letter case is the caller's
// business (the tree compares both sides in UTF-16 without regard to case).
#pragma once
#include <string>
#include <vector>

// The chooser's result for a selected folder: the folder's path, a backslash
// unless it ends with one already (a drive root such as C:\ does), and the
// program's folder name. An empty name leaves the trailing backslash.
std::string ComposeChosenPath(const std::string& folderPath, const std::string& folderName);

// The folder the chooser opens on: the initial path cut before its last
// backslash ("C:\Program Files\App" -> "C:\Program Files", "C:\App" -> "C:");
// empty when the path holds no backslash.
std::string InitialFolderOf(const std::string& initialPath);

// The text whose existence decides whether the tree walks to path at all:
// the path with one trailing backslash removed ("C:\Windows\" -> "C:\Windows",
// "C:\" -> "C:").
std::string ExistenceProbeOf(const std::string& path);

// True for a bare drive ("C:"), which the walk treats as existing when the
// drive's root does.
bool IsBareDrive(const std::string& path);

// A path as the tree walks it: the drive ("C:", empty when the path starts
// without one) and the folder names below it, in order, without empty names
// ("C:\Program Files\App" -> "C:", {"Program Files", "App"}).
struct FolderWalk {
    std::string drive;
    std::vector<std::string> names;
};
FolderWalk SplitFolderWalk(const std::string& path);

// How FindSibling matches a tree item against a name.
enum class SiblingMatch {
    Drive,  // by the drive of the item's file-system path
    Label,  // by the item's label in the tree
};

// The text a tree item is compared by. Drive: the drive part of the item's
// path when the path is shorter than 5 characters (a drive root "C:\" gives
// "C:"), otherwise the whole path, which can never equal a bare drive. Label:
// the label.
std::string SiblingComparisonText(SiblingMatch mode, const std::string& itemPath, const std::string& label);
