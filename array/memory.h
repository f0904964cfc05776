#pragma once

// Memory accounting of the array layer. Every array buffer is allocated here and counted:
//   active: bytes of buffers in use by arrays;
//   peak:   the largest active figure since start (or since reset_peak_memory);
//   cache:  bytes of released buffers kept for reuse by later allocations of the same size.
// A released buffer goes to the cache while the cache stays within the cache limit (oldest
// cached buffers are freed first to make room); an allocation takes a cached buffer of the
// same size when there is one. An allocation that would bring active plus cache above the
// memory limit first frees the cache; if active bytes alone would still exceed the limit it
// throws rv::ArrayError ("[rv::malloc] ..."). All functions are thread-safe and process-wide.
// Buffers are counted at their allocated size: the requested bytes rounded up to a multiple of
// 64 (an empty array holds no buffer).

#include <cstddef>

namespace rv {

std::size_t get_active_memory();
std::size_t get_peak_memory();
std::size_t get_cache_memory();
void reset_peak_memory();
// Sets the limit and returns the previous one. Defaults: memory limit the machine's physical
// memory, cache limit the memory limit.
std::size_t set_memory_limit(std::size_t limit);
std::size_t set_cache_limit(std::size_t limit);
std::size_t get_memory_limit();
std::size_t get_cache_limit();
// Frees every cached buffer (buffers in use are untouched).
void clear_cache();

} // namespace rv
