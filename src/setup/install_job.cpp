#include "setup/install_job.h"

std::vector<InstallIssue> ScriptRefusals(const InstallJob& job) {
    std::vector<InstallIssue> refusals;
    for (const ScriptProblem& error : ScriptErrors(job.script))
        refusals.push_back({InstallIssue::Script, error.where, error.message});
    // The chosen folder, whoever chose it: one the installation could not be
    // removed from again is refused.
    if (std::string why = InstallFolderProblem(job.choices.installPath); !why.empty())
        refusals.push_back({InstallIssue::Folder, job.choices.installPath, "the installation folder " + why});
    return refusals;
}

std::string QuotedCommandPath(const std::string& path) {
    return path.find(' ') != std::string::npos ? "\"" + path + "\"" : path;
}
