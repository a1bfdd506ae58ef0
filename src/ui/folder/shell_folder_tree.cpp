/*
 * Fills and drives a tree view of the shell namespace: PopulateRoot fills the desktop's folders,
 * OnItemExpanding and OnSelectionChanged fill a branch on first use through FillChildren and
 * SortChildren, and SelectPath walks the filled tree by drive and then by folder labels. Every
 * item's parameter points to a ShellTreeItem from the shell allocator that holds one reference on
 * its parent folder and two identifier lists; that reference and those lists are released only in
 * OnDeleteItem. The static identifier-list helpers wrap the byte functions of item_id_list with
 * allocation from a given IMalloc.
 */
#include "ui/folder/shell_folder_tree.h"

#include <cstdio>
#include <cstring>

#include "platform/win32/wide_text.h"
#include "platform/win32/com_ids.h"
#include "ui/folder/item_id_list.h"
#include "ui/framework/com.h"

namespace {

const uint8_t* BytesOf(LPCITEMIDLIST list) {
    return reinterpret_cast<const uint8_t*>(list);
}

// Reset on failure so that callers need to test only the pointer, whatever SHGetMalloc left in it.
ComPtr<IMalloc> ShellAllocator() {
    ComPtr<IMalloc> allocator;
    if (FAILED(SHGetMalloc(allocator.Receive())))
        allocator.Reset();
    return allocator;
}

// The item's folder bound from its parent, or empty.
ComPtr<IShellFolder> BindFolder(const ShellTreeItem& record) {
    ComPtr<IShellFolder> folder;
    if (FAILED(record.parentFolder->BindToObject(record.relativeIdList, nullptr, com_ids::kShellFolder,
                                                 folder.ReceiveVoid())))
        folder.Reset();
    return folder;
}

ULONG AttributesOf(IShellFolder* parent, LPCITEMIDLIST relativeList, ULONG asked) {
    // attributes goes in holding the bits asked for and comes back holding the answer for them; a
    // failed call yields 0, which every caller reads as none of the bits set.
    ULONG attributes = asked;
    if (FAILED(parent->GetAttributesOf(1, &relativeList, &attributes)))
        return 0;
    return attributes;
}

// Whether two names are one, compared as Windows compares names: without
// regard to case.
bool SameName(const std::string& a, const std::string& b) {
    // Both sides are widened first, so the case-insensitive comparison works on UTF-16 characters
    // rather than on code-page bytes.
    return lstrcmpiW(wide_text::Wide(a).c_str(), wide_text::Wide(b).c_str()) == 0;
}

void ShowFailure(HWND owner, const char* format, HRESULT result) {
    char text[64];
    // The 64-byte buffer holds either fixed format with an eight-digit hexadecimal code; snprintf
    // cuts anything longer.
    std::snprintf(text, sizeof text, format, static_cast<unsigned long>(result));
    MessageBoxW(owner, wide_text::Wide(text).c_str(), nullptr, MB_OK);
}

// The file-system path of an absolute identifier list in the program's texts;
// false when it has none or one the texts cannot write.
bool PathOf(LPCITEMIDLIST list, std::string& path) {
    wchar_t buffer[MAX_PATH];
    return SHGetPathFromIDListW(list, buffer) && wide_text::Narrow(buffer, -1, path);
}

}  // namespace

size_t CShellFolderTree::GetIdListSize(LPCITEMIDLIST list) {
    return IdListByteSize(BytesOf(list));
}

LPITEMIDLIST CShellFolderTree::AllocIdList(IMalloc& allocator, size_t size) {
    // Zero-filling means a block that is never written still reads as an empty list, its first two
    // bytes forming the terminator.
    void* block = allocator.Alloc(size);
    if (block != nullptr)
        std::memset(block, 0, size);
    return static_cast<LPITEMIDLIST>(block);
}

