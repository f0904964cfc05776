/*
 * Turns a WAV file into mono float samples and their rate. read() loads the bytes and passes them
 * to decode(), which walks the chunks in file order, remembers the latest usable format and stops
 * at the first data chunk. There decoder_for() picks the sample function and convert() applies it
 * to whole frames, averaging the channels. The format must therefore come before the data, and
 * convert() depends on the checks made just ahead of it.
 */
#include "wav.h"

#include "ReadFile.h"

#include <algorithm>
#include <cstring>
#include <optional>

namespace wav {

namespace {

constexpr std::uint16_t format_pcm = 1;
constexpr std::uint16_t format_float = 3;
constexpr std::uint16_t format_extensible = 0xFFFE;

std::uint16_t u16(std::string_view bytes, std::size_t at)
{
    // The caller must ensure that at + 1 is inside `bytes`. Going through unsigned char stops a
    // byte such as 0xFF from being sign-extended over the other one.
    return static_cast<std::uint16_t>(static_cast<unsigned char>(bytes[at]) | static_cast<unsigned char>(bytes[at + 1])
                                                                                  << 8);
}

std::uint32_t u32(std::string_view bytes, std::size_t at)
{
    // The upper half is widened before the shift; as a promoted int, 0x8000 << 16 would not fit.
    return static_cast<std::uint32_t>(u16(bytes, at)) | static_cast<std::uint32_t>(u16(bytes, at + 2)) << 16;
}

struct Format {
    std::uint16_t code = 0;
    std::uint16_t channels = 0;
    std::uint32_t sample_rate = 0;
    std::uint16_t bits = 0;
};

using SampleDecoder = float (*)(const unsigned char *);

float pcm16(const unsigned char *p)
{
    // The cast to 16 bits restores the sign: 00 80 is 32768, then -32768, then -1.0. Results lie
    // in [-1, 1).
    return static_cast<float>(static_cast<std::int16_t>(p[0] | p[1] << 8)) / 32768.0f;
}

float pcm24(const unsigned char *p)
{
    // The three bytes fill the top of the word so that the shift back down copies the sign: FF FF
    // FF becomes 0xFFFFFF00, which is -256, then -1.
    const std::int32_t value =
        static_cast<std::int32_t>(static_cast<std::uint32_t>(p[0]) << 8 | static_cast<std::uint32_t>(p[1]) << 16 |
                                  static_cast<std::uint32_t>(p[2]) << 24) >>
        8;
    return static_cast<float>(value) / 8388608.0f;
}

float pcm32(const unsigned char *p)
{
    const auto value =
        static_cast<std::int32_t>(static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
                                  static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24);
    // A float holds 24 significant bits, so low bits are rounded away and the largest value gives
    // exactly 1.0.
    return static_cast<float>(value) / 2147483648.0f;
}

float float32(const unsigned char *p)
{
    const std::uint32_t bits = static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
                               static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
    float value = 0;
    // memcpy reinterprets the bits without breaking aliasing rules. Nothing is scaled or clamped,
    // so values beyond 1 pass through.
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

// The one table of accepted encodings: an encoding is accepted exactly when it has a decoder, so
// the check and the conversion cannot disagree (8-bit PCM has none and is refused).
std::optional<SampleDecoder> decoder_for(const Format &format)
{
    if (format.code == format_pcm && format.bits == 16)
        return pcm16;
    if (format.code == format_pcm && format.bits == 24)
        return pcm24;
    if (format.code == format_pcm && format.bits == 32)
        return pcm32;
    if (format.code == format_float && format.bits == 32)
        return float32;
    return std::nullopt;
}

Format read_format(std::string_view chunk)
{
    // Needs at least 16 bytes, which decode() checks first.
    Format format;
    format.code = u16(chunk, 0);
    format.channels = u16(chunk, 2);
    format.sample_rate = u32(chunk, 4);
    format.bits = u16(chunk, 14);
    // The sub-format occupies bytes 24 and 25, hence more than 25. A shorter chunk keeps 0xFFFE,
    // for which decoder_for() has nothing.
    if (format.code == format_extensible && chunk.size() > 25)
        format.code = u16(chunk, 24);
    return format;
}

Audio convert(std::string_view data, const Format &format, SampleDecoder decoder)
{
    const std::size_t sample_size = format.bits / 8u;
    const std::size_t frame_size = sample_size * format.channels;
    // Rounds down, dropping a partial last frame: 6 bytes of 16-bit stereo are one frame. Channels
    // and bits must not be zero here, or this divides by zero.
    const std::size_t frames = data.size() / frame_size;
    Audio audio;
    audio.sample_rate = format.sample_rate;
    audio.samples.reserve(frames);
    const auto *p = reinterpret_cast<const unsigned char *>(data.data());
    for (std::size_t frame = 0; frame < frames; ++frame) {
        float sum = 0;
        for (std::size_t channel = 0; channel < format.channels; ++channel)
            sum += decoder(p + frame * frame_size + channel * sample_size);
        audio.samples.push_back(sum / static_cast<float>(format.channels));
    }
    return audio;
}

} // namespace

rv::Result<Audio> read(const std::string &path)
{
    auto bytes = rv::read_file(path);
    if (!bytes)
        return rv::Error{bytes.error()};
    return decode(bytes.value(), path);
}

rv::Result<Audio> decode(std::string_view bytes, const std::string &path)
{
    // The size in bytes 4 to 7 is ignored; the real length of `bytes` sets the limit.
    if (bytes.size() < 12 || bytes.substr(0, 4) != "RIFF" || bytes.substr(8, 4) != "WAVE")
        return rv::Error{path + " is not a WAV file"};
    std::optional<Format> format;
    // 64-bit positions: a declared size near 4 GiB cannot wrap past the end of the file.
    for (std::uint64_t at = 12; at + 8 <= bytes.size();) {
        const std::string_view id = bytes.substr(static_cast<std::size_t>(at), 4);
        const std::uint32_t declared = u32(bytes, static_cast<std::size_t>(at + 4));
        const std::uint64_t start = at + 8;
        // A data chunk cut short by the end of the file still yields the samples that are there.
        const std::uint64_t usable = std::min<std::uint64_t>(declared, bytes.size() - start);
        const std::string_view chunk = bytes.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(usable));
        if (id == "fmt " && usable >= 16) {
            format = read_format(chunk);
        } else if (id == "data") {
            if (!format || format->channels == 0)
                return rv::Error{"WAV data before its format"};
            const auto decoder = decoder_for(*format);
            if (!decoder) {
                return rv::Error{"unsupported WAV encoding (format " + std::to_string(format->code) + ", " +
                                 std::to_string(format->bits) + " bits)"};
            }
            return convert(chunk, *format, *decoder);
        }
        // Steps by the declared size, not the usable one, so an oversized chunk ends the loop. Odd
        // sizes have a pad byte: 3 bytes advance by 4.
        at = start + declared + (declared & 1u);
    }
    return rv::Error{path + " has no audio"};
}

} // namespace wav
