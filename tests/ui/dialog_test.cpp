// The layer's modal dialog on the installer's own templates: data exchange
// through an edit and a drop-down combo box, the list view, combo box and
// progress bar wrappers, notifications and their answers, the timer,
// WM_DRAWITEM sent back to the subclassed owner-drawn buttons, the commands
// that end a dialog, and the end of each modal run.
#include <windows.h>
#include <commctrl.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "resource_ids.h"
#include "ui/framework/controls.h"
#include "ui/framework/data_exchange.h"
#include "ui/framework/dialog.h"

namespace {

// Code page 1251 texts (the installer's ANSI code page).
const std::string kVela = "\xC2\xE5\xEB\xE0";                     // "Вела"
const std::string kDesktop = "\xD0\xE0\xE1\xEE\xF7\xE8\xE9 \xF1\xF2\xEE\xEB";  // "Рабочий стол"
const std::string kRussian = "\xD0\xF3\xF1\xF1\xEA\xE8\xE9";        // "Русский"

// An owner-drawn button of our own: counts its DrawItem calls.
class DrawnButton : public CButtonT<CSubclassedWindow> {
public:
    int attached = 0;
    int draws = 0;
    DRAWITEMSTRUCT lastDraw = {};

    void PreSubclassWindow() override { ++attached; }
    bool DrawItem(const DRAWITEMSTRUCT& item) override {
        ++draws;
        lastDraw = item;
        return true;
    }
};

// An edit field of our own: sees WM_SETTEXT before the edit does.
class WatchedEdit : public CEditT<CSubclassedWindow> {
public:
    int attached = 0;
    int textsSet = 0;
    bool sawLastMessage = false;

    void PreSubclassWindow() override { ++attached; }
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
        if (message == WM_SETTEXT)
            ++textsSet;
        if (message == WM_NCDESTROY)
            sawLastMessage = true;
        return DefaultProc(message, wParam, lParam);
    }
};

constexpr INT_PTR kProbeResult = 4242;
constexpr UINT_PTR kProbeTimer = 7;

// Runs the setup template and checks the layer from inside the dialog: its
// initialisation exercises data exchange and the control wrappers, its first
// timer tick the drawing, and then it ends itself.
class SetupProbeDialog : public CModalDialog {
public:
    SetupProbeDialog() : CModalDialog(IDD_SETUP) {}

    WatchedEdit folderEdit;
    CComboBox groupBox, languageBox;
    CListView optionList;
    CProgressBar progressBar;
    DrawnButton installButton, exitButton, browseButton, cancelButton;
    std::string installPathText = "C:\\Program Files\\" + kVela;
    std::string programGroupText = "Vela";

    bool initialised = false;
    int ticks = 0;
    int lockedRow = -1;              // LVN_ITEMCHANGING answers TRUE (refuse) for this row
    std::vector<int> changedRows;    // rows of LVN_ITEMCHANGED with a state change

protected:
    void DoDataExchange(CDataExchange& exchange) override {
        DDX_Control(exchange, IDC_EXIT, exitButton);
        DDX_Control(exchange, IDC_LANGUAGE, languageBox);
        DDX_Control(exchange, IDC_OPTION_LIST, optionList);
        DDX_Control(exchange, IDC_INSTALL, installButton);
        DDX_Control(exchange, IDCANCEL, cancelButton);
        DDX_Control(exchange, IDC_BROWSE, browseButton);
        DDX_Control(exchange, IDC_PROGRAM_GROUP, groupBox);
        DDX_Control(exchange, IDC_PROGRESS, progressBar);
        DDX_Control(exchange, IDC_INSTALL_FOLDER, folderEdit);
        DDX_Text(exchange, IDC_INSTALL_FOLDER, installPathText);
        DDX_Text(exchange, IDC_PROGRAM_GROUP, programGroupText);
    }