LPITEMIDLIST CShellFolderTree::ConcatIdLists(IMalloc& allocator, LPCITEMIDLIST first, LPCITEMIDLIST second) {
    LPITEMIDLIST list = AllocIdList(allocator, ConcatIdListByteSize(BytesOf(first), BytesOf(second)));
    if (list != nullptr)
        ConcatIdListBytes(reinterpret_cast<uint8_t*>(list), BytesOf(first), BytesOf(second));
    return list;
}

LPITEMIDLIST CShellFolderTree::CopyItemId(IMalloc& allocator, LPCITEMIDLIST list) {
    // Two extra bytes hold the terminator: a first entry of 20 bytes gives a 22-byte block, and an
    // empty or absent list gives a 2-byte empty list.
    LPITEMIDLIST copy = AllocIdList(allocator, FirstItemIdByteSize(BytesOf(list)) + 2);
    if (copy != nullptr)
        CopyFirstItemIdBytes(reinterpret_cast<uint8_t*>(copy), BytesOf(list));
    return copy;
}

bool CShellFolderTree::GetDisplayName(IShellFolder* folder, LPCITEMIDLIST relativeList, wchar_t* buffer) {
    STRRET result = {};
    // Cleared before the call, so every false return still leaves an empty string.
    buffer[0] = L'\0';
    if (FAILED(folder->GetDisplayNameOf(relativeList, SHGDN_NORMAL, &result)))
        return false;
    switch (result.uType) {
    case STRRET_WSTR: {
        CoTaskPtr<WCHAR> wide(result.pOleStr);
        lstrcpynW(buffer, wide.Get(), MAX_PATH);  // cut at the buffer's end
        break;
    }
    // The shell's older forms are in the machine's ANSI code page.
    case STRRET_OFFSET:
        // The offset counts from the start of the item's own identifier bytes, where the shell put
        // the name.
        MultiByteToWideChar(CP_ACP, 0, reinterpret_cast<const char*>(relativeList) + result.uOffset, -1, buffer,
                            MAX_PATH);
        break;
    case STRRET_CSTR:
        MultiByteToWideChar(CP_ACP, 0, result.cStr, -1, buffer, MAX_PATH);
        break;
    default:
        return false;
    }
    // Makes the last unit a terminator whatever the copy or conversion wrote.
    buffer[MAX_PATH - 1] = L'\0';
    return true;
}

int CShellFolderTree::GetIconIndex(LPCITEMIDLIST absoluteList, UINT flags) {
    SHFILEINFOW info = {};
    // With SHGFI_PIDL the "path" argument is the identifier list.
    SHGetFileInfoW(reinterpret_cast<LPCWSTR>(absoluteList), 0, &info, sizeof info, flags);
    // info starts zeroed, so unless the call writes an index the result is 0.
    return info.iIcon;
}

void CShellFolderTree::SetSystemImageList() {
    SHFILEINFOW info = {};
    // With SHGFI_SYSICONINDEX the result is the system image list itself.
    DWORD_PTR list = SHGetFileInfoW(L"C:\\", 0, &info, sizeof info, SHGFI_SYSICONINDEX | SHGFI_SMALLICON);
    if (list != 0)
        SetImageList(reinterpret_cast<HIMAGELIST>(list), TVSIL_NORMAL);
}

