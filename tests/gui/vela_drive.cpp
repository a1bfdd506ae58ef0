// vela-drive: drives the windows of another program from outside, for the end-to-end
// tests of the installer's setup dialog. It reads a script of commands, one a line,
// from the file named on the command line (or from standard input when the name is
// "-" or missing), runs them in order and stops at the first one that fails.
//
//   vela-drive.exe [--utf8] [--quiet] [--desktop NAME] [SCRIPT]
//
// Exit status: 0 when every command passed; 1 when a command failed (stderr names the
// script line, what was expected and what was found); 2 for a malformed script or
// wrong usage (the whole script is checked before the first command runs).
// Programs started with "run" that are still running when the driver stops are ended.
// --desktop NAME: look for windows on the named desktop (a Wine virtual desktop that
// draws window frames; scripts/with-display.sh makes one) and start programs there.
// --quiet: log only echo lines, captures and message boxes, not every command.
//
// Texts. Window titles and control texts are compared as strings of the ANSI code
// page. The script is read as bytes of that code page; with --utf8 it is UTF-8 and
// converted to the ANSI code page first (and messages are written back in UTF-8).
// Strings in double quotes take the escapes \" \\ \n \t and \xNN (one byte of the ANSI
// code page, inserted as is even with --utf8); strings in single quotes are taken as
// they are ('C:\Program Files\App'). A LIST argument is one string whose items are
// separated by '|' ("A|B|C"; "" is the empty list; "\|" is a '|' inside an item).
// Words without spaces may be written without quotes, and are taken as they are.
// Lines starting with '#' and empty lines are skipped.
//
// The current window. "window", "window-containing" and "messagebox" make a visible
// top-level window the current one; ID arguments name its controls by control id
// (ID 0 is the window itself, e.g. its caption for expect-text).
//
// Commands (MS: milliseconds; [MS] is a time-out, default 10000, see "timeout"):
//   window CLASS TITLE [MS]            wait for a visible top-level window of class CLASS
//                                      (e.g. #32770) titled exactly TITLE (* for any)
//   window-containing CLASS TEXT [MS]  same, the title contains TEXT
//   messagebox TEXT [MS]               wait for a visible message box whose message
//                                      contains TEXT; its caption and message are logged
//   expect-message TEXT                the current message box's message is exactly TEXT
//   expect-no-window CLASS TITLE [MS]  no such window is visible now, nor for MS after
//   scope started|all                  look for windows only in the programs started by
//                                      "run" (started) or in every process (all, default)
//   wait-gone [MS]                     wait until the current window is closed or hidden
//   expect-text ID TEXT                control text (edit, static, button, combo's edit part)
//   set-text ID TEXT                   WM_SETTEXT, as typing would (control must be usable)
//   click ID                           BM_CLICK on a visible, enabled button
//   command ID                         WM_COMMAND (BN_CLICKED) from control ID to its parent,
//                                      whatever the control's state
//   key ID KEY                         post a key press to the control (ID 0: the window):
//                                      ENTER, ESCAPE, TAB, SPACE, UP, DOWN, LEFT, RIGHT, HOME,
//                                      END, F1..F12, a letter or digit, or a virtual-key number
//   expect-visible ID 0|1              IsWindowVisible
//   expect-enabled ID 0|1              IsWindowEnabled
//   combo-select ID INDEX              select an item and notify the parent (CBN_SELCHANGE)
//   expect-combo-items ID LIST         the combo box's items, in order
//   expect-combo-selection ID INDEX    the selected item (-1: none)
//   expect-rows ID LIST                the list view's row texts (first column)
//   check ID ROW 0|1                   untick or tick a row of a check-box list view
//   expect-checks ID LIST              the ticks of all rows, e.g. "1|0|1"
//   expect-progress ID MIN MAX         the progress bar's position is within MIN..MAX
//   wait-NAME ... [MS]                 every expect-NAME above (but expect-message) has a
//                                      wait-NAME twin that retries the check every 50 ms
//                                      until it passes or MS run out
//   capture FILE.bmp                   save the whole screen as a 24-bit BMP, once the
//                                      current window's thread is idle and has painted
//   capture-window FILE.bmp            the same for the current window's screen area
//   dump                               log the current window's controls: id, class,
//                                      visible, enabled, text
//   run COMMAND-LINE                   start a program (the one that "wait-exit" waits for)
//   wait-exit [MS]                     wait until it ends
//   expect-exit N [MS]                 wait until it ends; its exit status is N
//   timeout MS                         the default time-out of the waits from here on
//   sleep MS                           pause
//   echo TEXT...                       write the rest of the line to the log
//
// How the driver talks to a window of another process, and why:
// - Queries go through SendMessageTimeout: a dialog whose thread waits (for a program
//   it started, for example) answers no sent message, and a plain SendMessage would
//   hang the driver. A query that gets no answer fails; in a wait-NAME it is retried.
//   Titles are read with InternalGetWindowText and states with IsWindowVisible and
//   IsWindowEnabled, which need no answer at all.
// - Actions (click, command, combo-select, check) wait until the target's handler has
//   returned, so the next line sees their effect. A handler that opens a message box or
//   dialog returns only when that closes: the action ends as soon as such a window
//   appears (or its window is disabled), and after 5 s in any case. Keys are posted and
//   not waited for: check their effect with a wait-NAME.
// - Texts travel as UTF-16 (SendMessageTimeoutW) and are converted to the ANSI code
//   page here: across processes CB_GETLBTEXT sent as ANSI comes back cut short.
// - List-view messages carry a pointer to an LVITEM, which must lie in the target's
//   memory: the structure and its text buffer are written there (VirtualAllocEx,
//   WriteProcessMemory) and read back. The driver and the target must therefore be
//   built for the same processor (both 32-bit or both 64-bit); the driver checks it.

#include <windows.h>
#include <commctrl.h>

#include <fcntl.h>
#include <io.h>

#include <cctype>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr DWORD kPollMs = 50;
constexpr UINT kQueryMs = 2000;   // an answer to a query takes longer only when the thread is busy
constexpr DWORD kActionMs = 5000;  // the longest wait for the handler of an action
constexpr DWORD kPaintMs = 200;  // time given to a window to paint before a screen shot
constexpr WORD kMessageBoxTextId = 0xFFFF;

// ---------------------------------------------------------------------------------
// Text helpers

