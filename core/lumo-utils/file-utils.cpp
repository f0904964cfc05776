/*
 * Reads and writes whole files, and converts between 16-bit PCM WAV files and float samples. The
 * general file functions report failure by logging and throwing, while the WAV functions print to
 * standard error and return false. WAV reading is one forward pass: check the RIFF header, find
 * and check the format chunk, then find the data chunk and convert its samples. Each step relies
 * on the file position the one before it left. Header numbers are assembled byte by byte, so the
 * host's byte order doesn't matter.
 */
#include "file-utils.h"

#include "debug-utils.h"

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <stdexcept>

namespace {

// Logs `message` from the given location and raises it with the location in front.
[[noreturn]] void fail(const char *file, int line, const char *function, const std::string &message)
{
    // The message goes in as an argument, not as the format, because a path in it may contain a
    // percent sign.
    lumo_log(file, line, function, "%s", message.c_str());
    throw std::runtime_error(std::string(_lumo_filename_without_path(file)) + ":" + std::to_string(line) + ":" +
                             function + " - " + message);
}

// A macro, so that the file, line and function reported are those of the failing caller and not of
// `fail`.
#define LUMO_FAIL(message) fail(__FILE__, __LINE__, __func__, message)

struct FileCloser {
    void operator()(FILE *file) const { std::fclose(file); }
};
using File = std::unique_ptr<FILE, FileCloser>;

bool is_regular_file(FILE *file)
{
    // Opening a folder for reading can succeed on Linux, so the type is checked on the open
    // descriptor.
    struct stat status {};
    return ::fstat(fileno(file), &status) == 0 && S_ISREG(status.st_mode);
}

uint16_t little_u16(const unsigned char *bytes)
{
    return static_cast<uint16_t>(bytes[0] | (bytes[1] << 8));
}

uint32_t little_u32(const unsigned char *bytes)
{
    // Widening before the shift keeps a top byte of 0x80 or more from being shifted into the sign
    // bit of an int.
    return static_cast<uint32_t>(bytes[0]) | (static_cast<uint32_t>(bytes[1]) << 8) |
           (static_cast<uint32_t>(bytes[2]) << 16) | (static_cast<uint32_t>(bytes[3]) << 24);
}

void put_u16(unsigned char *bytes, uint16_t value)
{
    bytes[0] = static_cast<unsigned char>(value);
    bytes[1] = static_cast<unsigned char>(value >> 8);
}

void put_u32(unsigned char *bytes, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        bytes[i] = static_cast<unsigned char>(value >> (8 * i));
}

// Walks the chunks from the current position to the one named `id` and returns its size;
// every other chunk is skipped by exactly its size. False when the file ends first.
bool find_chunk(FILE *file, const char *id, uint32_t *size)
{
    unsigned char header[8];
    // `size` is overwritten for skipped chunks too, so it is meaningful only after a true result.
    // Seeking past the end of the file can succeed; the next header read then comes up short and
    // ends the loop.
    while (std::fread(header, 1, sizeof(header), file) == sizeof(header)) {
        *size = little_u32(header + 4);
        if (std::memcmp(header, id, 4) == 0)
            return true;
        if (std::fseek(file, static_cast<long>(*size), SEEK_CUR) != 0)
            return false;
    }
    return false;
}

// The number of data bytes from the current position: the chunk's size, limited to what the
// file holds. -1 after printing the failure.
long data_length(FILE *file, uint32_t chunk_size)
{
    // The length comes from seeking to the end, so the position is saved here and restored before
    // returning; the caller reads samples from it.
    const long position = std::ftell(file);
    if (position < 0 || std::fseek(file, 0, SEEK_END) != 0) {
        std::fprintf(stderr, "Failed to determine WAV data size\n");
        return -1;
    }
    const long end = std::ftell(file);
    if (end < 0) {
        std::fprintf(stderr, "Failed to determine WAV data size\n");
        return -1;
    }
    if (end < position || std::fseek(file, position, SEEK_SET) != 0) {
        std::fprintf(stderr, "Failed to seek to WAV data\n");
        return -1;
    }
    // A chunk that claims 1000 bytes with 600 left in the file gives 600.
    return std::min(static_cast<long>(chunk_size), end - position);
}

// Reads the fmt chunk's format fields; prints the failure and returns false when they do not
// describe 16-bit PCM.
bool read_format(FILE *file, int32_t *sample_rate)
{
    uint32_t size = 0;
    if (!find_chunk(file, "fmt ", &size)) {
        std::fprintf(stderr, "No fmt chunk found\n");
        return false;
    }
    // The fields read below take 16 bytes; a smaller chunk would make that read run into the next
    // one.
    if (size < 16) {
        std::fprintf(stderr, "fmt chunk too small\n");
        return false;
    }
    unsigned char fields[16];
    if (std::fread(fields, 1, sizeof(fields), file) != sizeof(fields)) {
        std::fprintf(stderr, "Truncated fmt chunk\n");
        return false;
    }
    // Longer format chunks carry extra bytes, 2 of them for a size of 18. They must be skipped so
    // that the search for the data chunk starts on a chunk header.
    if (size > 16 && std::fseek(file, static_cast<long>(size - 16), SEEK_CUR) != 0) {
        std::fprintf(stderr, "Truncated fmt chunk\n");
        return false;
    }
    // Within the 16 bytes, the format tag is at offset 0, the sample rate at 4 and the bits per
    // sample at 14. Tag 1 is PCM.
    const uint16_t audio_format = little_u16(fields);
    const uint16_t bits_per_sample = little_u16(fields + 14);
    if (audio_format != 1 || bits_per_sample != 16) {
        std::fprintf(stderr, "Only 16-bit PCM WAV files are supported\n");
        return false;
    }
    *sample_rate = static_cast<int32_t>(little_u32(fields + 4));
    return true;
}

int16_t pcm16(float value)
{
    if (value > 1.0f)
        value = 1.0f;
    // Written as a negated comparison so that NaN, which fails every comparison, also becomes -1
    // and never reaches the integer cast.
    if (!(value >= -1.0f))
        value = -1.0f;
    // Scaling by 32768 sends 0.5 to 16384 and -1.0 to -32768, but 1.0 to 32768, one above the
    // int16_t range; the clamp brings that to 32767. The cast drops the fraction towards zero.
    const auto scaled = static_cast<int32_t>(value * 32768.0f);
    return static_cast<int16_t>(std::clamp(scaled, -32768, 32767));
}

} // namespace

