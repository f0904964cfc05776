/*
 * Checks the safetensors parser and reader against files built in memory, so that the bytes the
 * parser sees are spelled out in the tests. One helper joins a header and data into a file and can
 * misstate the header's length; two others turn floats into bytes and parsed spans back into
 * strings for comparison. The tests go from a valid file over the dtype table and a table of
 * malformed files with their messages to reading from disk, where the message carries the path.
 */
#include "safetensors.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

using model::Dtype;
using model::SafetensorsFile;

// A safetensors file: the header's length (`length` overrides it), the header, the data.
std::string file(const std::string &header, const std::string &data, std::int64_t length = -1)
{
    std::string out;
    // A negative `length` stands for the true header size; any other value is written as given, so
    // a test can claim up to INT64_MAX bytes without supplying them.
    std::uint64_t n = length < 0 ? header.size() : static_cast<std::uint64_t>(length);
    // The length goes out lowest byte first in exactly 8 bytes: 300, or 0x12C, becomes 2C 01 and
    // six zero bytes.
    for (int i = 0; i < 8; ++i, n >>= 8)
        out += static_cast<char>(n & 0xFF);
    return out + header + data;
}

std::string floats(const std::vector<float> &values)
{
    // Copies the floats' in-memory bytes, so the result matches the format's little-endian F32
    // only on a little-endian host with 4-byte floats.
    std::string out(values.size() * 4, '\0');
    std::memcpy(out.data(), values.data(), out.size());
    return out;
}

std::string text_of(std::span<const std::byte> data)
{
    // Passing the size keeps zero bytes, where a null-terminated conversion would stop.
    return std::string(reinterpret_cast<const char *>(data.data()), data.size());
}

TEST(SafetensorsRead, ValidFileGivesEachTensorsBytesTypeAndShape)
{
    const std::string weights = floats({1, 2, 3, 4, 5, 6});
    // The entries stand out of data order, b.bias before a.weight, yet their ranges 0-24, 24-28,
    // 28-36 and 36-36 tile the data without a gap. An empty shape is a scalar of one element, so
    // step needs 8 bytes; a zero extent makes 0 * 5 = 0 elements, so empty has an empty range at
    // the very end.
    const std::string header = R"({"b.bias":{"dtype":"BF16","shape":[2],"data_offsets":[24,28]},)"
                               R"("a.weight":{"dtype":"F32","shape":[2,3],"data_offsets":[0,24]},)"
                               R"("step":{"dtype":"I64","shape":[],"data_offsets":[28,36]},)"
                               R"("empty":{"dtype":"U8","shape":[0,5],"data_offsets":[36,36]},)"
                               R"("__metadata__":{"format":"pt","b":"2"}})"
                               "    "; // writers pad the header with spaces
    // 24 + 4 + 8 = 36 bytes, where the last range ends. The explicit count is needed because the
    // literal holds zero bytes and would otherwise be cut off after its first byte.
    const std::string data = weights + "\x01\x02\x03\x04" + std::string("\x07\0\0\0\0\0\0\0", 8);
    auto result = SafetensorsFile::parse(file(header, data), "m.safetensors");
    ASSERT_TRUE(result.ok()) << result.error();
    // Moving keeps the spans valid.
    const SafetensorsFile st = std::move(result).value();

    ASSERT_EQ(st.tensors().size(), 4u);
    // The header lists b.bias first, so this order is not the header's; it agrees with both the
    // names and the data offsets.
    EXPECT_EQ(st.tensors()[0].name, "a.weight");
    EXPECT_EQ(st.tensors()[1].name, "b.bias");

    const model::Tensor *a = st.find("a.weight");
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->dtype, Dtype::F32);
    EXPECT_EQ(a->shape, (std::vector<std::uint64_t>{2, 3}));
    EXPECT_EQ(text_of(a->data), weights);

    const model::Tensor *b = st.find("b.bias");
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->dtype, Dtype::BF16);
    EXPECT_EQ(text_of(b->data), "\x01\x02\x03\x04");

    const model::Tensor *step = st.find("step");
    ASSERT_NE(step, nullptr);
    EXPECT_TRUE(step->shape.empty());
    EXPECT_EQ(step->data.size(), 8u);
    // The lowest byte comes first, so the I64 value 7 shows up in byte 0.
    EXPECT_EQ(static_cast<int>(step->data[0]), 7);

    // A tensor without bytes is still found and has an empty span; a null pointer means that the
    // file has no tensor of that name.
    ASSERT_NE(st.find("empty"), nullptr);
    EXPECT_TRUE(st.find("empty")->data.empty());
    EXPECT_EQ(st.find("missing"), nullptr);
    // Metadata is expected in key order, although the header gives format before b.
    EXPECT_EQ(st.metadata(), (std::vector<std::pair<std::string, std::string>>{{"b", "2"}, {"format", "pt"}}));
}