std::wstring toWide(const std::string& text, UINT codePage) {
  if (text.empty()) return std::wstring();
  int length = MultiByteToWideChar(codePage, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring wide(static_cast<size_t>(length), L'\0');
  MultiByteToWideChar(codePage, 0, text.data(), static_cast<int>(text.size()), &wide[0], length);
  return wide;
}

std::string fromWide(const std::wstring& wide, UINT codePage) {
  if (wide.empty()) return std::string();
  int length = WideCharToMultiByte(codePage, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0,
                                   nullptr, nullptr);
  std::string text(static_cast<size_t>(length), '\0');
  WideCharToMultiByte(codePage, 0, wide.data(), static_cast<int>(wide.size()), &text[0], length, nullptr,
                      nullptr);
  return text;
}

// UTF-8 to the ANSI code page; false when a character has no ANSI form.
bool utf8ToAnsi(const std::string& utf8, std::string& ansi) {
  std::wstring wide;
  if (!utf8.empty()) {
    int length = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), static_cast<int>(utf8.size()),
                                     nullptr, 0);
    if (length == 0) return false;
    wide.resize(static_cast<size_t>(length));
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), &wide[0], length);
  }
  BOOL lossy = FALSE;
  if (!wide.empty()) {
    int length = WideCharToMultiByte(CP_ACP, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0,
                                     nullptr, &lossy);
    if (lossy) return false;
    ansi.assign(static_cast<size_t>(length), '\0');
    WideCharToMultiByte(CP_ACP, 0, wide.data(), static_cast<int>(wide.size()), &ansi[0], length, nullptr,
                        nullptr);
  } else {
    ansi.clear();
  }
  return true;
}

std::string format(const char* pattern, ...) {
  char buffer[1024];
  va_list args;
  va_start(args, pattern);
  vsnprintf(buffer, sizeof buffer, pattern, args);
  va_end(args);
  return buffer;
}

// A text as it appears in messages: in double quotes, control characters escaped.
std::string quoted(const std::string& text) {
  std::string out = "\"";
  for (unsigned char c : text) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20) {
      out += format("\\x%02X", c);
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "\"";
}

std::string joinList(const std::vector<std::string>& items) {
  std::string out;
  for (size_t i = 0; i < items.size(); ++i) {
    if (i) out += '|';
    out += items[i];
  }
  return out;
}

// ---------------------------------------------------------------------------------
// Windows of other processes

std::string windowTitle(HWND window) {
  wchar_t buffer[1024];
  int length = InternalGetWindowText(window, buffer, 1024);
  return fromWide(std::wstring(buffer, length > 0 ? static_cast<size_t>(length) : 0), CP_ACP);
}

std::string windowClass(HWND window) {
  char buffer[256];
  int length = GetClassNameA(window, buffer, sizeof buffer);
  return std::string(buffer, length > 0 ? static_cast<size_t>(length) : 0);
}

DWORD windowProcess(HWND window) {
  DWORD process = 0;
  GetWindowThreadProcessId(window, &process);
  return process;
}

// Sends a query that needs an answer; false when the window's thread gave none in time.
bool query(HWND window, UINT message, WPARAM wParam, LPARAM lParam, DWORD_PTR& result) {
  return SendMessageTimeoutW(window, message, wParam, lParam, SMTO_NORMAL, kQueryMs, &result) != 0;
}

// The text of a control through WM_GETTEXT; the stored window text when the control's
// thread does not answer (for an edit control that text may be stale).
std::string controlText(HWND control) {
  DWORD_PTR length = 0;
  if (query(control, WM_GETTEXTLENGTH, 0, 0, length)) {
    std::wstring buffer(length + 1, L'\0');
    DWORD_PTR copied = 0;
    if (query(control, WM_GETTEXT, length + 1, reinterpret_cast<LPARAM>(&buffer[0]), copied)) {
      buffer.resize(copied <= length ? copied : length);
      return fromWide(buffer, CP_ACP);
    }
  }
  return windowTitle(control);
}

struct TopWindow {
  HWND handle;
  std::string className;
  std::string title;
  DWORD process;
  bool visible;
};

BOOL CALLBACK collectTopWindow(HWND window, LPARAM context) {
  auto* list = reinterpret_cast<std::vector<TopWindow>*>(context);
  try {
    list->push_back({window, windowClass(window), windowTitle(window), windowProcess(window),
                     IsWindowVisible(window) != FALSE});
  } catch (...) {
    return FALSE;
  }
  return TRUE;
}

std::vector<TopWindow> topWindows() {
  std::vector<TopWindow> list;
  EnumWindows(collectTopWindow, reinterpret_cast<LPARAM>(&list));
  return list;
}

std::vector<HWND> children(HWND parent) {
  std::vector<HWND> list;
  for (HWND child = GetWindow(parent, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT))
    list.push_back(child);
  return list;
}

// The number of the last action whose handler has returned (see act).
ULONG_PTR lastHandledAction = 0;

VOID CALLBACK actionHandled(HWND, UINT, ULONG_PTR action, LRESULT) {
  if (action > lastHandledAction) lastHandledAction = action;
}

enum class ActionEnd { handled, modal, busy };

