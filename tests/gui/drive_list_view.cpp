// vela-drive and list views: the rows' texts and ticks, and ticking a row.
//
// List-view messages that carry a pointer to an LVITEM need it in the target's
// memory: the structure and its text buffer are written there (VirtualAllocEx,
// WriteProcessMemory) and read back. The driver and the target must therefore be
// built for the same processor (both 32-bit or both 64-bit); OpenProcessOf checks it.
// LVM_GETITEMSTATE with LVIS_STATEIMAGEMASK needs no pointer.
#include <windows.h>
#include <commctrl.h>

#include <memory>

#include "vela_drive.h"

namespace vela::drive {

namespace {

// Memory in another process, released with the object.
class RemoteMemory {
 public:
  // The block is committed read-write in the target process; when VirtualAllocEx fails, address_
  // stays null, so callers test Address() before any Write or Read.
  RemoteMemory(HANDLE process, size_t size)
      : process_(process), address_(VirtualAllocEx(process, nullptr, size, MEM_COMMIT, PAGE_READWRITE)) {}
  // Frees the block only when it was allocated; MEM_RELEASE needs size 0 and frees the whole
  // allocation.
  ~RemoteMemory() {
    if (address_) VirtualFreeEx(process_, address_, 0, MEM_RELEASE);
  }
  // Copying is deleted so that one block is freed by exactly one object.
  RemoteMemory(const RemoteMemory&) = delete;
  RemoteMemory& operator=(const RemoteMemory&) = delete;
  char* Address() const { return static_cast<char*>(address_); }
  // Succeeds only when every byte was written. The caller keeps offset plus size within the size
  // given to the constructor.
  bool Write(size_t offset, const void* data, size_t size) {
    SIZE_T done = 0;
    return WriteProcessMemory(process_, Address() + offset, data, size, &done) && done == size;
  }
  bool Read(size_t offset, void* data, size_t size) {
    SIZE_T done = 0;
    return ReadProcessMemory(process_, Address() + offset, data, size, &done) && done == size;
  }