TEST(SafetensorsRead, EveryDtypeHasItsNameAndSize)
{
    const std::vector<std::tuple<const char *, Dtype, std::size_t>> cases{
        {"BOOL", Dtype::Bool, 1},      {"U8", Dtype::U8, 1},   {"I8", Dtype::I8, 1},   {"F8_E5M2", Dtype::F8E5M2, 1},
        {"F8_E4M3", Dtype::F8E4M3, 1}, {"U16", Dtype::U16, 2}, {"I16", Dtype::I16, 2}, {"F16", Dtype::F16, 2},
        {"BF16", Dtype::BF16, 2},      {"U32", Dtype::U32, 4}, {"I32", Dtype::I32, 4}, {"F32", Dtype::F32, 4},
        {"U64", Dtype::U64, 8},        {"I64", Dtype::I64, 8}, {"F64", Dtype::F64, 8},
    };
    for (const auto &[name, dtype, size] : cases) {
        // The range follows from the expected size: BF16 needs 3 * 2 = 6 bytes and gets [0,6]. A
        // parser with another size for the dtype would refuse the file, because the range must
        // match the shape.
        const std::string header = std::string(R"({"t":{"dtype":")") + name + R"(","shape":[3],"data_offsets":[0,)" +
                                   std::to_string(3 * size) + "]}}";
        const auto result = SafetensorsFile::parse(file(header, std::string(3 * size, 'x')), "m");
        ASSERT_TRUE(result.ok()) << name << ": " << result.error();
        EXPECT_EQ(result.value().tensors()[0].dtype, dtype) << name;
        EXPECT_EQ(model::dtype_name(dtype), name);
        EXPECT_EQ(model::dtype_size(dtype), size) << name;
    }
}

TEST(SafetensorsRead, MalformedFilesAreRefusedWithWhatIsWrong)
{
    const std::string prefix = "m.safetensors is not a valid safetensors file: ";
    // This header is 54 bytes long, so with the 8 length bytes and 4 of data the file has 66. A
    // claimed header of 59 bytes overruns the 58 that follow the length by just one.
    const std::string one = R"({"t":{"dtype":"F32","shape":[1],"data_offsets":[0,4]}})";
    // `what` labels the case in failure output and also picks out the one case compared loosely
    // below; `error` is the message without the common prefix.
    struct Case {
        const char *what;
        std::string bytes;
        std::string error;
    };
    // In the overflow cases 2^32 * 2^32 elements and 2^62 * 8 bytes both wrap to 0 in 64 bits,
    // which would agree with the empty range [0,0] if the products went unchecked. The range
    // ending at 2^64 - 8 has the right size of 8, but adding the 8 length bytes to its end would
    // wrap to 0. The two headers above the limit also run past the file, so the limit must be
    // tested first for these messages to come out.
    const std::vector<Case> cases{
        {"shorter than the length", std::string(7, '\0'), "it is shorter than the 8 bytes of its header length"},
        {"header past the end", file(one, "abcd", 59),
         "its header of 59 bytes runs past the end of the file (66 bytes)"},
        {"header length near 2^63", file(one, "abcd", INT64_MAX),
         "its header of 9223372036854775807 bytes is longer than the 100000000 a reader accepts"},
        {"header longer than a reader accepts", file(one, "abcd", 100'000'001),
         "its header of 100000001 bytes is longer than the 100000000 a reader accepts"},
        {"header not JSON", file("{\"t\":", ""), "its header is not JSON: "},
        {"header not an object", file("[1]", ""), "its header is not a JSON object"},
        {"metadata not an object", file(R"({"__metadata__":3})", ""), "its __metadata__ is not an object"},
        {"metadata value not a text", file(R"({"__metadata__":{"k":1}})", ""),
         "its __metadata__ value \"k\" is not a text"},
        {"entry not an object", file(R"({"t":[]})", ""), "tensor \"t\" is not an object"},
        {"no dtype", file(R"({"t":{"shape":[1],"data_offsets":[0,4]}})", "abcd"), "tensor \"t\" has no dtype"},
        {"unknown dtype", file(R"({"t":{"dtype":"F31","shape":[1],"data_offsets":[0,4]}})", "abcd"),
         "tensor \"t\" has the unknown dtype F31"},
        {"no shape", file(R"({"t":{"dtype":"F32","data_offsets":[0,4]}})", "abcd"), "tensor \"t\" has no shape"},
        {"negative extent", file(R"({"t":{"dtype":"F32","shape":[-1],"data_offsets":[0,4]}})", "abcd"),
         "tensor \"t\" has a shape that is not a list of non-negative integers"},
        {"fractional extent", file(R"({"t":{"dtype":"F32","shape":[1.5],"data_offsets":[0,4]}})", "abcd"),
         "tensor \"t\" has a shape that is not a list of non-negative integers"},
        {"element count overflows",
         file(R"({"t":{"dtype":"U8","shape":[4294967296,4294967296],"data_offsets":[0,0]}})", ""),
         "tensor \"t\" has a shape too large to address"},
        {"byte count overflows",
         file(R"({"t":{"dtype":"F64","shape":[4611686018427387904],"data_offsets":[0,0]}})", ""),
         "tensor \"t\" has a shape too large to address"},
        {"no offsets", file(R"({"t":{"dtype":"F32","shape":[1]}})", "abcd"), "tensor \"t\" has no data_offsets pair"},
        {"three offsets", file(R"({"t":{"dtype":"F32","shape":[1],"data_offsets":[0,4,8]}})", "abcd"),
         "tensor \"t\" has no data_offsets pair"},
        {"descending offsets", file(R"({"t":{"dtype":"F32","shape":[1],"data_offsets":[4,0]}})", "abcd"),
         "tensor \"t\" has data_offsets that are not an ascending pair of non-negative integers"},
        {"size not the shape's", file(R"({"t":{"dtype":"F32","shape":[2],"data_offsets":[0,4]}})", "abcd"),
         "tensor \"t\" holds 4 bytes but its dtype and shape need 8"},
        {"past the data", file(R"({"t":{"dtype":"F32","shape":[1],"data_offsets":[0,4]}})", "abc"),
         "tensor \"t\" ends at byte 4 of data that has 3"},
        {"far past the data",
         file(R"({"t":{"dtype":"U8","shape":[8],"data_offsets":[18446744073709551600,18446744073709551608]}})", ""),
         "tensor \"t\" ends at byte 18446744073709551608 of data that has 0"},
        {"overlapping tensors",
         file(
             R"({"a":{"dtype":"F32","shape":[2],"data_offsets":[0,8]},"b":{"dtype":"F32","shape":[1],"data_offsets":[4,8]}})",
             "abcdefgh"),
         "tensor \"b\" overlaps the tensor before it"},
        {"a gap between tensors",
         file(
             R"({"a":{"dtype":"F32","shape":[1],"data_offsets":[0,4]},"b":{"dtype":"F32","shape":[1],"data_offsets":[8,12]}})",
             "abcdefghijkl"),
         "bytes 4 to 8 of the data belong to no tensor"},
        {"bytes after the last tensor", file(one, "abcdef"), "bytes 4 to 6 of the data belong to no tensor"},
    };
    for (const Case &c : cases) {
        const auto result = SafetensorsFile::parse(c.bytes, "m.safetensors");
        ASSERT_FALSE(result.ok()) << c.what;
        EXPECT_EQ(result.error().rfind(prefix + c.error, 0), 0u) << c.what << " gave " << result.error();
        // The message for broken JSON may go on after the expected part, so only its start is
        // fixed; the others must match to the last character.
        if (std::string_view(c.what) != "header not JSON") {
            EXPECT_EQ(result.error(), prefix + c.error) << c.what;
        }
    }
}

TEST(SafetensorsRead, ReadsTheFileAndNamesItsPath)
{
    const auto folder = std::filesystem::path(testing::TempDir()) / "rv-safetensors-read";
    // A failed ASSERT returns before the cleanup at the end, so an earlier run may have left its
    // file here, and the missing-file check needs it gone.
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    const std::string path = (folder / "model.safetensors").string();

    const auto missing = SafetensorsFile::read(path);
    ASSERT_FALSE(missing.ok());
    // A file that can't be opened gives the path and the system's text, without the prefix that
    // parse errors carry.
    EXPECT_EQ(missing.error(), path + ": No such file or directory");

    // The temporary stream is destroyed at the end of this statement, which closes the file before
    // it is read back. Binary mode keeps the bytes from newline translation.
    std::ofstream(path, std::ios::binary)
        << file(R"({"w":{"dtype":"F32","shape":[2],"data_offsets":[0,8]}})", floats({0.5f, -2.0f}));
    const auto read = SafetensorsFile::read(path);
    ASSERT_TRUE(read.ok()) << read.error();
    EXPECT_EQ(text_of(read.value().find("w")->data), floats({0.5f, -2.0f}));
    std::filesystem::remove_all(folder);
}

} // namespace
