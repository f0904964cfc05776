/*
 * Turns the bytes of a safetensors file into a checked table of tensors whose spans point into
 * bytes the result owns. read() loads the file and hands it to parse(), which decodes the length
 * prefix, parses the JSON and has HeaderReader check each entry on its own. The entries are then
 * sorted by offset and checked against each other and against the data. Only after the last check
 * are the bytes moved to the heap and the spans and the name index built, so a failure returns an
 * rv::Error and no partial file.
 */
#include "safetensors.h"

#include "JsonNumbers.h"

#include "ReadFile.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <optional>

namespace model {

namespace {

using nlohmann::json;

// A header lists names, types, shapes and offsets: a few hundred kilobytes for the largest
// models. A longer one is refused before its JSON is parsed.
constexpr std::uint64_t max_header_length = 100'000'000;

struct DtypeInfo {
    Dtype dtype;
    std::string_view name;
    std::size_t size;
};

// info() searches by the dtype field, so the order of the rows is free, but a new Dtype enumerator
// needs a row here as well.
constexpr std::array<DtypeInfo, 15> dtypes{{
    {Dtype::Bool, "BOOL", 1},
    {Dtype::U8, "U8", 1},
    {Dtype::I8, "I8", 1},
    {Dtype::F8E5M2, "F8_E5M2", 1},
    {Dtype::F8E4M3, "F8_E4M3", 1},
    {Dtype::U16, "U16", 2},
    {Dtype::I16, "I16", 2},
    {Dtype::F16, "F16", 2},
    {Dtype::BF16, "BF16", 2},
    {Dtype::U32, "U32", 4},
    {Dtype::I32, "I32", 4},
    {Dtype::F32, "F32", 4},
    {Dtype::U64, "U64", 8},
    {Dtype::I64, "I64", 8},
    {Dtype::F64, "F64", 8},
}};

const DtypeInfo &info(Dtype dtype)
{
    // The result is dereferenced without an end check, which relies on the table having a row for
    // each enumerator.
    return *std::find_if(dtypes.begin(), dtypes.end(), [dtype](const DtypeInfo &d) { return d.dtype == dtype; });
}

// The match is exact and case-sensitive: "F32" is found, "f32" gives none, and the caller turns
// that into the unknown-dtype error.
std::optional<Dtype> dtype_named(std::string_view name)
{
    for (const DtypeInfo &d : dtypes) {
        if (d.name == name)
            return d.dtype;
    }
    return std::nullopt;
}

using rv::non_negative_integer;

// a * b, or none when it does not fit in 64 bits.
std::optional<std::uint64_t> multiply(std::uint64_t a, std::uint64_t b)
{
    std::uint64_t product = 0;
    // The builtin reports whether the product was truncated: 2^32 * 2^32 gives none here, where
    // plain unsigned arithmetic would wrap to 0.
    if (__builtin_mul_overflow(a, b, &product))
        return std::nullopt;
    return product;
}

// One tensor entry of the header, checked on its own; its range is checked against the data
// and the others afterwards.
struct Entry {
    std::string name;
    Dtype dtype;
    std::vector<std::uint64_t> shape;
    std::uint64_t begin;
    std::uint64_t end;
};

// Checks one header entry at a time and keeps no state between entries, so rules that involve two
// tensors or the data size are left to parse().
class HeaderReader {
public:
    explicit HeaderReader(std::string_view data_name) : name_(data_name) {}

