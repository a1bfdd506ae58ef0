// CFolderChooserDlg: the modal dialog (template 131) in which the user picks
// the installation folder. The shell's folders are shown as a tree; selecting
// a file-system folder writes its path, with the program's folder name
// appended, into the edit field above the tree, and whatever that field holds
// when OK is pressed is the result (typed text included; nothing is checked).
//
//   CFolderChooserDlg chooser(nullptr, installPathText, defaultProgramFolder, catalogue);
//   if (chooser.DoModal() == IDOK)
//       installPathText = chooser.path;
//
// The dialog opens on the parent of the initial path (the part before its
// last backslash) when that folder exists and can be found in the tree; the
// edit field then shows that folder's composed path, otherwise the initial
// path itself. Its texts come from section "Browse" of the language catalogue
// it is given, which must outlive it. COM must be initialised on the calling
// thread.
#pragma once
#include <windows.h>

#include <string>

#include "l10n/language_catalogue.h"
#include "ui/controls/button_st.h"
#include "ui/folder/shell_folder_tree.h"
#include "ui/framework/dialog.h"

class CFolderChooserDlg : public CModalDialog {
public:
    // With no parent the dialog is modal to the application's main window.
    CFolderChooserDlg(HWND parent, const std::string& initialPath, const std::string& name,
                      LanguageCatalogue& texts);

    const std::string folderName;  // appended to every selected folder's path
    CButtonST okButton;
    CButtonST cancelButton;
    CShellFolderTree tree;
    std::string path;  // exchanged with the edit field; the result after IDOK

protected:
    void DoDataExchange(CDataExchange& exchange) override;
    bool OnInitDialog() override;
    bool OnNotify(int id, NMHDR* header, LRESULT& result) override;

private:
    LanguageCatalogue& texts_;
};
