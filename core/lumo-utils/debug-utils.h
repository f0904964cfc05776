#pragma once

// Diagnostics of the transcriber library.
//
// Every diagnostic the library writes is one line on standard error:
//   "Thread <id>:<file>:<line>:<function>(): <message>\n"
// <id> is the calling thread's std::thread::id as the standard library streams it (classic
// locale), <file> the logging source file without its directories. LUMO_LOG fills the location
// from the call site; the message is a printf format with its arguments. A message that ends in
// a newline of its own leaves an empty line after it.
//
// Thread safety: every function here may be called from any thread; one line is written with
// one call to the C library, so lines of different threads do not mix.

#include <cstdarg>
#include <string>
#include <vector>

// The part of `path` after its last '/', or, when there is none, after its last '\\', or else
// the whole path. The result points into `path`.
const char *_lumo_filename_without_path(const char *path);

// Writes one library log line for the given source location. `format` is a printf format.
void lumo_log(const char *file, int line, const char *function, const char *format, ...)
    __attribute__((format(printf, 4, 5)));
void lumo_vlog(const char *file, int line, const char *function, const char *format, va_list arguments)
    __attribute__((format(printf, 4, 0)));

// Writes one library log line from the calling function: LUMO_LOG("Loaded %zu tokens", count).
#define LUMO_LOG(...) lumo_log(__FILE__, __LINE__, __func__, __VA_ARGS__)

// Logs "Backtrace (N frames):" and one line per frame of the calling thread's stack (at most
// 100 frames), with C++ names demangled where the frame's symbol text holds one.
void log_backtrace();

// "float_vector_stats(size=N, min=.., max=.., mean=.., std=..)" of `values`. An empty vector
// gives "float_vector_stats(size=0)".
std::string float_vector_stats_to_string(const std::vector<float> &values);