    rv::Result<Entry> entry(const std::string &name, const json &value) const
    {
        if (!value.is_object())
            return fail(name, "is not an object");
        const auto dtype_member = value.find("dtype");
        if (dtype_member == value.end() || !dtype_member->is_string())
            return fail(name, "has no dtype");
        const auto dtype = dtype_named(dtype_member->get_ref<const std::string &>());
        if (!dtype)
            return fail(name, "has the unknown dtype " + dtype_member->get<std::string>());

        const auto shape_member = value.find("shape");
        if (shape_member == value.end() || !shape_member->is_array())
            return fail(name, "has no shape");
        Entry entry{name, *dtype, {}, 0, 0};
        // Starting at 1 makes an empty shape a scalar with one element. An extent of 0 makes the
        // product 0, and such a tensor needs an empty byte range.
        std::uint64_t elements = 1;
        for (const json &extent : *shape_member) {
            const auto value_of = non_negative_integer(extent);
            if (!value_of)
                return fail(name, "has a shape that is not a list of non-negative integers");
            entry.shape.push_back(*value_of);
            // The product is checked at each extent, so [2^63, 4, 0] is refused at the 4 even
            // though its full product would be 0.
            const auto product = multiply(elements, *value_of);
            if (!product)
                return fail(name, "has a shape too large to address");
            elements = *product;
        }
        // The size in bytes that the offsets must span: shape [2, 3] of F32 gives 6 * 4 = 24.
        const auto size = multiply(elements, dtype_size(*dtype));
        if (!size)
            return fail(name, "has a shape too large to address");

        const auto offsets = value.find("data_offsets");
        if (offsets == value.end() || !offsets->is_array() || offsets->size() != 2)
            return fail(name, "has no data_offsets pair");
        const auto begin = non_negative_integer((*offsets)[0]);
        const auto end = non_negative_integer((*offsets)[1]);
        // The order is tested before the subtraction below, because with unsigned values a begin
        // past the end would wrap to a huge size.
        if (!begin || !end || *begin > *end)
            return fail(name, "has data_offsets that are not an ascending pair of non-negative integers");
        if (*end - *begin != *size) {
            return fail(name, "holds " + std::to_string(*end - *begin) + " bytes but its dtype and shape need " +
                                  std::to_string(*size));
        }
        entry.begin = *begin;
        entry.end = *end;
        return entry;
    }

private:
    rv::Error fail(const std::string &tensor, const std::string &what) const
    {
        return rv::Error{std::string(name_) + "tensor \"" + tensor + "\" " + what};
    }

