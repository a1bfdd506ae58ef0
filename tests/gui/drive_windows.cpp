// vela-drive and the windows of other processes: reading their titles, classes and
// texts, finding and waiting for top-level windows, and the current window and its
// controls, which the commands name by control id.
//
// Queries go through SendMessageTimeout: a dialog whose thread waits (for a program
// it started, for example) answers no sent message, and a plain SendMessage would
// hang the driver. Titles are read with InternalGetWindowText and states with
// IsWindowVisible and IsWindowEnabled, which need no answer at all.
#include "vela_drive.h"

namespace vela::drive {

// A length of 0 or less gives an empty title; longer titles are cut to the buffer.
std::string WindowTitle(HWND window) {
  wchar_t buffer[1024];
  int length = InternalGetWindowText(window, buffer, 1024);
  return Narrow(std::wstring(buffer, length > 0 ? static_cast<size_t>(length) : 0));
}

// Read as ANSI bytes and compared with the script's CLASS argument without conversion.
std::string WindowClass(HWND window) {
  char buffer[256];
  int length = GetClassNameA(window, buffer, sizeof buffer);
  return std::string(buffer, length > 0 ? static_cast<size_t>(length) : 0);
}

DWORD WindowProcess(HWND window) {
  DWORD process = 0;
  GetWindowThreadProcessId(window, &process);
  return process;
}

// True only when the target answered within kQueryMs; otherwise callers must not use result.
bool Query(HWND window, UINT message, WPARAM wParam, LPARAM lParam, DWORD_PTR& result) {
  return SendMessageTimeoutW(window, message, wParam, lParam, SMTO_NORMAL, kQueryMs, &result) != 0;
}

// Asks for the length, then the text into a buffer one longer for the terminator. The result is
// cut to the smaller of copied and length. If either query gets no answer, the title read without
// any message is returned instead.
std::string ControlText(HWND control) {
  DWORD_PTR length = 0;
  if (Query(control, WM_GETTEXTLENGTH, 0, 0, length)) {
    std::wstring buffer(length + 1, L'\0');
    DWORD_PTR copied = 0;
    if (Query(control, WM_GETTEXT, length + 1, reinterpret_cast<LPARAM>(&buffer[0]), copied)) {
      buffer.resize(copied <= length ? copied : length);
      return Narrow(buffer);
    }
  }
  return WindowTitle(control);
}

namespace {

// EnumWindows callback; context is the vector. No exception may cross back into the system's
// enumeration, so a failed push_back returns FALSE, ending it with the windows gathered so far.
BOOL CALLBACK CollectTopWindow(HWND window, LPARAM context) {
  auto* list = reinterpret_cast<std::vector<TopWindow>*>(context);
  try {
    list->push_back({window, WindowClass(window), WindowTitle(window), WindowProcess(window),
                     IsWindowVisible(window) != FALSE});
  } catch (...) {
    return FALSE;
  }
  return TRUE;
}

// Appended after a colon in a failure: " 101 (Edit) 102 (ComboBox)", or " none".
std::string ControlIds(HWND parent) {
  std::string out;
  for (HWND child : Children(parent))
    out += Format(" %d (%s)", GetDlgCtrlID(child), WindowClass(child).c_str());
  return out.empty() ? " none" : out;
}

}  // namespace

std::vector<TopWindow> TopWindows() {
  std::vector<TopWindow> list;
  EnumWindows(CollectTopWindow, reinterpret_cast<LPARAM>(&list));
  return list;
}

// Direct children only, in the order GetWindow links them; grandchildren are not listed.
std::vector<HWND> Children(HWND parent) {
  std::vector<HWND> list;
  for (HWND child = GetWindow(parent, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT))
    list.push_back(child);
  return list;
}

// check returns "" when its condition holds, else what it found. It runs at least once, even with
// a time-out of 0, then every kPollMs; the unsigned tick difference stays right across
// GetTickCount's wrap-around. On expiry the Failure reads "... (waited 10000 ms)" plus
// whenExpired's text, if given.
void Driver::WaitUntil(DWORD timeout, const std::function<std::string()>& check,
                       const std::function<std::string()>& whenExpired) {
  DWORD begin = GetTickCount();
  while (true) {
    std::string found = check();
    if (found.empty()) return;
    if (GetTickCount() - begin >= timeout) {
      std::string message = found + Format(" (waited %lu ms)", static_cast<unsigned long>(timeout));
      if (whenExpired) message += whenExpired();
      throw Failure{message};
    }
    Sleep(kPollMs);
  }
}

std::string Driver::VisibleWindowsList() {
  std::string out = "\n  visible top-level windows:";
  bool any = false;
  for (const TopWindow& window : TopWindows()) {
    if (!window.visible) continue;
    any = true;
    out += Format("\n    %s %s (process %lu%s)", window.className.c_str(), Quoted(window.title).c_str(),
                  static_cast<unsigned long>(window.process), IsStarted(window.process) ? ", started by run" : "");
  }
  if (!any) out += " none";
  for (const Started& started : started_) {
    DWORD status = STILL_ACTIVE;
    GetExitCodeProcess(started.process, &status);
    // The exit code was read first; a zero wait then decides whether the program still runs, so an
    // exit code equal to STILL_ACTIVE is not taken for running.
    if (WaitForSingleObject(started.process, 0) == WAIT_TIMEOUT)
      out += Format("\n  the program started on line %d (process %lu) is running", started.line,
                    static_cast<unsigned long>(started.id));
    else
      out += Format("\n  the program started on line %d has ended with status %lu", started.line,
                    static_cast<unsigned long>(status));
  }
  return out;
}

bool Driver::IsStarted(DWORD process) const {
  for (const Started& started : started_)
    if (started.id == process) return true;
  return false;
}

// Returns the first visible window in scope whose class matches exactly; title "*" matches any,
// containing matches a substring, otherwise the whole title must be equal, compared in the
// script's encoding.
HWND Driver::FindTopWindow(const std::string& className, const std::string& title, bool containing) {
  for (const TopWindow& window : TopWindows()) {
    if (!window.visible || window.className != className || !InScope(window.process)) continue;
    if (title == "*" || (containing ? window.title.find(title) != std::string::npos : window.title == title))
      return window.handle;
  }
  return nullptr;
}

HWND Driver::CurrentWindow() {
  if (!window_) throw Failure{"there is no current window (use window or messagebox first)"};
  if (!IsWindow(window_)) throw Failure{"the current window " + windowName_ + " no longer exists"};
  return window_;
}

void Driver::SetCurrentWindow(HWND handle) {
  window_ = handle;
  // The name is kept now, because later failures may name a window already destroyed.
  windowName_ = WindowClass(handle) + " " + Quoted(WindowTitle(handle));
  messageText_.clear();
}

HWND Driver::Control(long long id) {
  HWND parent = CurrentWindow();
  if (id == 0) return parent;
  // GetDlgItem searches the window's direct children by id.
  HWND handle = GetDlgItem(parent, static_cast<int>(id));
  if (!handle) throw Failure{Format("no control %lld in the current window; its controls:", id) + ControlIds(parent)};
  return handle;
}

// The control must be visible and enabled at once; only the window's own enabling is waited for,
// up to 2000 ms in 20 ms steps.
void Driver::RequireUsable(HWND handle, long long id, const char* action) {
  if (!IsWindowVisible(handle)) throw Failure{Format("control %lld is hidden: a user could not %s it", id, action)};
  if (!IsWindowEnabled(handle)) throw Failure{Format("control %lld is disabled: a user could not %s it", id, action)};
  // A modal window that has just closed gives its owner back a moment after it
  // is gone; a user would see that happen. Only a window that stays disabled
  // fails.
  for (int waited = 0; waited < 2000 && !IsWindowEnabled(CurrentWindow()); waited += 20) Sleep(20);
  if (!IsWindowEnabled(CurrentWindow()))
    throw Failure{Format("the window is disabled (a modal window is open?): a user could not %s control %lld", action, id)};
}

void Driver::WaitForWindow(bool containing) {
  std::string className = Text(0), title = Text(1);
  HWND found = nullptr;
  // The time-out is argument 2 of window CLASS TITLE [MS]; found is set by each check, so it holds
  // the window that passed.
  WaitUntil(
      TimeoutArg(2),
      [&] {
        found = FindTopWindow(className, title, containing);
        return found ? std::string() : "no visible " + className + " window titled " + (containing ? "with " : "") + Quoted(title);
      },
      [&] { return VisibleWindowsList(); });
  SetCurrentWindow(found);
}

void Driver::ExpectNoWindow() {
  std::string className = Text(0), title = Text(1);
  // Without MS the window is looked for once; with MS, every kPollMs until MS have passed, failing
  // the first time an exact-title match is visible.
  DWORD period = Line().args.size() > 2 ? static_cast<DWORD>(Number(2)) : 0;
  DWORD begin = GetTickCount();
  do {
    if (FindTopWindow(className, title, false))
      throw Failure{"found a visible " + className + " window titled " + Quoted(title) + VisibleWindowsList()};
    if (GetTickCount() - begin >= period) break;
    Sleep(kPollMs);
  } while (true);
}

void Driver::WaitGone() {
  // A window already destroyed is gone too.
  if (!window_) throw Failure{"there is no current window (use window or messagebox first)"};
  // window_ is read directly, as CurrentWindow would throw for a destroyed window.
  HWND handle = window_;
  // Passes once the handle is invalid or the window hidden; no window list is added on expiry.
  WaitUntil(TimeoutArg(0), [&] {
    return IsWindow(handle) && IsWindowVisible(handle) ? "the window " + windowName_ + " is still shown" : std::string();
  });
}

void Driver::Dump() {
  HWND parent = CurrentWindow();
  Log("window " + windowName_);
  // One line per direct child: id, class, visible or hidden, enabled or disabled in padded
  // columns, then the quoted text.
  for (HWND child : Children(parent))
    Log(Format("  %6d %-20s %s %s ", GetDlgCtrlID(child), WindowClass(child).c_str(),
               IsWindowVisible(child) ? "visible" : "hidden ", IsWindowEnabled(child) ? "enabled " : "disabled") +
        Quoted(ControlText(child)));
}

}  // namespace vela::drive