// Sends an action and waits until its handler has returned, or has opened a window of
// its own (a message box, say, whose modal loop the handler waits in: it returns only
// when that window closes), or kActionMs have passed. The reply comes back as a
// callback that runs while this thread looks at its message queue.
ActionEnd act(HWND target, UINT message, WPARAM wParam, LPARAM lParam) {
  static ULONG_PTR actionCount = 0;
  ULONG_PTR action = ++actionCount;
  DWORD process = windowProcess(target);
  HWND top = GetAncestor(target, GA_ROOT);
  std::vector<HWND> before;
  for (const TopWindow& window : topWindows())
    if (window.visible && window.process == process) before.push_back(window.handle);
  if (!SendMessageCallbackW(target, message, wParam, lParam, actionHandled, action)) return ActionEnd::busy;
  DWORD begin = GetTickCount();
  while (true) {
    MSG queued;
    while (PeekMessageW(&queued, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&queued);
    if (lastHandledAction >= action) return ActionEnd::handled;
    if (top && IsWindow(top) && !IsWindowEnabled(top)) return ActionEnd::modal;
    for (const TopWindow& window : topWindows()) {
      if (!window.visible || window.process != process) continue;
      bool seen = false;
      for (HWND old : before) seen = seen || old == window.handle;
      if (!seen) return ActionEnd::modal;
    }
    if (GetTickCount() - begin >= kActionMs) return ActionEnd::busy;
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
  }
}

// A message box: a dialog with a static control of the message-text id that holds text.
bool messageBoxText(HWND window, std::string& text) {
  for (HWND child : children(window)) {
    if (static_cast<WORD>(GetDlgCtrlID(child)) != kMessageBoxTextId) continue;
    if (_stricmp(windowClass(child).c_str(), "Static") != 0) continue;
    text = controlText(child);
    if (!text.empty()) return true;
  }
  return false;
}

// Memory in another process, released with the object.
class RemoteMemory {
 public:
  RemoteMemory(HANDLE process, size_t size)
      : process_(process), address_(VirtualAllocEx(process, nullptr, size, MEM_COMMIT, PAGE_READWRITE)) {}
  ~RemoteMemory() {
    if (address_) VirtualFreeEx(process_, address_, 0, MEM_RELEASE);
  }
  RemoteMemory(const RemoteMemory&) = delete;
  RemoteMemory& operator=(const RemoteMemory&) = delete;
  char* address() const { return static_cast<char*>(address_); }
  bool write(size_t offset, const void* data, size_t size) {
    SIZE_T done = 0;
    return WriteProcessMemory(process_, address() + offset, data, size, &done) && done == size;
  }
  bool read(size_t offset, void* data, size_t size) {
    SIZE_T done = 0;
    return ReadProcessMemory(process_, address() + offset, data, size, &done) && done == size;
  }

 private:
  HANDLE process_;
  void* address_;
};

struct HandleCloser {
  void operator()(void* handle) const { CloseHandle(handle); }
};
using OwnedHandle = std::unique_ptr<void, HandleCloser>;

// ---------------------------------------------------------------------------------
// Script

struct Failure {
  std::string message;
};

struct ScriptLine {
  int number = 0;
  std::string command;
  std::vector<std::string> args;  // texts with escapes resolved ('\x01' stands for an escaped '|')
  std::string rest;               // everything after the command word, for echo
};

constexpr char kEscapedBar = '\x01';

// What a command takes: one letter per argument (n: integer, b: 0 or 1, s: text),
// a '[' before the optional ones, '*' for the raw rest of the line.
struct CommandForm {
  const char* name;
  const char* args;
};

const CommandForm kCommands[] = {
    {"window", "ss[n"},
    {"window-containing", "ss[n"},
    {"messagebox", "s[n"},
    {"expect-message", "s"},
    {"expect-no-window", "ss[n"},
    {"scope", "s"},
    {"wait-gone", "[n"},
    {"expect-text", "ns"},
    {"set-text", "ns"},
    {"click", "n"},
    {"command", "n"},
    {"key", "ns"},
    {"expect-visible", "nb"},
    {"expect-enabled", "nb"},
    {"combo-select", "nn"},
    {"expect-combo-items", "ns"},
    {"expect-combo-selection", "nn"},
    {"expect-rows", "ns"},
    {"check", "nnb"},
    {"expect-checks", "ns"},
    {"expect-progress", "nnn"},
    {"capture", "s"},
    {"capture-window", "s"},
    {"dump", ""},
    {"run", "s"},
    {"wait-exit", "[n"},
    {"expect-exit", "n[n"},
    {"timeout", "n"},
    {"sleep", "n"},
    {"echo", "*"},
};

// The checks that have a wait- twin.
const char* const kWaitable[] = {"expect-text",  "expect-visible",     "expect-enabled",
                                 "expect-combo-items", "expect-combo-selection", "expect-rows",
                                 "expect-checks", "expect-progress"};

bool isWaitable(const std::string& check) {
  for (const char* name : kWaitable)
    if (check == name) return true;
  return false;
}

// The argument letters of a command; nullptr for an unknown one.
const char* commandArgs(const std::string& name, std::string& storage) {
  for (const CommandForm& form : kCommands)
    if (name == form.name) return form.args;
  if (name.compare(0, 5, "wait-") == 0) {
    std::string check = "expect-" + name.substr(5);
    if (isWaitable(check)) {
      storage = std::string(commandArgs(check, storage)) + "[n";
      return storage.c_str();
    }
  }
  return nullptr;
}

bool parseInteger(const std::string& text, long long& value) {
  if (text.empty()) return false;
  char* end = nullptr;
  errno = 0;
  value = strtoll(text.c_str(), &end, 0);
  return errno == 0 && *end == '\0';
}

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Splits a line into words and quoted strings; returns an error text or "".
std::string tokenize(const std::string& line, std::vector<std::string>& words) {
  size_t i = 0;
  while (true) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    if (i >= line.size()) return "";
    std::string word;
    if (line[i] == '\'') {
      // Single quotes take the text as it is: Windows paths need no doubled backslashes.
      size_t close = line.find('\'', i + 1);
      if (close == std::string::npos) return "a quoted string is not closed";
      words.push_back(line.substr(i + 1, close - i - 1));
      i = close + 1;
      if (i < line.size() && line[i] != ' ' && line[i] != '\t') return "a quoted string runs into the next word";
      continue;
    }
    if (line[i] != '"') {
      while (i < line.size() && line[i] != ' ' && line[i] != '\t') word += line[i++];
      words.push_back(word);
      continue;
    }
    ++i;
    bool closed = false;
    while (i < line.size()) {
      char c = line[i++];
      if (c == '"') {
        closed = true;
        break;
      }
      if (c != '\\') {
        word += c;
        continue;
      }
      if (i >= line.size()) return "a backslash ends the line";
      char e = line[i++];
      switch (e) {
        case '"': word += '"'; break;
        case '\\': word += '\\'; break;
        case 'n': word += '\n'; break;
        case 't': word += '\t'; break;
        case '|': word += kEscapedBar; break;
        case 'x': {
          int high = i < line.size() ? hexDigit(line[i]) : -1;
          int low = i + 1 < line.size() ? hexDigit(line[i + 1]) : -1;
          if (high < 0 || low < 0) return "\\x needs two hexadecimal digits";
          word += static_cast<char>(high * 16 + low);
          i += 2;
          break;
        }
        default: return format("unknown escape \\%c", e);
      }
    }
    if (!closed) return "a quoted string is not closed";
    if (i < line.size() && line[i] != ' ' && line[i] != '\t') return "a quoted string runs into the next word";
    words.push_back(word);
  }
}

