/*
 * Builds a shell command from the signing template by putting the quoted file path in place of
 * each "{}". It runs the command with its output sent to standard error and reports a non-zero
 * exit status.
 */
#include "signing.h"

#include <cstdio>
#include <cstdlib>

#ifndef _WIN32
#include <sys/wait.h>
#endif

#include "cli.h"

namespace vela {

namespace {

// path as one word of the shell's command line.
std::string Quoted(const std::string& path) {
#ifdef _WIN32
    return "\"" + path + "\"";  // a Windows path holds no double quote
#else
    std::string quoted = "'";
    for (char c : path)
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
#endif
}

}  // namespace

bool NamesTheFile(const std::string& commandTemplate) { return commandTemplate.find("{}") != std::string::npos; }

bool SignFile(const char* commandName, const std::string& commandTemplate, const std::string& path) {
    std::string command;
    for (size_t at = 0; at < commandTemplate.size();) {
        if (commandTemplate.compare(at, 2, "{}") == 0) {
            command += Quoted(path);
            at += 2;
        } else {
            command += commandTemplate[at++];
        }
    }
    // Flushed so that output already buffered appears before the command's own.
    std::fflush(stdout);
    std::fflush(stderr);
    const int status = std::system(("(" + command + ") 1>&2").c_str());
#ifdef _WIN32
    const int exitCode = status;
#else
    // A command killed by a signal counts as 128 plus the signal number, the way shells report it.
    const int exitCode = status == -1 ? -1 : WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
#endif
    if (exitCode != 0) {
        PrintError(commandName, "the signing command failed on " + path + " (exit status " + std::to_string(exitCode) +
                                    "): " + command);
        return false;
    }
    return true;
}

}  // namespace vela
