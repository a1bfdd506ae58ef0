/*
 * Pure string work behind the folder chooser: each function takes backslash paths and returns a
 * new string without touching the file system, so the tree and the dialog share one set of cutting
 * rules. DriveOf is the common test for a leading drive letter and colon, used by the bare-drive
 * test, the walk split and the drive comparison.
 */
#include "ui/folder/chooser_paths.h"

namespace {

// "C:..." -> "C:"; empty when the path does not start with a drive letter and a colon.
std::string DriveOf(const std::string& path) {
    if (path.size() >= 2 && path[1] == ':' && path[0] != '\\')
        return path.substr(0, 2);
    return std::string();
}

}  // namespace

std::string ComposeChosenPath(const std::string& folderPath, const std::string& folderName) {
    std::string path = folderPath;
    if (path.empty() || path.back() != '\\')
        path += '\\';
    path += folderName;
    return path;
}

std::string InitialFolderOf(const std::string& initialPath) {
    size_t last = initialPath.rfind('\\');
    return last == std::string::npos ? std::string() : initialPath.substr(0, last);
}

std::string ExistenceProbeOf(const std::string& path) {
    if (!path.empty() && path.back() == '\\')
        return path.substr(0, path.size() - 1);
    return path;
}

bool IsBareDrive(const std::string& path) {
    return path.size() == 2 && DriveOf(path) == path;
}

FolderWalk SplitFolderWalk(const std::string& path) {
    FolderWalk walk;
    walk.drive = DriveOf(path);
    size_t start = walk.drive.size();
    while (start < path.size()) {
        size_t end = path.find('\\', start);
        if (end == std::string::npos)
            end = path.size();
        if (end > start)
            walk.names.push_back(path.substr(start, end - start));
        // start steps past the backslash, and a doubled backslash gives an empty span that the
        // size test drops: "C:\\A\" yields the drive "C:" and just {"A"}.
        start = end + 1;
    }
    return walk;
}

std::string SiblingComparisonText(SiblingMatch mode, const std::string& itemPath, const std::string& label) {
    if (mode == SiblingMatch::Label)
        return label;
    return itemPath.size() < 5 ? DriveOf(itemPath) : itemPath;
}