    bool OnInitDialog() override {
        CModalDialog::OnInitDialog();
        initialised = true;
        CheckDataExchange();
        CheckOptionList();
        CheckLanguageBox();
        CheckProgressBar();
        SetTimer(Handle(), kProbeTimer, 10, nullptr);
        return true;
    }

    bool OnNotify(int id, NMHDR* header, LRESULT& result) override {
        if (id != IDC_OPTION_LIST)
            return false;
        const NMLISTVIEW* change = reinterpret_cast<const NMLISTVIEW*>(header);
        if (header->code == LVN_ITEMCHANGING && change->iItem == lockedRow) {
            result = TRUE;
            return true;
        }
        if (header->code == LVN_ITEMCHANGED && (change->uChanged & LVIF_STATE) != 0)
            changedRows.push_back(change->iItem);
        return false;
    }

    void OnTimer(UINT_PTR id) override {
        if (id != kProbeTimer)
            return;
        if (++ticks == 1) {
            // The dialog has been shown and painted: every visible owner-drawn
            // button was drawn by its own object, the hidden Cancel button not.
            EXPECT_GE(installButton.draws, 1);
            EXPECT_GE(exitButton.draws, 1);
            EXPECT_GE(browseButton.draws, 1);
            EXPECT_EQ(cancelButton.draws, 0);
            // One repaint of one button reaches that button's object alone.
            int exitDraws = exitButton.draws;
            installButton.draws = 0;
            installButton.Invalidate();
            UpdateWindow(installButton);
            EXPECT_EQ(installButton.draws, 1);
            EXPECT_EQ(installButton.lastDraw.CtlType, static_cast<UINT>(ODT_BUTTON));
            EXPECT_EQ(installButton.lastDraw.CtlID, static_cast<UINT>(IDC_INSTALL));
            EXPECT_EQ(installButton.lastDraw.hwndItem, installButton.Handle());
            EXPECT_EQ(exitButton.draws, exitDraws);
            KillTimer(Handle(), kProbeTimer);
            EndDialog(kProbeResult);
        }
    }

private:
    void CheckDataExchange() {
        // Loaded by the base initialisation, through our own edit object.
        EXPECT_EQ(folderEdit.GetText(), "C:\\Program Files\\" + kVela);
        EXPECT_EQ(folderEdit.textsSet, 1);
        EXPECT_EQ(groupBox.GetText(), "Vela");

        // Saved: the edit's text, and the drop-down combo box's edit part,
        // whether it came from a selected item or was typed.
        folderEdit.SetText("D:\\Apps\\" + kVela);
        groupBox.AddString("Accessories\\Vela");
        groupBox.AddString(("Games\\" + kVela).c_str());
        groupBox.SetCurSel(1);
        EXPECT_TRUE(UpdateData(true));
        EXPECT_EQ(installPathText, "D:\\Apps\\" + kVela);
        EXPECT_EQ(programGroupText, "Games\\" + kVela);

        const std::string longPath = "C:\\" + std::string(3000, 'x') + kVela;
        folderEdit.SetText(longPath);
        groupBox.SetText("Typed group");
        UpdateData(true);
        EXPECT_EQ(installPathText, longPath);
        EXPECT_EQ(programGroupText, "Typed group");

        folderEdit.SetText("");
        UpdateData(true);
        EXPECT_EQ(installPathText, "");

        // Each exchange attached the controls again; our own objects were subclassed once.
        for (DrawnButton* button : {&installButton, &exitButton, &browseButton, &cancelButton})
            EXPECT_EQ(button->attached, 1);
        EXPECT_EQ(folderEdit.attached, 1);
        EXPECT_EQ(CSubclassedWindow::FromHandle(Item(IDC_EXIT)), &exitButton);
        EXPECT_EQ(CSubclassedWindow::FromHandle(Item(IDC_LANGUAGE)), nullptr);
        EXPECT_EQ(languageBox.Handle(), Item(IDC_LANGUAGE).Handle());
        EXPECT_EQ(cancelButton.Handle(), Item(IDCANCEL).Handle());
    }

