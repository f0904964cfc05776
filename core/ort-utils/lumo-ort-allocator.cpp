/*
 * Serves ONNX Runtime's allocator entry points from the C heap and keeps count of what passes
 * through them. The constructor fills the inherited function table with the Lumo functions, which
 * get the record back as their first argument and reach its totals through self. Alloc, Reserve
 * and AllocOnStream share debug_alloc, so a block from one of them can go back through LumoFree,
 * which finds its size in the header. Only LumoAlloc enters blocks in the map that print_stats
 * lists.
 */
#include "lumo-ort-allocator.h"

#include "debug-utils.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

std::atomic<uint64_t> g_debug_alloc_size{0};

namespace {

// Larger than BlockHeader needs; as a multiple of 16 it keeps the usual 16-byte alignment of
// calloc for the pointer handed out. Allocation, lookup and release must all use this same
// distance.
constexpr size_t kHeaderSize = 32;
constexpr uint32_t kMagic = 0x71a3beef;

// The header in front of every block: the whole allocation size, the magic, then zeros.
struct BlockHeader {
    uint64_t whole_size;
    uint32_t magic;
};
// A larger header would be copied over the first bytes of the caller's block.
static_assert(sizeof(BlockHeader) <= kHeaderSize);

// The downcast holds because these functions are installed only by the LumoOrtAllocator
// constructor.
LumoOrtAllocator *self(OrtAllocator *allocator)
{
    return static_cast<LumoOrtAllocator *>(allocator);
}

// Copies the header out, so the caller can still use it after the block is released. The
// kHeaderSize bytes in front of `p` must be readable.
BlockHeader read_header(const void *p)
{
    BlockHeader header{};
    std::memcpy(&header, static_cast<const char *>(p) - kHeaderSize, sizeof(header));
    return header;
}

// One zero-filled block of `size` bytes after its header; null when the heap refuses.
void *debug_alloc(size_t size)
{
    // The header is part of the count: a request for 100 bytes is recorded as 132.
    const uint64_t whole = static_cast<uint64_t>(size) + kHeaderSize;
    g_debug_alloc_size += whole;
    auto *start = static_cast<char *>(std::calloc(1, size + kHeaderSize));
    if (!start)
        return nullptr;
    const BlockHeader header{whole, kMagic};
    std::memcpy(start, &header, sizeof(header));
    return start + kHeaderSize;
}

// The whole size of a block from its header; 0, logged, when the magic is not there.
uint64_t debug_alloc_get_size(const void *p)
{
    const BlockHeader header = read_header(p);
    if (header.magic != kMagic) {
        LUMO_LOG("Error: debug_alloc_get_size: Invalid magic number: got 0x%08x, expected 0x%08x", header.magic,
                 kMagic);
        // With 0 the caller's total stays unchanged for a pointer that is not one of these blocks.
        return 0;
    }
    return header.whole_size;
}

// Releases a block with a valid header; reports and keeps anything else.
void debug_free(void *p, const char *file, int line, const char *caller)
{
    const BlockHeader header = read_header(p);
    if (header.magic != kMagic) {
        LUMO_LOG("Error: DEBUG_FREE: Invalid magic number: got 0x%08x, expected 0x%08x at %s:%d %s", header.magic,
                 kMagic, _lumo_filename_without_path(file), line, caller);
        return;
    }
    g_debug_alloc_size -= header.whole_size;
    // The heap knows the block by the address calloc returned, which lies kHeaderSize before `p`.
    std::free(static_cast<char *>(p) - kHeaderSize);
}

// The total takes the requested size without the header. A block of 100 bytes adds 100 here but
// 132 to total_freed when it is released, so the two totals differ even when every block has come
// back.
void *ORT_API_CALL LumoAlloc(OrtAllocator *allocator, size_t size)
{
    self(allocator)->total_allocated += size;
    void *p = debug_alloc(size);
    if (p)
        self(allocator)->allocated_blocks[p] = size;
    return p;
}

// The size has to be read before debug_free, which releases the header with the block. A null
// pointer skips both calls, and erasing an address that is not in the map, such as a block from
// LumoReserve, does nothing.
void ORT_API_CALL LumoFree(OrtAllocator *allocator, void *p)
{
    LumoOrtAllocator *lumo = self(allocator);
    if (p) {
        lumo->total_freed += debug_alloc_get_size(p);
        debug_free(p, __FILE__, __LINE__, "LumoFree");
    }
    lumo->allocated_blocks.erase(p);
}

const OrtMemoryInfo *ORT_API_CALL LumoInfo(const OrtAllocator *allocator)
{
    const auto *lumo = static_cast<const LumoOrtAllocator *>(allocator);
    std::fprintf(stderr, "LumoInfo: %p\n", static_cast<const void *>(lumo->memory_info));
    return lumo->memory_info;
}

// Blocks from here are left out of allocated_blocks, so print_stats shows them in the total but
// not in its list.
void *ORT_API_CALL LumoReserve(OrtAllocator *allocator, size_t size)
{
    self(allocator)->total_reserved += size;
    return debug_alloc(size);
}

OrtStatus *ORT_API_CALL LumoGetStats(const OrtAllocator *allocator, OrtKeyValuePairs **out) noexcept
{
    // ONNX Runtime calls this through a const record; the count is the allocator's own.
    ++const_cast<LumoOrtAllocator *>(static_cast<const LumoOrtAllocator *>(allocator))->total_stats_requested;
    *out = nullptr;
    // A null status means success, and the null in `out` says there are no statistics to read.
    return nullptr;
}

void *ORT_API_CALL LumoAllocOnStream(OrtAllocator *allocator, size_t size, OrtSyncStream *)
{
    self(allocator)->total_alloc_on_stream += size;
    return debug_alloc(size);
}

// Each unit starts at its exact power of 1024: 1023 prints as "1023 bytes" and 1536 as "1.50 KB
// (1536 bytes)".
void printFriendlySize(const char *label, uint64_t size)
{
    char text[100];
    const auto bytes = static_cast<size_t>(size);
    if (size < 1024)
        std::snprintf(text, sizeof(text), "%zu bytes", bytes);
    else if (size < 1048576)
        std::snprintf(text, sizeof(text), "%.2f KB (%zu bytes)",
                      static_cast<double>(static_cast<float>(size) / 1024.0f), bytes);
    else if (size < 1073741824)
        std::snprintf(text, sizeof(text), "%.2f MB (%zu bytes)",
                      static_cast<double>(static_cast<float>(size) / 1048576.0f), bytes);
    else
        std::snprintf(text, sizeof(text), "%.2f GB (%zu bytes)",
                      static_cast<double>(static_cast<float>(size) / 1073741824.0f), bytes);
    std::fprintf(stderr, "%s %s\n", label, text);
}

} // namespace

