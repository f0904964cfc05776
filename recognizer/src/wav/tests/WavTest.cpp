/*
 * Builds WAV files in memory, byte by byte, and checks what the decoder makes of them. Small
 * writers give little-endian numbers and sample data, fmt() and chunk() wrap them in chunks, and
 * riff() puts the file header in front; a case is then one expression that nests them. Two tables
 * cover accepted files and exact error texts through wav::decode, and the last test goes through
 * wav::read with real files.
 */
#include "wav.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

void put16(std::string &out, std::uint16_t v)
{
    // Low byte first, as WAV stores numbers: 0x1234 is written 34 12. put32() relies on this and
    // writes its low half first.
    out += static_cast<char>(v & 0xFF);
    out += static_cast<char>(v >> 8);
}

void put32(std::string &out, std::uint32_t v)
{
    put16(out, static_cast<std::uint16_t>(v & 0xFFFF));
    put16(out, static_cast<std::uint16_t>(v >> 16));
}

// A chunk with its header and, for an odd size, its pad byte. `declared` overrides the size.
std::string chunk(const std::string &id, const std::string &data, std::int64_t declared = -1)
{
    std::string out = id;
    // `declared` is 64 bits wide so that -1 can mean "not given" while 0xFFFFFFFF remains a usable
    // size. It changes the header only; the data and its pad byte are written as they are.
    put32(out, declared < 0 ? static_cast<std::uint32_t>(data.size()) : static_cast<std::uint32_t>(declared));
    out += data;
    if (data.size() % 2 == 1)
        out += '\0';
    return out;
}

// The body has 16 bytes, or 40 when `sub_format` is given, which adds the extensible part.
std::string fmt(std::uint16_t code, std::uint16_t channels, std::uint32_t rate, std::uint16_t bits,
                std::int32_t sub_format = -1)
{
    std::string data;
    put16(data, code);
    put16(data, channels);
    put32(data, rate);
    put32(data, rate * channels * (bits / 8u)); // byte rate, not read
    put16(data, static_cast<std::uint16_t>(channels * (bits / 8u)));
    put16(data, bits);
    if (sub_format >= 0) {
        // The 22 counts the bytes after this field: 2 for bits, 4 for the zero, 2 for the
        // sub-format and 14 of filler. The sub-format thus lands at offset 24 of the body, where
        // the decoder looks for it.
        put16(data, 22);
        put16(data, bits);
        put32(data, 0);
        put16(data, static_cast<std::uint16_t>(sub_format));
        data += std::string(14, '\x01');
    }
    return chunk("fmt ", data);
}

std::string riff(const std::string &chunks)
{
    std::string out = "RIFF";
    // The size covers "WAVE" (4 bytes) and the chunks, not the 8 bytes before it. The decoder does
    // not read it, so cases with false chunk sizes need no correction here.
    put32(out, static_cast<std::uint32_t>(4 + chunks.size()));
    return out + "WAVE" + chunks;
}

std::string pcm16(const std::vector<std::int16_t> &values)
{
    std::string out;
    for (const std::int16_t v : values)
        put16(out, static_cast<std::uint16_t>(v));
    // The cast keeps the bit pattern: -32768 becomes 0x8000 and is written 00 80.
    return out;
}

std::string bytes(const std::vector<unsigned char> &values)
{
    // Built from a range, so zero bytes are kept; a string literal without a length would end at
    // the first one.
    return std::string(values.begin(), values.end());
}

std::string float32(const std::vector<float> &values)
{
    std::string out;
    for (const float v : values) {
        std::uint32_t bits = 0;
        // Copies the float's bits unchanged into an integer, which put32() can then write in file
        // order.
        std::memcpy(&bits, &v, sizeof bits);
        put32(out, bits);
    }
    return out;
}

