// The folder chooser on real windows and the real shell namespace (Wine on a
// virtual display). Each run opens the dialog on an initial path and a folder
// name; once the dialog is up, a timer of the dialog checks what initialisation
// selected and wrote, acts like the user (types, selects, expands, presses OK
// or Cancel) and checks again. The folders it walks to are made for the run
// under C:\, with a subfolder layout chosen to show the lazy enumeration.
#include <windows.h>
#include <commctrl.h>
#include <shlobj.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "l10n_test_util.h"
#include "pointer_wait.h"
#include "platform/win32/wide_text.h"
#include "platform/win32/window_tree_win32.h"
#include "resource_ids.h"
#include "ui/folder/folder_chooser_dialog.h"

namespace {

// The catalogue every chooser of these tests translates itself with.
LanguageCatalogue catalogue(Win32Windows());

const char kEnglishCaption[] = "Choose the installation folder";
constexpr UINT_PTR kActTimer = 77;
constexpr INT_PTR kUnfinished = 4711;

// The folders of one run, below C:\vela-chooser-<process id>:
//   Parent\Sub\Deep, Parent\note.txt (a file), Lazy\A, Lazy\B, Lazy2\X, Lazy2\Y, Leaf
class RunFolders {
public:
    RunFolders() {
        root = "C:\\vela-chooser-" + std::to_string(GetCurrentProcessId());
        for (const char* folder : {"", "\\Parent", "\\Parent\\Sub", "\\Parent\\Sub\\Deep", "\\Lazy", "\\Lazy\\A",
                                   "\\Lazy\\B", "\\Lazy2", "\\Lazy2\\X", "\\Lazy2\\Y", "\\Leaf"})
            CreateDirectoryA((root + folder).c_str(), nullptr);
        HANDLE file = CreateFileA((root + "\\Parent\\note.txt").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file != INVALID_HANDLE_VALUE)
            CloseHandle(file);
    }
    ~RunFolders() {
        std::error_code ignored;
        std::filesystem::remove_all(root, ignored);
    }
    std::string root;
};

// The dialog under test with a hook that acts once it is up.
class ChooserProbe : public CFolderChooserDlg {
public:
    using Action = std::function<void(ChooserProbe&)>;
    ChooserProbe(const std::string& initialPath, const std::string& name, Action action)
        : CFolderChooserDlg(nullptr, initialPath, name, catalogue), action_(std::move(action)) {}

    std::string EditText() const { return Item(IDC_FOLDER_PATH).GetText(); }
    void TypeText(const std::string& text) { Item(IDC_FOLDER_PATH).SetText(text); }
    // OK or Cancel as the buttons, Enter and Escape send them.
    void Press(WORD id) {
        finished_ = true;
        Send(WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(Item(id).Handle()));
    }
    void CloseBySystemMenu() {
        finished_ = true;
        Send(WM_SYSCOMMAND, SC_CLOSE, 0);
    }

    // The file-system path of an item, or "" for none or a virtual folder.
    std::string PathOf(HTREEITEM item) const {
        if (item == nullptr)
            return "";
        auto* record = reinterpret_cast<const ShellTreeItem*>(tree.GetItemData(item));
        char found[MAX_PATH];
        if (record == nullptr || !SHGetPathFromIDListA(record->absoluteIdList, found))
            return "";
        return found;
    }
    std::string SelectedPath() const { return PathOf(tree.GetSelectedItem()); }
    // An item's label in the program's texts.
    std::string Label(HTREEITEM item) const {
        const wide_text::Wide shown = tree.GetItemText(item);
        std::string label;
        wide_text::Narrow(shown.c_str(), static_cast<int>(shown.size()), label);
        return label;
    }
    // The child of parent whose label is label, or nullptr.
    HTREEITEM ChildLabelled(HTREEITEM parent, const std::string& label) const {
        for (HTREEITEM item = tree.GetChildItem(parent); item != nullptr; item = tree.GetNextSiblingItem(item))
            if (Label(item) == label)
                return item;
        return nullptr;
    }
    std::vector<std::string> ChildLabels(HTREEITEM parent) const {
        std::vector<std::string> labels;
        for (HTREEITEM item = tree.GetChildItem(parent); item != nullptr; item = tree.GetNextSiblingItem(item))
            labels.push_back(Label(item));
        return labels;
    }
    // The children flag as the control holds it (1: the expand button shows before the children are known).
    // Whether the shell says the item has subfolders (SFGAO_HASSUBFOLDER). Wine
    // says so for every file-system folder, Windows only where there are some.
    bool ShellSaysSubfolders(HTREEITEM item) const {
        auto* record = reinterpret_cast<const ShellTreeItem*>(tree.GetItemData(item));
        LPCITEMIDLIST relative = record->relativeIdList;
        ULONG attributes = SFGAO_HASSUBFOLDER;
        return SUCCEEDED(record->parentFolder->GetAttributesOf(1, &relative, &attributes)) &&
               (attributes & SFGAO_HASSUBFOLDER) != 0;
    }
    int ChildrenFlag(HTREEITEM item) const {
        TVITEMW query = {};
        query.mask = TVIF_CHILDREN;
        query.hItem = item;
        return tree.GetItem(query) ? query.cChildren : -1;
    }

