/*
 * Draws a bar on standard error by rewriting one line after a carriage return. Clear blanks that
 * line, and the destructor clears whatever is still shown.
 */
#include "progress_line.h"

#include <cstdio>

#include "standard_streams.h"

namespace vela {

ProgressLine::ProgressLine(bool quiet) : enabled_(!quiet && StderrIsTerminal()) {}

ProgressLine::~ProgressLine() {
    Clear();
}

void ProgressLine::Show(size_t done, size_t total, const std::string& what) {
    if (!enabled_)
        return;
    const int width = 24;
    // With total 0 the bar is full; done 3 of 8 fills 3*24/8 = 9 of the 24 cells.
    int filled = total > 0 ? static_cast<int>(done * width / total) : width;
    std::string bar(static_cast<size_t>(filled), '#');
    bar.resize(width, '.');
    std::string name = what.size() > 40 ? "..." + what.substr(what.size() - 37) : what;
    std::fprintf(stderr, "\r[%s] %zu/%zu %-40s", bar.c_str(), done, total, name.c_str());
    std::fflush(stderr);
    shown_ = true;
}

void ProgressLine::Clear() {
    if (!shown_)
        return;
    std::fprintf(stderr, "\r%80s\r", "");
    std::fflush(stderr);
    shown_ = false;
}

}  // namespace vela