void CShellFolderTree::FillChildren(IShellFolder* folder, LPCITEMIDLIST folderList, HTREEITEM parent) {
    HWND owner = GetParent(Handle());
    ComPtr<IMalloc> allocator = ShellAllocator();
    if (!allocator)
        return;
    ComPtr<IEnumIDList> entries;
    // Folders and non-folders are both enumerated; the SFGAO_FOLDER test below keeps only the
    // folders.
    if (FAILED(folder->EnumObjects(owner, SHCONTF_FOLDERS | SHCONTF_NONFOLDERS, entries.Receive())) || !entries)
        return;

    HTREEITEM previous = nullptr;
    for (;;) {
        LPITEMIDLIST entry = nullptr;
        ULONG fetched = 0;
        // Next returns S_FALSE at the end of the enumeration; any value other than S_OK ends the
        // loop.
        if (entries->Next(1, &entry, &fetched) != S_OK || entry == nullptr)
            break;
        CoTaskPtr<ITEMIDLIST> entryOwner(entry);  // freed for skipped entries too

        ULONG attributes = AttributesOf(folder, entry, SFGAO_HASSUBFOLDER | SFGAO_FOLDER);
        if ((attributes & SFGAO_FOLDER) == 0)
            continue;

        TVINSERTSTRUCTW insert = {};
        insert.hParent = parent;
        // Each item goes after the one inserted before it, keeping the enumeration order until the
        // caller's SortChildren reorders them.
        insert.hInsertAfter = previous != nullptr ? previous : TVI_LAST;
        TVITEMW& item = insert.item;
        item.mask = TVIF_TEXT | TVIF_IMAGE | TVIF_SELECTEDIMAGE | TVIF_PARAM;
        if ((attributes & SFGAO_HASSUBFOLDER) != 0) {
            item.mask |= TVIF_CHILDREN;
            // A cChildren of 1 shows an expand button before any child exists; the children are
            // inserted only when the item is first expanded or selected.
            item.cChildren = 1;
        }

        auto* record = static_cast<ShellTreeItem*>(allocator->Alloc(sizeof(ShellTreeItem)));
        // A failed allocation ends the whole fill, not just this entry; items already inserted
        // stay.
        if (record == nullptr)
            break;
        wchar_t name[MAX_PATH];
        if (!GetDisplayName(folder, entry, name)) {
            allocator->Free(record);
            break;
        }
        item.pszText = name;

        // This absolute list serves only the two icon lookups and is freed below, after the record
        // has been given its own copy.
        LPITEMIDLIST iconList = ConcatIdLists(*allocator.Get(), folderList, entry);
        item.iImage = GetIconIndex(iconList, SHGFI_SYSICONINDEX | SHGFI_PIDL | SHGFI_SMALLICON);
        item.iSelectedImage =
            GetIconIndex(iconList, SHGFI_SYSICONINDEX | SHGFI_PIDL | SHGFI_SMALLICON | SHGFI_OPENICON);

        // This reference is the one the record holds; OnDeleteItem releases it.
        folder->AddRef();
        record->parentFolder = folder;
        record->relativeIdList = CopyItemId(*allocator.Get(), entry);
        record->absoluteIdList = ConcatIdLists(*allocator.Get(), folderList, entry);
        allocator->Free(iconList);
        item.lParam = reinterpret_cast<LPARAM>(record);

        HTREEITEM inserted = InsertItem(insert);
        if (inserted == nullptr) {
            // The control refused the item: it will never send its deletion, so
            // the record goes back at once.
            NMTREEVIEWW lost = {};
            lost.itemOld.lParam = item.lParam;
            // OnDeleteItem reads only itemOld.lParam, so a zeroed notification carrying the record
            // is enough.
            OnDeleteItem(lost);
            continue;
        }
        previous = inserted;
    }
    // The hook runs after every fill, including one cut short by a failed allocation.
    if (fillHook_ != nullptr)
        fillHook_(parent, fillHookContext_);
}

int CALLBACK CShellFolderTree::CompareItems(LPARAM first, LPARAM second, LPARAM) noexcept {
    auto* left = reinterpret_cast<const ShellTreeItem*>(first);
    auto* right = reinterpret_cast<const ShellTreeItem*>(second);
    if (left == nullptr || right == nullptr)
        return 0;
    HRESULT result = left->parentFolder->CompareIDs(0, left->relativeIdList, right->relativeIdList);
    if (FAILED(result))
        return 0;
    // CompareIDs puts its order in the code's low 16 bits as a signed short, so 0xFFFF becomes -1
    // (first before second), 1 means after and 0 equal; a failure also counts as equal.
    return static_cast<short>(HRESULT_CODE(result));
}

