#pragma once

// The library's own ONNX Runtime allocator: a record that ONNX Runtime accepts wherever its C
// interface takes an OrtAllocator*, serving zero-filled C-heap blocks with a 32-byte header in
// front of each. The header (whole allocation size, then the magic 0x71a3beef) lets Free tell
// its own blocks from foreign pointers, which are reported and not released. The allocator
// counts the bytes through each entry point and keeps a map of the blocks handed out by Alloc.
//
// Use: create one over a CPU memory description (CreateCpuMemoryInfo), pass it to the calls
// that allocate results for the caller (SessionGetOutputName), give every result back through
// its Free entry, and delete it (then release the memory description) when the model goes.
// It is never registered with the environment.
//
// Thread safety: one instance serves one model and is used under that model's serialisation
// (the totals and the map take no lock); g_debug_alloc_size is shared and atomic.

#include <onnxruntime_c_api.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <map>

// Total size, headers included, of the live blocks of every LumoOrtAllocator in the process.
extern std::atomic<uint64_t> g_debug_alloc_size;

struct LumoOrtAllocator : OrtAllocator {
    explicit LumoOrtAllocator(const OrtMemoryInfo *info);
    // Discards the block map only: blocks still handed out stay allocated and counted.
    ~LumoOrtAllocator();
    LumoOrtAllocator(const LumoOrtAllocator &) = delete;
    LumoOrtAllocator &operator=(const LumoOrtAllocator &) = delete;

    // Prints the totals and the live blocks of the map to standard error, then zeroes the
    // totals and empties the map (the blocks stay allocated).
    void print_stats();

    const OrtMemoryInfo *memory_info;          // not owned
    uint64_t total_allocated = 0;              // bytes asked of Alloc
    uint64_t total_freed = 0;                  // whole blocks, headers included, released by Free
    uint64_t total_reserved = 0;               // bytes asked of Reserve
    uint64_t total_stats_requested = 0;        // number of GetStats calls
    uint64_t total_stats_released = 0;         // changed by no entry point
    uint64_t total_alloc_on_stream = 0;        // bytes asked of AllocOnStream
    std::map<void *, size_t> allocated_blocks; // Alloc's live blocks and their requested sizes
};
