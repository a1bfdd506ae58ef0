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
// draws window frames; scripts/with_display.sh makes one) and start programs there.
// --quiet: log only echo lines, captures and message boxes, not every command.
//
// Texts. Window titles and control texts are read and set as UTF-16, as Windows
// holds them, and compared in the script's encoding: the ANSI code page, or UTF-8
// with --utf8 (then every text compares right whatever the machine's code page;
// messages are written in the same encoding). Program command lines and capture
// files are converted the same way. Strings in double quotes take the escapes
// \" \\ \n \t and \xNN (one byte of the script's encoding, inserted as is);
// strings in single quotes are taken as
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
//   expect-tips ID LIST                the texts of the tips the process's tooltip windows
//                                      hold for the control, in their order ("": none)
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
// - An action on a control of a disabled window waits up to 2 s for the window to be
//   enabled again (a modal window that closed re-enables its owner a moment later);
//   one that stays disabled fails.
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
//
// The pieces: drive_script.cpp reads the script, this file runs it; drive_windows.cpp
// finds windows and waits, drive_message_box.cpp, drive_controls.cpp,
// drive_list_view.cpp and drive_capture.cpp drive what their names say, and
// drive_programs.cpp starts and ends programs.

#include <windows.h>

#include <fcntl.h>
#include <io.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "vela_drive.h"

namespace vela::drive {

Driver::Driver(bool utf8, bool quiet, std::string desktop, std::string scriptName)
    : utf8_(utf8), quiet_(quiet), desktop_(std::move(desktop)), scriptName_(std::move(scriptName)),
      start_(GetTickCount()) {}

Driver::~Driver() { EndStartedPrograms(); }

bool Driver::Run() {
  if (!desktop_.empty() && !JoinDesktop()) return false;
  for (const ScriptLine& line : lines_) {
    current_ = &line;
    if (!quiet_ && line.command != "echo")
      Log(Format("line %d: %s %s", line.number, line.command.c_str(), line.rest.c_str()));
    try {
      Execute(line);
    } catch (const Failure& failure) {
      Report(line.number, line.command + ": " + failure.message);
      return false;
    }
  }
  EndStartedPrograms();
  return true;
}

void Driver::Execute(const ScriptLine& command) {
  const std::string& name = command.command;
  if (name == "window" || name == "window-containing") {
    WaitForWindow(name == "window-containing");
  } else if (name == "messagebox") {
    WaitForMessageBox();
  } else if (name == "expect-message") {
    ExpectMessage();
  } else if (name == "expect-no-window") {
    ExpectNoWindow();
  } else if (name == "scope") {
    scopeStarted_ = Text(0) == "started";
  } else if (name == "wait-gone") {
    WaitGone();
  } else if (name.compare(0, 7, "expect-") == 0 && IsWaitable(name)) {
    std::string found = Check(name.substr(7))();
    if (!found.empty()) throw Failure{found};
  } else if (name.compare(0, 5, "wait-") == 0 && IsWaitable("expect-" + name.substr(5))) {
    std::string storage;
    size_t arity = std::strlen(CommandArgs("expect-" + name.substr(5), storage));
    WaitUntil(TimeoutArg(arity), Check(name.substr(5)));
  } else if (name == "set-text") {
    SetText(Number(0), Text(1));
  } else if (name == "click") {
    ClickButton(Number(0));
  } else if (name == "command") {
    SendCommand(Number(0));
  } else if (name == "key") {
    PressKey(Number(0), Text(1));
  } else if (name == "combo-select") {
    SelectComboItem(Number(0), Number(1));
  } else if (name == "check") {
    TickRow(Number(0), Number(1), Number(2) != 0);
  } else if (name == "capture" || name == "capture-window") {
    Capture(Text(0), name == "capture");
  } else if (name == "dump") {
    Dump();
  } else if (name == "run") {
    StartProgram(Text(0));
  } else if (name == "wait-exit") {
    WaitForExit(TimeoutArg(0));
  } else if (name == "expect-exit") {
    long long status = static_cast<long long>(WaitForExit(TimeoutArg(1)));
    if (status != Number(0)) throw Failure{Format("expected exit status %lld, found %lld", Number(0), status)};
  } else if (name == "timeout") {
    defaultTimeout_ = static_cast<DWORD>(Number(0));
  } else if (name == "sleep") {
    Sleep(static_cast<DWORD>(Number(0)));
  } else if (name == "echo") {
    Log(command.rest);
  }
}

// --- output

void Driver::Log(const std::string& text) {
  DWORD elapsed = GetTickCount() - start_;
  std::string out = Format("[%3lu.%02lus] ", static_cast<unsigned long>(elapsed / 1000),
                           static_cast<unsigned long>(elapsed % 1000 / 10)) +
                    text + "\n";
  fwrite(out.data(), 1, out.size(), stdout);
  fflush(stdout);
}

void Driver::Report(int number, const std::string& text) {
  std::string out = "vela-drive: " + scriptName_ + ":" + std::to_string(number) + ": " + text + "\n";
  fflush(stdout);
  fwrite(out.data(), 1, out.size(), stderr);
  fflush(stderr);
}

// --- arguments

long long Driver::Number(size_t index) const {
  long long value = 0;
  ParseInteger(Line().args[index], value);
  return value;
}

std::string Driver::Text(size_t index) const {
  std::string value = Line().args[index];
  for (char& c : value)
    if (c == kEscapedBar) c = '|';
  return value;
}

std::vector<std::string> Driver::List(size_t index) const {
  std::vector<std::string> items;
  const std::string& value = Line().args[index];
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

DWORD Driver::TimeoutArg(size_t index) const {
  return Line().args.size() > index ? static_cast<DWORD>(Number(index)) : defaultTimeout_;
}

namespace {

bool ReadAll(FILE* in, std::string& text) {
  char buffer[4096];
  size_t got;
  while ((got = fread(buffer, 1, sizeof buffer, in)) > 0) text.append(buffer, got);
  return !ferror(in);
}

int Usage() {
  fputs("usage: vela-drive [--utf8] [--quiet] [--desktop NAME] [SCRIPT | -]\n", stderr);
  return 2;
}

}  // namespace

}  // namespace vela::drive

int main(int argc, char** argv) {
  using namespace vela::drive;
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
      return Usage();
    } else if (scriptName == "-") {
      scriptName = arg;
    } else {
      return Usage();
    }
  }
  std::string script;
  FILE* in = scriptName == "-" ? stdin : fopen(scriptName.c_str(), "rb");
  if (!in) {
    fprintf(stderr, "vela-drive: cannot open %s\n", scriptName.c_str());
    return 2;
  }
  if (scriptName == "-") _setmode(_fileno(stdin), _O_BINARY);
  bool read = ReadAll(in, script);
  if (in != stdin) fclose(in);
  if (!read) {
    fprintf(stderr, "vela-drive: cannot read %s\n", scriptName.c_str());
    return 2;
  }
  if (utf8) SetTextCodePage(CP_UTF8);
  Driver driver(utf8, quiet, desktop, scriptName);
  if (!driver.Load(script)) return 2;
  return driver.Run() ? 0 : 1;
}
