// vela-drive and plain controls: the checks of texts, states, combo boxes and
// progress bars, and the actions on them (set-text, click, command, combo-select, key).
//
// Actions wait until the target's handler has returned, so the next line sees their
// effect (Act). Keys are posted and not waited for. Texts travel as UTF-16 and are
// converted to the ANSI code page here: across processes CB_GETLBTEXT sent as ANSI
// comes back cut short.
#include <windows.h>
#include <commctrl.h>

#include <cctype>
#include <cstdlib>

#include "vela_drive.h"

namespace vela::drive {

namespace {

// The number of the last action whose handler has returned (see Act).
ULONG_PTR lastHandledAction = 0;

VOID CALLBACK ActionHandled(HWND, UINT, ULONG_PTR action, LRESULT) {
  if (action > lastHandledAction) lastHandledAction = action;
}

// Sends an action and waits until its handler has returned, or has opened a window of
// its own (a message box, say, whose modal loop the handler waits in: it returns only
// when that window closes), or kActionMs have passed. The reply comes back as a
// callback that runs while this thread looks at its message queue.
ActionEnd Act(HWND target, UINT message, WPARAM wParam, LPARAM lParam) {
  static ULONG_PTR actionCount = 0;
  ULONG_PTR action = ++actionCount;
  DWORD process = WindowProcess(target);
  HWND top = GetAncestor(target, GA_ROOT);
  std::vector<HWND> before;
  for (const TopWindow& window : TopWindows())
    if (window.visible && window.process == process) before.push_back(window.handle);
  if (!SendMessageCallbackW(target, message, wParam, lParam, ActionHandled, action)) return ActionEnd::Busy;
  DWORD begin = GetTickCount();
  while (true) {
    MSG queued;
    while (PeekMessageW(&queued, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&queued);
    if (lastHandledAction >= action) return ActionEnd::Handled;
    if (top && IsWindow(top) && !IsWindowEnabled(top)) return ActionEnd::Modal;
    for (const TopWindow& window : TopWindows()) {
      if (!window.visible || window.process != process) continue;
      bool seen = false;
      for (HWND old : before) seen = seen || old == window.handle;
      if (!seen) return ActionEnd::Modal;
    }
    if (GetTickCount() - begin >= kActionMs) return ActionEnd::Busy;
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
  }
}

// --- checks (each returns "" when it passes, else what it found)

std::string CheckText(HWND handle, long long id, const std::string& expected) {
  std::string found = id == 0 ? WindowTitle(handle) : ControlText(handle);
  if (found == expected) return "";
  return Format("control %lld: expected text ", id) + Quoted(expected) + ", found " + Quoted(found);
}

std::string CheckFlag(bool found, long long id, bool expected, const char* what) {
  if (found == expected) return "";
  return Format("control %lld: expected %s%s, found %s%s", id, expected ? "" : "not ", what, found ? "" : "not ", what);
}

std::string ComboItems(HWND combo, std::vector<std::string>& items) {
  DWORD_PTR count = 0;
  if (!Query(combo, CB_GETCOUNT, 0, 0, count)) return "the combo box gave no answer";
  if (static_cast<LRESULT>(count) < 0) return "the combo box refused CB_GETCOUNT";
  for (DWORD_PTR i = 0; i < count; ++i) {
    DWORD_PTR length = 0;
    if (!Query(combo, CB_GETLBTEXTLEN, i, 0, length) || static_cast<LRESULT>(length) < 0)
      return Format("the combo box gave no length for item %lu", static_cast<unsigned long>(i));
    std::wstring buffer(length + 1, L'\0');
    DWORD_PTR copied = 0;
    if (!Query(combo, CB_GETLBTEXT, i, reinterpret_cast<LPARAM>(&buffer[0]), copied) || static_cast<LRESULT>(copied) < 0)
      return Format("the combo box gave no text for item %lu", static_cast<unsigned long>(i));
    buffer.resize(copied <= length ? copied : length);
    items.push_back(Narrow(buffer));
  }
  return "";
}

std::string CheckComboItems(HWND combo, long long id, const std::vector<std::string>& expected) {
  std::vector<std::string> found;
  std::string error = ComboItems(combo, found);
  if (!error.empty()) return Format("control %lld: ", id) + error;
  if (found == expected) return "";
  return Format("control %lld: expected items ", id) + Quoted(JoinList(expected)) + ", found " + Quoted(JoinList(found));
}

std::string CheckComboSelection(HWND combo, long long id, long long expected) {
  DWORD_PTR selection = 0;
  if (!Query(combo, CB_GETCURSEL, 0, 0, selection)) return Format("control %lld: the combo box gave no answer", id);
  long long found = static_cast<LRESULT>(selection);
  if (found == expected) return "";
  return Format("control %lld: expected selection %lld, found %lld", id, expected, found);
}

std::string CheckProgress(HWND bar, long long id, long long low, long long high) {
  DWORD_PTR position = 0;
  if (!Query(bar, PBM_GETPOS, 0, 0, position)) return Format("control %lld: the progress bar gave no answer", id);
  long long found = static_cast<LRESULT>(position);
  if (found >= low && found <= high) return "";
  return Format("control %lld: expected a position within %lld..%lld, found %lld", id, low, high, found);
}

UINT VirtualKey(const std::string& name) {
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
  if (ParseInteger(name, value) && value > 0 && value < 256) return static_cast<UINT>(value);
  return 0;
}

}  // namespace

std::function<std::string()> Driver::Check(const std::string& name) {
  long long id = Number(0);
  HWND handle = Control(id);
  if (name == "text") {
    std::string expected = Text(1);
    return [=] { return CheckText(handle, id, expected); };
  }
  if (name == "visible") {
    bool expected = Number(1) != 0;
    return [=] { return CheckFlag(IsWindowVisible(handle) != FALSE, id, expected, "visible"); };
  }
  if (name == "enabled") {
    bool expected = Number(1) != 0;
    return [=] { return CheckFlag(IsWindowEnabled(handle) != FALSE, id, expected, "enabled"); };
  }
  if (name == "combo-items") {
    std::vector<std::string> expected = List(1);
    return [=] { return CheckComboItems(handle, id, expected); };
  }
  if (name == "combo-selection") {
    long long expected = Number(1);
    return [=] { return CheckComboSelection(handle, id, expected); };
  }
  if (name == "tips") {
    std::vector<std::string> expected = List(1);
    return [=] { return CheckTips(handle, id, expected); };
  }
  if (name == "rows" || name == "checks") {
    std::vector<std::string> expected = List(1);
    bool ticks = name == "checks";
    return [=] { return CheckList(handle, id, ticks, expected); };
  }
  long long low = Number(1), high = Number(2);  // progress
  return [=] { return CheckProgress(handle, id, low, high); };
}

void Driver::LogAction(ActionEnd end) {
  if (end == ActionEnd::Modal) Log("the handler opened a window and waits in it");
  if (end == ActionEnd::Busy)
    Log(Format("the handler has not returned after %lu ms; going on", static_cast<unsigned long>(kActionMs)));
}

void Driver::ClickButton(long long id) {
  HWND button = Control(id);
  RequireUsable(button, id, "click");
  LogAction(Act(button, BM_CLICK, 0, 0));
}

void Driver::SendCommand(long long id) {
  HWND handle = Control(id);
  HWND parent = GetParent(handle);
  if (!parent) parent = handle;
  LogAction(Act(parent, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(id), BN_CLICKED), reinterpret_cast<LPARAM>(handle)));
}

void Driver::SetText(long long id, const std::string& value) {
  HWND handle = Control(id);
  if (id != 0) RequireUsable(handle, id, "type into");
  std::wstring wide = Wide(value);
  DWORD_PTR result = 0;
  if (!Query(handle, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(wide.c_str()), result))
    throw Failure{Format("control %lld gave no answer to WM_SETTEXT", id)};
  if (!result) throw Failure{Format("control %lld refused the text", id)};
}

void Driver::SelectComboItem(long long id, long long index) {
  HWND combo = Control(id);
  RequireUsable(combo, id, "choose in");
  std::vector<std::string> items;
  std::string error = ComboItems(combo, items);
  if (!error.empty()) throw Failure{error};
  if (index < 0 || index >= static_cast<long long>(items.size()))
    throw Failure{Format("control %lld has %zu items, there is no item %lld; items: ", id, items.size(), index) +
                  Quoted(JoinList(items))};
  DWORD_PTR result = 0;
  if (!Query(combo, CB_SETCURSEL, static_cast<WPARAM>(index), 0, result) || static_cast<LRESULT>(result) != index)
    throw Failure{Format("control %lld did not select item %lld", id, index)};
  LogAction(Act(GetParent(combo), WM_COMMAND, MAKEWPARAM(static_cast<WORD>(id), CBN_SELCHANGE),
                reinterpret_cast<LPARAM>(combo)));
}

// Posted, not sent: a dialog's keys are handled by its message loop (IsDialogMessage),
// which sees only posted messages.
void Driver::PressKey(long long id, const std::string& name) {
  UINT key = VirtualKey(name);
  if (!key) throw Failure{"unknown key " + Quoted(name)};
  HWND handle = Control(id);
  if (id != 0) RequireUsable(handle, id, "press a key in");
  LPARAM scan = static_cast<LPARAM>(MapVirtualKeyA(key, 0)) << 16;
  if (!PostMessageA(handle, WM_KEYDOWN, key, scan | 1)) {
    const DWORD error = GetLastError();
    throw Failure{Format("cannot post the key to control %lld (error %lu; the window %s)", id,
                         static_cast<unsigned long>(error), IsWindow(handle) ? "is still there" : "is gone")};
  }
  // A window that closes on the key (Escape, Enter in a message box) may be
  // gone before the key's release is posted, on a busy machine: the key went
  // in, as it would for a user, and its release has nowhere to go.
  if (!PostMessageA(handle, WM_KEYUP, key, scan | 0xC0000001) && IsWindow(handle)) {
    const DWORD error = GetLastError();
    throw Failure{Format("cannot post the key's release to control %lld (error %lu)", id,
                         static_cast<unsigned long>(error))};
  }
}

}  // namespace vela::drive