void CShellFolderTree::SortChildren(HTREEITEM parent) {
    TVSORTCB sort = {};
    sort.hParent = parent;
    sort.lpfnCompare = CompareItems;
    sort.lParam = 0;
    SortChildrenCB(sort);
}

void CShellFolderTree::PopulateRoot() {
    ComPtr<IShellFolder> desktop;
    if (SUCCEEDED(SHGetDesktopFolder(desktop.Receive())) && desktop) {
        // The tree is cleared only when the desktop folder was obtained, so a failure keeps
        // whatever the tree held.
        DeleteAllItems();
        FillChildren(desktop.Get(), nullptr, TVI_ROOT);
        desktop.Reset();
    }
    SortChildren(TVI_ROOT);
    HTREEITEM item = GetRootItem();
    // Expanding sends TVN_ITEMEXPANDING, which the dialog forwards to OnItemExpanding, so the
    // first two top-level items are filled here; with fewer items the loop stops early.
    for (int expanded = 0; item != nullptr && expanded < 2; ++expanded) {
        Expand(item, TVE_EXPAND);
        item = GetNextSiblingItem(item);
    }
    SetScrollPos(Handle(), SB_VERT, 0, TRUE);
}

ShellTreeItem* CShellFolderTree::RecordOf(HTREEITEM item) const {
    return item == nullptr ? nullptr : reinterpret_cast<ShellTreeItem*>(GetItemData(item));
}

void CShellFolderTree::OnItemExpanding(const NMTREEVIEWW& change) {
    // The item's state and record as the control holds them: the notification
    // carries both as well, but the control is the one that keeps them.
    if (GetItemState(change.itemNew.hItem, TVIS_EXPANDEDONCE) != 0)
        return;
    const ShellTreeItem* record = RecordOf(change.itemNew.hItem);
    if (record == nullptr)
        return;
    // When the bind fails the item stays empty, and a later expansion does not retry, because the
    // control has marked the item TVIS_EXPANDEDONCE.
    ComPtr<IShellFolder> folder = BindFolder(*record);
    if (folder)
        FillChildren(folder.Get(), record->absoluteIdList, change.itemNew.hItem);
    SortChildren(change.itemNew.hItem);
}

bool CShellFolderTree::OnSelectionChanged(const NMTREEVIEWW& change, std::string& folderPath) {
    ShellTreeItem* record = RecordOf(GetSelectedItem());
    if (record == nullptr || record->parentFolder == nullptr || record->relativeIdList == nullptr)
        return false;
    // A folder that cannot be bound yields false even when it has a file-system path, because the
    // filling below needs the bound folder.
    ComPtr<IShellFolder> folder = BindFolder(*record);
    if (!folder)
        return false;

    bool found = false;
    // Items without SFGAO_FILESYSTEM leave found false and folderPath untouched.
    if ((AttributesOf(record->parentFolder, record->relativeIdList, SFGAO_FILESYSTEM) & SFGAO_FILESYSTEM) != 0) {
        found = PathOf(record->absoluteIdList, folderPath);
    }

    // A folder that shows an expand button is filled now, so that opening it
    // later finds its children there; TVIS_EXPANDEDONCE keeps the expansion
    // from filling it a second time.
    TVITEMW selected = {};
    selected.mask = TVIF_CHILDREN | TVIF_STATE;
    selected.hItem = change.itemNew.hItem;
    selected.stateMask = TVIS_EXPANDEDONCE;
    // GetItem fills cChildren and the TVIS_EXPANDEDONCE bit of state; only an unfilled item that
    // shows an expand button (cChildren 1, set in FillChildren) is filled.
    if (selected.hItem != nullptr && GetItem(selected) && selected.cChildren == 1 &&
        (selected.state & TVIS_EXPANDEDONCE) == 0) {
        FillChildren(folder.Get(), record->absoluteIdList, change.itemNew.hItem);
        SortChildren(change.itemNew.hItem);
        TVITEMW item = {};
        item.mask = TVIF_STATE;
        item.hItem = change.itemNew.hItem;
        item.state = TVIS_EXPANDEDONCE;
        item.stateMask = TVIS_EXPANDEDONCE;
        SetItem(item);
    }
    return found;
}

