// vela-drive and message boxes: waiting for one by what it says, and checking its
// message. A message box is a #32770 dialog whose message is a static control of a
// known id; after EndDialog a dialog may still show one, as a new top-level window.
#include <cstring>

#include "vela_drive.h"

namespace vela::drive {

namespace {

constexpr WORD kMessageBoxTextId = 0xFFFF;

// A message box: a dialog with a static control of the message-text id that holds text.
bool MessageBoxText(HWND window, std::string& text) {
  for (HWND child : Children(window)) {
    if (static_cast<WORD>(GetDlgCtrlID(child)) != kMessageBoxTextId) continue;
    if (_stricmp(WindowClass(child).c_str(), "Static") != 0) continue;
    text = ControlText(child);
    if (!text.empty()) return true;
  }
  return false;
}

}  // namespace

void Driver::WaitForMessageBox() {
  std::string wanted = Text(0);
  HWND found = nullptr;
  std::string message;
  WaitUntil(
      TimeoutArg(1),
      [&] {
        for (const TopWindow& candidate : TopWindows()) {
          if (!candidate.visible || candidate.className != "#32770" || !InScope(candidate.process)) continue;
          if (MessageBoxText(candidate.handle, message) && message.find(wanted) != std::string::npos) {
            found = candidate.handle;
            return std::string();
          }
        }
        return "no visible message box saying " + Quoted(wanted);
      },
      [&] { return VisibleWindowsList(); });
  SetCurrentWindow(found);
  messageText_ = message;
  Log("message box " + Quoted(WindowTitle(found)) + ": " + Quoted(message));
}

void Driver::ExpectMessage() {
  CurrentWindow();
  if (messageText_ != Text(0)) throw Failure{"expected the message " + Quoted(Text(0)) + ", found " + Quoted(messageText_)};
}

}  // namespace vela::drive
