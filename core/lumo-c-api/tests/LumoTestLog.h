#pragma once

// Test helpers of the C interface's tests: capturing standard error and reading the library's
// log lines from it.

#include <cstdio>
#include <fcntl.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace lumo_test {

// Everything written to standard error while it exists.
class StderrCapture {
public:
    StderrCapture()
    {
        std::fflush(stderr);
        file_ = std::tmpfile();
        saved_ = ::dup(STDERR_FILENO);
        ::dup2(::fileno(file_), STDERR_FILENO);
    }
    ~StderrCapture() { restore(); }

    // What was written; standard error is its own again afterwards.
    std::string text()
    {
        restore();
        std::string text;
        std::rewind(file_);
        char buffer[4096];
        for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, file_)) > 0;)
            text.append(buffer, n);
        return text;
    }

private:
    void restore()
    {
        if (saved_ < 0)
            return;
        std::fflush(stderr);
        ::dup2(saved_, STDERR_FILENO);
        ::close(saved_);
        saved_ = -1;
    }

    std::FILE *file_ = nullptr;
    int saved_ = -1;
};

// The messages of the library's log lines, without their "Thread ...(): " prefix.
inline std::vector<std::string> messages(const std::string &log)
{
    std::vector<std::string> found;
    size_t start = 0;
    while (start < log.size()) {
        size_t end = log.find('\n', start);
        if (end == std::string::npos)
            end = log.size();
        const std::string line = log.substr(start, end - start);
        if (const size_t at = line.find("(): "); line.rfind("Thread ", 0) == 0 && at != std::string::npos)
            found.push_back(line.substr(at + 4));
        start = end + 1;
    }
    return found;
}

inline bool contains(const std::vector<std::string> &lines, const std::string &line)
{
    for (const std::string &one : lines)
        if (one == line)
            return true;
    return false;
}

} // namespace lumo_test

using lumo_test::contains;
using lumo_test::messages;
using lumo_test::StderrCapture;
