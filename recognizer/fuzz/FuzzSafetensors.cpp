// Any bytes as a safetensors file: the reader either refuses them or gives tensors whose bytes
// lie inside the file and match their dtype and shape.

#include "safetensors.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const auto file = model::SafetensorsFile::parse(std::string(reinterpret_cast<const char *>(data), size), "fuzz");
    if (!file)
        return 0;
    std::size_t total = 0;
    unsigned checksum = 0;
    for (const model::Tensor &tensor : file.value().tensors()) {
        std::uint64_t elements = 1;
        for (const std::uint64_t extent : tensor.shape)
            elements *= extent;
        if (tensor.data.size() != elements * model::dtype_size(tensor.dtype))
            __builtin_trap();
        if (file.value().find(tensor.name) == nullptr)
            __builtin_trap();
        // Touch every byte: the address sanitizer sees any span that leaves the file's buffer.
        for (const std::byte b : tensor.data)
            checksum += static_cast<unsigned>(b);
        total += tensor.data.size();
    }
    if (total > size)
        __builtin_trap();
    return checksum == 0xFFFFFFFFu ? 1 : 0;
}