// Checks the arguments of a line against its command; returns an error text or "".
std::string checkArgs(const ScriptLine& line) {
  std::string storage;
  const char* form = commandArgs(line.command, storage);
  if (!form) return "unknown command " + quoted(line.command);
  if (std::strcmp(form, "*") == 0) return "";
  size_t required = 0, allowed = 0;
  bool optional = false;
  std::string kinds;
  for (const char* p = form; *p; ++p) {
    if (*p == '[') {
      optional = true;
      continue;
    }
    kinds += *p;
    ++allowed;
    if (!optional) ++required;
  }
  if (line.args.size() < required || line.args.size() > allowed) {
    if (required == allowed) return format("%s takes %zu argument(s), found %zu", line.command.c_str(), required, line.args.size());
    return format("%s takes %zu to %zu arguments, found %zu", line.command.c_str(), required, allowed, line.args.size());
  }
  for (size_t i = 0; i < line.args.size(); ++i) {
    long long value = 0;
    if (kinds[i] == 'n' && !parseInteger(line.args[i], value))
      return format("argument %zu of %s must be a number, found %s", i + 1, line.command.c_str(), quoted(line.args[i]).c_str());
    if (kinds[i] == 'b' && line.args[i] != "0" && line.args[i] != "1")
      return format("argument %zu of %s must be 0 or 1, found %s", i + 1, line.command.c_str(), quoted(line.args[i]).c_str());
  }
  if (line.command == "scope" && line.args[0] != "started" && line.args[0] != "all")
    return "scope takes started or all";
  return "";
}

// ---------------------------------------------------------------------------------
// The driver

class Driver {
 public:
  Driver(bool utf8, bool quiet, std::string desktop, std::string scriptName)
      : utf8_(utf8), quiet_(quiet), desktop_(std::move(desktop)), scriptName_(std::move(scriptName)),
        start_(GetTickCount()) {}

  ~Driver() { endStartedPrograms(); }

  // Parses the whole script first; false (after a message) when it is malformed.
  bool load(const std::string& text) {
    bool good = true;
    int number = 0;
    size_t position = 0;
    while (position < text.size()) {
      size_t end = text.find('\n', position);
      if (end == std::string::npos) end = text.size();
      std::string raw = text.substr(position, end - position);
      position = end + 1;
      ++number;
      if (!raw.empty() && raw.back() == '\r') raw.pop_back();
      if (utf8_ && !utf8ToAnsi(raw, raw)) {
        report(number, "the line is not UTF-8 or has a character outside the ANSI code page");
        good = false;
        continue;
      }
      size_t first = raw.find_first_not_of(" \t");
      if (first == std::string::npos || raw[first] == '#') continue;
      ScriptLine line;
      line.number = number;
      std::vector<std::string> words;
      std::string error = tokenize(raw, words);
      if (error.empty()) {
        line.command = words[0];
        line.args.assign(words.begin() + 1, words.end());
        size_t restStart = raw.find_first_not_of(" \t", first + line.command.size());
        if (restStart != std::string::npos) line.rest = raw.substr(restStart);
        error = checkArgs(line);
      } else {
        // echo takes its line as it is, quotes and all.
        size_t space = raw.find_first_of(" \t", first);
        if (raw.compare(first, space - first, "echo") == 0) {
          line.command = "echo";
          size_t restStart = space == std::string::npos ? std::string::npos : raw.find_first_not_of(" \t", space);
          if (restStart != std::string::npos) line.rest = raw.substr(restStart);
          error.clear();
        }
      }
      if (!error.empty()) {
        report(number, error);
        good = false;
        continue;
      }
      lines_.push_back(line);
    }
    return good;
  }

  // Runs the script; false (after a message) at the first failing command.
  bool run() {
    if (!desktop_.empty() && !joinDesktop()) return false;
    for (const ScriptLine& line : lines_) {
      current_ = &line;
      if (!quiet_ && line.command != "echo")
        log(format("line %d: %s %s", line.number, line.command.c_str(), line.rest.c_str()));
      try {
        execute(line);
      } catch (const Failure& failure) {
        report(line.number, line.command + ": " + failure.message);
        return false;
      }
    }
    endStartedPrograms();
    return true;
  }

 private:
  // --- output

  std::string forOutput(const std::string& text) const {
    return utf8_ ? fromWide(toWide(text, CP_ACP), CP_UTF8) : text;
  }

  void log(const std::string& text) {
    DWORD elapsed = GetTickCount() - start_;
    std::string out = format("[%3lu.%02lus] ", static_cast<unsigned long>(elapsed / 1000),
                             static_cast<unsigned long>(elapsed % 1000 / 10)) +
                      forOutput(text) + "\n";
    fwrite(out.data(), 1, out.size(), stdout);
    fflush(stdout);
  }

  void report(int number, const std::string& text) {
    std::string out = "vela-drive: " + scriptName_ + ":" + std::to_string(number) + ": " + forOutput(text) + "\n";
    fflush(stdout);
    fwrite(out.data(), 1, out.size(), stderr);
    fflush(stderr);
  }

  // --- arguments

  const ScriptLine& line() const { return *current_; }

  long long number(size_t index) const {
    long long value = 0;
    parseInteger(line().args[index], value);
    return value;
  }

  std::string text(size_t index) const {
    std::string value = line().args[index];
    for (char& c : value)
      if (c == kEscapedBar) c = '|';
    return value;
  }

  std::vector<std::string> list(size_t index) const {
    std::vector<std::string> items;
    const std::string& value = line().args[index];
    if (value.empty()) return items;
    std::string item;
    for (char c : value) {
      if (c == '|') {
        items.push_back(item);
        item.clear();
      } else {
        item += c == kEscapedBar ? '|' : c;
      }
    }
    items.push_back(item);
    return items;
  }

  DWORD timeoutArg(size_t index) const {
    return line().args.size() > index ? static_cast<DWORD>(number(index)) : defaultTimeout_;
  }

  // --- waiting

  // Retries a check until it passes or the time runs out; the check returns "" when
  // it passes and otherwise says what it found.
  void waitUntil(DWORD timeout, const std::function<std::string()>& check,
                 const std::function<std::string()>& whenExpired = nullptr) {
    DWORD begin = GetTickCount();
    while (true) {
      std::string found = check();
      if (found.empty()) return;
      if (GetTickCount() - begin >= timeout) {
        std::string message = found + format(" (waited %lu ms)", static_cast<unsigned long>(timeout));
        if (whenExpired) message += whenExpired();
        throw Failure{message};
      }
      Sleep(kPollMs);
    }
  }

  std::string visibleWindowsList() {
    std::string out = "\n  visible top-level windows:";
    bool any = false;
    for (const TopWindow& window : topWindows()) {
      if (!window.visible) continue;
      any = true;
      out += format("\n    %s %s (process %lu%s)", window.className.c_str(), quoted(window.title).c_str(),
                    static_cast<unsigned long>(window.process), isStarted(window.process) ? ", started by run" : "");
    }
    if (!any) out += " none";
    for (const Started& started : started_) {
      DWORD status = STILL_ACTIVE;
      GetExitCodeProcess(started.process, &status);
      if (WaitForSingleObject(started.process, 0) == WAIT_TIMEOUT)
        out += format("\n  the program started on line %d (process %lu) is running", started.line,
                      static_cast<unsigned long>(started.id));
      else
        out += format("\n  the program started on line %d has ended with status %lu", started.line,
                      static_cast<unsigned long>(status));
    }
    return out;
  }

