// Starting what the user asked for at the end of the installation (the program,
// the readme) as the user at the desktop, not as the installer: the installer
// runs with administrator rights, and a program it started itself would too,
// in the administrator's profile when another user elevated it. The shell's
// own process (the desktop's explorer) runs with the user's rights, and a
// process started with it as the parent takes those.
#pragma once
#include <string>

// Starts commandLine in folder (null: the shell's current folder) as a child of
// the process that owns the shell's desktop window. False when there is no
// shell, its process cannot be reached (Windows before Vista has no parent
// attribute) or the program does not start: the caller then starts it itself.
bool StartFromShell(std::string commandLine, const char* folder);

// The command line that opens a document as the shell does, through its file
// type: the system's rundll32.exe with the shell's ShellExec_RunDLL.
std::string ShellOpenCommand(const std::string& document);