    void CheckOptionList() {
        optionList.SetExtendedStyle(LVS_EX_CHECKBOXES);
        EXPECT_NE(optionList.GetExtendedStyle() & LVS_EX_CHECKBOXES, 0u);
        EXPECT_EQ(optionList.InsertColumn(0, "", LVCFMT_LEFT, 600), 0);
        const std::string rows[] = {kDesktop, "startup", "exec", "readme"};
        for (int row = 0; row < 4; ++row)
            EXPECT_EQ(optionList.InsertItem(row, rows[row].c_str()), row);
        ASSERT_EQ(optionList.GetItemCount(), 4);
        EXPECT_EQ(optionList.GetItemText(0), kDesktop);
        for (int row = 0; row < 4; ++row)
            EXPECT_FALSE(optionList.GetCheck(row)) << "new row " << row;

        // Ticks set and cleared row by row; a row whose change the dialog refuses stays as it is.
        changedRows.clear();
        lockedRow = 2;
        optionList.SetCheck(1, true);
        optionList.SetCheck(3, true);
        optionList.SetCheck(2, true);
        optionList.SetCheck(0, true);
        optionList.SetCheck(0, false);
        lockedRow = -1;
        const bool expected[] = {false, true, false, true};
        for (int row = 0; row < 4; ++row)
            EXPECT_EQ(optionList.GetCheck(row), expected[row]) << "row " << row;
        EXPECT_EQ(changedRows, (std::vector<int>{1, 3, 0, 0}));

        optionList.DeleteAllItems();
        EXPECT_EQ(optionList.GetItemCount(), 0);
    }

    void CheckLanguageBox() {
        EXPECT_EQ(languageBox.GetCount(), 0);
        EXPECT_EQ(languageBox.GetCurSel(), CB_ERR);
        // Unsorted: items keep the order they were added in.
        EXPECT_EQ(languageBox.AddString(kRussian.c_str()), 0);
        EXPECT_EQ(languageBox.AddString("English"), 1);
        EXPECT_EQ(languageBox.AddString("Deutsch"), 2);
        EXPECT_EQ(languageBox.GetCount(), 3);
        EXPECT_EQ(languageBox.GetItemText(0), kRussian);
        EXPECT_EQ(languageBox.GetItemText(3), "");
        EXPECT_EQ(languageBox.FindStringExact("english"), 1);
        languageBox.SetCurSel(1);
        EXPECT_EQ(languageBox.GetCurSel(), 1);
        EXPECT_EQ(languageBox.GetText(), "English");
        languageBox.SetCurSel(-1);
        EXPECT_EQ(languageBox.GetCurSel(), CB_ERR);
        languageBox.ResetContent();
        EXPECT_EQ(languageBox.GetCount(), 0);
    }

    void CheckProgressBar() {
        progressBar.SetRange(0, 100);
        struct Step {
            int set, read;
        };
        for (Step step : {Step{42, 42}, Step{100, 100}, Step{150, 100}, Step{-5, 0}}) {
            progressBar.SetPos(step.set);
            EXPECT_EQ(progressBar.GetPos(), step.read) << "after SetPos(" << step.set << ")";
        }
    }
};

TEST(DialogTest, SetupTemplateRunsDataExchangeControlsTimerAndDrawing) {
    SetupProbeDialog dialog;
    EXPECT_EQ(dialog.DoModal(), kProbeResult);
    EXPECT_TRUE(dialog.initialised);
    EXPECT_EQ(dialog.ticks, 1);
    // The window is gone, and our own control objects let go of theirs on its last message.
    EXPECT_EQ(dialog.Handle(), nullptr);
    for (DrawnButton* button : {&dialog.installButton, &dialog.exitButton, &dialog.browseButton, &dialog.cancelButton}) {
        EXPECT_FALSE(button->IsSubclassed());
        EXPECT_EQ(button->Handle(), nullptr);
    }
    EXPECT_TRUE(dialog.folderEdit.sawLastMessage);
    EXPECT_FALSE(dialog.folderEdit.IsSubclassed());
}