TEST(WavRead, Formats)
{
    struct Case {
        const char *what;
        std::string file;
        std::uint32_t rate;
        std::vector<float> samples;
    };
    // Expected values are the integer over the full scale: 8192 / 32768 = 0.25, and the 24-bit
    // bytes 00 00 40 are 0x400000 / 8388608 = 0.5. Stereo is the mean, so 0.5 and 0 give 0.25. The
    // float -1.5 must come through unclamped. The partial-frame case has 6 bytes for frames of 4,
    // leaving one frame.
    const std::vector<Case> cases{
        {"16-bit mono",
         riff(fmt(1, 1, 16000, 16) + chunk("data", pcm16({0, 16384, -32768, 32767}))),
         16000,
         {0.0f, 0.5f, -1.0f, 32767.0f / 32768.0f}},
        {"16-bit stereo averages its channels",
         riff(fmt(1, 2, 44100, 16) + chunk("data", pcm16({16384, 0, -16384, -16384}))),
         44100,
         {0.25f, -0.5f}},
        {"24-bit, sign from the top byte",
         riff(fmt(1, 1, 8000, 24) + chunk("data", bytes({0, 0, 0x40, 0, 0, 0x80, 0xFF, 0xFF, 0xFF}))),
         8000,
         {0.5f, -1.0f, -1.0f / 8388608.0f}},
        {"32-bit integer",
         riff(fmt(1, 1, 16000, 32) + chunk("data", bytes({0, 0, 0, 0x40, 0, 0, 0, 0x80}))),
         16000,
         {0.5f, -1.0f}},
        {"32-bit float as is",
         riff(fmt(3, 1, 16000, 32) + chunk("data", float32({0.25f, -1.5f}))),
         16000,
         {0.25f, -1.5f}},
        {"extensible with integer PCM, 24 bits",
         riff(fmt(0xFFFE, 1, 16000, 24, 1) + chunk("data", bytes({0, 0, 0xC0}))),
         16000,
         {-0.5f}},
        {"extensible with float", riff(fmt(0xFFFE, 1, 16000, 32, 3) + chunk("data", float32({0.75f}))), 16000, {0.75f}},
        {"LIST before fmt, odd chunk padded",
         riff(chunk("LIST", "abc") + fmt(1, 1, 16000, 16) + chunk("data", pcm16({8192}))),
         16000,
         {0.25f}},
        {"a short fmt chunk is skipped",
         riff(fmt(1, 1, 22050, 16) + chunk("fmt ", "0123456789abcde") + chunk("data", pcm16({8192}))),
         22050,
         {0.25f}},
        {"a later fmt replaces the earlier",
         riff(fmt(3, 2, 8000, 32) + fmt(1, 1, 16000, 16) + chunk("data", pcm16({8192}))),
         16000,
         {0.25f}},
        {"a trailing partial frame is ignored",
         riff(fmt(1, 2, 16000, 16) + chunk("data", pcm16({8192, 8192, 100}))),
         16000,
         {0.25f}},
        {"cut inside the data chunk gives the whole frames",
         riff(fmt(1, 1, 16000, 16) + chunk("data", pcm16({8192, 16384}), 1000)),
         16000,
         {0.25f, 0.5f}},
        {"chunks after the first data chunk are not read",
         riff(fmt(1, 1, 16000, 16) + chunk("data", pcm16({8192})) + chunk("data", pcm16({1, 2}))),
         16000,
         {0.25f}},
        {"an empty data chunk", riff(fmt(1, 1, 16000, 16) + chunk("data", "")), 16000, {}},
    };
    for (const Case &c : cases) {
        const auto result = wav::decode(c.file, "x.wav");
        ASSERT_TRUE(result.ok()) << c.what << ": " << result.error();
        EXPECT_EQ(result.value().sample_rate, c.rate) << c.what;
        // Exact comparison works because these samples are small integers divided by powers of
        // two, or floats copied bit for bit.
        EXPECT_EQ(result.value().samples, c.samples) << c.what;
    }
}

