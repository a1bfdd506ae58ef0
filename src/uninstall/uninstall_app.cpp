// vela-uninstall.exe: removes what a Vela installer recorded. Windows starts it
// from the product's "UninstallString": its own path and the product key (see
// uninstall_command_line.h). It reads the record, asks the user (not with /S),
// runs the installed program with "/uninstall", removes what the plan allows
// (uninstall_plan.h), its own file last, and reports what it left. Exit status:
// UninstallExit (uninstall_run.h).
#include <windows.h>

#include <string>

#include "platform/win32/uninstall_platform_win32.h"
#include "platform/win32/wide_text.h"
#include "uninstall/uninstall_command_line.h"
#include "uninstall/uninstall_plan.h"
#include "uninstall/uninstall_run.h"
#include "uninstall/uninstall_texts.h"

namespace {

// DLLs are searched for in the system folder only, as in the installer: the
// uninstaller starts from a folder that others may write to.
void LimitDllSearch() {
    using SetDefaultDllDirectoriesFunction = BOOL(WINAPI*)(DWORD);
    HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
    FARPROC found = kernel != nullptr ? GetProcAddress(kernel, "SetDefaultDllDirectories") : nullptr;
    if (found != nullptr)
        reinterpret_cast<SetDefaultDllDirectoriesFunction>(reinterpret_cast<void (*)()>(found))(
            LOAD_LIBRARY_SEARCH_SYSTEM32);
    SetDllDirectoryW(L"");
}

std::wstring Wide(const std::string& text, UINT codePage) {
    int length = MultiByteToWideChar(codePage, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring wide(static_cast<size_t>(length > 0 ? length : 0), L'\0');
    if (length > 0)
        MultiByteToWideChar(codePage, 0, text.data(), static_cast<int>(text.size()), wide.data(), length);
    return wide;
}

// A text with its "%s" replaced by value; both are UTF-8, as every text of the
// uninstaller is.
std::wstring Message(const char* text, const std::string& value) {
    std::wstring message = Wide(text, CP_UTF8);
    size_t at = message.find(L"%s");
    if (at != std::wstring::npos)
        message.replace(at, 2, Wide(value, CP_UTF8));
    return message;
}

int Show(const std::wstring& text, const UninstallTexts& texts, UINT style) {
    return MessageBoxW(nullptr, text.c_str(), Wide(texts.caption, CP_UTF8).c_str(), style | MB_SETFOREGROUND);
}

std::wstring ReportText(const UninstallReport& report, const UninstallTexts& texts, const std::string& product) {
    if (report.Clean() && report.kept.empty() && report.scheduled.empty())
        return Message(texts.done, product);
    std::wstring text = Message(texts.incomplete, product);
    for (const ReportSection& section : ReportSections(report, texts)) {
        text += L"\n\n" + Wide(section.heading, CP_UTF8);
        for (const std::string& line : section.lines)
            text += L"\n" + Wide(line, CP_UTF8);
        if (!section.more.empty())
            text += L"\n" + Wide(section.more, CP_UTF8);
    }
    return text;
}

int Uninstall() {
    LimitDllSearch();
    const UninstallTexts& texts = TextsForLanguage(PRIMARYLANGID(GetUserDefaultUILanguage()));

    // Every text of the uninstaller is UTF-8: its own, and those it reads from
    // the record (as UTF-16, whatever code page the installer had) and from
    // Windows, so that any name can be removed on any Windows.
    wide_text::SetCodePage(CP_UTF8);
    static wchar_t module[32768];
    DWORD length = GetModuleFileNameW(nullptr, module, sizeof module / sizeof module[0]);
    std::string ownPath;
    if (length == 0 || length >= sizeof module / sizeof module[0] ||
        !wide_text::Narrow(module, static_cast<int>(length), ownPath))
        ownPath.clear();

    // The current folder must not hold on to the installation folder.
    wchar_t temp[MAX_PATH];
    DWORD tempLength = GetTempPathW(MAX_PATH, temp);
    if (tempLength > 0 && tempLength < MAX_PATH)
        SetCurrentDirectoryW(temp);

    std::string commandLine;
    wide_text::Narrow(GetCommandLineW(), -1, commandLine);
    UninstallCommand command;
    if (!ParseUninstallCommandLine(commandLine.c_str(), ownPath, command)) {
        if (!command.silent)
            Show(Wide(texts.usage, CP_UTF8), texts, MB_OK | MB_ICONINFORMATION);
        return UninstallNothing;
    }

    Win32UninstallPlatform platform;
    UninstallRecord record = ReadUninstallRecord(platform, command.productKey);
    UninstallPlan plan = PlanUninstall(record, platform.Folders(), ownPath);
    if (!plan.usable) {
        if (!command.silent) {
            std::wstring text = Message(texts.nothing, command.productKey);
            if (record.found)
                text += L"\n\n" + Wide(plan.unusableWhy, CP_UTF8);
            Show(text, texts, MB_OK | MB_ICONWARNING);
        }
        return UninstallNothing;
    }
    const std::string product = record.product.empty() ? command.productKey : record.product;
    if (!command.silent && Show(Message(texts.confirm, product), texts, MB_YESNO | MB_ICONQUESTION) != IDYES)
        return UninstallDeclined;

    UninstallReport report = RunUninstall(plan, platform);
    if (!command.silent)
        Show(ReportText(report, texts, product), texts,
             MB_OK | (report.Clean() ? MB_ICONINFORMATION : MB_ICONWARNING));
    return report.Clean() ? UninstallDone : UninstallIncomplete;
}

}  // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    return Uninstall();
}
