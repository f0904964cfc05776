/*
 * Makes a model with hand-set weights and the audio that drives it. tone_model takes names, shapes
 * and order from random_model and replaces every value, while tone_audio synthesises sines at
 * tone_frequency. Both sides rest on tone_band, so moving a band shifts the weights and the pitch
 * together. The rows set in encoder.out.weight are indices into tone_vocabulary, so reordering the
 * tokens means changing those rows too.
 */
#include "ModelMaker.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <stdexcept>

namespace rv_models {

namespace {

constexpr std::int64_t input_width = 320; // two frames of 80 log-mels and 80 deltas
constexpr std::int64_t frame_width = 160; // the second frame's columns start here
constexpr double sample_rate = 16000.0;
constexpr std::size_t fade_samples = 80; // 5 ms

bool ends_with(const std::string &text, const std::string &end)
{
    // The size test must come first, since the unsigned subtraction would wrap for a text shorter
    // than end.
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// Layer and batch norms of weight 1 (and running variance 1); everything else in the blocks 0.
float block_value(const std::string &name)
{
    const bool norm_weight = name.find("norm") != std::string::npos && ends_with(name, ".weight");
    return norm_weight || ends_with(name, ".running_var") ? 1.0f : 0.0f;
}

} // namespace

std::vector<std::string> tone_vocabulary()
{
    return {"<blk>", ",", ".", "?", "\xE2\x96\x81hello", "\xE2\x96\x81world"};
}

Geometry tone_geometry()
{
    // The fifth value, 6, has to equal the length of tone_vocabulary, and the width must be at
    // least 3 to hold channels 0 to 2.
    return Geometry{16, 8, 7, 64, 6, 16};
}

int tone_band(int tone)
{
    if (tone != 0 && tone != 1)
        throw std::invalid_argument("the tone model has tones 0 and 1");
    return tone == 0 ? 20 : 50;
}

double tone_frequency(int tone)
{
    // The 82 corners of the 80 triangles are equally spaced in HTK mel from 0 to the mel of
    // 8000 Hz; band b peaks at corner b + 1.
    const double top_mel = 2595.0 * std::log10(1.0 + 8000.0 / 700.0);
    // 82 corners leave 81 gaps, hence the divisor. Band 20 peaks at corner 21, about 736 mel or
    // 645 Hz.
    const double mel = double(tone_band(tone) + 1) * top_mel / 81.0;
    return 700.0 * (std::pow(10.0, mel / 2595.0) - 1.0);
}

std::vector<Tensor> tone_model()
{
    const Geometry g = tone_geometry();
    std::vector<Tensor> tensors = random_model(g);
    for (Tensor &t : tensors) {
        std::int64_t n = 1;
        for (auto d : t.shape)
            n *= d;
        std::vector<float> values(std::size_t(n), 0.0f);
        if (t.name == "encoder.input_linear.weight") {
            // Row = channel, column = feature; both frames of the row count.
            for (int tone = 0; tone < 2; ++tone) {
                for (std::int64_t frame = 0; frame < 2; ++frame) {
                    // Tone 1 in the second frame lands at 1 * 320 + 160 + 50 = 530, its reference
                    // at 559. The opposite signs cancel any level common to both bands.
                    values[std::size_t(tone * input_width + frame * frame_width + tone_band(tone))] = 1.0f;
                    values[std::size_t(tone * input_width + frame * frame_width + reference_band)] = -1.0f;
                }
            }
        } else if (t.name == "encoder.input_linear.bias") {
            // Channel 2 has an all-zero weight row, so this bias is its whole output whatever the
            // audio.
            values[2] = tone_threshold;
        } else if (t.name == "encoder.out.weight") {
            const std::int64_t C = g.width;
            values[std::size_t(0 * C + 2)] = tone_gain; // blank <- threshold channel
            values[std::size_t(4 * C + 0)] = tone_gain; // "▁hello" <- tone 0
            values[std::size_t(5 * C + 1)] = tone_gain; // "▁world" <- tone 1
        } else if (t.name.starts_with("encoder.layers.")) {
            // Tensors that match no branch, such as encoder.out.bias and both of encoder.out_mid,
            // keep their zeros.
            std::fill(values.begin(), values.end(), block_value(t.name));
        }
        t = float_tensor(t.name, t.shape, values);
    }
    return tensors;
}

std::vector<float> tone_audio(const std::vector<TonePiece> &pieces, double amplitude)
{
    std::vector<float> samples;
    for (const TonePiece &piece : pieces) {
        const auto n = std::size_t(std::llround(piece.seconds * sample_rate));
        if (piece.tone == no_tone) {
            samples.insert(samples.end(), n, 0.0f);
            continue;
        }
        const double step = 2.0 * std::numbers::pi * tone_frequency(piece.tone) / sample_rate;
        for (std::size_t i = 0; i < n; ++i) {
            // Distance to the nearer end, so one formula fades both in and out: 0 gives silence,
            // 40 half amplitude, 80 full. A piece of 160 samples or fewer never reaches full
            // amplitude.
            const std::size_t edge = std::min(i, n - 1 - i);
            const double fade = edge >= fade_samples
                                    ? 1.0
                                    : 0.5 - 0.5 * std::cos(std::numbers::pi * double(edge) / double(fade_samples));
            samples.push_back(float(amplitude * fade * std::sin(step * double(i))));
        }
    }
    return samples;
}

} // namespace rv_models
