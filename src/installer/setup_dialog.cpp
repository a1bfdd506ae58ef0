#include "installer/setup_dialog.h"

#include <commctrl.h>
#include <shellapi.h>
#include <shlobj.h>

#include <atomic>
#include <memory>

#include "installer/setup_app.h"
#include "installer/shell_start.h"
#include "setup/setup_flow.h"
#include "setup/setup_script.h"
#include "setup/setup_state.h"
#include "install/install_worker.h"
#include "install/package_source.h"
#include "platform/win32/install_platform_win32.h"
#include "platform/win32/shell_folder_path_win32.h"
#include "platform/win32/wide_text.h"
#include "platform/win32/window_tree_win32.h"
#include "resources/resource_ids.h"
#include "ui/folder/folder_chooser_dialog.h"
#include "ui/framework/com.h"
#include "ui/framework/data_exchange.h"
#include "ui/framework/gdi.h"
#include "ui/framework/thread.h"

namespace {

constexpr UINT_PTR kProgressTimer = 1;
constexpr UINT kProgressPeriod = 50;
// Waits on the "/install" program in slices, as long as it runs.
constexpr DWORD kInstallRunSlice = 90;
// Sent by the worker, with the InstallIssue of a file it could not write:
// asks the user whether to undo the installation (1) or go on (0).
constexpr UINT kOfferUndoMessage = WM_APP + 1;

// The user asked the installation to stop; the worker reads it between files
// and pieces.
std::atomic<bool> stopRequested{false};
// The dialog, for the worker's question.
HWND setupWindow = nullptr;

// Option bits in list order, with their catalogue keys in section "Options".
struct OptionKey {
    int32_t bit;
    const char* key;
};
constexpr OptionKey kOptionKeys[] = {
    {OptionDesktopShortcut, "desktop"},
    {OptionStartupShortcut, "startup"},
    {OptionRunProgram, "exec"},
    {OptionOpenReadme, "readme"},
};

// The language box as the catalogue's start-up sequence sees it.
class LanguageBoxList : public LanguageList {
public:
    explicit LanguageBoxList(CComboBox& box) : box_(box) {}
    void Append(const std::string& name) override { box_.AddString(name.c_str()); }
    void Select(int index) override { box_.SetCurSel(index); }

private:
    CComboBox& box_;
};

// The installation worker's thread: installs the job of the shared setup state
// from the package, publishing its progress in installProgress, keeps the
// account for the completion and sets installDone last.
DWORD InstallThread(void*) {
    Win32InstallPlatform platform;
    PackageInstallSource source(package);
    InstallJob job = JobFromSetupState();
    job.progress = [](int32_t value) { installProgress = value; };
    job.stopRequested = [] { return stopRequested.load(); };
    // Asked on the dialog's thread, which owns the windows; the worker waits.
    job.offerUndo = [](const InstallIssue& issue) {
        return SendMessageW(setupWindow, kOfferUndoMessage, 0, reinterpret_cast<LPARAM>(&issue)) != 0;
    };
    installResult = RunInstallation(job, platform, source);
    SetEvent(installDone);
    return 0;
}

}  // namespace

CSetupDlg::CSetupDlg(HWND parent)
    : CModalDialog(IDD_SETUP, parent),
      logoView(GetSysColor(COLOR_BTNFACE)),
      titleLine(true),
      noticeLine(true),
      largeIcon(LoadIconW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDI_APPLICATION_LARGE))) {}

void CSetupDlg::DoDataExchange(CDataExchange& dx) {
    CModalDialog::DoDataExchange(dx);
    DDX_Control(dx, IDC_EXIT, exitButton);
    DDX_Control(dx, IDC_LANGUAGE, languageBox);
    DDX_Control(dx, IDC_OPTION_LIST, optionList);
    DDX_Control(dx, IDC_LOGO_VIEW, logoView);
    DDX_Control(dx, IDC_INSTALL, installButton);
    DDX_Control(dx, IDCANCEL, cancelButton);
    DDX_Control(dx, IDC_BROWSE, browseButton);
    DDX_Control(dx, IDC_PROGRAM_GROUP, groupBox);
    DDX_Control(dx, IDC_TITLE_LINE, titleLine);
    DDX_Control(dx, IDC_NOTICE_LINE, noticeLine);
    DDX_Control(dx, IDC_PROGRESS, progressBar);
    DDX_Text(dx, IDC_INSTALL_FOLDER, installPathText);
    DDX_Text(dx, IDC_PROGRAM_GROUP, programGroupText);
}

