// drive_target.exe: a small dialog that vela-drive's own test drives from outside.
// It has one control of each kind the installer's setup dialog uses and behaves the
// way that dialog does where it matters to a driver: it notifies on changes, can
// block its own thread for a while, and shows a message box after ending the dialog.
//
// Exit status: the ticks of the option rows as bits (row 0 = bit 0) plus 16 times the
// selected language, read from its own controls when Close is pressed; 99 when the
// dialog is cancelled (Escape or the close box).
#include <windows.h>
#include <commctrl.h>

#include <cwchar>

#include "drive_target.h"

namespace {

constexpr UINT_PTR kProgressTimer = 1;
int exitStatus = 99;

void fillLanguages(HWND dialog) {
  HWND box = GetDlgItem(dialog, IDC_LANGUAGE);
  const wchar_t* const names[] = {L"English", L"Русский", L"Deutsch"};
  for (const wchar_t* name : names) SendMessageW(box, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name));
  SendMessageW(box, CB_SETCURSEL, 0, 0);
}

void fillOptions(HWND dialog) {
  HWND list = GetDlgItem(dialog, IDC_OPTIONS);
  SendMessageW(list, LVM_SETEXTENDEDLISTVIEWSTYLE, LVS_EX_CHECKBOXES, LVS_EX_CHECKBOXES);
  LVCOLUMNW column = {};
  column.mask = LVCF_WIDTH;
  column.cx = 400;
  SendMessageW(list, LVM_INSERTCOLUMNW, 0, reinterpret_cast<LPARAM>(&column));
  const wchar_t* const rows[] = {L"Ярлык на рабочем столе", L"Start with Windows", L"Run | now"};
  const bool ticked[] = {true, false, true};
  for (int i = 0; i < 3; ++i) {
    LVITEMW item = {};
    item.mask = LVIF_TEXT;
    item.iItem = i;
    item.pszText = const_cast<wchar_t*>(rows[i]);
    SendMessageW(list, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item));
    ListView_SetCheckState(list, i, ticked[i]);
  }
}

int tickMask(HWND dialog) {
  HWND list = GetDlgItem(dialog, IDC_OPTIONS);
  int rows = ListView_GetItemCount(list), mask = 0;
  for (int i = 0; i < rows; ++i)
    if (ListView_GetCheckState(list, i)) mask |= 1 << i;
  return mask;
}

void showTicks(HWND dialog) {
  HWND list = GetDlgItem(dialog, IDC_OPTIONS);
  wchar_t text[32] = L"";
  int rows = ListView_GetItemCount(list);
  for (int i = 0; i < rows && i < 30; ++i) text[i] = ListView_GetCheckState(list, i) ? L'1' : L'0';
  SetDlgItemTextW(dialog, IDC_TICKS, text);
}

void showLanguage(HWND dialog) {
  HWND box = GetDlgItem(dialog, IDC_LANGUAGE);
  wchar_t name[64] = L"";
  LRESULT selected = SendMessageW(box, CB_GETCURSEL, 0, 0);
  if (selected >= 0) SendMessageW(box, CB_GETLBTEXT, static_cast<WPARAM>(selected), reinterpret_cast<LPARAM>(name));
  wchar_t text[96];
  swprintf(text, 96, L"Выбран: %ls", name);
  SetDlgItemTextW(dialog, IDC_SELECTED, text);
}