    // What initialisation left, taken before the action runs.
    std::string editAtStart;
    std::string selectedAtStart;
    bool selectionAtStart = false;
    std::string captionAtStart;
    HWND focusAtStart = nullptr;
    HWND okButtonAtStart = nullptr;

protected:
    bool OnInitDialog() override {
        bool result = CFolderChooserDlg::OnInitDialog();
        editAtStart = EditText();
        selectionAtStart = tree.GetSelectedItem() != nullptr;
        selectedAtStart = SelectedPath();
        captionAtStart = GetText();
        SetTimer(Handle(), kActTimer, HoldMilliseconds(), nullptr);
        return result;
    }
    void OnTimer(UINT_PTR id) override {
        if (id != kActTimer)
            return;
        KillTimer(Handle(), kActTimer);
        focusAtStart = GetFocus();
        okButtonAtStart = okButton.Handle();
        action_(*this);
        // An action that stopped at a failed assertion leaves the dialog open: end it.
        if (!finished_)
            EndDialog(kUnfinished);
    }

private:
    // VELA_CHOOSER_HOLD_MS keeps each dialog on screen that long before the
    // action runs, for a screenshot.
    static UINT HoldMilliseconds() {
        const char* hold = std::getenv("VELA_CHOOSER_HOLD_MS");
        return hold != nullptr ? static_cast<UINT>(std::atoi(hold)) : 20;
    }

    Action action_;
    bool finished_ = false;
};

class FolderChooserTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        CoInitialize(nullptr);
        folders_ = new RunFolders;
        // An English catalogue with the chooser's texts, as a package would carry it.
        packagePath_ = new std::filesystem::path(std::filesystem::temp_directory_path() /
                                                 ("vela-chooser-" + std::to_string(GetCurrentProcessId()) + ".pkg"));
        package_ = l10n_test::MakePackage(*packagePath_,
                                          {{"English.clg", std::string("[Browse]\n0=") + kEnglishCaption +
                                                               "\n1=OK\n2=Cancel\n"}})
                       .release();
        catalogue.SetArchive(package_);
        catalogue.AddLanguage("English", "English.clg");
        catalogue.SelectLanguage("English");
    }
    static void TearDownTestSuite() {
        catalogue.SetArchive(nullptr);
        delete package_;
        std::error_code ignored;
        std::filesystem::remove(*packagePath_, ignored);
        delete packagePath_;
        delete folders_;
        CoUninitialize();
    }
    static const std::string& Root() { return folders_->root; }

    static RunFolders* folders_;
    static std::filesystem::path* packagePath_;
    static TPackageArchive* package_;
};
RunFolders* FolderChooserTest::folders_ = nullptr;
std::filesystem::path* FolderChooserTest::packagePath_ = nullptr;
TPackageArchive* FolderChooserTest::package_ = nullptr;