bool CSetupDlg::OnInitDialog() {
    installDone = CreateEventW(nullptr, FALSE, TRUE, nullptr);
    CModalDialog::OnInitDialog();
    SetIcon(static_cast<HICON>(LoadImageW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDI_APPLICATION_SMALL),
                                          IMAGE_ICON, GetSystemMetrics(SM_CXSMICON), GetSystemMetrics(SM_CYSMICON),
                                          LR_DEFAULTCOLOR)),
            false);
    SetIcon(largeIcon, true);

    LanguageBoxList languages(languageBox);
    LoadCatalogues(catalogue, package, languages, WindowRefOf(Handle()));

    ReadSetupScript();
    // The engine would refuse this script: say so now, before anything is chosen.
    std::string refusal = ScriptRefusal(JobFromSetupState());
    if (!refusal.empty()) {
        std::string text = "The setup script of this package cannot be installed:\n\n" + refusal;
        ::MessageBoxW(nullptr, wide_text::Wide(text).c_str(),
                      wide_text::Wide(productName.empty() ? std::string("Setup") : productName).c_str(),
                      MB_OK | MB_ICONERROR);
        EndDialog(IDABORT);
        return true;
    }

    noticeLine.SetText("  " + noticeText);
    titleLine.SetText(productName + " ");
    installPathText = defaultFolder;
    programGroupText = defaultProgramFolder;
    UpdateData(false);

    FillGroupBox();

    optionList.SetExtendedStyle(LVS_EX_CHECKBOXES);
    optionList.InsertColumn(0, "", LVCFMT_LEFT, 600);
    uint32_t rowTicks = 0;
    for (const OptionKey& option : kOptionKeys) {
        int row = OptionRow(advancedOptions, option.bit);
        if (row >= 0 && (advancedOptionsDefault & option.bit) != 0)
            rowTicks |= 1u << row;
    }
    AddOptionRows(rowTicks);
    FitOptionColumn();
    return true;
}

void CSetupDlg::ReadSetupScript() {
    uint32_t logoSize = 0;
    std::unique_ptr<uint8_t[]> logo = package.ReadEntry(kLogoEntry, true, &logoSize);
    if (logo)
        logoView.SetImage(logo.get(), logoSize);

    uint32_t scriptSize = 0;
    std::unique_ptr<uint8_t[]> text = package.ReadEntry(kSetupScriptEntry, true, &scriptSize);
    // Without a script every value takes its default.
    ApplySetupScript(text ? ReadSetupScriptText(reinterpret_cast<const char*>(text.get()), scriptSize)
                          : ReadSetupScriptText("", 0));
    SetText(title);
}

