// CModalDialog: a modal dialog from a dialog template, with virtual handlers for
// the messages our dialogs answer. DoModal passes the object to the dialog
// procedure, which keeps it in the window's GWLP_USERDATA and routes each
// message to a handler. Owner-drawn controls get their WM_DRAWITEM back on
// their own object (CSubclassedWindow::DrawItem).
//
// Message order: OnMessage sees every message first and may take it; then
// WM_INITDIALOG -> OnInitDialog, WM_COMMAND -> OnCommand (the base sends
// IDOK to OnOK and IDCANCEL to OnCancel), WM_NOTIFY -> OnNotify, WM_TIMER ->
// OnTimer, WM_PAINT -> OnPaint, WM_QUERYDRAGICON -> OnQueryDragIcon and
// WM_DRAWITEM -> the control's DrawItem. Anything not taken goes to the
// system's default dialog processing.
//
// Handlers must not let a C++ exception out: they run inside the system's
// dialog manager, and the dialog procedure ends the program (std::terminate)
// rather than let one pass.
#pragma once
#include <windows.h>

#include "ui/framework/window.h"

class CDataExchange;

class CModalDialog : public CWindow {
public:
    // With no parent the dialog is owned by the application's main window, if one is showing.
    explicit CModalDialog(UINT templateId, HWND parent = nullptr);
    CModalDialog(const CModalDialog&) = delete;
    CModalDialog& operator=(const CModalDialog&) = delete;
    virtual ~CModalDialog() = default;

    // Runs the dialog until EndDialog; returns EndDialog's result, or -1 when
    // the dialog could not be created.
    INT_PTR DoModal();
    void EndDialog(INT_PTR result);
    // Runs DoDataExchange: save true reads the controls into the members,
    // false writes the members into the controls.
    bool UpdateData(bool save);
    // A message box owned by this dialog.
    int MessageBox(const char* text, const char* caption, UINT type);

    UINT TemplateId() const { return templateId_; }

    // noexcept: an exception that a handler lets out ends the program here
    // instead of unwinding through the system's dialog manager.
    static INT_PTR CALLBACK DialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) noexcept;

protected:
    // Base: UpdateData(false), then true (the system puts the focus on the first tab stop).
    virtual bool OnInitDialog();
    virtual void DoDataExchange(CDataExchange& exchange) {}
    // True when handled. Base: IDOK -> OnOK, IDCANCEL -> OnCancel.
    virtual bool OnCommand(WORD id, WORD code, HWND control);
    // Base: UpdateData(true), then EndDialog(IDOK).
    virtual void OnOK();
    // Base: EndDialog(IDCANCEL).
    virtual void OnCancel();
    virtual void OnTimer(UINT_PTR id) {}
    // False lets the default painting run.
    virtual bool OnPaint() { return false; }
    // nullptr lets the default answer.
    virtual HICON OnQueryDragIcon() { return nullptr; }
    // True when handled; result goes back to the control that sent the notification.
    virtual bool OnNotify(int id, NMHDR* header, LRESULT& result) { return false; }
    // Sees every message first. True takes the message; result is then the
    // dialog procedure's return value (for messages whose answer travels in
    // DWLP_MSGRESULT, set that too).
    virtual bool OnMessage(UINT message, WPARAM wParam, LPARAM lParam, INT_PTR& result) { return false; }

private:
    INT_PTR HandleMessage(UINT message, WPARAM wParam, LPARAM lParam);

    UINT templateId_;
    HWND parent_;
};