 private:
  HANDLE process_;
  void* address_;
};

// Lets unique_ptr close the process handle on every return path, including the early error returns
// inside the loops below.
struct HandleCloser {
  void operator()(void* handle) const { CloseHandle(handle); }
};
using OwnedHandle = std::unique_ptr<void, HandleCloser>;

// Throws instead of returning null. Equal IsWow64Process answers mean the same bitness: a 64-bit
// driver reports FALSE, and a 32-bit target on a 64-bit system reports TRUE, so that pair is
// refused.
HANDLE OpenProcessOf(HWND handle) {
  HANDLE process = OpenProcess(PROCESS_VM_OPERATION | PROCESS_VM_READ | PROCESS_VM_WRITE | PROCESS_QUERY_INFORMATION,
                               FALSE, WindowProcess(handle));
  if (!process) throw Failure{Format("cannot open the window's process (error %lu)", GetLastError())};
  BOOL ours = FALSE, theirs = FALSE;
  IsWow64Process(GetCurrentProcess(), &ours);
  IsWow64Process(process, &theirs);
  if (ours != theirs) {
    CloseHandle(process);
    throw Failure{"the window belongs to a program built for another processor; use the vela-drive.exe of the same build"};
  }
  return process;
}

// Like the checks, returns "" on success and otherwise the failure; rows receives the item count.
std::string ListRowCount(HWND list, int& rows) {
  DWORD_PTR count = 0;
  if (!Query(list, LVM_GETITEMCOUNT, 0, 0, count)) return "the list view gave no answer";
  rows = static_cast<int>(count);
  return "";
}

// One remote block holds the LVITEMW followed by a 1024-character buffer. pszText points into the
// target's copy, so the list view writes each row's text where Read can fetch it. The structure is
// written again for every row.
std::string ListRows(HWND list, std::vector<std::string>& rows) {
  int count = 0;
  std::string error = ListRowCount(list, count);
  if (!error.empty()) return error;
  OwnedHandle process(OpenProcessOf(list));
  constexpr size_t kTextSize = 1024;
  RemoteMemory remote(process.get(), sizeof(LVITEMW) + kTextSize * sizeof(wchar_t));
  if (!remote.Address()) return "cannot allocate memory in the list view's process";
  for (int row = 0; row < count; ++row) {
    LVITEMW item = {};
    item.mask = LVIF_TEXT;
    item.iItem = row;
    item.iSubItem = 0;
    item.pszText = reinterpret_cast<wchar_t*>(remote.Address() + sizeof(LVITEMW));
    item.cchTextMax = kTextSize;
    if (!remote.Write(0, &item, sizeof item)) return "cannot write into the list view's process";
    DWORD_PTR length = 0;
    if (!SendMessageTimeoutW(list, LVM_GETITEMTEXTW, static_cast<WPARAM>(row),
                             reinterpret_cast<LPARAM>(remote.Address()), SMTO_NORMAL, kQueryMs, &length))
      return "the list view gave no answer";
    wchar_t text[kTextSize];
    // The reply to LVM_GETITEMTEXTW is the text's length in characters without the terminator, so
    // only that many are read: "Name" gives 4 and reads 8 bytes.
    if (length >= kTextSize || !remote.Read(sizeof(LVITEMW), text, length * sizeof(wchar_t)))
      return "cannot read the list view's process";
    rows.push_back(Narrow(std::wstring(text, length)));
  }
  return "";
}

// Needs no remote memory. The state image index sits in bits 12 to 15, and one is subtracted: a
// state of 0x2000 gives 2 - 1, stored as "1"; a row with no state image gives "-1".
std::string ListChecks(HWND list, std::vector<std::string>& checks) {
  int count = 0;
  std::string error = ListRowCount(list, count);
  if (!error.empty()) return error;
  for (int row = 0; row < count; ++row) {
    DWORD_PTR state = 0;
    if (!Query(list, LVM_GETITEMSTATE, static_cast<WPARAM>(row), LVIS_STATEIMAGEMASK, state))
      return "the list view gave no answer";
    // State image 1 is the empty box, 2 the ticked one.
    checks.push_back(std::to_string(static_cast<long long>((state & LVIS_STATEIMAGEMASK) >> 12) - 1));
  }
  return "";
}

// Passed through EnumWindows' LPARAM: the control's process id goes in, and that process's tooltip
// windows come out.
struct TipSearch {
  DWORD process;
  std::vector<HWND> windows;
};

// Keeps windows of the control's process whose class matches the tooltips class, ignoring case. It
// returns TRUE so every top-level window is visited.
BOOL CALLBACK CollectTipWindows(HWND window, LPARAM found) {
  auto* search = reinterpret_cast<TipSearch*>(found);
  char name[32] = {};
  DWORD process = 0;
  GetWindowThreadProcessId(window, &process);
  if (process == search->process && GetClassNameA(window, name, sizeof name) > 0 && lstrcmpiA(name, TOOLTIPS_CLASSA) == 0)
    search->windows.push_back(window);
  return TRUE;
}

// The texts of the tools that the tooltip windows of the control's process
// hold for the control (TTM_ENUMTOOLSW, with the structure and the text in the
// target's memory).
std::string TipTexts(HWND control, std::vector<std::string>& texts) {
  TipSearch search = {0, {}};
  GetWindowThreadProcessId(control, &search.process);
  EnumWindows(CollectTipWindows, reinterpret_cast<LPARAM>(&search));
  OwnedHandle process(OpenProcessOf(control));
  constexpr size_t kTextSize = 1024;
  // One block holds a TOOLINFOW of the V2 size, then the text buffer that lpszText points at.
  RemoteMemory remote(process.get(), TTTOOLINFOW_V2_SIZE + kTextSize * sizeof(wchar_t));
  if (!remote.Address()) return "cannot reserve memory in the control's process";
  for (HWND tips : search.windows) {
    DWORD_PTR count = 0;
    if (!Query(tips, TTM_GETTOOLCOUNT, 0, 0, count)) return "a tooltip window gave no answer";
    for (DWORD_PTR i = 0; i < count; ++i) {
      TOOLINFOW tool = {};
      tool.cbSize = TTTOOLINFOW_V2_SIZE;
      tool.lpszText = reinterpret_cast<wchar_t*>(remote.Address() + TTTOOLINFOW_V2_SIZE);
      // The terminator is written first, so a tool whose text is left untouched reads back as an
      // empty string.
      const wchar_t empty = L'\0';
      if (!remote.Write(0, &tool, TTTOOLINFOW_V2_SIZE) || !remote.Write(TTTOOLINFOW_V2_SIZE, &empty, sizeof empty))
        return "cannot write into the control's process";
      DWORD_PTR ok = 0;
      if (!SendMessageTimeoutW(tips, TTM_ENUMTOOLSW, i, reinterpret_cast<LPARAM>(remote.Address()), SMTO_NORMAL,
                               kQueryMs, &ok))
        return "a tooltip window gave no answer";
      // Zeroing the buffer and reading at most kTextSize - 1 characters keeps a terminator for
      // Narrow.
      wchar_t text[kTextSize] = {};
      if (!ok || !remote.Read(0, &tool, TTTOOLINFOW_V2_SIZE) ||
          !remote.Read(TTTOOLINFOW_V2_SIZE, text, (kTextSize - 1) * sizeof(wchar_t)))
        return "cannot read the control's process";
      // Tools of other controls in the same tooltip windows are skipped. Texts keep the order of
      // the windows, then the order of the tool indexes.
      if (tool.hwnd == control) texts.push_back(Narrow(text));
    }
  }
  return "";
}

}  // namespace

std::string CheckTips(HWND control, long long id, const std::vector<std::string>& expected) {
  std::vector<std::string> found;
  std::string error = TipTexts(control, found);
  if (!error.empty()) return Format("control %lld: ", id) + error;
  if (found == expected) return "";
  return Format("control %lld: expected tips ", id) + Quoted(JoinList(expected)) + ", found " + Quoted(JoinList(found));
}

// ticks chooses ListChecks, whose strings are "0" or "1", over ListRows. The comparison is in
// order and exact.
std::string CheckList(HWND list, long long id, bool ticks, const std::vector<std::string>& expected) {
  std::vector<std::string> found;
  std::string error = ticks ? ListChecks(list, found) : ListRows(list, found);
  if (!error.empty()) return Format("control %lld: ", id) + error;
  if (found == expected) return "";
  return Format("control %lld: expected %s ", id, ticks ? "ticks" : "rows") + Quoted(JoinList(expected)) + ", found " +
         Quoted(JoinList(found));
}

// The row is checked against the count first, so that a bad row number fails with the number of
// rows there are.
void Driver::TickRow(long long id, long long row, bool ticked) {
  HWND list = Control(id);
  RequireUsable(list, id, "tick a row of");
  int count = 0;
  std::string error = ListRowCount(list, count);
  if (!error.empty()) throw Failure{error};
  if (row < 0 || row >= count) throw Failure{Format("control %lld has %d rows, there is no row %lld", id, count, row)};
  OwnedHandle process(OpenProcessOf(list));
  RemoteMemory remote(process.get(), sizeof(LVITEMA));
  // Only stateMask and state are set; INDEXTOSTATEIMAGEMASK(2) is 2 << 12 = 0x2000, the ticked
  // box, and 1 gives 0x1000, the empty one.
  LVITEMA item = {};
  item.stateMask = LVIS_STATEIMAGEMASK;
  item.state = INDEXTOSTATEIMAGEMASK(ticked ? 2 : 1);
  if (!remote.Address() || !remote.Write(0, &item, sizeof item)) throw Failure{"cannot write into the list view's process"};
  DWORD_PTR result = 0;
  // Waits up to kActionMs, the action timeout, instead of kQueryMs. A reply of zero is taken as a
  // refusal.
  if (!SendMessageTimeoutA(list, LVM_SETITEMSTATE, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(remote.Address()),
                           SMTO_NORMAL, kActionMs, &result))
    throw Failure{Format("control %lld gave no answer to LVM_SETITEMSTATE", id)};
  if (!result) throw Failure{Format("control %lld refused the tick of row %lld", id, row)};
}

}  // namespace vela::drive
