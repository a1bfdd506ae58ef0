// CSetupDlg: the installer's setup dialog (template 102). Before the
// installation it lets the user choose the language, the installation folder,
// the program-menu group and the optional actions; Install hands the choices to
// the installation worker on a second thread and turns the dialog into a
// progress display that its 50 ms timer drives until the completion closes it.
#pragma once
#include <windows.h>

#include <string>

#include "ui/controls/bevel_line.h"
#include "ui/controls/bitmap_view.h"
#include "ui/controls/button_st.h"
#include "ui/framework/controls.h"
#include "ui/framework/dialog.h"

class CSetupDlg : public CModalDialog {
public:
    explicit CSetupDlg(HWND parent = nullptr);

    CButtonST exitButton;
    CComboBox languageBox;
    CListView optionList;
    CBitmapView logoView;
    CButtonST installButton;
    CButtonST cancelButton;
    CButtonST browseButton;
    CComboBox groupBox;
    cdxCRotBevelLine titleLine;
    cdxCRotBevelLine noticeLine;
    CProgressBar progressBar;
    std::string installPathText;
    std::string programGroupText;
    HICON largeIcon;

protected:
    void DoDataExchange(CDataExchange& dx) override;
    bool OnInitDialog() override;
    bool OnCommand(WORD id, WORD code, HWND control) override;
    void OnOK() override;
    void OnCancel() override;
    void OnTimer(UINT_PTR id) override;
    bool OnPaint() override;
    HICON OnQueryDragIcon() override;
    bool OnMessage(UINT message, WPARAM wParam, LPARAM lParam, INT_PTR& result) override;

private:
    // Reads the logo and the setup script from the package into the logo view,
    // the caption and the shared setup state.
    void ReadSetupScript();
    void OnInstall();
    void OnBrowse();
    void OnExit();
    void OnLanguageChange();
    // Adds one row per offered option, in bit order, with the current
    // catalogue's labels; ticks the rows whose bit is set in rowTicks (by row).
    void AddOptionRows(uint32_t rowTicks);
    // Sizes the option column to the list and gives every row whose text the
    // column cuts a tip with the whole text, shown under the pointer.
    void FitOptionColumn();
    void FillGroupBox();
    void Completion();

    bool installing_ = false;
    bool asking_ = false;  // a question about the running installation is open
    HWND optionTips_ = nullptr;  // the option list's tips; owned by the dialog
};