std::vector<uint8_t> load_file_into_memory(const std::string &path)
{
    File file(std::fopen(path.c_str(), "rb"));
    if (!file || !is_regular_file(file.get()))
        LUMO_FAIL("Failed to open file: '" + path + "'");
    std::fseek(file.get(), 0, SEEK_END);
    const long size = std::ftell(file.get());
    std::fseek(file.get(), 0, SEEK_SET);
    std::vector<uint8_t> data(size > 0 ? static_cast<size_t>(size) : 0);
    const size_t count = data.empty() ? 0 : std::fread(data.data(), 1, data.size(), file.get());
    if (count < data.size()) {
        file.reset();
        LUMO_FAIL("Failed to read file: '" + path + "' completely. Expected " + std::to_string(data.size()) +
                  " bytes, but read " + std::to_string(count) + " bytes.");
    }
    return data;
}

void save_memory_to_file(const std::string &path, const std::vector<uint8_t> &data)
{
    // Opening for writing truncates an existing file, so its old content is gone even if a later
    // step fails.
    File file(std::fopen(path.c_str(), "wb"));
    if (!file)
        LUMO_FAIL("Failed to open file: '" + path + "'");
    const size_t count = data.empty() ? 0 : std::fwrite(data.data(), 1, data.size(), file.get());
    // Buffered bytes reach the file only when it is closed: a full disk shows there.
    const bool closed = std::fclose(file.release()) == 0;
    if (count < data.size() || !closed)
        LUMO_FAIL("Failed to write file: '" + path + "' completely. Expected " + std::to_string(data.size()) +
                  " bytes, but wrote " + std::to_string(count) + " bytes.");
}

size_t fread_exact(void *buffer, size_t size, size_t count, FILE *file, const char *what)
{
    // fread returns 0 when the element size is 0, which would look like a short read for a
    // non-zero count.
    if (size == 0 || count == 0)
        return count;
    const size_t read = std::fread(buffer, size, count, file);
    if (read == count)
        return count;
    std::string message = "Failed to read " + std::string(what ? what : "file") + ": expected " +
                          std::to_string(count) + " element(s) of size " + std::to_string(size) + " but read only " +
                          std::to_string(read);
    // The stream's flags tell a file that ended early from a read error, so they are examined
    // before anything else touches the stream.
    if (std::feof(file))
        message += " (unexpected end of file)";
    else if (std::ferror(file))
        message += " (I/O error)";
    LUMO_FAIL(message);
}

