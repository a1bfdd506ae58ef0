// Thin wrappers of the standard and common controls: each call is one message
// to the control. Every wrapper is a template over its base so that a control
// class of our own can build on it with subclassing (for example
// CButtonT<CSubclassedWindow> for an owner-drawn button); the plain names
// (CButton, CComboBox, ...) are the wrappers over a bare CWindow.
#pragma once
#include <windows.h>
#include <commctrl.h>

#include <string>

#include "platform/win32/wide_text.h"
#include "ui/framework/window.h"

template <class Base = CWindow>
class CButtonT : public Base {
public:
    // BST_UNCHECKED, BST_CHECKED or BST_INDETERMINATE.
    int GetCheck() const { return static_cast<int>(this->Send(BM_GETCHECK)); }
    void SetCheck(int state) { this->Send(BM_SETCHECK, static_cast<WPARAM>(state)); }
    UINT GetState() const { return static_cast<UINT>(this->Send(BM_GETSTATE)); }
    // The button type in the style's low byte (BS_PUSHBUTTON, BS_OWNERDRAW, ...).
    UINT GetButtonStyle() const { return this->Style() & 0xFF; }
    void SetButtonStyle(UINT style, bool redraw = true) {
        this->Send(BM_SETSTYLE, style, redraw ? TRUE : FALSE);
    }
};
using CButton = CButtonT<>;

template <class Base = CWindow>
class CStaticT : public Base {};
using CStatic = CStaticT<>;

template <class Base = CWindow>
class CEditT : public Base {
public:
    void SetSel(int start, int end) { this->Send(EM_SETSEL, static_cast<WPARAM>(start), end); }
    void LimitText(int bytes) { this->Send(EM_SETLIMITTEXT, static_cast<WPARAM>(bytes)); }
};
using CEdit = CEditT<>;

template <class Base = CWindow>
class CComboBoxT : public Base {
public:
    // The new item's index, or CB_ERR.
    int AddString(const char* text) {
        return static_cast<int>(this->Send(CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(wide_text::Wide(text).c_str())));
    }
    int GetCount() const { return static_cast<int>(this->Send(CB_GETCOUNT)); }
    // CB_ERR (-1) when nothing is selected.
    int GetCurSel() const { return static_cast<int>(this->Send(CB_GETCURSEL)); }
    // -1 clears the selection.
    void SetCurSel(int index) { this->Send(CB_SETCURSEL, static_cast<WPARAM>(index)); }
    void ResetContent() { this->Send(CB_RESETCONTENT); }
    // The index of the item equal to text (the system compares without regard to case), or CB_ERR.
    int FindStringExact(const char* text, int after = -1) const {
        return static_cast<int>(this->Send(CB_FINDSTRINGEXACT, static_cast<WPARAM>(after),
                                           reinterpret_cast<LPARAM>(wide_text::Wide(text).c_str())));
    }
    // The item's text; empty for an index that does not exist.
    std::string GetItemText(int index) const {
        LRESULT length = this->Send(CB_GETLBTEXTLEN, static_cast<WPARAM>(index));
        if (length == CB_ERR || length <= 0)
            return std::string();
        std::wstring wide(static_cast<size_t>(length) + 1, L'\0');
        LRESULT copied = this->Send(CB_GETLBTEXT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(wide.data()));
        std::string text;
        wide_text::Narrow(wide.c_str(), copied > 0 ? static_cast<int>(copied) : 0, text);
        return text;
    }
};
using CComboBox = CComboBoxT<>;