void onCommand(HWND dialog, WORD id, WORD code) {
  switch (id) {
    case IDC_LANGUAGE:
      if (code == CBN_SELCHANGE) showLanguage(dialog);
      break;
    case IDC_MESSAGE:
      MessageBoxW(dialog, L"Привет from the target", L"Drive target", MB_OK | MB_ICONINFORMATION);
      break;
    case IDC_DISABLED:
      // Reached only through a WM_COMMAND sent from outside: a user cannot press it.
      MessageBoxW(dialog, L"Disabled button pressed", L"Drive target", MB_OK | MB_ICONWARNING);
      break;
    case IDC_OWNER:
      SetDlgItemTextW(dialog, IDC_LAST, L"owner");
      break;
    case IDC_BUSY:
      // Like an installer waiting for a program it started: no message is answered.
      Sleep(3000);
      ShowWindow(GetDlgItem(dialog, IDC_DONE), SW_SHOW);
      break;
    case IDC_CLOSE: {
      LRESULT language = SendDlgItemMessageW(dialog, IDC_LANGUAGE, CB_GETCURSEL, 0, 0);
      exitStatus = tickMask(dialog) + 16 * static_cast<int>(language);
      wchar_t folder[MAX_PATH] = L"";
      GetDlgItemTextW(dialog, IDC_FOLDER, folder, MAX_PATH);
      wchar_t text[MAX_PATH + 32];
      swprintf(text, MAX_PATH + 32, L"Closed: %ls", folder);
      // The dialog is hidden from here on; the box is a window of its own.
      EndDialog(dialog, IDOK);
      MessageBoxW(dialog, text, L"Drive target", MB_OK | MB_ICONINFORMATION);
      // EndDialog posted a message to wake the dialog's loop, but the message box's own
      // loop took it; without another one the dialog's loop would wait for input that a
      // test display never sends, and the program would not end.
      PostMessageW(dialog, WM_NULL, 0, 0);
      break;
    }
    case IDCANCEL:
      exitStatus = 99;
      EndDialog(dialog, IDCANCEL);
      break;
    default:
      break;
  }
}

INT_PTR CALLBACK targetDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_INITDIALOG:
      fillLanguages(dialog);
      fillOptions(dialog);
      showLanguage(dialog);
      showTicks(dialog);
      SendDlgItemMessageW(dialog, IDC_PROGRESS, PBM_SETRANGE32, 0, 100);
      SetTimer(dialog, kProgressTimer, 100, nullptr);
      return TRUE;
    case WM_TIMER: {
      LRESULT position = SendDlgItemMessageW(dialog, IDC_PROGRESS, PBM_GETPOS, 0, 0);
      if (position >= 100) {
        KillTimer(dialog, kProgressTimer);
      } else {
        SendDlgItemMessageW(dialog, IDC_PROGRESS, PBM_SETPOS, static_cast<WPARAM>(position + 10), 0);
      }
      return TRUE;
    }
    case WM_DRAWITEM: {
      const DRAWITEMSTRUCT* item = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
      if (!item || item->CtlID != IDC_OWNER) return FALSE;
      RECT area = item->rcItem;
      FillRect(item->hDC, &area, GetSysColorBrush((item->itemState & ODS_SELECTED) ? COLOR_BTNSHADOW : COLOR_BTNFACE));
      FrameRect(item->hDC, &area, GetSysColorBrush(COLOR_WINDOWFRAME));
      SetBkMode(item->hDC, TRANSPARENT);
      DrawTextW(item->hDC, L"Своя", -1, &area, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
      return TRUE;
    }
    case WM_NOTIFY: {
      const NMHDR* header = reinterpret_cast<const NMHDR*>(lParam);
      if (header && header->idFrom == IDC_OPTIONS && header->code == LVN_ITEMCHANGED) showTicks(dialog);
      return FALSE;
    }
    case WM_COMMAND:
      onCommand(dialog, LOWORD(wParam), HIWORD(wParam));
      return TRUE;
    default:
      return FALSE;
  }
}

}  // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
  INITCOMMONCONTROLSEX controls = {sizeof controls, ICC_LISTVIEW_CLASSES | ICC_PROGRESS_CLASS};
  InitCommonControlsEx(&controls);
  DialogBoxParamW(instance, MAKEINTRESOURCEW(IDD_DRIVE_TARGET), nullptr, targetDialogProc, 0);
  return exitStatus;
}