// The outputs are cleared first and filled only after the last sample is read, so a failure leaves
// null and 0, and `out_sample_rate` unwritten. On success the caller owns the samples and releases
// them with std::free.
bool load_wav_data(const char *path, float **out_samples, size_t *out_count, int32_t *out_sample_rate)
{
    *out_samples = nullptr;
    *out_count = 0;
    File file(std::fopen(path, "rb"));
    if (!file) {
        std::perror("Failed to open WAV file");
        return false;
    }
    unsigned char riff[12];
    const size_t header = std::fread(riff, 1, sizeof(riff), file.get());
    // The two tags are checked separately to give different messages; a file of 4 to 11 bytes that
    // begins with "RIFF" is reported as not being WAVE.
    if (header < 4 || std::memcmp(riff, "RIFF", 4) != 0) {
        std::fprintf(stderr, "Not a RIFF file\n");
        return false;
    }
    if (header < 12 || std::memcmp(riff + 8, "WAVE", 4) != 0) {
        std::fprintf(stderr, "Not a WAVE file\n");
        return false;
    }
    int32_t sample_rate = 0;
    if (!read_format(file.get(), &sample_rate))
        return false;
    uint32_t chunk_size = 0;
    // The search goes forward from the end of the format chunk, so a data chunk placed before it
    // is not found.
    if (!find_chunk(file.get(), "data", &chunk_size)) {
        std::fprintf(stderr, "No data chunk found\n");
        return false;
    }
    const long length = data_length(file.get(), chunk_size);
    if (length < 0)
        return false;
    if (length < 2) {
        std::fprintf(stderr, "No samples found\n");
        return false;
    }
    // An odd trailing byte is dropped: 5 bytes give 2 samples.
    const auto count = static_cast<size_t>(length) / 2;
    auto *samples = static_cast<float *>(std::malloc(count * sizeof(float)));
    if (!samples) {
        std::fprintf(stderr, "Failed to allocate %zu samples\n", count);
        return false;
    }
    for (size_t i = 0; i < count; ++i) {
        unsigned char bytes[2];
        if (std::fread(bytes, 1, 2, file.get()) != 2) {
            std::free(samples);
            std::fprintf(stderr, "Failed to read sample %zu\n", i);
            return false;
        }
        // The int16_t cast restores the sign: bytes 00 80 read as 0x8000, become -32768 and give
        // -1.0. The largest sample, 32767, stays just below 1.0.
        samples[i] = static_cast<float>(static_cast<int16_t>(little_u16(bytes))) / 32768.0f;
    }
    *out_samples = samples;
    *out_count = count;
    *out_sample_rate = sample_rate;
    return true;
}

bool save_wav_data(const char *path, const float *samples, size_t count, uint32_t sample_rate)
{
    File file(std::fopen(path, "wb"));
    if (!file) {
        std::perror("Failed to open WAV file");
        return false;
    }
    // Two bytes per sample, one channel. The RIFF size below counts what follows its own field, 36
    // header bytes plus the data: 80 samples give 160 data bytes and a RIFF size of 196.
    const auto data_bytes = static_cast<uint32_t>(2 * count);
    unsigned char header[44];
    std::memcpy(header, "RIFF", 4);
    put_u32(header + 4, 36 + data_bytes);
    std::memcpy(header + 8, "WAVEfmt ", 8);
    put_u32(header + 16, 16);
    put_u16(header + 20, 1);
    put_u16(header + 22, 1);
    put_u32(header + 24, sample_rate);
    // Bytes per second: a rate of 16000 gives 32000. The next two fields are the bytes per sample
    // frame and the bits per sample, and must agree with it.
    put_u32(header + 28, sample_rate * 2);
    put_u16(header + 32, 2);
    put_u16(header + 34, 16);
    std::memcpy(header + 36, "data", 4);
    put_u32(header + 40, data_bytes);
    std::fwrite(header, 1, sizeof(header), file.get());
    for (size_t i = 0; i < count; ++i) {
        unsigned char bytes[2];
        // Converting to uint16_t keeps the two's complement bit pattern, so -1 is stored as FF FF.
        put_u16(bytes, static_cast<uint16_t>(pcm16(samples[i])));
        std::fwrite(bytes, 1, 2, file.get());
    }
    return true;
}