TEST(DialogTest, MissingTemplateFailsTheModalRun) {
    CModalDialog dialog(999);
    EXPECT_EQ(dialog.DoModal(), -1);
}

// The commands that end a dialog: OK saves the controls first, Cancel and the
// close box do not. The folder chooser's template, whose edit is its only
// exchanged control.
struct EndingCase {
    const char* name;
    UINT message;
    WPARAM wParam;
    bool toEdit;  // posted to the edit field (keys) instead of the dialog
    INT_PTR result;
    bool saved;
};

class EndingProbeDialog : public CModalDialog {
public:
    explicit EndingProbeDialog(const EndingCase& ending) : CModalDialog(IDD_FOLDER_CHOOSER), ending_(ending) {}
    std::string path = "C:\\Program Files\\Vela";
    int okCalls = 0, cancelCalls = 0;

protected:
    void DoDataExchange(CDataExchange& exchange) override { DDX_Text(exchange, IDC_FOLDER_PATH, path); }
    bool OnInitDialog() override {
        CModalDialog::OnInitDialog();
        CWindow edit = Item(IDC_FOLDER_PATH);
        edit.SetText("D:\\Typed");
        PostMessageA(ending_.toEdit ? edit.Handle() : Handle(), ending_.message, ending_.wParam, 0);
        return true;
    }
    void OnOK() override {
        ++okCalls;
        CModalDialog::OnOK();
    }
    void OnCancel() override {
        ++cancelCalls;
        CModalDialog::OnCancel();
    }

private:
    EndingCase ending_;
};

TEST(DialogTest, CommandsEndTheDialogThroughOnOKAndOnCancel) {
    const EndingCase cases[] = {
        {"OK button", WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), false, IDOK, true},
        {"Cancel button", WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), false, IDCANCEL, false},
        {"close box", WM_CLOSE, 0, false, IDCANCEL, false},
        {"Enter key", WM_KEYDOWN, VK_RETURN, true, IDOK, true},
        {"Escape key", WM_KEYDOWN, VK_ESCAPE, true, IDCANCEL, false},
    };
    for (const EndingCase& ending : cases) {
        SCOPED_TRACE(ending.name);
        EndingProbeDialog dialog(ending);
        EXPECT_EQ(dialog.DoModal(), ending.result);
        EXPECT_EQ(dialog.okCalls, ending.result == IDOK ? 1 : 0);
        EXPECT_EQ(dialog.cancelCalls, ending.result == IDCANCEL ? 1 : 0);
        EXPECT_EQ(dialog.path, ending.saved ? "D:\\Typed" : "C:\\Program Files\\Vela");
    }
}

// OnMessage sees every message before the handlers: one that takes IDCANCEL
// keeps OnCancel from running.
class TakingProbeDialog : public CModalDialog {
public:
    TakingProbeDialog() : CModalDialog(IDD_FOLDER_CHOOSER) {}
    int cancelCalls = 0;

protected:
    bool OnInitDialog() override {
        CModalDialog::OnInitDialog();
        PostMessageA(Handle(), WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
        PostMessageA(Handle(), WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
        return true;
    }
    bool OnMessage(UINT message, WPARAM wParam, LPARAM, INT_PTR& result) override {
        if (message != WM_COMMAND || LOWORD(wParam) != IDCANCEL)
            return false;
        result = TRUE;
        return true;
    }
    void OnCancel() override { ++cancelCalls; }
};

TEST(DialogTest, OnMessageTakesMessagesBeforeTheirHandlers) {
    TakingProbeDialog dialog;
    EXPECT_EQ(dialog.DoModal(), IDOK);
    EXPECT_EQ(dialog.cancelCalls, 0);
}

}  // namespace