void CShellFolderTree::OnRightClick() {
    TVHITTESTINFO hit = {};
    GetCursorPos(&hit.pt);
    // HitTest takes client coordinates, while the cursor position is in screen coordinates.
    ScreenToClient(Handle(), &hit.pt);
    HTREEITEM item = HitTest(hit);
    // The item is selected before the position test, so a click beside a label or on empty space
    // still changes the selection, to nothing when no item is hit, and TVN_SELCHANGED follows.
    SelectItem(item);
    if ((hit.flags & (TVHT_ONITEMICON | TVHT_ONITEMLABEL)) == 0 || item == nullptr)
        return;
    POINT point = hit.pt;
    ClientToScreen(Handle(), &point);
    TVITEMW parameter = {};
    parameter.mask = TVIF_PARAM;
    parameter.hItem = item;
    if (!GetItem(parameter))
        return;
    auto* record = reinterpret_cast<const ShellTreeItem*>(parameter.lParam);
    if (record == nullptr)
        return;
    ShowItemContextMenu(GetParent(Handle()), record->parentFolder, record->relativeIdList, point);
}

bool CShellFolderTree::ShowItemContextMenu(HWND owner, IShellFolder* parentFolder, LPCITEMIDLIST relativeList,
                                           POINT screenPoint) {
    ComPtr<IContextMenu> commands;
    HRESULT result = parentFolder->GetUIObjectOf(owner, 1, &relativeList, com_ids::kContextMenu, nullptr,
                                                 commands.ReceiveVoid());
    if (FAILED(result) || !commands) {
        ShowFailure(owner, "GetUIObjectOf failed! hr=%lx", result);
        return false;
    }
    HMENU menu = CreatePopupMenu();
    if (menu == nullptr)
        return false;
    bool shown = false;
    // Command identifiers start at 1, so TrackPopupMenu's 0 can mean that nothing was chosen.
    if (SUCCEEDED(commands->QueryContextMenu(menu, 0, 1, 0x7FFF, CMF_EXPLORE))) {
        shown = true;
        // TPM_RETURNCMD makes TrackPopupMenu return the chosen identifier instead of posting
        // WM_COMMAND to owner; it returns 0 when the menu is dismissed.
        UINT chosen = static_cast<UINT>(TrackPopupMenu(menu, TPM_RETURNCMD | TPM_RIGHTBUTTON, screenPoint.x,
                                                       screenPoint.y, 0, owner, nullptr));
        if (chosen != 0) {
            CMINVOKECOMMANDINFO invoke = {};
            invoke.cbSize = sizeof invoke;
            invoke.hwnd = owner;
            // Identifiers were numbered from 1, so the command offset is chosen - 1: an identifier
            // of 5 runs the command at offset 4.
            invoke.lpVerb = MAKEINTRESOURCEA(chosen - 1);
            invoke.nShow = SW_SHOWNORMAL;
            result = commands->InvokeCommand(&invoke);
            if (FAILED(result))
                ShowFailure(owner, "InvokeCommand failed. hr=%lx", result);
        }
    }
    DestroyMenu(menu);
    // True once the menu was built, whatever the user picked or the command returned.
    return shown;
}