template <class Base = CWindow>
class CListViewT : public Base {
public:
    // Replaces the whole extended list-view style (LVS_EX_CHECKBOXES, ...).
    void SetExtendedStyle(DWORD style) { this->Send(LVM_SETEXTENDEDLISTVIEWSTYLE, 0, static_cast<LPARAM>(style)); }
    DWORD GetExtendedStyle() const { return static_cast<DWORD>(this->Send(LVM_GETEXTENDEDLISTVIEWSTYLE)); }
    // format: LVCFMT_LEFT, LVCFMT_RIGHT or LVCFMT_CENTER; width in pixels. The new column's index, or -1.
    int InsertColumn(int column, const char* heading, int format, int width) {
        wide_text::Wide text(heading);
        LVCOLUMNW entry = {};
        entry.mask = LVCF_FMT | LVCF_WIDTH | LVCF_TEXT | LVCF_SUBITEM;
        entry.fmt = format;
        entry.cx = width;
        entry.pszText = text.data();  // only read
        entry.iSubItem = column;
        return static_cast<int>(this->Send(LVM_INSERTCOLUMNW, static_cast<WPARAM>(column),
                                           reinterpret_cast<LPARAM>(&entry)));
    }
    // The new row's index, or -1.
    int InsertItem(int row, const char* text) {
        wide_text::Wide wide(text);
        LVITEMW item = {};
        item.mask = LVIF_TEXT;
        item.iItem = row;
        item.pszText = wide.data();  // only read
        return static_cast<int>(this->Send(LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item)));
    }
    void DeleteAllItems() { this->Send(LVM_DELETEALLITEMS); }
    int GetItemCount() const { return static_cast<int>(this->Send(LVM_GETITEMCOUNT)); }
    std::string GetItemText(int row, int column = 0) const {
        wchar_t buffer[1024] = {};
        LVITEMW item = {};
        item.iSubItem = column;
        item.pszText = buffer;
        item.cchTextMax = sizeof buffer / sizeof buffer[0];
        LRESULT copied = this->Send(LVM_GETITEMTEXTW, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&item));
        std::string text;
        wide_text::Narrow(buffer, copied > 0 ? static_cast<int>(copied) : 0, text);
        return text;
    }
    // The tick of a row of a list with LVS_EX_CHECKBOXES.
    bool GetCheck(int row) const {
        LRESULT state = this->Send(LVM_GETITEMSTATE, static_cast<WPARAM>(row), LVIS_STATEIMAGEMASK);
        return ((state & LVIS_STATEIMAGEMASK) >> 12) == 2;  // state image 1 unticked, 2 ticked
    }
    void SetCheck(int row, bool checked) {
        LVITEMW item = {};
        item.stateMask = LVIS_STATEIMAGEMASK;
        item.state = INDEXTOSTATEIMAGEMASK(checked ? 2 : 1);
        this->Send(LVM_SETITEMSTATE, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&item));
    }
};
using CListView = CListViewT<>;