    // A view of parse()'s local prefix string, so that string must outlive the reader. It already
    // ends in ": ", and fail() appends the tensor's name directly.
    std::string_view name_;
};

} // namespace

std::string_view dtype_name(Dtype dtype)
{
    return info(dtype).name;
}

std::size_t dtype_size(Dtype dtype)
{
    return info(dtype).size;
}

rv::Result<SafetensorsFile> SafetensorsFile::read(const std::string &path)
{
    auto bytes = rv::read_file(path);
    if (!bytes)
        return rv::Error{bytes.error()};
    return parse(std::move(bytes).value(), path);
}

rv::Result<SafetensorsFile> SafetensorsFile::parse(std::string bytes, const std::string &path)
{
    const std::string prefix = path + " is not a valid safetensors file: ";
    const auto fail = [&prefix](const std::string &what) { return rv::Error{prefix + what}; };

    // Comes first because the loop below reads bytes 0 to 7 and the later bytes.size() - 8 must
    // not wrap.
    if (bytes.size() < 8)
        return fail("it is shorter than the 8 bytes of its header length");
    std::uint64_t header_length = 0;
    // Goes from the most significant byte, the last one, down to the first: bytes 10 01 00 ... in
    // hexadecimal give 0x01 << 8 | 0x10 = 272. The cast to unsigned char stops bytes from 0x80 up
    // being sign-extended into the higher bits.
    for (int i = 7; i >= 0; --i)
        header_length = header_length << 8 | static_cast<unsigned char>(bytes[static_cast<std::size_t>(i)]);
    if (header_length > max_header_length) {
        return fail("its header of " + std::to_string(header_length) + " bytes is longer than the " +
                    std::to_string(max_header_length) + " a reader accepts");
    }
    // A file of 100 bytes can hold a header of at most 92. Passing this check also keeps
    // data_start within the file, so data_size cannot wrap.
    if (header_length > bytes.size() - 8) {
        return fail("its header of " + std::to_string(header_length) + " bytes runs past the end of the file (" +
                    std::to_string(bytes.size()) + " bytes)");
    }
    // This view is valid only until bytes is moved from further down. The JSON document copies
    // what it needs, so nothing uses the view after the parse.
    const std::string_view header = std::string_view(bytes).substr(8, static_cast<std::size_t>(header_length));
    const std::size_t data_start = 8 + static_cast<std::size_t>(header_length);
    const std::uint64_t data_size = bytes.size() - data_start;

    json document;
    try {
        document = json::parse(header);
    } catch (const json::exception &error) {
        return fail(std::string("its header is not JSON: ") + error.what());
    }
    if (!document.is_object())
        return fail("its header is not a JSON object");

    SafetensorsFile file;
    std::vector<Entry> entries;
    const HeaderReader reader(prefix);
    // A JSON object holds one value for each key, so the entry names are unique and by_name_ can
    // map each to one index.
    for (const auto &[name, value] : document.items()) {
        if (name == "__metadata__") {
            if (!value.is_object())
                return fail("its __metadata__ is not an object");
            for (const auto &[key, text] : value.items()) {
                if (!text.is_string())
                    return fail("its __metadata__ value \"" + key + "\" is not a text");
                file.metadata_.emplace_back(key, text.get<std::string>());
            }
            continue;
        }
        auto entry = reader.entry(name, value);
        if (!entry)
            return rv::Error{entry.error()};
        entries.push_back(std::move(entry).value());
    }

    // In data order, each range must start where the previous one ended and the last end at the
    // end of the file: no tensor reaches outside the data, none overlaps another, no byte is
    // left unaccounted for.
    std::stable_sort(entries.begin(), entries.end(), [](const Entry &a, const Entry &b) {
        // The tie on end puts an empty range first: [8, 8) before [8, 20) passes the walk below,
        // while the reverse order would report an overlap, since 8 < 20.
        return a.begin != b.begin ? a.begin < b.begin : a.end < b.end;
    });
    // The end of the data accounted for so far: ranges [0, 24) and [24, 32) move it from 0 to 24
    // to 32, which must then equal data_size.
    std::uint64_t covered = 0;
    for (const Entry &entry : entries) {
        if (entry.end > data_size) {
            return fail("tensor \"" + entry.name + "\" ends at byte " + std::to_string(entry.end) +
                        " of data that has " + std::to_string(data_size));
        }
        if (entry.begin < covered)
            return fail("tensor \"" + entry.name + "\" overlaps the tensor before it");
        if (entry.begin > covered)
            return fail("bytes " + std::to_string(covered) + " to " + std::to_string(entry.begin) +
                        " of the data belong to no tensor");
        covered = entry.end;
    }
    // Without entries covered stays 0, so a file that names no tensors passes only if it has no
    // data either.
    if (covered != data_size)
        return fail("bytes " + std::to_string(covered) + " to " + std::to_string(data_size) +
                    " of the data belong to no tensor");

    // The data pointer is taken after this move, because a short string keeps its characters
    // inside the object and an earlier pointer would not follow them to the heap.
    file.bytes_ = std::make_unique<const std::string>(std::move(bytes));
    const auto *data = reinterpret_cast<const std::byte *>(file.bytes_->data()) + data_start;
    file.tensors_.reserve(entries.size());
    for (Entry &entry : entries) {
        // Must precede the push_back: size() is then the index the tensor is about to get, and the
        // name is copied here before it is moved out of the entry.
        file.by_name_.emplace(entry.name, file.tensors_.size());
        file.tensors_.push_back(
            Tensor{std::move(entry.name), entry.dtype, std::move(entry.shape),
                   std::span<const std::byte>(data + entry.begin, static_cast<std::size_t>(entry.end - entry.begin))});
    }
    std::sort(file.metadata_.begin(), file.metadata_.end());
    return file;
}

const Tensor *SafetensorsFile::find(std::string_view name) const
{
    const auto found = by_name_.find(std::string(name));
    // The pointer refers to an element of tensors_, so it is usable only while the file object's
    // tensors exist.
    return found == by_name_.end() ? nullptr : &tensors_[found->second];
}

} // namespace model
