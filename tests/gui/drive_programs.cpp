// vela-drive and programs: starting them (on the driver's desktop), waiting for
// their end, ending those still running when the driver stops, and joining a named
// desktop.
#include <windows.h>

#include <cstdio>

#include "vela_drive.h"

namespace vela::drive {

void Driver::StartProgram(const std::string& commandLine) {
  STARTUPINFOW startup = {};
  startup.cb = sizeof startup;
  std::wstring desktop = Wide(desktop_);
  if (!desktop.empty()) startup.lpDesktop = &desktop[0];
  PROCESS_INFORMATION info = {};
  std::wstring buffer = Wide(commandLine);
  if (!CreateProcessW(nullptr, &buffer[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &info))
    throw Failure{Format("cannot start the program (error %lu)", GetLastError())};
  CloseHandle(info.hThread);
  started_.push_back({info.hProcess, info.dwProcessId, Line().number});
  Log(Format("started process %lu", static_cast<unsigned long>(info.dwProcessId)));
}

DWORD Driver::WaitForExit(DWORD timeout) {
  if (started_.empty()) throw Failure{"no program was started with run"};
  HANDLE process = started_.back().process;
  DWORD result = WaitForSingleObject(process, timeout);
  if (result == WAIT_TIMEOUT)
    throw Failure{Format("the program started on line %d is still running (waited %lu ms)", started_.back().line,
                         static_cast<unsigned long>(timeout)) +
                  VisibleWindowsList()};
  DWORD status = 0;
  GetExitCodeProcess(process, &status);
  Log(Format("the program ended with status %lu", static_cast<unsigned long>(status)));
  return status;
}

void Driver::EndStartedPrograms() {
  for (const Started& started : started_) {
    if (WaitForSingleObject(started.process, 0) == WAIT_TIMEOUT) {
      std::string note = Format("vela-drive: ending the program started on line %d, still running\n", started.line);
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
bool Driver::JoinDesktop() {
  HDESK desk = nullptr;
  DWORD begin = GetTickCount();
  while (!(desk = OpenDesktopA(desktop_.c_str(), 0, FALSE, GENERIC_ALL)) && GetTickCount() - begin < defaultTimeout_)
    Sleep(kPollMs);
  if (!desk || !SetThreadDesktop(desk)) {
    std::string out = Format("vela-drive: cannot use the desktop %s (error %lu)\n", desktop_.c_str(), GetLastError());
    fwrite(out.data(), 1, out.size(), stderr);
    return false;
  }
  return true;
}

}  // namespace vela::drive