  // --- windows and controls

  bool inScope(DWORD process) const { return !scopeStarted_ || isStarted(process); }

  bool isStarted(DWORD process) const {
    for (const Started& started : started_)
      if (started.id == process) return true;
    return false;
  }

  HWND findWindow(const std::string& className, const std::string& title, bool containing) {
    for (const TopWindow& window : topWindows()) {
      if (!window.visible || window.className != className || !inScope(window.process)) continue;
      if (title == "*" || (containing ? window.title.find(title) != std::string::npos : window.title == title))
        return window.handle;
    }
    return nullptr;
  }

  HWND window() {
    if (!window_) throw Failure{"there is no current window (use window or messagebox first)"};
    if (!IsWindow(window_)) throw Failure{"the current window " + windowName_ + " no longer exists"};
    return window_;
  }

  void setWindow(HWND handle) {
    window_ = handle;
    windowName_ = windowClass(handle) + " " + quoted(windowTitle(handle));
    messageText_.clear();
  }

  std::string controlIds(HWND parent) {
    std::string out;
    for (HWND child : children(parent))
      out += format(" %d (%s)", GetDlgCtrlID(child), windowClass(child).c_str());
    return out.empty() ? " none" : out;
  }

  HWND control(long long id) {
    HWND parent = window();
    if (id == 0) return parent;
    HWND handle = GetDlgItem(parent, static_cast<int>(id));
    if (!handle) throw Failure{format("no control %lld in the current window; its controls:", id) + controlIds(parent)};
    return handle;
  }

  // A user can use a control only when it and its window are visible and enabled.
  void requireUsable(HWND handle, long long id, const char* action) {
    if (!IsWindowVisible(handle)) throw Failure{format("control %lld is hidden: a user could not %s it", id, action)};
    if (!IsWindowEnabled(handle)) throw Failure{format("control %lld is disabled: a user could not %s it", id, action)};
    if (!IsWindowEnabled(window()))
      throw Failure{format("the window is disabled (a modal window is open?): a user could not %s control %lld", action, id)};
  }

  HANDLE openProcessOf(HWND handle) {
    HANDLE process = OpenProcess(PROCESS_VM_OPERATION | PROCESS_VM_READ | PROCESS_VM_WRITE | PROCESS_QUERY_INFORMATION,
                                 FALSE, windowProcess(handle));
    if (!process) throw Failure{format("cannot open the window's process (error %lu)", GetLastError())};
    BOOL ours = FALSE, theirs = FALSE;
    IsWow64Process(GetCurrentProcess(), &ours);
    IsWow64Process(process, &theirs);
    if (ours != theirs) {
      CloseHandle(process);
      throw Failure{"the window belongs to a program built for another processor; use the vela-drive.exe of the same build"};
    }
    return process;
  }

  // --- checks (each returns "" when it passes, else what it found)

  std::string checkText(HWND handle, long long id, const std::string& expected) {
    std::string found = id == 0 ? windowTitle(handle) : controlText(handle);
    if (found == expected) return "";
    return format("control %lld: expected text ", id) + quoted(expected) + ", found " + quoted(found);
  }

  std::string checkFlag(bool found, long long id, bool expected, const char* what) {
    if (found == expected) return "";
    return format("control %lld: expected %s%s, found %s%s", id, expected ? "" : "not ", what, found ? "" : "not ", what);
  }

  std::string comboItems(HWND combo, std::vector<std::string>& items) {
    DWORD_PTR count = 0;
    if (!query(combo, CB_GETCOUNT, 0, 0, count)) return "the combo box gave no answer";
    if (static_cast<LRESULT>(count) < 0) return "the combo box refused CB_GETCOUNT";
    for (DWORD_PTR i = 0; i < count; ++i) {
      DWORD_PTR length = 0;
      if (!query(combo, CB_GETLBTEXTLEN, i, 0, length) || static_cast<LRESULT>(length) < 0)
        return format("the combo box gave no length for item %lu", static_cast<unsigned long>(i));
      std::wstring buffer(length + 1, L'\0');
      DWORD_PTR copied = 0;
      if (!query(combo, CB_GETLBTEXT, i, reinterpret_cast<LPARAM>(&buffer[0]), copied) || static_cast<LRESULT>(copied) < 0)
        return format("the combo box gave no text for item %lu", static_cast<unsigned long>(i));
      buffer.resize(copied <= length ? copied : length);
      items.push_back(fromWide(buffer, CP_ACP));
    }
    return "";
  }

  std::string checkComboItems(HWND combo, long long id, const std::vector<std::string>& expected) {
    std::vector<std::string> found;
    std::string error = comboItems(combo, found);
    if (!error.empty()) return format("control %lld: ", id) + error;
    if (found == expected) return "";
    return format("control %lld: expected items ", id) + quoted(joinList(expected)) + ", found " + quoted(joinList(found));
  }

  std::string checkComboSelection(HWND combo, long long id, long long expected) {
    DWORD_PTR selection = 0;
    if (!query(combo, CB_GETCURSEL, 0, 0, selection)) return format("control %lld: the combo box gave no answer", id);
    long long found = static_cast<LRESULT>(selection);
    if (found == expected) return "";
    return format("control %lld: expected selection %lld, found %lld", id, expected, found);
  }

  std::string listRowCount(HWND list, int& rows) {
    DWORD_PTR count = 0;
    if (!query(list, LVM_GETITEMCOUNT, 0, 0, count)) return "the list view gave no answer";
    rows = static_cast<int>(count);
    return "";
  }

  std::string listRows(HWND list, std::vector<std::string>& rows) {
    int count = 0;
    std::string error = listRowCount(list, count);
    if (!error.empty()) return error;
    OwnedHandle process(openProcessOf(list));
    constexpr size_t kTextSize = 1024;
    RemoteMemory remote(process.get(), sizeof(LVITEMA) + kTextSize);
    if (!remote.address()) return "cannot allocate memory in the list view's process";
    for (int row = 0; row < count; ++row) {
      LVITEMA item = {};
      item.mask = LVIF_TEXT;
      item.iItem = row;
      item.iSubItem = 0;
      item.pszText = remote.address() + sizeof(LVITEMA);
      item.cchTextMax = kTextSize;
      if (!remote.write(0, &item, sizeof item)) return "cannot write into the list view's process";
      DWORD_PTR length = 0;
      if (!SendMessageTimeoutA(list, LVM_GETITEMTEXTA, static_cast<WPARAM>(row),
                               reinterpret_cast<LPARAM>(remote.address()), SMTO_NORMAL, kQueryMs, &length))
        return "the list view gave no answer";
      char text[kTextSize];
      if (length >= kTextSize || !remote.read(sizeof(LVITEMA), text, length)) return "cannot read the list view's process";
      rows.emplace_back(text, length);
    }
    return "";
  }

