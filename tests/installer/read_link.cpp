// Reads a shortcut file back through the shell's own link object (IShellLinkW
// loaded with IPersistFile), as Windows reads it, and prints its fields one a
// line in UTF-8, whatever the machine's code page: "target=", "arguments=",
// "folder=", "description=", and "idlist=", the target as its item list names
// it. The end-to-end tests compare them with what they expect, and with what
// lnkinfo, an independent reader, finds in the file.
// Wine writes the target's path into the file's link information in the ANSI
// code page only (Windows adds the UTF-16 form), so "target" reads a character
// outside that code page as '?'; the item list keeps every name in UTF-16, and
// "idlist" shows the target as the shell resolves it.
//   read_link.exe LINK.lnk
#include <windows.h>
#include <objbase.h>
#include <shellapi.h>
#include <shlobj.h>

#include <cstdio>
#include <string>

namespace {

void PrintField(const char* name, const wchar_t* text) {
    int length = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    std::string utf8(length > 0 ? static_cast<size_t>(length) : 1, '\0');
    if (length > 0)
        WideCharToMultiByte(CP_UTF8, 0, text, -1, &utf8[0], length, nullptr, nullptr);
    std::printf("%s=%s\n", name, utf8.c_str());
}

}  // namespace

int main() {
    int argc = 0;
    wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    if (argv == nullptr || argc != 2) {
        std::fprintf(stderr, "usage: read_link.exe LINK.lnk\n");
        return 2;
    }
    if (FAILED(CoInitialize(nullptr)))
        return 1;
    int status = 1;
    IShellLinkW* link = nullptr;
    if (SUCCEEDED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                   reinterpret_cast<void**>(&link)))) {
        IPersistFile* file = nullptr;
        if (SUCCEEDED(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file)))) {
            if (SUCCEEDED(file->Load(argv[1], STGM_READ))) {
                wchar_t text[INFOTIPSIZE];
                WIN32_FIND_DATAW found;
                if (SUCCEEDED(link->GetPath(text, INFOTIPSIZE, &found, SLGP_RAWPATH)))
                    PrintField("target", text);
                if (SUCCEEDED(link->GetArguments(text, INFOTIPSIZE)))
                    PrintField("arguments", text);
                if (SUCCEEDED(link->GetWorkingDirectory(text, INFOTIPSIZE)))
                    PrintField("folder", text);
                if (SUCCEEDED(link->GetDescription(text, INFOTIPSIZE)))
                    PrintField("description", text);
                PIDLIST_ABSOLUTE items = nullptr;
                if (SUCCEEDED(link->GetIDList(&items)) && items != nullptr) {
                    if (SHGetPathFromIDListW(items, text))
                        PrintField("idlist", text);
                    CoTaskMemFree(items);
                }
                status = 0;
            } else {
                std::fprintf(stderr, "read_link: the file cannot be loaded as a shortcut\n");
            }
            file->Release();
        }
        link->Release();
    }
    CoUninitialize();
    LocalFree(argv);
    return status;
}