TEST(WavRead, Errors)
{
    // The extensible chunk of 24 bytes is too short for its sub-format.
    std::string short_extensible = fmt(0xFFFE, 1, 16000, 24, 1).substr(0, 8 + 24);
    // Sets the size field to 24 to match the cut. With the old 40 the chunk would swallow the data
    // chunk behind it. The length 4 is needed because the literal contains zero bytes.
    short_extensible.replace(4, 4, std::string("\x18\0\0\0", 4));
    struct Case {
        const char *what;
        std::string file;
        std::string error;
    };
    // The LIST case guards against wrapping: its body starts at 20, and 20 + 0xFFFFFFFF + 1 pad
    // byte would be 20 again in 32 bits, just where the data chunk begins, giving a different
    // error. The 0-bit case must be refused before samples are converted, as its frame size would
    // be 0 and the file size would be divided by it.
    const std::vector<Case> cases{
        {"empty", "", "in/x.wav is not a WAV file"},
        {"11 bytes", std::string("RIFF\0\0\0\0WAV", 11), "in/x.wav is not a WAV file"},
        {"not RIFF", "RIFX" + riff("").substr(4), "in/x.wav is not a WAV file"},
        {"not WAVE", riff("").substr(0, 8) + "AVI ", "in/x.wav is not a WAV file"},
        {"no data chunk", riff(fmt(1, 1, 16000, 16)), "in/x.wav has no audio"},
        {"no chunk at all", riff(""), "in/x.wav has no audio"},
        {"a chunk header cut short", riff(fmt(1, 1, 16000, 16) + "dat"), "in/x.wav has no audio"},
        {"a chunk whose size passes the end", riff(chunk("LIST", "", 0xFFFFFFFF) + chunk("data", pcm16({1}))),
         "in/x.wav has no audio"},
        {"data before fmt", riff(chunk("data", pcm16({1})) + fmt(1, 1, 16000, 16)), "WAV data before its format"},
        {"zero channels", riff(fmt(1, 0, 16000, 16) + chunk("data", pcm16({1}))), "WAV data before its format"},
        {"only a short fmt", riff(chunk("fmt ", "0123456789abcde") + chunk("data", pcm16({1}))),
         "WAV data before its format"},
        {"float of 64 bits", riff(fmt(3, 1, 16000, 64) + chunk("data", std::string(8, '\0'))),
         "unsupported WAV encoding (format 3, 64 bits)"},
        {"integer of 12 bits", riff(fmt(1, 1, 16000, 12) + chunk("data", pcm16({1}))),
         "unsupported WAV encoding (format 1, 12 bits)"},
        // 8-bit PCM has no conversion, so it is refused like any unsupported encoding.
        {"integer of 8 bits", riff(fmt(1, 1, 16000, 8) + chunk("data", "\x80\x80")),
         "unsupported WAV encoding (format 1, 8 bits)"},
        {"extensible without room for its sub-format", riff(short_extensible + chunk("data", bytes({0, 0, 0}))),
         "unsupported WAV encoding (format 65534, 24 bits)"},
        {"extensible with a 0-bit sub-format", riff(fmt(0xFFFE, 1, 16000, 0, 1) + chunk("data", pcm16({1}))),
         "unsupported WAV encoding (format 1, 0 bits)"},
    };
    for (const Case &c : cases) {
        const auto result = wav::decode(c.file, "in/x.wav");
        ASSERT_FALSE(result.ok()) << c.what;
        // The whole text is compared. Messages about the file as a whole name the path; those
        // about format and encoding do not.
        EXPECT_EQ(result.error(), c.error) << c.what;
    }
}

TEST(WavRead, ReadsFilesAndNamesThePathInItsErrors)
{
    const auto folder = std::filesystem::path(testing::TempDir()) / "rv-wav-read";
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    const std::string path = (folder / "a.wav").string();

    // Runs before the file is written, so the error comes from reading and not from decoding.
    const auto missing = wav::read(path);
    ASSERT_FALSE(missing.ok());
    EXPECT_EQ(missing.error(), path + ": No such file or directory");

    // Binary mode keeps bytes equal to a line feed from being translated on platforms that do so.
    // The stream closes at the end of the statement, before the read.
    std::ofstream(path, std::ios::binary) << riff(fmt(1, 1, 16000, 16) + chunk("data", pcm16({-16384})));
    const auto read = wav::read(path);
    ASSERT_TRUE(read.ok()) << read.error();
    EXPECT_EQ(read.value().samples, std::vector<float>{-0.5f});

    // Opening for output empties the earlier file, so only these 4 bytes remain, fewer than the 12
    // of a file header.
    std::ofstream(path, std::ios::binary) << "RIFF";
    const auto bad = wav::read(path);
    ASSERT_FALSE(bad.ok());
    EXPECT_EQ(bad.error(), path + " is not a WAV file");
    std::filesystem::remove_all(folder);
}

} // namespace