// OrtAllocator{} clears the whole C record first, so an entry not assigned below is null instead
// of indeterminate.
LumoOrtAllocator::LumoOrtAllocator(const OrtMemoryInfo *info) : OrtAllocator{}, memory_info(info)
{
    // ONNX Runtime consults the version before using entries that were added to the record later,
    // so it has to cover the ones set here.
    version = 23;
    Alloc = LumoAlloc;
    Free = LumoFree;
    Info = LumoInfo;
    Reserve = LumoReserve;
    GetStats = LumoGetStats;
    AllocOnStream = LumoAllocOnStream;
}

LumoOrtAllocator::~LumoOrtAllocator() = default;

void LumoOrtAllocator::print_stats()
{
    printFriendlySize("Total allocated: ", total_allocated);
    printFriendlySize("Total freed: ", total_freed);
    printFriendlySize("Total reserved: ", total_reserved);
    printFriendlySize("Total stats requested: ", total_stats_requested);
    printFriendlySize("Total stats released: ", total_stats_released);
    printFriendlySize("Total alloc on stream: ", total_alloc_on_stream);
    std::fprintf(stderr, "Allocated blocks: %zu\n", allocated_blocks.size());
    for (const auto &[address, size] : allocated_blocks)
        std::fprintf(stderr, "  %p: %zu\n", address, size);
    // Blocks still out can be freed after this, because their size comes from the header and not
    // from the map. They then count in the new total_freed without having been counted in the new
    // total_allocated. g_debug_alloc_size is left alone because those blocks are still live.
    total_allocated = 0;
    total_freed = 0;
    total_reserved = 0;
    total_stats_requested = 0;
    total_stats_released = 0;
    total_alloc_on_stream = 0;
    allocated_blocks.clear();
}
