// The chooser's path texts: the composed result, the folder it opens on, the
// existence probe, the walk's parts and the texts tree items are matched by.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ui/folder/chooser_paths.h"

namespace {

TEST(ChooserPaths, ComposedPathHasOneBackslashBeforeTheFolderName) {
    struct Case {
        const char* folder;
        const char* name;
        const char* expected;
    };
    const Case cases[] = {
        {"C:\\Program Files", "App", "C:\\Program Files\\App"},
        {"D:\\", "App", "D:\\App"},                                  // drive root: no doubled backslash
        {"C:\\Windows", "", "C:\\Windows\\"},                        // empty name keeps the backslash
        {"C:\\Windows\\", "", "C:\\Windows\\"},
        {"\\\\server\\share", "My App", "\\\\server\\share\\My App"},
        {"C:\\Program Files", "Vendor\\App", "C:\\Program Files\\Vendor\\App"},
        {"", "App", "\\App"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ComposeChosenPath(c.folder, c.name), c.expected) << c.folder << " + " << c.name;
}

TEST(ChooserPaths, InitialFolderIsTheTextBeforeTheLastBackslash) {
    struct Case {
        const char* initial;
        const char* expected;
    };
    const Case cases[] = {
        {"C:\\Program Files\\App", "C:\\Program Files"},
        {"C:\\App", "C:"},
        {"C:\\", "C:"},
        {"C:\\Program Files\\App\\", "C:\\Program Files\\App"},  // a trailing backslash is the last one
        {"App", ""},
        {"", ""},
        {"\\App", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(InitialFolderOf(c.initial), c.expected) << c.initial;
}

TEST(ChooserPaths, ExistenceProbeDropsOneTrailingBackslash) {
    EXPECT_EQ(ExistenceProbeOf("C:\\Windows\\"), "C:\\Windows");
    EXPECT_EQ(ExistenceProbeOf("C:\\Windows\\\\"), "C:\\Windows\\");
    EXPECT_EQ(ExistenceProbeOf("C:\\"), "C:");
    EXPECT_EQ(ExistenceProbeOf("C:\\Windows"), "C:\\Windows");
    EXPECT_EQ(ExistenceProbeOf(""), "");

    EXPECT_TRUE(IsBareDrive("C:"));
    EXPECT_TRUE(IsBareDrive("z:"));
    EXPECT_FALSE(IsBareDrive("C:\\"));
    EXPECT_FALSE(IsBareDrive("C"));
    EXPECT_FALSE(IsBareDrive("\\:"));
    EXPECT_FALSE(IsBareDrive(""));
}

TEST(ChooserPaths, WalkSplitsDriveAndFolderNames) {
    struct Case {
        const char* path;
        const char* drive;
        std::vector<std::string> names;
    };
    const Case cases[] = {
        {"C:\\Program Files\\App", "C:", {"Program Files", "App"}},
        {"C:\\Program Files\\", "C:", {"Program Files"}},
        {"C:\\", "C:", {}},
        {"C:", "C:", {}},
        {"C:\\a\\\\b\\", "C:", {"a", "b"}},           // empty names between doubled backslashes are skipped
        {"\\\\server\\share", "", {"server", "share"}},  // no drive: no drive item can match
        {"Program Files", "", {"Program Files"}},
    };
    for (const Case& c : cases) {
        FolderWalk walk = SplitFolderWalk(c.path);
        EXPECT_EQ(walk.drive, c.drive) << c.path;
        EXPECT_EQ(walk.names, c.names) << c.path;
    }
}

TEST(ChooserPaths, SiblingsAreMatchedByDriveOrLabel) {
    struct Case {
        SiblingMatch mode;
        const char* itemPath;
        const char* label;
        const char* expected;
    };
    const Case cases[] = {
        {SiblingMatch::Drive, "C:\\", "Local Disk (C:)", "C:"},
        {SiblingMatch::Drive, "D:\\", "", "D:"},
        // A folder's path is 5 characters or longer and cannot equal a bare drive.
        {SiblingMatch::Drive, "C:\\ab", "ab", "C:\\ab"},
        {SiblingMatch::Drive, "C:\\Users\\Documents", "Documents", "C:\\Users\\Documents"},
        // A short path without a drive letter gives no drive.
        {SiblingMatch::Drive, "\\\\a", "a", ""},
        {SiblingMatch::Label, "C:\\Program Files", "Program Files", "Program Files"},
        {SiblingMatch::Label, "C:\\Users\\Me\\Documents", "My Documents", "My Documents"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SiblingComparisonText(c.mode, c.itemPath, c.label), c.expected) << c.itemPath;
}

}  // namespace