  std::string listChecks(HWND list, std::vector<std::string>& checks) {
    int count = 0;
    std::string error = listRowCount(list, count);
    if (!error.empty()) return error;
    for (int row = 0; row < count; ++row) {
      DWORD_PTR state = 0;
      if (!query(list, LVM_GETITEMSTATE, static_cast<WPARAM>(row), LVIS_STATEIMAGEMASK, state))
        return "the list view gave no answer";
      // State image 1 is the empty box, 2 the ticked one.
      checks.push_back(std::to_string(static_cast<long long>((state & LVIS_STATEIMAGEMASK) >> 12) - 1));
    }
    return "";
  }

  std::string checkList(HWND list, long long id, bool ticks, const std::vector<std::string>& expected) {
    std::vector<std::string> found;
    std::string error = ticks ? listChecks(list, found) : listRows(list, found);
    if (!error.empty()) return format("control %lld: ", id) + error;
    if (found == expected) return "";
    return format("control %lld: expected %s ", id, ticks ? "ticks" : "rows") + quoted(joinList(expected)) + ", found " +
           quoted(joinList(found));
  }

  std::string checkProgress(HWND bar, long long id, long long low, long long high) {
    DWORD_PTR position = 0;
    if (!query(bar, PBM_GETPOS, 0, 0, position)) return format("control %lld: the progress bar gave no answer", id);
    long long found = static_cast<LRESULT>(position);
    if (found >= low && found <= high) return "";
    return format("control %lld: expected a position within %lld..%lld, found %lld", id, low, high, found);
  }

  // The check of an expect- or wait- command, bound to its arguments.
  std::function<std::string()> check(const std::string& name) {
    long long id = number(0);
    HWND handle = control(id);
    if (name == "text") {
      std::string expected = text(1);
      return [=, this] { return checkText(handle, id, expected); };
    }
    if (name == "visible") {
      bool expected = number(1) != 0;
      return [=, this] { return checkFlag(IsWindowVisible(handle) != FALSE, id, expected, "visible"); };
    }
    if (name == "enabled") {
      bool expected = number(1) != 0;
      return [=, this] { return checkFlag(IsWindowEnabled(handle) != FALSE, id, expected, "enabled"); };
    }
    if (name == "combo-items") {
      std::vector<std::string> expected = list(1);
      return [=, this] { return checkComboItems(handle, id, expected); };
    }
    if (name == "combo-selection") {
      long long expected = number(1);
      return [=, this] { return checkComboSelection(handle, id, expected); };
    }
    if (name == "rows" || name == "checks") {
      std::vector<std::string> expected = list(1);
      bool ticks = name == "checks";
      return [=, this] { return checkList(handle, id, ticks, expected); };
    }
    long long low = number(1), high = number(2);  // progress
    return [=, this] { return checkProgress(handle, id, low, high); };
  }

  // --- actions

  void logAction(ActionEnd end) {
    if (end == ActionEnd::modal) log("the handler opened a window and waits in it");
    if (end == ActionEnd::busy)
      log(format("the handler has not returned after %lu ms; going on", static_cast<unsigned long>(kActionMs)));
  }

  void clickButton(long long id) {
    HWND button = control(id);
    requireUsable(button, id, "click");
    logAction(act(button, BM_CLICK, 0, 0));
  }

