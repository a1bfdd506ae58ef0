/*
 * Turns each ScriptErrors problem into a Script-area InstallIssue, and quotes command paths that
 * hold a space.
 */
#include "setup/install_job.h"

std::vector<InstallIssue> ScriptRefusals(const InstallJob& job) {
    std::vector<InstallIssue> refusals;
    for (const ScriptProblem& error : ScriptErrors(job.script))
        refusals.push_back({InstallIssue::Script, error.where, error.message});
    return refusals;
}

std::string QuotedCommandPath(const std::string& path) {
    return path.find(' ') != std::string::npos ? "\"" + path + "\"" : path;
}