// The tree-view operations that a shell folder tree needs. Items are inserted
// with the caller's TVINSERTSTRUCTW; the item data (lParam) is the caller's.
template <class Base = CWindow>
class CTreeViewT : public Base {
public:
    HTREEITEM InsertItem(const TVINSERTSTRUCTW& insert) {
        return reinterpret_cast<HTREEITEM>(this->Send(TVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&insert)));
    }
    // Fills the fields that item.mask asks for, of item.hItem.
    bool GetItem(TVITEMW& item) const {
        return this->Send(TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&item)) != FALSE;
    }
    bool SetItem(const TVITEMW& item) {
        return this->Send(TVM_SETITEMW, 0, reinterpret_cast<LPARAM>(&item)) != FALSE;
    }
    // The item's text as the tree shows it (at most MAX_PATH - 1 units).
    wide_text::Wide GetItemText(HTREEITEM handle) const {
        wide_text::Wide text = wide_text::Wide::Room(MAX_PATH - 1);
        TVITEMW item = {};
        item.mask = TVIF_TEXT;
        item.hItem = handle;
        item.pszText = text.data();
        item.cchTextMax = MAX_PATH;
        text.Resize(text.data() != nullptr && GetItem(item) ? static_cast<size_t>(lstrlenW(text.c_str())) : 0);
        return text;
    }
    LPARAM GetItemData(HTREEITEM handle) const {
        TVITEMW item = {};
        item.mask = TVIF_PARAM;
        item.hItem = handle;
        return GetItem(item) ? item.lParam : 0;
    }
    UINT GetItemState(HTREEITEM handle, UINT mask) const {
        return static_cast<UINT>(this->Send(TVM_GETITEMSTATE, reinterpret_cast<WPARAM>(handle), mask)) & mask;
    }
    // code: TVE_EXPAND, TVE_COLLAPSE or TVE_TOGGLE.
    bool Expand(HTREEITEM handle, UINT code = TVE_EXPAND) {
        return this->Send(TVM_EXPAND, code, reinterpret_cast<LPARAM>(handle)) != FALSE;
    }
    // code: TVGN_CARET (select), TVGN_DROPHILITE or TVGN_FIRSTVISIBLE. nullptr removes the selection.
    bool Select(HTREEITEM handle, UINT code) {
        return this->Send(TVM_SELECTITEM, code, reinterpret_cast<LPARAM>(handle)) != FALSE;
    }
    bool SelectItem(HTREEITEM handle) { return Select(handle, TVGN_CARET); }
    bool EnsureVisible(HTREEITEM handle) {
        return this->Send(TVM_ENSUREVISIBLE, 0, reinterpret_cast<LPARAM>(handle)) != FALSE;
    }
    // code: TVGN_ROOT, TVGN_CHILD, TVGN_NEXT, TVGN_PARENT, TVGN_CARET, ...
    HTREEITEM GetNextItem(HTREEITEM handle, UINT code) const {
        return reinterpret_cast<HTREEITEM>(this->Send(TVM_GETNEXTITEM, code, reinterpret_cast<LPARAM>(handle)));
    }
    HTREEITEM GetRootItem() const { return GetNextItem(nullptr, TVGN_ROOT); }
    HTREEITEM GetChildItem(HTREEITEM handle) const { return GetNextItem(handle, TVGN_CHILD); }
    HTREEITEM GetNextSiblingItem(HTREEITEM handle) const { return GetNextItem(handle, TVGN_NEXT); }
    HTREEITEM GetParentItem(HTREEITEM handle) const { return GetNextItem(handle, TVGN_PARENT); }
    HTREEITEM GetSelectedItem() const { return GetNextItem(nullptr, TVGN_CARET); }
    int GetCount() const { return static_cast<int>(this->Send(TVM_GETCOUNT)); }
    bool DeleteItem(HTREEITEM handle) {
        return this->Send(TVM_DELETEITEM, 0, reinterpret_cast<LPARAM>(handle)) != FALSE;
    }
    bool DeleteAllItems() { return DeleteItem(TVI_ROOT); }
    // type: TVSIL_NORMAL or TVSIL_STATE. Returns the list it replaces; the tree does not own either.
    HIMAGELIST SetImageList(HIMAGELIST list, int type = TVSIL_NORMAL) {
        return reinterpret_cast<HIMAGELIST>(this->Send(TVM_SETIMAGELIST, static_cast<WPARAM>(type),
                                                       reinterpret_cast<LPARAM>(list)));
    }
    // Sorts the children of sort.hParent with the caller's comparison (a PFNTVCOMPARE).
    bool SortChildrenCB(const TVSORTCB& sort) {
        return this->Send(TVM_SORTCHILDRENCB, 0, reinterpret_cast<LPARAM>(&sort)) != FALSE;
    }
    // info.pt in client coordinates; info.flags receives TVHT_* flags.
    HTREEITEM HitTest(TVHITTESTINFO& info) const {
        return reinterpret_cast<HTREEITEM>(this->Send(TVM_HITTEST, 0, reinterpret_cast<LPARAM>(&info)));
    }
};
using CTreeView = CTreeViewT<>;

template <class Base = CWindow>
class CProgressBarT : public Base {
public:
    void SetRange(int low, int high) { this->Send(PBM_SETRANGE32, static_cast<WPARAM>(low), high); }
    void SetPos(int position) { this->Send(PBM_SETPOS, static_cast<WPARAM>(position)); }
    int GetPos() const { return static_cast<int>(this->Send(PBM_GETPOS)); }
};
using CProgressBar = CProgressBarT<>;
