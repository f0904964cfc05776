#pragma once

// Small recognizer model folders for tests and benchmarks: "model.safetensors" and
// "tokenizer.json" written from tensors whose every value is a fixed function of a seed, the
// tensor's name and the element's index, so that the same folder can be written byte for byte
// from C++ (here) or from Python (make_models.py).
//
// Element i of tensor `name` is offset + scale * (2u - 1) rounded to float32, where
// u = (h(i) >> 8) / 2^24 and h is the 32-bit hash
//     x = i ^ (fnv1a32(name) * 0x9E3779B9 + seed * 0x85EBCA6B   mod 2^32)
//     x ^= x >> 16; x *= 0x7FEB352D; x ^= x >> 15; x *= 0x846CA68B; x ^= x >> 16   (mod 2^32)

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace rv_models {

// One tensor of a safetensors file: its name, its safetensors type ("F32", "U32", ...), its
// shape and its little-endian bytes.
struct Tensor {
    std::string name;
    std::string dtype;
    std::vector<std::int64_t> shape;
    std::string bytes;
};

// The free sizes of a model (the attention geometry, 8 heads of 128, and the input width 320
// are fixed by the recognizer).
struct Geometry {
    std::int64_t width = 16;        // C
    std::int64_t conv_width = 8;    // C'
    std::int64_t kernel = 7;        // depthwise kernel
    std::int64_t feed_forward = 64; // feed-forward inner width
    std::int64_t vocabulary = 12;   // V, the CTC blank included
    int blocks = 16;
};

std::uint32_t fnv1a32(const std::string &text);
// n values of the hash above.
std::vector<float> hashed_values(const std::string &name, std::int64_t n, double scale, double offset,
                                 std::uint32_t seed = 0);
// A float32 tensor of hashed values.
Tensor hashed_tensor(const std::string &name, const std::vector<std::int64_t> &shape, double scale, double offset = 0.0,
                     std::uint32_t seed = 0);
Tensor float_tensor(const std::string &name, const std::vector<std::int64_t> &shape, const std::vector<float> &values);

// Every tensor of a model of `geometry` with hashed values: linear weights of scale 1/sqrt(in),
// biases 0.1, norms 1 ± 0.1, in the order the recognizer's model lists them.
std::vector<Tensor> random_model(const Geometry &geometry, std::uint32_t seed = 0);

// A safetensors file: the header's length (8 bytes), `header`, `data`, as given.
std::string safetensors_bytes(const std::string &header, const std::string &data);
// A safetensors file of `tensors`, laid out in the given order; the header is compact JSON with
// the tensors in that order.
std::string safetensors_bytes(const std::vector<Tensor> &tensors);

// The vocabulary of a random model of `size` tokens (at least 4): the blank "<blk>", ",", ".",
// "?", then word starts "▁w4", "▁w5", ...
std::vector<std::string> random_vocabulary(std::int64_t size);
// A tokenizer.json holding `tokens` with their indices as ids, and no merges.
std::string tokenizer_json(const std::vector<std::string> &tokens);

// Writes `bytes` to `path`, making its folder; throws std::runtime_error when it cannot.
void write_file(const std::filesystem::path &path, const std::string &bytes);
// Writes dir/"model.safetensors" and dir/"tokenizer.json".
void write_model_folder(const std::filesystem::path &dir, const std::vector<Tensor> &tensors,
                        const std::vector<std::string> &tokens);

// ---- The tone model --------------------------------------------------------------------------
//
// A model whose output is known for two pure tones, so that real audio decodes to known words:
// tone 0 gives "▁hello", tone 1 gives "▁world", silence gives the blank.
//
// The front end's log-mel values are floored 8 below the block's peak, so that a band the audio
// leaves empty holds the floor. input_linear writes, for both frames of a feature row:
//   channel 0 = log-mel of band tone_band(0) - log-mel of reference_band,
//   channel 1 = log-mel of band tone_band(1) - log-mel of reference_band,
//   channel 2 = tone_threshold (its bias), every other channel 0.
// Silence gives (0, 0, threshold); a tone at the peak of the block gives about 4 on its channel.
// Every block's residual branches are zero (feed-forward, attention, convolution and out_mid
// weights and biases; norms of weight 1 and bias 0, running variance 1), so the encoder's output
// is the layer-normed input_linear output averaged over the four rows of a frame, and layer
// normalisation keeps the order of the channels. encoder.out has weight tone_gain from channel 2
// to the blank, from channel 0 to "▁hello" and from channel 1 to "▁world", and no bias: a frame's
// argmax is the largest of the two tone channels and the threshold.
//
// tone_audio({{0, 0.6}, {no_tone, 0.4}, {1, 0.6}, {no_tone, 1.0}}) gives the frame ids
// 4444444 000000 5555555 000000000000 (7 + 6 + 7 + 12 frames) and decodes to "hello world",
// whole or streamed; with the tones swapped, to "world hello".

// "<blk>", ",", ".", "?", "▁hello", "▁world".
std::vector<std::string> tone_vocabulary();
// Width 16, convolution width 8, kernel 7, feed-forward 64, vocabulary 6, 16 blocks.
Geometry tone_geometry();
inline constexpr int reference_band = 79;
inline constexpr float tone_threshold = 2.0f;
inline constexpr float tone_gain = 4.0f;
// The mel band of tone 0 (20) or 1 (50).
int tone_band(int tone);
// The centre of band tone_band(tone) in Hz: the HTK-mel corner its triangle peaks at (about
// 645 Hz and 2722 Hz).
double tone_frequency(int tone);
// Every tensor of the tone model, in the random model's order.
std::vector<Tensor> tone_model();

// One stretch of tone_audio: tone 0 or 1, or silence (no_tone), for `seconds`.
inline constexpr int no_tone = -1;
struct TonePiece {
    int tone = no_tone;
    double seconds = 0.0;
};
// 16 kHz samples of the pieces in turn: each tone a sine of `amplitude` at tone_frequency,
// starting at phase 0 and faded in and out over 5 ms (so that its edges do not click); each
// silence zeros. A piece lasts round(seconds * 16000) samples.
std::vector<float> tone_audio(const std::vector<TonePiece> &pieces, double amplitude = 0.3);

// ---- Malformed model folders -----------------------------------------------------------------

// A folder engine::Engine::load refuses, and the message it refuses it with. In `message`,
// "{dir}" stands for the folder as given to the load; with `prefix` the message only begins
// with it (the rest is the JSON reader's own text).
struct MalformedCase {
    std::string name;                                         // the folder's name: letters, digits, '-'
    std::function<void(const std::filesystem::path &)> write; // writes the folder (makes it)
    std::string message;
    bool prefix = false;

    // `message` with "{dir}" replaced by `dir`.
    std::string expected(const std::string &dir) const;
    // Whether `error` is what loading `dir` should fail with.
    bool matches(const std::string &dir, const std::string &error) const;
};
// One case per refusal of the tokenizer, the punctuation check, the safetensors reader and the
// model's weights, in that order. The tokenizer's cases hold no weights file (the tokenizer is
// read first); every later case holds a usable tokenizer.json.
std::vector<MalformedCase> malformed_cases();

// ---- The folders of rv-make-models -----------------------------------------------------------

// dir/"random" (the tiny geometry of Geometry{}, seed 0, random_vocabulary(12)), dir/"tone" and
// dir/"malformed"/<case>/; those three are removed first.
void write_test_folders(const std::filesystem::path &dir);
// A random model of `geometry` and `seed` with random_vocabulary(geometry.vocabulary).
void write_random_folder(const std::filesystem::path &dir, const Geometry &geometry, std::uint32_t seed);

} // namespace rv_models
