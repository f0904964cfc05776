#pragma once

// Internal: one counted allocation of the array layer (see memory.h). Arrays share a Buffer
// through std::shared_ptr; its destructor hands the storage back to the cache.

#include <cstddef>

namespace rv {

class Buffer {
public:
    // Allocates `size` bytes (64-byte aligned), from the cache when a buffer of that size is
    // there; throws ArrayError over the memory limit.
    explicit Buffer(std::size_t size);
    ~Buffer();
    Buffer(const Buffer &) = delete;
    Buffer &operator=(const Buffer &) = delete;

    void *data() const { return data_; }
    std::size_t size() const { return size_; }

private:
    void *data_ = nullptr;
    std::size_t size_ = 0;
};

} // namespace rv
