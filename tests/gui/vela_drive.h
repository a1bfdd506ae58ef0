// What the pieces of vela-drive share: the time limits, text helpers, windows of
// other processes, the parsed script and the driver, whose commands are defined in
// the file of what they drive (vela_drive.cpp describes the program and its script).
#pragma once
#include <windows.h>

#include <functional>
#include <string>
#include <vector>

namespace vela::drive {

constexpr DWORD kPollMs = 50;
constexpr UINT kQueryMs = 2000;    // an answer to a query takes longer only when the thread is busy
constexpr DWORD kActionMs = 5000;  // the longest wait for the handler of an action

// ---------------------------------------------------------------------------------
// Texts (drive_text.cpp)

std::wstring ToWide(const std::string& text, UINT codePage);
std::string FromWide(const std::wstring& wide, UINT codePage);
// The code page of the driver's own texts (script, messages): CP_UTF8 with
// --utf8, else the ANSI code page. Texts of windows are read and written as
// UTF-16 and converted from and to it.
UINT TextCodePage();
void SetTextCodePage(UINT codePage);
std::wstring Wide(const std::string& text);
std::string Narrow(const std::wstring& wide);
// True when the text is valid UTF-8.
bool IsUtf8(const std::string& text);
std::string Format(const char* pattern, ...);
// A text as it appears in messages: in double quotes, control characters escaped.
std::string Quoted(const std::string& text);
std::string JoinList(const std::vector<std::string>& items);

// ---------------------------------------------------------------------------------
// Windows of other processes (drive_windows.cpp)

std::string WindowTitle(HWND window);
std::string WindowClass(HWND window);
DWORD WindowProcess(HWND window);
// Sends a query that needs an answer; false when the window's thread gave none in time.
bool Query(HWND window, UINT message, WPARAM wParam, LPARAM lParam, DWORD_PTR& result);
// The text of a control through WM_GETTEXT; the stored window text when the control's
// thread does not answer (for an edit control that text may be stale).
std::string ControlText(HWND control);

struct TopWindow {
  HWND handle;
  std::string className;
  std::string title;
  DWORD process;
  bool visible;
};

std::vector<TopWindow> TopWindows();
std::vector<HWND> Children(HWND parent);

// The rows or the ticks of a list view against the expected ones: "" when they
// match, else what was found (drive_list_view.cpp).
std::string CheckList(HWND list, long long id, bool ticks, const std::vector<std::string>& expected);
// The texts of the tips the control's process holds for it (expect-tips).
std::string CheckTips(HWND control, long long id, const std::vector<std::string>& expected);

// ---------------------------------------------------------------------------------
// The script (drive_script.cpp)

struct Failure {
  std::string message;
};

struct ScriptLine {
  int number = 0;
  std::string command;
  std::vector<std::string> args;  // texts with escapes resolved (kEscapedBar stands for an escaped '|')
  std::string rest;               // everything after the command word, for echo
};

constexpr char kEscapedBar = '\x01';

// Whether an expect- command has a wait- twin.
bool IsWaitable(const std::string& check);
// The argument letters of a command (n: integer, b: 0 or 1, s: text, a '[' before
// the optional ones, '*' for the raw rest of the line); nullptr for an unknown one.
const char* CommandArgs(const std::string& name, std::string& storage);
bool ParseInteger(const std::string& text, long long& value);

// How an action ended (drive_controls.cpp): its handler returned; it opened a window
// of its own and waits in it; or it had not returned after kActionMs.
enum class ActionEnd { Handled, Modal, Busy };

// ---------------------------------------------------------------------------------
// The driver

class Driver {
 public:
  Driver(bool utf8, bool quiet, std::string desktop, std::string scriptName);
  ~Driver();

  // Parses the whole script first; false (after a message) when it is malformed.
  bool Load(const std::string& text);
  // Runs the script; false (after a message) at the first failing command.
  bool Run();

 private:
  struct Started {
    HANDLE process;
    DWORD id;
    int line;
  };

  // --- the script's lines, their arguments and the log (vela_drive.cpp)
  void Execute(const ScriptLine& command);
  void Log(const std::string& text);
  void Report(int number, const std::string& text);
  const ScriptLine& Line() const { return *current_; }
  long long Number(size_t index) const;
  std::string Text(size_t index) const;
  std::vector<std::string> List(size_t index) const;
  DWORD TimeoutArg(size_t index) const;

  // --- waiting, windows and controls (drive_windows.cpp)
  // Retries a check until it passes or the time runs out; the check returns "" when
  // it passes and otherwise says what it found.
  void WaitUntil(DWORD timeout, const std::function<std::string()>& check,
                 const std::function<std::string()>& whenExpired = nullptr);
  std::string VisibleWindowsList();
  bool InScope(DWORD process) const { return !scopeStarted_ || IsStarted(process); }
  bool IsStarted(DWORD process) const;
  HWND FindTopWindow(const std::string& className, const std::string& title, bool containing);
  HWND CurrentWindow();
  void SetCurrentWindow(HWND handle);
  HWND Control(long long id);
  // A user can use a control only when it and its window are visible and enabled.
  void RequireUsable(HWND handle, long long id, const char* action);
  void WaitForWindow(bool containing);
  void ExpectNoWindow();
  void WaitGone();
  void Dump();

  // --- message boxes (drive_message_box.cpp)
  void WaitForMessageBox();
  void ExpectMessage();

  // --- plain controls: checks and actions (drive_controls.cpp)
  // The check of an expect- or wait- command, bound to its arguments.
  std::function<std::string()> Check(const std::string& name);
  void LogAction(ActionEnd end);
  void ClickButton(long long id);
  void SendCommand(long long id);
  void SetText(long long id, const std::string& value);
  void SelectComboItem(long long id, long long index);
  void PressKey(long long id, const std::string& name);

  // --- list views (drive_list_view.cpp)
  void TickRow(long long id, long long row, bool ticked);

  // --- screen shots (drive_capture.cpp)
  void Capture(const std::string& file, bool wholeScreen);

  // --- programs and the desktop (drive_programs.cpp)
  void StartProgram(const std::string& commandLine);
  DWORD WaitForExit(DWORD timeout);
  void EndStartedPrograms();
  bool JoinDesktop();

  bool utf8_;
  bool quiet_;
  std::string desktop_;
  std::string scriptName_;
  DWORD start_;
  std::vector<ScriptLine> lines_;
  const ScriptLine* current_ = nullptr;
  DWORD defaultTimeout_ = 10000;
  bool scopeStarted_ = false;
  HWND window_ = nullptr;
  std::string windowName_;
  std::string messageText_;
  std::vector<Started> started_;
};

}  // namespace vela::drive
