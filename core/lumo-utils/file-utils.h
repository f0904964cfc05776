#pragma once

// Whole-file reading and writing, an exact read, and 16-bit PCM WAV files for the transcriber
// library. The three file helpers log one library log line and then raise std::runtime_error
// whose text is "<source file>:<line>:<function> - <message>". The WAV helpers print their
// failure on standard error and return false. No state, no locks: safe from any thread.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

// The whole file (a regular file) as bytes; an empty file gives an empty vector.
std::vector<uint8_t> load_file_into_memory(const std::string &path);

// Creates or truncates the file and writes all of `data`.
void save_memory_to_file(const std::string &path, const std::vector<uint8_t> &data);

// Reads exactly `count` elements of `size` bytes into `buffer` and returns `count`; a short
// read raises "Failed to read <what>: expected <count> element(s) of size <size> but read only
// <n> (unexpected end of file|I/O error)". `what` null reads as "file".
size_t fread_exact(void *buffer, size_t size, size_t count, FILE *file, const char *what);

// Reads a 16-bit PCM WAV file (all channels as one interleaved sequence) as samples in
// [-1, 1). On success the caller owns `*out_samples` and releases it with free(); on failure
// `*out_samples` is null, `*out_count` 0 and `*out_sample_rate` untouched.
bool load_wav_data(const char *path, float **out_samples, size_t *out_count, int32_t *out_sample_rate);

// Writes the samples as a mono 16-bit PCM WAV file (values clipped to [-1, 1], NaN as -1).
// False only when the file cannot be created.
bool save_wav_data(const char *path, const float *samples, size_t count, uint32_t sample_rate);