  void sendCommand(long long id) {
    HWND handle = control(id);
    HWND parent = GetParent(handle);
    if (!parent) parent = handle;
    logAction(act(parent, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(id), BN_CLICKED), reinterpret_cast<LPARAM>(handle)));
  }

  void setText(long long id, const std::string& value) {
    HWND handle = control(id);
    if (id != 0) requireUsable(handle, id, "type into");
    std::wstring wide = toWide(value, CP_ACP);
    DWORD_PTR result = 0;
    if (!query(handle, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(wide.c_str()), result))
      throw Failure{format("control %lld gave no answer to WM_SETTEXT", id)};
    if (!result) throw Failure{format("control %lld refused the text", id)};
  }

  void selectComboItem(long long id, long long index) {
    HWND combo = control(id);
    requireUsable(combo, id, "choose in");
    std::vector<std::string> items;
    std::string error = comboItems(combo, items);
    if (!error.empty()) throw Failure{error};
    if (index < 0 || index >= static_cast<long long>(items.size()))
      throw Failure{format("control %lld has %zu items, there is no item %lld; items: ", id, items.size(), index) +
                    quoted(joinList(items))};
    DWORD_PTR result = 0;
    if (!query(combo, CB_SETCURSEL, static_cast<WPARAM>(index), 0, result) || static_cast<LRESULT>(result) != index)
      throw Failure{format("control %lld did not select item %lld", id, index)};
    logAction(act(GetParent(combo), WM_COMMAND, MAKEWPARAM(static_cast<WORD>(id), CBN_SELCHANGE),
                  reinterpret_cast<LPARAM>(combo)));
  }

  void tick(long long id, long long row, bool ticked) {
    HWND list = control(id);
    requireUsable(list, id, "tick a row of");
    int count = 0;
    std::string error = listRowCount(list, count);
    if (!error.empty()) throw Failure{error};
    if (row < 0 || row >= count) throw Failure{format("control %lld has %d rows, there is no row %lld", id, count, row)};
    OwnedHandle process(openProcessOf(list));
    RemoteMemory remote(process.get(), sizeof(LVITEMA));
    LVITEMA item = {};
    item.stateMask = LVIS_STATEIMAGEMASK;
    item.state = INDEXTOSTATEIMAGEMASK(ticked ? 2 : 1);
    if (!remote.address() || !remote.write(0, &item, sizeof item)) throw Failure{"cannot write into the list view's process"};
    DWORD_PTR result = 0;
    if (!SendMessageTimeoutA(list, LVM_SETITEMSTATE, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(remote.address()),
                             SMTO_NORMAL, kActionMs, &result))
      throw Failure{format("control %lld gave no answer to LVM_SETITEMSTATE", id)};
    if (!result) throw Failure{format("control %lld refused the tick of row %lld", id, row)};
  }

  static UINT virtualKey(const std::string& name) {
    static const struct {
      const char* name;
      UINT key;
    } kKeys[] = {{"ENTER", VK_RETURN}, {"RETURN", VK_RETURN}, {"ESCAPE", VK_ESCAPE}, {"ESC", VK_ESCAPE},
                 {"TAB", VK_TAB},      {"SPACE", VK_SPACE},   {"UP", VK_UP},          {"DOWN", VK_DOWN},
                 {"LEFT", VK_LEFT},    {"RIGHT", VK_RIGHT},   {"HOME", VK_HOME},      {"END", VK_END},
                 {"BACKSPACE", VK_BACK}, {"DELETE", VK_DELETE}};
    for (const auto& key : kKeys)
      if (_stricmp(name.c_str(), key.name) == 0) return key.key;
    if (name.size() == 1 && std::isalnum(static_cast<unsigned char>(name[0])))
      return static_cast<UINT>(std::toupper(static_cast<unsigned char>(name[0])));
    if ((name[0] == 'F' || name[0] == 'f') && name.size() <= 3) {
      int n = std::atoi(name.c_str() + 1);
      if (n >= 1 && n <= 12) return VK_F1 + static_cast<UINT>(n - 1);
    }
    long long value = 0;
    if (parseInteger(name, value) && value > 0 && value < 256) return static_cast<UINT>(value);
    return 0;
  }

  // Posted, not sent: a dialog's keys are handled by its message loop (IsDialogMessage),
  // which sees only posted messages.
  void pressKey(long long id, const std::string& name) {
    UINT key = virtualKey(name);
    if (!key) throw Failure{"unknown key " + quoted(name)};
    HWND handle = control(id);
    if (id != 0) requireUsable(handle, id, "press a key in");
    LPARAM scan = static_cast<LPARAM>(MapVirtualKeyA(key, 0)) << 16;
    if (!PostMessageA(handle, WM_KEYDOWN, key, scan | 1) || !PostMessageA(handle, WM_KEYUP, key, scan | 0xC0000001))
      throw Failure{format("cannot post the key to control %lld", id)};
  }

  // --- screen shots

  void capture(const std::string& file, bool wholeScreen) {
    // A window paints when its queue runs empty: wait until the current window's thread
    // answers (it has handled what came before), then give it a moment to paint.
    if (window_ && IsWindow(window_)) {
      DWORD_PTR ignored = 0;
      SendMessageTimeoutW(window_, WM_NULL, 0, 0, SMTO_NORMAL, kQueryMs, &ignored);
      Sleep(kPaintMs);
    }
    RECT area;
    if (wholeScreen) {
      area.left = GetSystemMetrics(SM_XVIRTUALSCREEN);
      area.top = GetSystemMetrics(SM_YVIRTUALSCREEN);
      area.right = area.left + GetSystemMetrics(SM_CXVIRTUALSCREEN);
      area.bottom = area.top + GetSystemMetrics(SM_CYVIRTUALSCREEN);
    } else if (!GetWindowRect(window(), &area)) {
      throw Failure{"cannot read the window's place on the screen"};
    }
    int width = area.right - area.left, height = area.bottom - area.top;
    if (width <= 0 || height <= 0) throw Failure{"the area to capture is empty"};
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = height;  // bottom-up rows, as a BMP file stores them
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 24;
    info.bmiHeader.biCompression = BI_RGB;
    DWORD stride = (static_cast<DWORD>(width) * 3 + 3) & ~3u;
    DWORD imageSize = stride * static_cast<DWORD>(height);
    HDC screen = GetDC(nullptr);
    HDC memory = CreateCompatibleDC(screen);
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    bool copied = false;
    if (memory && bitmap) {
      HGDIOBJ old = SelectObject(memory, bitmap);
      copied = BitBlt(memory, 0, 0, width, height, screen, area.left, area.top, SRCCOPY) != FALSE;
      GdiFlush();
      SelectObject(memory, old);
    }
    bool written = false;
    if (copied) {
      BITMAPFILEHEADER header = {};
      header.bfType = 0x4D42;  // "BM"
      header.bfOffBits = sizeof header + sizeof info.bmiHeader;
      header.bfSize = header.bfOffBits + imageSize;
      FILE* out = fopen(file.c_str(), "wb");
      if (out) {
        written = fwrite(&header, sizeof header, 1, out) == 1 && fwrite(&info.bmiHeader, sizeof info.bmiHeader, 1, out) == 1 &&
                  fwrite(bits, 1, imageSize, out) == imageSize;
        written = fclose(out) == 0 && written;
      }
    }
    if (bitmap) DeleteObject(bitmap);
    if (memory) DeleteDC(memory);
    ReleaseDC(nullptr, screen);
    if (!copied) throw Failure{"cannot copy the screen"};
    if (!written) throw Failure{"cannot write " + quoted(file)};
    log(format("captured %dx%d into ", width, height) + quoted(file));
  }

  // --- programs

  struct Started {
    HANDLE process;
    DWORD id;
    int line;
  };

  void startProgram(const std::string& commandLine) {
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    std::string desktop = desktop_;
    if (!desktop.empty()) startup.lpDesktop = &desktop[0];
    PROCESS_INFORMATION info = {};
    std::string buffer = commandLine;
    if (!CreateProcessA(nullptr, &buffer[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &info))
      throw Failure{format("cannot start the program (error %lu)", GetLastError())};
    CloseHandle(info.hThread);
    started_.push_back({info.hProcess, info.dwProcessId, line().number});
    log(format("started process %lu", static_cast<unsigned long>(info.dwProcessId)));
  }

  DWORD waitForExit(DWORD timeout) {
    if (started_.empty()) throw Failure{"no program was started with run"};
    HANDLE process = started_.back().process;
    DWORD result = WaitForSingleObject(process, timeout);
    if (result == WAIT_TIMEOUT)
      throw Failure{format("the program started on line %d is still running (waited %lu ms)", started_.back().line,
                           static_cast<unsigned long>(timeout)) +
                    visibleWindowsList()};
    DWORD status = 0;
    GetExitCodeProcess(process, &status);
    log(format("the program ended with status %lu", static_cast<unsigned long>(status)));
    return status;
  }

  void endStartedPrograms() {
    for (const Started& started : started_) {
      if (WaitForSingleObject(started.process, 0) == WAIT_TIMEOUT) {
        std::string note = format("vela-drive: ending the program started on line %d, still running\n", started.line);
        fwrite(note.data(), 1, note.size(), stderr);
        TerminateProcess(started.process, 255);
        WaitForSingleObject(started.process, 5000);
      }
      CloseHandle(started.process);
    }
    started_.clear();
  }

  // The driver's thread joins a named desktop (a Wine virtual desktop, say), so that
  // it sees the windows there and starts its programs there. The desktop must exist:
  // one made here would have no virtual desktop window behind it.
  bool joinDesktop() {
    HDESK desk = nullptr;
    DWORD begin = GetTickCount();
    while (!(desk = OpenDesktopA(desktop_.c_str(), 0, FALSE, GENERIC_ALL)) && GetTickCount() - begin < defaultTimeout_)
      Sleep(kPollMs);
    if (!desk || !SetThreadDesktop(desk)) {
      std::string out = format("vela-drive: cannot use the desktop %s (error %lu)\n", desktop_.c_str(), GetLastError());
      fwrite(out.data(), 1, out.size(), stderr);
      return false;
    }
    return true;
  }

  // --- dispatch

  void execute(const ScriptLine& command) {
    const std::string& name = command.command;
    if (name == "window" || name == "window-containing") {
      std::string className = text(0), title = text(1);
      bool containing = name == "window-containing";
      HWND found = nullptr;
      waitUntil(
          timeoutArg(2),
          [&] {
            found = findWindow(className, title, containing);
            return found ? std::string() : "no visible " + className + " window titled " + (containing ? "with " : "") + quoted(title);
          },
          [&] { return visibleWindowsList(); });
      setWindow(found);
    } else if (name == "messagebox") {
      std::string wanted = text(0);
      HWND found = nullptr;
      std::string message;
      waitUntil(
          timeoutArg(1),
          [&] {
            for (const TopWindow& candidate : topWindows()) {
              if (!candidate.visible || candidate.className != "#32770" || !inScope(candidate.process)) continue;
              if (messageBoxText(candidate.handle, message) && message.find(wanted) != std::string::npos) {
                found = candidate.handle;
                return std::string();
              }
            }
            return "no visible message box saying " + quoted(wanted);
          },
          [&] { return visibleWindowsList(); });
      setWindow(found);
      messageText_ = message;
      log("message box " + quoted(windowTitle(found)) + ": " + quoted(message));
    } else if (name == "expect-message") {
      window();
      if (messageText_ != text(0)) throw Failure{"expected the message " + quoted(text(0)) + ", found " + quoted(messageText_)};
    } else if (name == "expect-no-window") {
      std::string className = text(0), title = text(1);
      DWORD period = line().args.size() > 2 ? static_cast<DWORD>(number(2)) : 0;
      DWORD begin = GetTickCount();
      do {
        if (findWindow(className, title, false))
          throw Failure{"found a visible " + className + " window titled " + quoted(title) + visibleWindowsList()};
        if (GetTickCount() - begin >= period) break;
        Sleep(kPollMs);
      } while (true);
    } else if (name == "scope") {
      scopeStarted_ = text(0) == "started";
    } else if (name == "wait-gone") {
      // A window already destroyed is gone too.
      if (!window_) throw Failure{"there is no current window (use window or messagebox first)"};
      HWND handle = window_;
      waitUntil(timeoutArg(0), [&] {
        return IsWindow(handle) && IsWindowVisible(handle) ? "the window " + windowName_ + " is still shown" : std::string();
      });
    } else if (name.compare(0, 7, "expect-") == 0 && isWaitable(name)) {
      std::string found = check(name.substr(7))();
      if (!found.empty()) throw Failure{found};
    } else if (name.compare(0, 5, "wait-") == 0 && isWaitable("expect-" + name.substr(5))) {
      std::string storage;
      size_t arity = std::strlen(commandArgs("expect-" + name.substr(5), storage));
      waitUntil(timeoutArg(arity), check(name.substr(5)));
    } else if (name == "set-text") {
      setText(number(0), text(1));
    } else if (name == "click") {
      clickButton(number(0));
    } else if (name == "command") {
      sendCommand(number(0));
    } else if (name == "key") {
      pressKey(number(0), text(1));
    } else if (name == "combo-select") {
      selectComboItem(number(0), number(1));
    } else if (name == "check") {
      tick(number(0), number(1), number(2) != 0);
    } else if (name == "capture" || name == "capture-window") {
      capture(text(0), name == "capture");
    } else if (name == "dump") {
      HWND parent = window();
      log("window " + windowName_);
      for (HWND child : children(parent))
        log(format("  %6d %-20s %s %s ", GetDlgCtrlID(child), windowClass(child).c_str(),
                   IsWindowVisible(child) ? "visible" : "hidden ", IsWindowEnabled(child) ? "enabled " : "disabled") +
            quoted(controlText(child)));
    } else if (name == "run") {
      startProgram(text(0));
    } else if (name == "wait-exit") {
      waitForExit(timeoutArg(0));
    } else if (name == "expect-exit") {
      long long status = static_cast<long long>(waitForExit(timeoutArg(1)));
      if (status != number(0)) throw Failure{format("expected exit status %lld, found %lld", number(0), status)};
    } else if (name == "timeout") {
      defaultTimeout_ = static_cast<DWORD>(number(0));
    } else if (name == "sleep") {
      Sleep(static_cast<DWORD>(number(0)));
    } else if (name == "echo") {
      log(command.rest);
    }
  }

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

bool readAll(FILE* in, std::string& text) {
  char buffer[4096];
  size_t got;
  while ((got = fread(buffer, 1, sizeof buffer, in)) > 0) text.append(buffer, got);
  return !ferror(in);
}

int usage() {
  fputs("usage: vela-drive [--utf8] [--quiet] [--desktop NAME] [SCRIPT | -]\n", stderr);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  // Messages go out as bytes, without CR before LF.
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
  bool utf8 = false, quiet = false;
  std::string desktop, scriptName = "-";
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "--utf8") {
      utf8 = true;
    } else if (arg == "--quiet") {
      quiet = true;
    } else if (arg == "--desktop" && i + 1 < argc) {
      desktop = argv[++i];
    } else if (arg.size() > 1 && arg[0] == '-' && arg != "-") {
      return usage();
    } else if (scriptName == "-") {
      scriptName = arg;
    } else {
      return usage();
    }
  }
  std::string script;
  FILE* in = scriptName == "-" ? stdin : fopen(scriptName.c_str(), "rb");
  if (!in) {
    fprintf(stderr, "vela-drive: cannot open %s\n", scriptName.c_str());
    return 2;
  }
  if (scriptName == "-") _setmode(_fileno(stdin), _O_BINARY);
  bool read = readAll(in, script);
  if (in != stdin) fclose(in);
  if (!read) {
    fprintf(stderr, "vela-drive: cannot read %s\n", scriptName.c_str());
    return 2;
  }
  Driver driver(utf8, quiet, desktop, scriptName);
  if (!driver.load(script)) return 2;
  return driver.run() ? 0 : 1;
}