void CShellFolderTree::OnDeleteItem(const NMTREEVIEWW& change) {
    auto* record = reinterpret_cast<ShellTreeItem*>(change.itemOld.lParam);
    if (record == nullptr)
        return;
    ComPtr<IMalloc> allocator = ShellAllocator();
    if (!allocator)
        return;
    // Releases the reference taken in FillChildren; the two lists and the record itself go back to
    // the shell allocator.
    if (record->parentFolder != nullptr)
        record->parentFolder->Release();
    allocator->Free(record->relativeIdList);
    allocator->Free(record->absoluteIdList);
    allocator->Free(record);
}

bool CShellFolderTree::FindSibling(HTREEITEM& item, const std::string& name, SiblingMatch mode) {
    // item is the running cursor: on success it rests on the match, and when the loop runs out it
    // is nullptr, which SelectPath relies on.
    for (; item != nullptr; item = GetNextSiblingItem(item)) {
        ShellTreeItem* record = RecordOf(item);
        if (record == nullptr)
            continue;
        // Items whose folder cannot be bound, or which have no file-system path, are skipped and
        // so never match.
        ComPtr<IShellFolder> folder = BindFolder(*record);
        if (!folder)
            continue;
        if ((AttributesOf(record->parentFolder, record->relativeIdList, SFGAO_FILESYSTEM) & SFGAO_FILESYSTEM) == 0)
            continue;
        std::string path;
        if (!PathOf(record->absoluteIdList, path))
            continue;
        std::string label;
        if (mode == SiblingMatch::Label) {
            // The label is the tree's own text, the display name given when the item was inserted,
            // narrowed for the comparison.
            const wide_text::Wide shown = GetItemText(item);
            if (!wide_text::Narrow(shown.c_str(), static_cast<int>(shown.size()), label))
                continue;  // a name the texts cannot write is none the path can hold
        }
        // Drive mode compares "C:", taken from an item path "C:\", with the walk's drive; Label
        // mode compares the shown name with one folder name of the path.
        if (SameName(SiblingComparisonText(mode, path, label), name)) {
            EnsureVisible(item);
            Expand(item, TVE_EXPAND);
            return true;
        }
    }
    return false;
}

void CShellFolderTree::SelectPath(const std::string& path) {
    if (path.empty())
        return;
    // "C:\Windows\" is probed as "C:\Windows"; a path that does not exist returns before the tree
    // is touched.
    const std::string probe = ExistenceProbeOf(path);
    if (IsBareDrive(probe)) {
        // A bare drive is probed through its root, "C:" becoming "C:\".
        if (GetFileAttributesW(wide_text::Wide(probe + "\\").c_str()) == INVALID_FILE_ATTRIBUTES)
            return;
    } else {
        WIN32_FIND_DATAW found;
        HANDLE search = FindFirstFileW(wide_text::Wide(probe).c_str(), &found);
        if (search == INVALID_HANDLE_VALUE)
            return;
        FindClose(search);
    }

    // The walk splits the whole path, not the probe; the empty name after a trailing backslash is
    // dropped by the split.
    const FolderWalk walk = SplitFolderWalk(path);
    // Each top-level item is searched among its children for the drive; the first one holding it
    // decides, and later ones are not tried even when the folder walk fails.
    for (HTREEITEM top = GetRootItem(); top != nullptr; top = GetNextSiblingItem(top)) {
        HTREEITEM current = GetChildItem(top);
        // FindSibling expands the match it finds, which fills that item's children through
        // OnItemExpanding before the next search reads them.
        if (!FindSibling(current, walk.drive, SiblingMatch::Drive))
            continue;
        for (const std::string& name : walk.names) {
            HTREEITEM child = GetChildItem(current);
            if (!FindSibling(child, name, SiblingMatch::Label)) {
                // For "C:\Missing\App", "C:" is found and expanded but "Missing" is not, so
                // current is cleared and nothing ends up selected.
                current = nullptr;
                break;
            }
            current = child;
        }
        // Selecting sends TVN_SELCHANGED, through which the dialog rewrites its path.
        SelectItem(current);
        return;
    }
}
