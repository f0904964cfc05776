/*
 * Builds diagnostic lines and writes them to standard error, and summarises float vectors as text.
 * The variadic logger hands its arguments to the va_list one, which joins thread, location and
 * message into a single string before writing it. The backtrace goes through that same path, one
 * log line per stack frame.
 */
#include "debug-utils.h"

#include <cxxabi.h>
#include <execinfo.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <locale>
#include <memory>
#include <sstream>
#include <thread>

// A slash wins over a backslash wherever both occur: "a/b\\c.cpp" gives "b\\c.cpp". A path that
// ends in a slash gives an empty string.
const char *_lumo_filename_without_path(const char *path)
{
    if (const char *slash = std::strrchr(path, '/'))
        return slash + 1;
    if (const char *backslash = std::strrchr(path, '\\'))
        return backslash + 1;
    return path;
}

namespace {

std::string thread_id_text()
{
    std::ostringstream out;
    // A global locale with digit grouping could otherwise put separators into the id.
    out.imbue(std::locale::classic());
    out << std::this_thread::get_id();
    return out.str();
}

std::string format_text(const char *format, va_list arguments)
{
    va_list copy;
    // Formatting takes two passes, one to measure and one to write. A va_list can't be read again
    // after vsnprintf has used it, so the measuring pass works on a copy.
    va_copy(copy, arguments);
    const int length = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    if (length <= 0)
        return {};
    std::string text(static_cast<size_t>(length), '\0');
    // The extra byte is the terminating null, which lands on the string's own terminator.
    std::vsnprintf(text.data(), text.size() + 1, format, arguments);
    return text;
}

} // namespace

void lumo_vlog(const char *file, int line, const char *function, const char *format, va_list arguments)
{
    std::string text = "Thread " + thread_id_text() + ":" + _lumo_filename_without_path(file) + ":" +
                       std::to_string(line) + ":" + function + "(): " + format_text(format, arguments) + "\n";
    std::fwrite(text.data(), 1, text.size(), stderr);
}

void lumo_log(const char *file, int line, const char *function, const char *format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    lumo_vlog(file, line, function, format, arguments);
    va_end(arguments);
}

namespace {

// Demangles the name between the first '(' and the last '+' of a frame's symbol text, as
// glibc writes it ("binary(_ZN3fooEv+0x1c) [0x...]"); empty when there is none or it is not a
// mangled C++ name.
std::string demangled_frame_name(const char *symbol)
{
    const char *open = std::strchr(symbol, '(');
    const char *plus = std::strrchr(symbol, '+');
    if (!open || !plus || plus < open)
        return {};
    const std::string mangled(open + 1, plus);
    int status = 0;
    // __cxa_demangle returns a malloc'd buffer, hence std::free as the deleter.
    std::unique_ptr<char, decltype(&std::free)> name(abi::__cxa_demangle(mangled.c_str(), nullptr, nullptr, &status),
                                                     &std::free);
    if (status != 0 || !name)
        return {};
    return name.get();
}

} // namespace

void log_backtrace()
{
    constexpr int kMaxFrames = 100;
    void *frames[kMaxFrames];
    const int count = backtrace(frames, kMaxFrames);
    LUMO_LOG("Backtrace (%d frames):", count);
    // The array and its strings are one malloc'd block, so a single free releases them; `symbol`
    // must not outlive it.
    std::unique_ptr<char *, decltype(&std::free)> symbols(backtrace_symbols(frames, count), &std::free);
    for (int i = 0; i < count; ++i) {
        // When no symbols could be allocated, the frames are still logged, with empty text.
        const char *symbol = symbols ? symbols.get()[i] : "";
        if (const std::string name = demangled_frame_name(symbol); !name.empty())
            LUMO_LOG("%d: %s [0x%lx]", i, name.c_str(), reinterpret_cast<unsigned long>(frames[i]));
        else
            LUMO_LOG("%d: %s", i, symbol);
    }
}

std::string float_vector_stats_to_string(const std::vector<float> &values)
{
    if (values.empty())
        return "float_vector_stats(size=0)";
    const float min = *std::min_element(values.begin(), values.end());
    const float max = *std::max_element(values.begin(), values.end());
    float sum = 0.0f;
    for (const float value : values)
        sum += value;
    const float count = static_cast<float>(values.size());
    const float mean = sum / count;
    float squares = 0.0f;
    for (const float value : values)
        squares += (value - mean) * (value - mean);
    // Divides by the count, not count - 1: {1, 3} has mean 2, squares 2 and deviation 1.
    const float deviation = std::sqrt(squares / count);
    return "float_vector_stats(size=" + std::to_string(values.size()) + ", " + "min=" + std::to_string(min) + ", " +
           "max=" + std::to_string(max) + ", " + "mean=" + std::to_string(mean) + ", " +
           "std=" + std::to_string(deviation) + ")";
}
