// CShellFolderTree: the folder chooser's tree view over the Windows shell
// namespace below the desktop, folders only, with the shell's own names, small
// icons and order. A branch is enumerated when it is first opened or selected,
// never before and never again, so that slow folders (network, removable
// drives) cost nothing until they are asked for.
//
// Each tree item carries a ShellTreeItem record in its parameter; the records
// and the identifier lists they own come from the shell's task allocator and
// go back to it when the tree deletes the item (OnDeleteItem). The tree does
// not subclass its control: the dialog forwards the control's notifications
// (TVN_ITEMEXPANDING, TVN_SELCHANGED, NM_RCLICK, TVN_DELETEITEM) to the
// handlers below and answers each with 0.
//
// User-interface thread only; COM must be initialised on it.
#pragma once
#include <windows.h>
#include <commctrl.h>
#include <shellapi.h>
#include <shlobj.h>

#include <string>

#include "ui/folder/chooser_paths.h"
#include "ui/framework/controls.h"

// One tree item's shell identity.
struct ShellTreeItem {
    IShellFolder* parentFolder;     // the folder holding the item; one reference held
    LPITEMIDLIST relativeIdList;    // one entry, relative to parentFolder; owned
    LPITEMIDLIST absoluteIdList;    // from the desktop down to the item; owned
};

class CShellFolderTree : public CTreeView {
public:
    // Identifier-list operations. They keep no state; the lists they return
    // belong to the caller, who frees them with the same allocator.
    static size_t GetIdListSize(LPCITEMIDLIST list);
    // A zero-filled block, or nullptr.
    static LPITEMIDLIST AllocIdList(IMalloc& allocator, size_t size);
    // The entries of first (none allowed) followed by the whole of second.
    static LPITEMIDLIST ConcatIdLists(IMalloc& allocator, LPCITEMIDLIST first, LPCITEMIDLIST second);
    // The first entry of list with a terminator.
    static LPITEMIDLIST CopyItemId(IMalloc& allocator, LPCITEMIDLIST list);
    // The shell's display name (SHGDN_NORMAL) of the item relativeList inside
    // folder, in UTF-16, into name (MAX_PATH units, the terminator included);
    // false when the shell gives none or in a form not understood.
    static bool GetDisplayName(IShellFolder* folder, LPCITEMIDLIST relativeList, wchar_t* name);
    // The system image list index for an absolute list and SHGFI_* flags.
    static int GetIconIndex(LPCITEMIDLIST absoluteList, UINT flags);

    // Gives the tree the system's small-icon image list, which stays the
    // shell's (the tree never destroys it).
    void SetSystemImageList();
    // Clears the tree and fills its top level with the desktop's folders in
    // the shell's order; the first two are expanded (and so filled).
    void PopulateRoot();
    // Walks down to path (drive, then each folder by its label), expanding on
    // the way, and selects the folder reached. A path that does not exist
    // selects nothing and changes nothing; one whose folders cannot all be
    // found in the tree removes the selection and leaves the ancestors found
    // expanded.
    void SelectPath(const std::string& path);

    // TVN_ITEMEXPANDING: fills the item's children on its first expansion.
    void OnItemExpanding(const NMTREEVIEWW& change);
    // TVN_SELCHANGED: true and the selected folder's file-system path in
    // folderPath, or false for a folder without one (a virtual folder) or no
    // selection. A selected folder that shows an expand button and has not
    // been filled is filled here and marked TVIS_EXPANDEDONCE.
    bool OnSelectionChanged(const NMTREEVIEWW& change, std::string& folderPath);
    // NM_RCLICK: selects the item under the cursor (or nothing) and, over an
    // item's icon or label, shows the shell's context menu for it.
    void OnRightClick();
    // TVN_DELETEITEM: frees the item's record and what it owns.
    void OnDeleteItem(const NMTREEVIEWW& change);

    // The shell's context menu of one item at a screen point; a chosen command
    // is run. False when the menu could not be had or shown; a failed
    // command is reported in a message box and still returns true.
    static bool ShowItemContextMenu(HWND owner, IShellFolder* parentFolder, LPCITEMIDLIST relativeList,
                                    POINT screenPoint);

    // Test hook: called after each fill of a parent item's children (the
    // desktop's fill passes TVI_ROOT).
    using FillHook = void (*)(HTREEITEM parent, void* context);
    void SetFillHook(FillHook hook, void* context) {
        fillHook_ = hook;
        fillHookContext_ = context;
    }

private:
    // Inserts the folders of folder (absolute list folderList, none for the
    // desktop) under parent, then nothing else: the caller sorts.
    void FillChildren(IShellFolder* folder, LPCITEMIDLIST folderList, HTREEITEM parent);
    // Sorts parent's children in the shell's order (IShellFolder::CompareIDs).
    void SortChildren(HTREEITEM parent);
    // Moves item along its siblings to the first whose comparison text,
    // upper-cased, equals name upper-cased; that item is made visible and
    // expanded. item becomes nullptr when none matches.
    bool FindSibling(HTREEITEM& item, const std::string& name, SiblingMatch mode);
    ShellTreeItem* RecordOf(HTREEITEM item) const;

    static int CALLBACK CompareItems(LPARAM first, LPARAM second, LPARAM context) noexcept;

    FillHook fillHook_ = nullptr;
    void* fillHookContext_ = nullptr;
};
