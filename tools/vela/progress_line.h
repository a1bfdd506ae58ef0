// A one-line progress display on standard error, shown only when it is a terminal.
#pragma once
#include <cstddef>
#include <string>

namespace vela {

class ProgressLine {
public:
    explicit ProgressLine(bool quiet);
    ~ProgressLine();
    void Show(size_t done, size_t total, const std::string& what);
    void Clear();

private:
    bool enabled_;
    bool shown_ = false;
};

}  // namespace vela
