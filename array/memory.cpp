/*
 * Hands out the storage behind array buffers and keeps released blocks for reuse. A Buffer takes
 * its block from one process-wide Allocator when it is built and gives it back when it is
 * destroyed; the free functions pass queries and limits to the same Allocator. One mutex guards
 * its counters, limits and cache. The cache is held twice, as a list in order of release and as an
 * index by size, and the two must change together.
 */
#include "memory.h"

#include "array.h"
#include "buffer.h"

#include <cstdlib>
#include <list>
#include <mutex>
#include <new>
#include <string>
#include <unistd.h>
#include <unordered_map>

namespace rv {
namespace {

std::size_t physical_memory()
{
    const long pages = sysconf(_SC_PHYS_PAGES);
    const long page_size = sysconf(_SC_PAGE_SIZE);
    // sysconf gives -1 for a value it cannot report; the limit then falls back to 16 GiB.
    if (pages <= 0 || page_size <= 0) {
        return std::size_t(16) << 30;
    }
    return std::size_t(pages) * std::size_t(page_size);
}

// Sizes are rounded up so that buffers of nearby sizes share cache entries and every buffer
// can be 64-byte aligned.
std::size_t rounded(std::size_t size)
{
    // Zero bytes become 64, 65 become (65 + 63) / 64 * 64 = 128, and 128 stay 128.
    const std::size_t unit = 64;
    return size == 0 ? unit : (size + unit - 1) / unit * unit;
}

class Allocator {
public:
    Allocator() : memory_limit_(physical_memory()), cache_limit_(memory_limit_) {}

    std::pair<void *, std::size_t> allocate(std::size_t requested)
    {
        const std::size_t size = rounded(requested);
        std::lock_guard lock(mutex_);
        auto hit = by_size_.find(size);
        if (hit != by_size_.end() && !hit->second.empty()) {
            // The most recently released block of the size is reused, which leaves the oldest at
            // the front, where free_cache_locked expects it.
            const auto entry = hit->second.back();
            hit->second.pop_back();
            // Read before the erase, which destroys the list node that entry points to.
            void *data = entry->data;
            order_.erase(entry);
            cache_ -= size;
            count_active(size);
            return {data, size};
        }
        // With a limit of 1024, 640 bytes active and 320 cached, a request for 128 comes to 1088,
        // so the cache is emptied; the request then passes, since 768 fits.
        if (active_ + cache_ + size > memory_limit_) {
            free_cache_locked(0);
        }
        if (active_ + size > memory_limit_) {
            throw ArrayError("[rv::malloc] an allocation of " + std::to_string(requested) +
                             " bytes would exceed the memory limit of " + std::to_string(memory_limit_) + " bytes (" +
                             std::to_string(active_) + " in use)");
        }
        void *data = std::aligned_alloc(64, size);
        // The system can refuse memory although the limit allows it, so the cache is freed and the
        // call tried once more before giving up.
        if (data == nullptr) {
            free_cache_locked(0);
            data = std::aligned_alloc(64, size);
            if (data == nullptr) {
                throw ArrayError("[rv::malloc] unable to allocate " + std::to_string(requested) + " bytes");
            }
        }
        count_active(size);
        return {data, size};
    }

    void release(void *data, std::size_t size)
    {
        std::lock_guard lock(mutex_);
        active_ -= size;
        // A block larger than the whole cache limit goes straight back to the system. The test
        // also keeps the unsigned cache_limit_ - size below from wrapping around.
        if (size > cache_limit_) {
            std::free(data);
            return;
        }
        free_cache_locked(cache_limit_ - size);
        order_.push_back(Entry{data, size});
        by_size_[size].push_back(std::prev(order_.end()));
        cache_ += size;
    }

    std::size_t active()
    {
        std::lock_guard lock(mutex_);
        return active_;
    }
    std::size_t peak()
    {
        std::lock_guard lock(mutex_);
        return peak_;
    }
    std::size_t cache()
    {
        std::lock_guard lock(mutex_);
        return cache_;
    }
    void reset_peak()
    {
        std::lock_guard lock(mutex_);
        peak_ = active_;
    }
    std::size_t set_memory_limit(std::size_t limit)
    {
        std::lock_guard lock(mutex_);
        const std::size_t previous = memory_limit_;
        memory_limit_ = limit;
        return previous;
    }
    std::size_t set_cache_limit(std::size_t limit)
    {
        std::lock_guard lock(mutex_);
        const std::size_t previous = cache_limit_;
        cache_limit_ = limit;
        free_cache_locked(cache_limit_);
        return previous;
    }
    std::size_t memory_limit()
    {
        std::lock_guard lock(mutex_);
        return memory_limit_;
    }
    std::size_t cache_limit()
    {
        std::lock_guard lock(mutex_);
        return cache_limit_;
    }
    void clear()
    {
        std::lock_guard lock(mutex_);
        free_cache_locked(0);
    }

private:
    struct Entry {
        void *data;
        std::size_t size;
    };

    void count_active(std::size_t size)
    {
        active_ += size;
        if (active_ > peak_) {
            peak_ = active_;
        }
    }

    // Frees the oldest cached buffers until the cache holds at most `target` bytes.
    void free_cache_locked(std::size_t target)
    {
        while (cache_ > target && !order_.empty()) {
            const Entry entry = order_.front();
            // A size whose vector runs empty stays in the map, which is why allocate tests for an
            // empty vector after find.
            auto &same = by_size_[entry.size];
            // The oldest entry of a size is the first one pushed for it.
            same.erase(same.begin());
            order_.pop_front();
            std::free(entry.data);
            cache_ -= entry.size;
        }
    }

    std::mutex mutex_;
    std::list<Entry> order_; // cached buffers, oldest first
    // List iterators stay valid while other nodes come and go, so they serve as handles for
    // erasing a block from the middle of order_.
    std::unordered_map<std::size_t, std::vector<std::list<Entry>::iterator>> by_size_;
    std::size_t active_ = 0;
    std::size_t peak_ = 0;
    std::size_t cache_ = 0;
    std::size_t memory_limit_;
    std::size_t cache_limit_;
};

Allocator &allocator()
{
    static Allocator *const instance = new Allocator(); // never destroyed: arrays may outlive main
    return *instance;
}

} // namespace

Buffer::Buffer(std::size_t size)
{
    const auto [data, rounded_size] = allocator().allocate(size);
    data_ = data;
    // The rounded size is kept, because release must subtract what allocate counted and file the
    // block under the same key.
    size_ = rounded_size;
}

Buffer::~Buffer()
{
    allocator().release(data_, size_);
}

std::size_t get_active_memory()
{
    return allocator().active();
}
std::size_t get_peak_memory()
{
    return allocator().peak();
}
std::size_t get_cache_memory()
{
    return allocator().cache();
}
void reset_peak_memory()
{
    allocator().reset_peak();
}
std::size_t set_memory_limit(std::size_t limit)
{
    return allocator().set_memory_limit(limit);
}
std::size_t set_cache_limit(std::size_t limit)
{
    return allocator().set_cache_limit(limit);
}
std::size_t get_memory_limit()
{
    return allocator().memory_limit();
}
std::size_t get_cache_limit()
{
    return allocator().cache_limit();
}
void clear_cache()
{
    allocator().clear();
}

} // namespace rv