TEST_F(FolderChooserTest, OpensOnTheParentOfTheInitialPath) {
    const std::string root = Root();
    struct Case {
        const char* what;
        std::string initial;
        std::string name;
        std::string selected;  // "" : nothing selected
        std::string edit;
    };
    std::string upperRoot = root;
    CharUpperBuffA(upperRoot.data(), static_cast<DWORD>(upperRoot.size()));
    const Case cases[] = {
        {"existing parent", root + "\\Parent\\Old", "App", root + "\\Parent", root + "\\Parent\\App"},
        {"deeper parent", root + "\\Parent\\Sub\\Old", "Tool", root + "\\Parent\\Sub", root + "\\Parent\\Sub\\Tool"},
        {"drive root", "C:\\Old", "App", "C:\\", "C:\\App"},
        {"empty folder name", root + "\\Parent\\Old", "", root + "\\Parent", root + "\\Parent\\"},
        {"other letter case", upperRoot + "\\PARENT\\Old", "App", root + "\\Parent", root + "\\Parent\\App"},
        {"missing parent", root + "\\Missing\\App", "App", "", root + "\\Missing\\App"},
        {"no backslash", "App", "App", "", "App"},
        {"parent is a file", root + "\\Parent\\note.txt\\App", "App", "", root + "\\Parent\\note.txt\\App"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        bool parentExpanded = false;
        ChooserProbe chooser(c.initial, c.name, [&](ChooserProbe& dialog) {
            // The walk left the ancestors it matched expanded, also when it stopped short.
            HTREEITEM item = dialog.tree.GetSelectedItem();
            if (item == nullptr) {
                for (HTREEITEM top = dialog.tree.GetRootItem(); top != nullptr && !parentExpanded;
                     top = dialog.tree.GetNextSiblingItem(top))
                    for (HTREEITEM drive = dialog.tree.GetChildItem(top); drive != nullptr;
                         drive = dialog.tree.GetNextSiblingItem(drive))
                        if (dialog.PathOf(drive) == "C:\\")
                            parentExpanded = dialog.tree.GetItemState(drive, TVIS_EXPANDED) != 0;
            }
            dialog.Press(IDCANCEL);
        });
        EXPECT_EQ(chooser.DoModal(), IDCANCEL);
        EXPECT_EQ(chooser.selectionAtStart, !c.selected.empty());
        EXPECT_EQ(chooser.selectedAtStart, c.selected);
        EXPECT_EQ(chooser.editAtStart, c.edit);
        EXPECT_EQ(chooser.captionAtStart, kEnglishCaption);
        if (c.selected.empty() && c.initial.find('\\') != std::string::npos && c.what != std::string("missing parent")) {
            EXPECT_TRUE(parentExpanded) << "drive C: stays expanded after a walk that stopped below it";
        }
    }
}

TEST_F(FolderChooserTest, OkReturnsTheEditTextAndCancelOrCloseReturnCancel) {
    const std::string initial = Root() + "\\Parent\\Old";
    struct Case {
        const char* what;
        std::function<void(ChooserProbe&)> action;
        INT_PTR result;
        std::string path;  // checked after IDOK only
    };
    const std::string typed = "D:\\Typed\\\xCF\xF0\xEE\xE3\xF0\xE0\xEC\xEC\xE0";  // code page 1251 text
    const Case cases[] = {
        {"OK as opened", [](ChooserProbe& d) { d.Press(IDOK); }, IDOK, Root() + "\\Parent\\App"},
        {"typed text",
         [&](ChooserProbe& d) {
             d.TypeText(typed);
             d.Press(IDOK);
         },
         IDOK, typed},
        {"emptied field",
         [](ChooserProbe& d) {
             d.TypeText("");
             d.Press(IDOK);
         },
         IDOK, ""},
        {"Cancel", [&](ChooserProbe& d) {
             d.TypeText(typed);
             d.Press(IDCANCEL);
         },
         IDCANCEL, ""},
        {"close box", [](ChooserProbe& d) { d.CloseBySystemMenu(); }, IDCANCEL, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The caller's path changes only on IDOK, as the setup dialog's Browse does it.
        std::string callersPath = initial;
        ChooserProbe chooser(callersPath, "App", c.action);
        INT_PTR result = chooser.DoModal();
        EXPECT_EQ(result, c.result);
        if (result == IDOK)
            callersPath = chooser.path;
        EXPECT_EQ(callersPath, c.result == IDOK ? c.path : initial);
        // The focus went to the first tab stop, the OK button.
        EXPECT_EQ(chooser.focusAtStart, chooser.okButtonAtStart);
        EXPECT_NE(chooser.okButtonAtStart, nullptr);
    }
}

TEST_F(FolderChooserTest, VirtualFolderLeavesTheTextAndAFolderReplacesIt) {
    ChooserProbe chooser(Root() + "\\Parent\\Old", "App", [&](ChooserProbe& dialog) {
        dialog.TypeText("typed");
        // A top-level item without a file-system path: the computer, the network.
        HTREEITEM virtualFolder = nullptr;
        for (HTREEITEM top = dialog.tree.GetRootItem(); top != nullptr && virtualFolder == nullptr;
             top = dialog.tree.GetNextSiblingItem(top))
            if (dialog.PathOf(top).empty())
                virtualFolder = top;
        ASSERT_NE(virtualFolder, nullptr);
        ASSERT_TRUE(dialog.tree.SelectItem(virtualFolder));
        EXPECT_EQ(dialog.EditText(), "typed");
        EXPECT_EQ(dialog.path, Root() + "\\Parent\\App");

        // Selecting a folder discards what was typed.
        HTREEITEM folder = nullptr;
        for (HTREEITEM top = dialog.tree.GetRootItem(); top != nullptr && folder == nullptr;
             top = dialog.tree.GetNextSiblingItem(top))
            for (HTREEITEM drive = dialog.tree.GetChildItem(top); drive != nullptr && folder == nullptr;
                 drive = dialog.tree.GetNextSiblingItem(drive))
                if (dialog.PathOf(drive) == "C:\\")
                    folder = drive;
        ASSERT_NE(folder, nullptr);
        dialog.TypeText("typed again");
        ASSERT_TRUE(dialog.tree.SelectItem(folder));
        EXPECT_EQ(dialog.EditText(), "C:\\App");
        dialog.Press(IDOK);
    });
    EXPECT_EQ(chooser.DoModal(), IDOK);
    EXPECT_EQ(chooser.path, "C:\\App");
}

// Counts the fills of each parent item.
void CountFill(HTREEITEM parent, void* context) {
    ++(*static_cast<std::map<HTREEITEM, int>*>(context))[parent];
}

TEST_F(FolderChooserTest, EachBranchIsEnumeratedOnce) {
    std::map<HTREEITEM, int> fills;
    ChooserProbe chooser(Root() + "\\Leaf\\Old", "App", [&](ChooserProbe& dialog) {
        CShellFolderTree& tree = dialog.tree;
        tree.SetFillHook(CountFill, &fills);
        HTREEITEM leaf = tree.GetSelectedItem();
        ASSERT_EQ(dialog.PathOf(leaf), Root() + "\\Leaf");
        HTREEITEM runRoot = tree.GetParentItem(leaf);
        HTREEITEM lazy = dialog.ChildLabelled(runRoot, "Lazy");
        HTREEITEM lazy2 = dialog.ChildLabelled(runRoot, "Lazy2");
        ASSERT_TRUE(lazy != nullptr && lazy2 != nullptr);
        // Folders with subfolders show the expand button before they are
        // filled; a folder shows none when the shell says it has no subfolders.
        EXPECT_EQ(dialog.ChildrenFlag(lazy), 1);
        for (HTREEITEM child = tree.GetChildItem(runRoot); child != nullptr; child = tree.GetNextSiblingItem(child))
            EXPECT_EQ(dialog.ChildrenFlag(child), dialog.ShellSaysSubfolders(child) ? 1 : 0)
                << dialog.Label(child);
        EXPECT_EQ(tree.GetChildItem(lazy), nullptr) << "not enumerated before it is opened";

        // Expand, collapse, expand: one enumeration, each child once.
        tree.Expand(lazy, TVE_EXPAND);
        tree.Expand(lazy, TVE_COLLAPSE);
        tree.Expand(lazy, TVE_EXPAND);
        EXPECT_EQ(fills[lazy], 1);
        EXPECT_EQ(dialog.ChildLabels(lazy), (std::vector<std::string>{"A", "B"}));

        // Selecting a folder with subfolders fills it; expanding it afterwards does not again.
        tree.SelectItem(lazy2);
        EXPECT_EQ(fills[lazy2], 1);
        EXPECT_NE(tree.GetItemState(lazy2, TVIS_EXPANDEDONCE), 0u);
        EXPECT_EQ(dialog.EditText(), Root() + "\\Lazy2\\App");
        tree.Expand(lazy2, TVE_EXPAND);
        EXPECT_EQ(fills[lazy2], 1);
        EXPECT_EQ(dialog.ChildLabels(lazy2), (std::vector<std::string>{"X", "Y"}));
        EXPECT_NE(tree.GetItemState(lazy2, TVIS_EXPANDED), 0u);

        // The folder that was filled first is not filled again when selected.
        tree.SelectItem(lazy);
        EXPECT_EQ(fills[lazy], 1);
        EXPECT_EQ(fills.size(), 2u) << "no other branch was enumerated";
        dialog.Press(IDCANCEL);
    });
    EXPECT_EQ(chooser.DoModal(), IDCANCEL);
}

TEST_F(FolderChooserTest, TopLevelIsTheDesktopsFoldersWithTheFirstTwoFilled) {
    ChooserProbe chooser("App", "App", [&](ChooserProbe& dialog) {
        CShellFolderTree& tree = dialog.tree;
        EXPECT_NE(tree.Send(TVM_GETIMAGELIST, TVSIL_NORMAL), 0) << "the system image list";
        int position = 0;
        bool computerFound = false;
        for (HTREEITEM top = tree.GetRootItem(); top != nullptr; top = tree.GetNextSiblingItem(top), ++position) {
            SCOPED_TRACE(dialog.Label(top));
            EXPECT_NE(tree.GetItemData(top), 0) << "every item has its record";
            bool filled = tree.GetItemState(top, TVIS_EXPANDEDONCE) != 0;
            EXPECT_EQ(filled, position < 2);
            if (position >= 2) {
                EXPECT_EQ(tree.GetChildItem(top), nullptr);
            }
            for (HTREEITEM child = tree.GetChildItem(top); child != nullptr; child = tree.GetNextSiblingItem(child))
                computerFound = computerFound || dialog.PathOf(child) == "C:\\";
        }
        EXPECT_GE(position, 2);
        EXPECT_TRUE(computerFound) << "drive C: lies below one of the first two top-level items";
        dialog.Press(IDCANCEL);
    });
    EXPECT_EQ(chooser.DoModal(), IDCANCEL);
}

// Set while a context menu is open: the timer that closes it saw it.
bool menuSeen = false;

// Closes a popup menu once it shows (the menu's own loop dispatches timers).
void CALLBACK CloseMenu(HWND, UINT, UINT_PTR timer, DWORD) noexcept {
    HWND menu = FindWindowA("#32768", nullptr);
    if (menu != nullptr && IsWindowVisible(menu)) {
        menuSeen = true;
        KillTimer(nullptr, timer);
        EndMenu();
    }
}

TEST_F(FolderChooserTest, RightClickSelectsAndOffersTheMenuOnlyOverIconOrLabel) {
    ChooserProbe chooser(Root() + "\\Parent\\Old", "App", [&](ChooserProbe& dialog) {
        CShellFolderTree& tree = dialog.tree;
        HTREEITEM parent = tree.GetSelectedItem();
        ASSERT_EQ(dialog.PathOf(parent), Root() + "\\Parent");
        // TVM_GETITEMRECT takes the item in the rectangle it fills.
        RECT label = {};
        std::memcpy(&label, &parent, sizeof parent);
        ASSERT_TRUE(tree.Send(TVM_GETITEMRECT, TRUE, reinterpret_cast<LPARAM>(&label)));
        auto rightClickAt = [&](int x, int y) {
            POINT point = {x, y};
            ClientToScreen(tree.Handle(), &point);
            SetCursorPos(point.x, point.y);
            // The tree asks where the pointer is: it must report the new place.
            ASSERT_TRUE(vela::test::MovePointer(point)) << "the pointer did not stay where it was moved";
            menuSeen = false;
            UINT_PTR timer = SetTimer(nullptr, 0, 50, CloseMenu);
            tree.OnRightClick();
            KillTimer(nullptr, timer);
        };

        // Left of the label (the expand button and indent): the item is selected, no menu.
        tree.SelectItem(nullptr);
        rightClickAt(label.left - 20, (label.top + label.bottom) / 2);
        EXPECT_EQ(tree.GetSelectedItem(), parent);
        EXPECT_FALSE(menuSeen);

        // On the label: the item is selected and the shell's menu shows; dismissed, nothing runs.
        tree.SelectItem(nullptr);
        rightClickAt(label.left + 3, (label.top + label.bottom) / 2);
        EXPECT_EQ(tree.GetSelectedItem(), parent);
        EXPECT_TRUE(menuSeen);
        EXPECT_EQ(dialog.EditText(), Root() + "\\Parent\\App");

        // Below the last item, with every top-level branch closed: no item, no selection, no menu.
        for (HTREEITEM top = tree.GetRootItem(); top != nullptr; top = tree.GetNextSiblingItem(top))
            tree.Expand(top, TVE_COLLAPSE);
        RECT client = tree.ClientRect();
        rightClickAt(client.right / 2, client.bottom - 4);
        EXPECT_EQ(tree.GetSelectedItem(), nullptr);
        EXPECT_FALSE(menuSeen);
        dialog.Press(IDCANCEL);
    });
    EXPECT_EQ(chooser.DoModal(), IDCANCEL);
}

}  // namespace
