// The setup dialog's decisions that need no window: where an option's row is in
// the option list, the command line of the "/install" run, what the package must
// hold before the dialog opens, and what the completion tells the user. The
// dialog (installer/setup_dialog.h) does the window work around them.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "setup/install_job.h"

class TPackageArchive;

// The option list shows one row per offered option, in bit order: the row of an
// option is the number of offered options with a lower bit. -1 when bit is not
// offered. Bits above 8 are never offered.
int OptionRow(int32_t offered, int32_t bit);

// The command line that runs the installed main executable after the
// installation: the program's path (in double quotes when it holds a space, so a
// planted "C:\Program.exe" can never be the program), " /install " and the
// language name in double quotes.
std::string InstallRunCommand(const std::string& installPath, const std::string& createName,
                              const std::string& language);

// Entries every package must hold for the setup dialog.
constexpr char kSetupScriptEntry[] = "Vela.ini";
constexpr char kLogoEntry[] = "logo.bmp";

// Why the opened package cannot be installed (not opened, no directory, no setup
// script, no logo), in English; empty when it can.
std::string PackageProblem(TPackageArchive& package);

// Why the installation engine would refuse job (no files, a main executable
// outside the file list, an empty registry key), one line per reason; empty when
// it would not.
std::string ScriptRefusal(const InstallJob& job);

// The text of the completion message for an installation's result. A clean run
// gets completeText (the catalogue's "complete"); a run with failures or with
// registry values that could not be written lists them, at most maxLines of them,
// under failedText or unrecordedText; an undone run gets undoneText, with what
// failed and what could not be taken back.
struct CompletionMessage {
    bool success;     // nothing failed and nothing is missing from the registry
    std::string text;
};
CompletionMessage CompletionText(const InstallResult& result, const std::string& completeText,
                                 const std::string& undoneText, const std::string& failedText,
                                 const std::string& unrecordedText, size_t maxLines = 12);
