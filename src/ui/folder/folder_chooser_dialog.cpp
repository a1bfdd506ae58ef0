#include "ui/folder/folder_chooser_dialog.h"

#include "platform/win32/window_tree_win32.h"
#include "resources/resource_ids.h"
#include "ui/folder/chooser_paths.h"
#include "ui/framework/data_exchange.h"

CFolderChooserDlg::CFolderChooserDlg(HWND parent, const std::string& initialPath, const std::string& name,
                                     LanguageCatalogue& texts)
    : CModalDialog(IDD_FOLDER_CHOOSER, parent), folderName(name), path(initialPath), texts_(texts) {}

void CFolderChooserDlg::DoDataExchange(CDataExchange& exchange) {
    CModalDialog::DoDataExchange(exchange);
    DDX_Control(exchange, IDOK, okButton);
    DDX_Control(exchange, IDCANCEL, cancelButton);
    DDX_Text(exchange, IDC_FOLDER_PATH, path);
}

bool CFolderChooserDlg::OnInitDialog() {
    CModalDialog::OnInitDialog();
    texts_.TranslateWindow("Browse", WindowRefOf(Handle()));
    tree.Attach(Item(IDC_FOLDER_TREE));
    tree.SetSystemImageList();
    tree.PopulateRoot();
    // Selecting the folder rewrites path through TVN_SELCHANGED.
    tree.SelectPath(InitialFolderOf(path));
    UpdateData(false);
    // The focus goes to the first tab stop, the OK button.
    return true;
}

bool CFolderChooserDlg::OnNotify(int id, NMHDR* header, LRESULT& result) {
    if (id != IDC_FOLDER_TREE)
        return false;
    // The dialog is a Unicode window, so the tree sends the W forms; the A forms
    // carry the same handle, state and parameter, which is all that is read.
    const NMTREEVIEWW& change = *reinterpret_cast<const NMTREEVIEWW*>(header);
    switch (header->code) {
    case TVN_ITEMEXPANDINGA:
    case TVN_ITEMEXPANDINGW:
        tree.OnItemExpanding(change);
        break;
    case NM_RCLICK:
        tree.OnRightClick();
        break;
    case TVN_DELETEITEMA:
    case TVN_DELETEITEMW:
        tree.OnDeleteItem(change);
        break;
    case TVN_SELCHANGEDA:
    case TVN_SELCHANGEDW: {
        std::string folder;
        if (tree.OnSelectionChanged(change, folder)) {
            path = ComposeChosenPath(folder, folderName);
            UpdateData(false);
        }
        break;
    }
    default:
        return false;
    }
    result = 0;
    return true;
}
