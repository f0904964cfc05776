// Whole-file reading and writing, the exact read, and the WAV reader and writer: results, exact
// bytes and error texts.

#include "ErrorText.h"
#include "ScratchFolder.h"
#include "file-utils.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <limits>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// Reads through a stream rather than load_file_into_memory, so the writers are checked
// independently of the library's reader. A file that cannot be opened reads as empty.
std::string contents(const std::filesystem::path &path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Low byte first whatever the host's byte order, as WAV fields need: 16000 is 0x3E80 and gives the
// bytes 80 3E.
std::string u16(uint16_t v)
{
    return {static_cast<char>(v & 0xff), static_cast<char>(v >> 8)};
}

std::string u32(uint32_t v)
{
    // The first cast keeps the low 16 bits, so the low half comes out first.
    return u16(static_cast<uint16_t>(v)) + u16(static_cast<uint16_t>(v >> 16));
}

// Byte rate and block size are those of mono 16-bit sound, whatever `bits` says. A size above 16
// appends zeros, so 18 adds two bytes; a size below 16 would change the size field but not shorten
// the body.
std::string fmtChunk(uint16_t format, uint16_t bits, uint32_t rate = 16000, uint32_t size = 16)
{
    std::string chunk = "fmt " + u32(size) + u16(format) + u16(1) + u32(rate) + u32(rate * 2) + u16(2) + u16(bits);
    return chunk + std::string(size > 16 ? size - 16 : 0, '\0');
}

// `size` goes into the header unchecked, so a test can claim more bytes than follow. The overload
// below states the true size, 2 bytes a sample.
std::string dataChunk(const std::vector<int16_t> &samples, uint32_t size)
{
    std::string chunk = "data" + u32(size);
    for (const int16_t s : samples)
        chunk += u16(static_cast<uint16_t>(s));
    return chunk;
}

std::string dataChunk(const std::vector<int16_t> &samples)
{
    return dataChunk(samples, static_cast<uint32_t>(2 * samples.size()));
}

std::string riff(const std::string &chunks)
{
    // The RIFF size counts "WAVE" and the chunks but not the 8 bytes before them: a 24-byte fmt
    // chunk and an empty 8-byte data chunk give 36.
    return "RIFF" + u32(static_cast<uint32_t>(4 + chunks.size())) + "WAVE" + chunks;
}

using lumo_testing::errorOf;

TEST(FileUtilsTest, LoadsAndSavesWholeFiles)
{
    const ScratchFolder folder;
    const std::string path = (folder.path() / "bytes.bin").string();
    const std::vector<uint8_t> bytes{0, 1, 2, 255, 10, 13};
    save_memory_to_file(path, bytes);
    // The explicit length is needed because the literal begins with a zero byte. Zero, 255,
    // newline and carriage return would expose any text-mode translation.
    EXPECT_EQ(contents(path), std::string("\0\1\2\xff\n\r", 6));
    EXPECT_EQ(load_file_into_memory(path), bytes);
    // Saving nothing over the six bytes shows that the old contents are cut off.
    save_memory_to_file(path, {});
    EXPECT_EQ(load_file_into_memory(path), std::vector<uint8_t>{});
}

TEST(FileUtilsTest, FileFailuresAreLoggedAndRaisedWithTheirLocation)
{
    const ScratchFolder folder;
    struct Case {
        std::function<void()> call;
        std::string function;
        std::string message;
    };
    // The parent folder is not created, so opening fails for reading and for writing.
    const std::string missing = (folder.path() / "missing" / "x.bin").string();
    // On Linux fopen can open a directory for reading, yet the loader has to report it as a failed
    // open.
    const std::string directory = folder.path().string();
    const Case cases[] = {
        {[&] { load_file_into_memory(missing); }, "load_file_into_memory", "Failed to open file: '" + missing + "'"},
        {[&] { load_file_into_memory(directory); }, "load_file_into_memory",
         "Failed to open file: '" + directory + "'"},
        {[&] { save_memory_to_file(missing, {1}); }, "save_memory_to_file", "Failed to open file: '" + missing + "'"},
        {[&] {
             // /dev/full can be opened but refuses the data with "no space left". Three bytes fit
             // in the stream's buffer, so the write count is complete and the failure shows only
             // on flushing; hence "wrote 3 bytes" in an error.
             save_memory_to_file("/dev/full", {1, 2, 3});
         },
         "save_memory_to_file", "Failed to write file: '/dev/full' completely. Expected 3 bytes, but wrote 3 bytes."},
    };
    for (const Case &c : cases) {
        testing::internal::CaptureStderr();
        const std::string error = errorOf(c.call);
        const std::string log = testing::internal::GetCapturedStderr();
        // rfind from position 0 is a prefix test. The line number that follows the file name is
        // not compared, so edits to file-utils.cpp do not break this test.
        EXPECT_EQ(error.rfind("file-utils.cpp:", 0), 0u) << error;
        EXPECT_NE(error.find(":" + c.function + " - " + c.message), std::string::npos) << error;
        EXPECT_NE(log.find(":file-utils.cpp:"), std::string::npos) << log;
        EXPECT_NE(log.find(":" + c.function + "(): " + c.message + "\n"), std::string::npos) << log;
    }
}

TEST(FileUtilsTest, ReadExact)
{
    const ScratchFolder folder;
    const auto path = folder.write("short.bin", std::string("\1\2\3\4\5\6", 6));
    // The deleter closes the file on each way out, including a failed ASSERT, which returns from
    // the test.
    std::unique_ptr<FILE, int (*)(FILE *)> file(std::fopen(path.c_str(), "rb"), &std::fclose);
    ASSERT_TRUE(file);
    uint16_t values[4] = {};
    EXPECT_EQ(fread_exact(values, 2, 0, file.get(), "nothing"), 0u);
    // Plain fread returns 0 for elements of size 0, whereas fread_exact reports the full count.
    // Neither of these two calls moves the file position, so the next read starts at the first
    // byte.
    EXPECT_EQ(fread_exact(values, 0, 4, file.get(), "nothing"), 4u);
    EXPECT_EQ(fread_exact(values, 2, 2, file.get(), "pairs"), 2u);
    // The bytes 1 and 2 read as 0x0201 on a little-endian host, which this check assumes.
    EXPECT_EQ(values[0], 0x0201);
    EXPECT_EQ(values[1], 0x0403);
    testing::internal::CaptureStderr();
    // Four of the six bytes are used up, so one whole element of size 2 is left out of the four
    // asked for.
    const std::string error = errorOf([&] { fread_exact(values, 2, 4, file.get(), "tokenizer token bytes"); });
    const std::string log = testing::internal::GetCapturedStderr();
    const std::string message = "Failed to read tokenizer token bytes: expected 4 element(s) of size 2 but read only 1 "
                                "(unexpected end of file)";
    EXPECT_NE(error.find(":fread_exact - " + message), std::string::npos) << error;
    EXPECT_NE(log.find("fread_exact(): " + message + "\n"), std::string::npos) << log;

    // rewind also clears the end-of-file mark left by the short read. Reading exactly the six
    // bytes then succeeds; the next byte asked for is what meets the end.
    std::rewind(file.get());
    uint8_t all[6];
    EXPECT_EQ(fread_exact(all, 1, 6, file.get(), nullptr), 6u);
    testing::internal::CaptureStderr();
    EXPECT_NE(errorOf([&] {
                  fread_exact(all, 1, 1, file.get(), nullptr);
              }).find("Failed to read file: expected 1 element(s) of size 1 but read only 0 (unexpected end of file)"),
              std::string::npos);
    // Ends the capture and drops the expected log line; GoogleTest allows one stderr capture at a
    // time.
    testing::internal::GetCapturedStderr();
}

TEST(WavTest, WritesTheHeaderAndClippedSamples)
{
    const ScratchFolder folder;
    const std::string path = (folder.path() / "out.wav").string();
    const float samples[] = {1.0f, -1.0f, 0.5f, 2.0f, -3.0f, std::nanf(""), 0.99999f, -0.00001f};
    ASSERT_TRUE(save_wav_data(path.c_str(), samples, 8, 16000));
    // The RIFF size is 4 for "WAVE", 24 for the fmt chunk, 8 for the data header and 16 for eight
    // samples, 52 in all.
    std::string expected = "RIFF" + u32(36 + 16) + "WAVE" + fmtChunk(1, 16) + "data" + u32(16);
    // At a scale of 32768, 0.5 gives 16384, but 1.0 would give 32768, one more than int16_t holds,
    // and so must become 32767. 0.99999 gives about 32767.67 and must not wrap round to a negative
    // value; -0.00001 gives about -0.33 and ends as 0.
    for (const int16_t s : {32767, -32768, 16384, 32767, -32768, -32768, 32767, 0})
        expected += u16(static_cast<uint16_t>(s));
    EXPECT_EQ(contents(path), expected);

    // A null pointer is accepted with a count of 0. The result is a bare 44-byte header, and none
    // of the previous samples may remain behind it.
    ASSERT_TRUE(save_wav_data(path.c_str(), nullptr, 0, 8000));
    EXPECT_EQ(contents(path), "RIFF" + u32(36) + "WAVE" + fmtChunk(1, 16, 8000) + "data" + u32(0));

    testing::internal::CaptureStderr();
    EXPECT_FALSE(save_wav_data((folder.path() / "no" / "x.wav").c_str(), samples, 1, 16000));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Failed to open WAV file: No such file or directory\n");
}

TEST(WavTest, ReadsBackWhatItWrote)
{
    const ScratchFolder folder;
    const std::string path = (folder.path() / "round.wav").string();
    std::vector<float> samples;
    // The 0.8 amplitude stays clear of clipping, so rounding to 16 bits is the one source of
    // difference and a tolerance of one step, 1/32768, is enough.
    for (int i = 0; i < 1000; ++i)
        samples.push_back(std::sin(static_cast<float>(i) * 0.05f) * 0.8f);
    ASSERT_TRUE(save_wav_data(path.c_str(), samples.data(), samples.size(), 22050));
    float *read = nullptr;
    size_t count = 0;
    int32_t rate = 0;
    ASSERT_TRUE(load_wav_data(path.c_str(), &read, &count, &rate));
    // Takes ownership before the next ASSERT, which could otherwise return and leak the buffer.
    std::unique_ptr<float, decltype(&std::free)> owned(read, &std::free);
    EXPECT_EQ(rate, 22050);
    ASSERT_EQ(count, samples.size());
    for (size_t i = 0; i < count; ++i)
        EXPECT_NEAR(read[i], samples[i], 1.0 / 32768) << i;
}

TEST(WavTest, ReadsChunksAroundTheFormatAndData)
{
    const ScratchFolder folder;
    struct Case {
        const char *name;
        std::string bytes;
        std::vector<float> samples;
        int32_t rate;
    };
    // "extra chunks" has a 3-byte LIST body followed directly by "fmt ", so the reader finds the
    // format only by stepping exactly the stated size. Its 18-byte fmt chunk has two bytes beyond
    // the basic 16 to pass over. In "short data", 5 bytes follow where 1000 are claimed, and 5 / 2
    // leaves two samples.
    const Case cases[] = {
        {"plain", riff(fmtChunk(1, 16) + dataChunk({16384, -32768})), {0.5f, -1.0f}, 16000},
        {"extra chunks",
         riff("LIST" + u32(3) + "abc" + fmtChunk(1, 16, 44100, 18) + "fact" + u32(4) + "0000" + dataChunk({1})),
         {1.0f / 32768},
         44100},
        // A data chunk that claims more than the file holds is read to the end of the file;
        // an odd last byte is no sample.
        {"short data",
         riff(fmtChunk(1, 16) + dataChunk({100, 200}, 1000) + "x"),
         {100.0f / 32768, 200.0f / 32768},
         16000},
    };
    for (const Case &c : cases) {
        const auto path = folder.write("in.wav", c.bytes);
        float *read = nullptr;
        size_t count = 0;
        int32_t rate = 0;
        ASSERT_TRUE(load_wav_data(path.c_str(), &read, &count, &rate)) << c.name;
        std::unique_ptr<float, decltype(&std::free)> owned(read, &std::free);
        // Exact comparison is sound because a 16-bit integer divided by 32768 has an exact float
        // value.
        EXPECT_EQ(std::vector<float>(read, read + count), c.samples) << c.name;
        EXPECT_EQ(rate, c.rate) << c.name;
    }
}

TEST(WavTest, RefusesWhatItCannotRead)
{
    const ScratchFolder folder;
    struct Case {
        const char *name;
        std::string bytes;
        const char *message;
    };
    // The messages pin down which check answers. A data chunk ahead of the format is not used, so
    // that file counts as having none. "small fmt" fails on its stated 14 bytes, "cut fmt" because
    // 4 bytes follow a stated 16. "float" has 16 bits but format 3, so both fields are tested. In
    // "one byte", 1 / 2 gives no whole sample.
    const Case cases[] = {
        {"empty", "", "Not a RIFF file\n"},
        {"not riff", "RIFX" + u32(4) + "WAVE", "Not a RIFF file\n"},
        {"not wave", "RIFF" + u32(4) + "AVI ", "Not a WAVE file\n"},
        {"no fmt", riff(dataChunk({1, 2})), "No fmt chunk found\n"},
        {"data before fmt", riff(dataChunk({1, 2}) + fmtChunk(1, 16)), "No data chunk found\n"},
        {"small fmt", riff("fmt " + u32(14) + std::string(14, '\0') + dataChunk({1})), "fmt chunk too small\n"},
        {"cut fmt", riff("fmt " + u32(16) + u16(1) + u16(1)), "Truncated fmt chunk\n"},
        {"24-bit", riff(fmtChunk(1, 24) + dataChunk({1, 2})), "Only 16-bit PCM WAV files are supported\n"},
        {"float", riff(fmtChunk(3, 16) + dataChunk({1, 2})), "Only 16-bit PCM WAV files are supported\n"},
        {"no samples", riff(fmtChunk(1, 16) + dataChunk({})), "No samples found\n"},
        {"one byte", riff(fmtChunk(1, 16) + "data" + u32(1) + "x"), "No samples found\n"},
    };
    for (const Case &c : cases) {
        const auto path = folder.write("bad.wav", c.bytes);
        // The outputs start with values a failed load should not leave, so the checks show that
        // pointer and count are reset while the rate keeps 1234. The pointer leads to a local
        // variable, so the loader must overwrite it without freeing it.
        float placeholder = 0;
        float *read = &placeholder;
        size_t count = 7;
        int32_t rate = 1234;
        testing::internal::CaptureStderr();
        EXPECT_FALSE(load_wav_data(path.c_str(), &read, &count, &rate)) << c.name;
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.message) << c.name;
        EXPECT_EQ(read, nullptr) << c.name;
        EXPECT_EQ(count, 0u) << c.name;
        EXPECT_EQ(rate, 1234) << c.name;
    }
    // Kept apart from the table because its cases write their file first, and this one needs a
    // path that does not exist.
    float *read = nullptr;
    size_t count = 0;
    int32_t rate = 0;
    testing::internal::CaptureStderr();
    EXPECT_FALSE(load_wav_data((folder.path() / "none.wav").c_str(), &read, &count, &rate));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Failed to open WAV file: No such file or directory\n");
}

} // namespace