void CSetupDlg::FillGroupBox() {
    groupBox.AddString(defaultProgramFolder.c_str());
    std::string programs;
    if (!SpecialFolderPathWin32(Handle(), CSIDL_PROGRAMS, programs))
        return;
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW(wide_text::Wide(programs + "\\*.*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE)
        return;
    do {
        // A group whose name the package's texts cannot write is not offered.
        std::string name;
        if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 && found.cFileName[0] != L'.' &&
            wide_text::Narrow(found.cFileName, -1, name))
            groupBox.AddString((name + "\\" + defaultProgramFolder).c_str());
    } while (FindNextFileW(search, &found));
    FindClose(search);
}

void CSetupDlg::AddOptionRows(uint32_t rowTicks) {
    int row = 0;
    for (const OptionKey& option : kOptionKeys) {
        if ((advancedOptions & option.bit) == 0)
            continue;
        optionList.InsertItem(row, catalogue.Lookup("Options", option.key, "").c_str());
        if (rowTicks & (1u << row))
            optionList.SetCheck(row, true);
        row++;
    }
}

void CSetupDlg::FitOptionColumn() {
    // The column is as wide as the list, so that no horizontal scroll bar
    // takes the room of a row (the list shows four); a longer text is cut with
    // an ellipsis, and its row gets a tip with the whole text.
    optionList.Send(LVM_SETCOLUMNWIDTH, 0, LVSCW_AUTOSIZE_USEHEADER);
    HWND list = optionList.Handle();
    if (optionTips_ == nullptr)
        optionTips_ = CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr, WS_POPUP | TTS_NOPREFIX | TTS_ALWAYSTIP,
                                      CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, Handle(), nullptr,
                                      GetModuleHandleW(nullptr), nullptr);
    if (optionTips_ == nullptr)
        return;
    // The size every comctl32 takes (the later fields are not used).
    TOOLINFOW tool = {};
    tool.cbSize = TTTOOLINFOW_V2_SIZE;
    tool.hwnd = list;
    for (UINT_PTR row = 0; row < 32; row++) {
        tool.uId = row;
        SendMessageW(optionTips_, TTM_DELTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
    }
    for (int row = 0; row < optionList.GetItemCount(); row++) {
        wide_text::Wide text(optionList.GetItemText(row));
        RECT label = {};
        label.left = LVIR_LABEL;
        optionList.Send(LVM_GETITEMRECT, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&label));
        // The list draws a label with a few pixels of margin on either side.
        const int needed = static_cast<int>(optionList.Send(LVM_GETSTRINGWIDTHW, 0, reinterpret_cast<LPARAM>(text.c_str()))) + 6;
        if (needed <= label.right - label.left)
            continue;
        tool.uFlags = TTF_SUBCLASS;
        tool.uId = static_cast<UINT_PTR>(row);
        tool.rect = label;
        tool.lpszText = text.data();
        SendMessageW(optionTips_, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
    }
}

bool CSetupDlg::OnCommand(WORD id, WORD code, HWND control) {
    switch (id) {
    case IDC_INSTALL:
        if (code == BN_CLICKED)
            OnInstall();
        return true;
    case IDC_BROWSE:
        if (code == BN_CLICKED)
            OnBrowse();
        return true;
    case IDC_EXIT:
        if (code == BN_CLICKED)
            OnExit();
        return true;
    case IDC_LANGUAGE:
        if (code == CBN_SELCHANGE)
            OnLanguageChange();
        return true;
    default:
        return CModalDialog::OnCommand(id, code, control);
    }
}

void CSetupDlg::OnLanguageChange() {
    std::string name = catalogue.GetLanguageName(languageBox.GetCurSel());
    catalogue.SelectLanguage(name);
    catalogue.TranslateWindow("Main", WindowRefOf(Handle()));

    uint32_t rowTicks = 0;
    for (int row = 0; row < optionList.GetItemCount() && row < 32; row++)
        if (optionList.GetCheck(row))
            rowTicks |= 1u << row;
    optionList.DeleteAllItems();
    AddOptionRows(rowTicks);
    FitOptionColumn();
}

void CSetupDlg::OnInstall() {
    // One installation per run: Enter pressed during the installation reaches
    // here through OnOK and must not start a second worker.
    if (installing_)
        return;
    // A folder the installation could not be removed from again (relative,
    // a drive's root, a folder of Windows or of every program) is refused at
    // once; the dialog stays as it is for another one.
    UpdateData(true);
    // A folder or group typed with a character the package's texts cannot
    // write is refused, never installed under a look-alike name.
    for (int field : {IDC_INSTALL_FOLDER, IDC_PROGRAM_GROUP}) {
        bool fits = true;
        Item(field).GetText(&fits);
        if (fits)
            continue;
        const wide_text::Wide heading(
            catalogue.Lookup("Main", "badfolder", "This folder cannot be the installation folder:"));
        const wide_text::Wide reason(
            catalogue.Lookup("Main", "unwritable", "It holds a character that this installation cannot write."));
        wchar_t text[1024];  // wsprintfW writes at most 1024 units
        wsprintfW(text, L"%s\n%s\n%s", heading.c_str(), Item(field).GetWideText().c_str(), reason.c_str());
        ::MessageBoxW(Handle(), text, wide_text::Wide(productName).c_str(), MB_OK | MB_ICONWARNING);
        SendMessageW(Handle(), WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(GetDlgItem(Handle(), field)), TRUE);
        return;
    }
    if (std::string why = InstallFolderProblem(installPathText); !why.empty()) {
        const std::string text = catalogue.Lookup("Main", "badfolder", "This folder cannot be the installation folder:") +
                                 "\n" + why + ".";
        MessageBox(text.c_str(), productName.c_str(), MB_OK | MB_ICONWARNING);
        SendMessageW(Handle(), WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(GetDlgItem(Handle(), IDC_INSTALL_FOLDER)), TRUE);
        return;
    }
    installing_ = true;

    installButton.Show(false);
    exitButton.Show(false);
    cancelButton.Show(true);
    browseButton.Enable(false);

    Item(IDC_HINT).Show(false);
    Item(IDC_LANGUAGE).Enable(false);
    Item(IDC_OPTION_LIST).Enable(false);
    Item(IDC_INSTALL_FOLDER).Enable(false);
    Item(IDC_PROGRAM_GROUP).Enable(false);

    Item(IDC_INSTALLING_LABEL).Show(true);
    progressBar.Show(true);
    progressBar.SetRange(0, 100);
    progressBar.SetPos(0);

    UpdateData(true);
    installPath = installPathText;
    programGroup = programGroupText;

    int desktopRow = OptionRow(advancedOptions, OptionDesktopShortcut);
    int startupRow = OptionRow(advancedOptions, OptionStartupShortcut);
    desktopShortcut = desktopRow >= 0 && optionList.GetCheck(desktopRow) ? 1 : 0;
    startupShortcut = startupRow >= 0 && optionList.GetCheck(startupRow) ? 1 : 0;

    ResetEvent(installDone);
    setupWindow = Handle();
    if (!StartThread(InstallThread, nullptr)) {
        MessageBox("The installation could not be started.", productName.c_str(), MB_OK | MB_ICONERROR);
        EndDialog(IDABORT);
        return;
    }
    SetTimer(Handle(), kProgressTimer, kProgressPeriod, nullptr);
}

void CSetupDlg::OnBrowse() {
    // The chooser opens on the folder typed so far and, on OK, hands back the
    // picked folder with the program's folder name, or whatever was typed there.
    UpdateData(true);
    ComInit com;  // the shell namespace behind the chooser's tree
    CFolderChooserDlg chooser(nullptr, installPathText, defaultProgramFolder, catalogue);
    if (chooser.DoModal() == IDOK) {
        installPathText = chooser.path;
        UpdateData(false);
    }
}

void CSetupDlg::OnExit() {
    EndDialog(IDCANCEL);
}

void CSetupDlg::OnOK() {
    OnInstall();
}

void CSetupDlg::OnCancel() {
    if (!installing_) {
        EndDialog(IDCANCEL);
        return;
    }
    // During the installation Cancel, Escape and the close button ask whether
    // to stop it; the worker then stops at the next piece it writes and takes
    // back everything it wrote. The completion waits while the user decides.
    if (stopRequested || asking_)
        return;
    asking_ = true;
    const std::string text = catalogue.Lookup(
        "Main", "stop", "Stop the installation and remove what it has written?");
    if (MessageBox(text.c_str(), productName.c_str(), MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) == IDYES) {
        stopRequested = true;
        cancelButton.Enable(false);
    }
    asking_ = false;
}

bool CSetupDlg::OnMessage(UINT message, WPARAM, LPARAM lParam, INT_PTR& result) {
    if (message != kOfferUndoMessage)
        return false;
    // A file the installation could not write (a full disk, a file in use).
    const InstallIssue& issue = *reinterpret_cast<const InstallIssue*>(lParam);
    const std::string text =
        catalogue.Lookup("Main", "undo", "This could not be written:") + "\n\n" + issue.subject + "\n" +
        issue.message + "\n\n" +
        catalogue.Lookup("Main", "undoask", "Undo the installation? No goes on with the other files.");
    // It may come while the stop question is open: the completion waits for both.
    const bool askingAlready = asking_;
    asking_ = true;
    const bool undo = MessageBox(text.c_str(), productName.c_str(), MB_YESNO | MB_ICONWARNING) == IDYES;
    asking_ = askingAlready;
    if (undo)
        cancelButton.Enable(false);
    SetWindowLongPtrW(Handle(), DWLP_MSGRESULT, undo ? 1 : 0);
    result = TRUE;
    return true;
}

bool CSetupDlg::OnPaint() {
    if (!IsIconic(Handle()))
        return false;
    CPaintContext paint(Handle());
    Send(WM_ICONERASEBKGND, reinterpret_cast<WPARAM>(paint.Handle()), 0);
    RECT client = ClientRect();
    int x = (client.right - client.left - GetSystemMetrics(SM_CXICON) + 1) / 2;
    int y = (client.bottom - client.top - GetSystemMetrics(SM_CYICON) + 1) / 2;
    DrawIcon(paint.Handle(), x, y, largeIcon);
    return true;
}

HICON CSetupDlg::OnQueryDragIcon() {
    return largeIcon;
}

void CSetupDlg::OnTimer(UINT_PTR) {
    // The wait resets the auto-reset event, so the completion runs once; not
    // while the user answers a question about the installation.
    if (!asking_ && WaitForSingleObject(installDone, 0) == WAIT_OBJECT_0)
        Completion();
    int progress = installProgress;
    if (progressBar.GetPos() != progress)
        progressBar.SetPos(progress);
}

void CSetupDlg::Completion() {
    // Where the worker put the product: the final folder of the result.
    const std::string& folder = installResult.installPath;
    const bool mainKnown = mainExecutable >= 0 && static_cast<size_t>(mainExecutable) < files.size();
    int row = OptionRow(advancedOptions | OptionRunProgram, OptionRunProgram);

    if (runWithInstall != 0 && mainKnown && !installResult.refused) {
        std::string command =
            InstallRunCommand(folder, files[mainExecutable].createName, catalogue.GetLanguageName(-1));
        wide_text::Wide wideCommand(command);  // CreateProcessW may write into it
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        PROCESS_INFORMATION process{};
        if (wideCommand.Ok() && CreateProcessW(nullptr, wideCommand.data(), nullptr, nullptr, FALSE, 0, nullptr,
                                               nullptr, &startup, &process)) {
            while (WaitForSingleObject(process.hProcess, kInstallRunSlice) == WAIT_TIMEOUT) {
            }
            CloseHandle(process.hThread);
            CloseHandle(process.hProcess);
        }
    }

    KillTimer(Handle(), kProgressTimer);
    EndDialog(IDOK);

    CompletionMessage message =
        CompletionText(installResult, catalogue.Lookup("Main", "complete", ""),
                       catalogue.Lookup("Main", "undone", "The installation was undone."),
                       catalogue.Lookup("Main", "failed", "These parts of the installation failed:"),
                       catalogue.Lookup("Main", "unrecorded",
                                        "The uninstall registration could not be recorded completely."));

    // The program and the readme start as the user at the desktop (through the
    // shell's process), not with the installer's administrator rights; without
    // a shell to start them, as the installer's own.
    bool launched = false;
    if ((advancedOptions & OptionRunProgram) != 0 && optionList.GetCheck(row) && mainKnown && message.success) {
        const std::string program = folder + files[mainExecutable].createName;
        if (!StartFromShell(QuotedCommandPath(program), folder.c_str()))
            ShellExecuteW(Handle(), nullptr, wide_text::Wide(program).c_str(), nullptr, wide_text::Wide(folder).c_str(),
                          SW_SHOWDEFAULT);
        launched = true;
    }
    if ((advancedOptions & OptionRunProgram) != 0)
        row++;
    const bool readmeKnown = readme >= 0 && static_cast<size_t>(readme) < files.size();
    if ((advancedOptions & OptionOpenReadme) != 0 && optionList.GetCheck(row) && readmeKnown) {
        std::string document = folder + files[readme].createName;
        if (!StartFromShell(ShellOpenCommand(document), folder.c_str()))
            ShellExecuteW(Handle(), L"open", wide_text::Wide(document).c_str(), nullptr, nullptr, SW_SHOWNORMAL);
    }
    if (!launched)
        MessageBox(message.text.c_str(), productName.c_str(),
                   MB_OK | (message.success ? MB_ICONINFORMATION : MB_ICONWARNING));
    // The message box's own loop takes the wake-up that ending the dialog
    // posted; this one brings the dialog's loop round to see that it has ended.
    PostMessageW(Handle(), WM_NULL, 0, 0);
}
