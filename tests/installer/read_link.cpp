// Reads a shortcut file back through the shell's own link object (IShellLinkA
// loaded with IPersistFile), as Windows reads it, and prints its fields one a
// line: "target=", "arguments=", "folder=", "description=". The end-to-end tests
// compare them with what lnkinfo, an independent reader, finds in the file.
//   read_link.exe LINK.lnk
#include <windows.h>
#include <objbase.h>
#include <shlobj.h>

#include <cstdio>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: read_link.exe LINK.lnk\n");
        return 2;
    }
    if (FAILED(CoInitialize(nullptr)))
        return 1;
    int status = 1;
    IShellLinkA* link = nullptr;
    if (SUCCEEDED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkA,
                                   reinterpret_cast<void**>(&link)))) {
        IPersistFile* file = nullptr;
        if (SUCCEEDED(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file)))) {
            wchar_t path[MAX_PATH];
            if (MultiByteToWideChar(CP_ACP, 0, argv[1], -1, path, MAX_PATH) > 0 &&
                SUCCEEDED(file->Load(path, STGM_READ))) {
                char text[INFOTIPSIZE];
                WIN32_FIND_DATAA found;
                if (SUCCEEDED(link->GetPath(text, MAX_PATH, &found, SLGP_RAWPATH)))
                    std::printf("target=%s\n", text);
                if (SUCCEEDED(link->GetArguments(text, sizeof text)))
                    std::printf("arguments=%s\n", text);
                if (SUCCEEDED(link->GetWorkingDirectory(text, MAX_PATH)))
                    std::printf("folder=%s\n", text);
                if (SUCCEEDED(link->GetDescription(text, sizeof text)))
                    std::printf("description=%s\n", text);
                status = 0;
            } else {
                std::fprintf(stderr, "read_link: %s cannot be loaded as a shortcut\n", argv[1]);
            }
            file->Release();
        }
        link->Release();
    }
    CoUninitialize();
    return status;
}
