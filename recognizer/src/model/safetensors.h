#pragma once

// Reading a safetensors file ("model.safetensors"): an unsigned 64-bit little-endian header
// length N, N bytes of JSON header, then the data. The header is an object; each member other
// than "__metadata__" names a tensor and gives its "dtype", its "shape" (non-negative integers)
// and its "data_offsets" [begin, end) relative to the start of the data.
//
// Everything is checked before any byte is used: the header's length (at most 100 MB) against
// the file, the JSON, each type, the shape's element count against the byte range, each range
// against the data, and that the ranges, in data order, neither overlap nor leave a gap and
// cover the data exactly. A file that passes has no tensor reaching outside it.
//
// A SafetensorsFile owns the file's bytes; the spans of its tensors point into them and stay
// valid while it lives (moving it keeps them valid). Read-only after read(): any number of
// threads may use one at once.

#include "Result.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace model {

enum class Dtype { Bool, U8, I8, F8E5M2, F8E4M3, U16, I16, F16, BF16, U32, I32, F32, U64, I64, F64 };

// The header's name of `dtype` ("F32", "BF16", ...).
std::string_view dtype_name(Dtype dtype);
// The size of one element in bytes.
std::size_t dtype_size(Dtype dtype);

struct Tensor {
    std::string name;
    Dtype dtype = Dtype::F32;
    std::vector<std::uint64_t> shape; // empty for a scalar
    std::span<const std::byte> data;  // exactly the element count times dtype_size bytes
};

class SafetensorsFile {
public:
    // Reads and checks the file at `path`. Failures: "<path>: <the system's error>" when it
    // cannot be read, else "<path> is not a valid safetensors file: " and what is wrong.
    static rv::Result<SafetensorsFile> read(const std::string &path);
    // The same from the file's bytes (taken over); `path` only names the file in error texts.
    static rv::Result<SafetensorsFile> parse(std::string bytes, const std::string &path);

    SafetensorsFile(SafetensorsFile &&) = default;
    SafetensorsFile &operator=(SafetensorsFile &&) = default;
    SafetensorsFile(const SafetensorsFile &) = delete;
    SafetensorsFile &operator=(const SafetensorsFile &) = delete;

    // The tensors in the order of their data in the file.
    const std::vector<Tensor> &tensors() const { return tensors_; }
    // The tensor named `name`, or nullptr.
    const Tensor *find(std::string_view name) const;
    // The header's "__metadata__" texts as (key, value), in key order.
    const std::vector<std::pair<std::string, std::string>> &metadata() const { return metadata_; }

private:
    SafetensorsFile() = default;

    std::unique_ptr<const std::string> bytes_; // on the heap: the spans survive a move
    std::vector<Tensor> tensors_;
    std::unordered_map<std::string, std::size_t> by_name_;
    std::vector<std::pair<std::string, std::string>> metadata_;
};

} // namespace model
