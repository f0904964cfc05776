#include "Resampler.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <numeric>
#include <stdexcept>

namespace ravlo {
namespace {

// Zero crossings of the low-pass sinc on each side, counted at the lower rate: with the Kaiser
// window below, the stop band lies about 80 dB down.
constexpr int kZeroCrossings = 16;
constexpr double kKaiserBeta = 8.0;
constexpr double kCutoffShare = 0.9; // of the lower rate's Nyquist frequency
// Exact phases are kept up to this many; beyond it (odd rate pairs) the nearest of this many
// phases is used, a timing error below 1/2048 of an input sample.
constexpr int kMaxPhases = 1024;

// The modified Bessel function of the first kind, order 0, by its power series.
double besselI0(double x)
{
    double sum = 1;
    double term = 1;
    for (int k = 1; k < 50; ++k) {
        term *= (x / (2 * k)) * (x / (2 * k));
        sum += term;
        if (term < sum * 1e-12)
            break;
    }
    return sum;
}

double sinc(double x)
{
    if (std::abs(x) < 1e-12)
        return 1;
    const double px = std::numbers::pi * x;
    return std::sin(px) / px;
}

} // namespace

Resampler::Resampler(int inputRate, int outputRate) : inputRate_(inputRate), outputRate_(outputRate)
{
    if (inputRate <= 0 || outputRate <= 0)
        throw std::invalid_argument("sample rates must be greater than 0");
    if (inputRate_ == outputRate_)
        return;
    const int divisor = std::gcd(inputRate_, outputRate_);
    up_ = outputRate_ / divisor;
    down_ = inputRate_ / divisor;
    phases_ = std::min(up_, kMaxPhases);
    buildFilter();
    restart();
}

// A lead-in of silence puts output 0 at input time 0.
void Resampler::restart()
{
    history_.assign(static_cast<size_t>(halfTaps_ - 1), 0.0f);
    historyStart_ = -(halfTaps_ - 1);
    inputIndex_ = 0;
    numerator_ = 0;
    inputs_ = 0;
    outputs_ = 0;
}

// Row p holds the taps for an output at fractional input time p / phases_: tap j weighs input
// sample (whole time + j - halfTaps_ + 1). Each row sums to 1, so a constant passes unchanged.
void Resampler::buildFilter()
{
    const double lowerRate = std::min(inputRate_, outputRate_);
    halfTaps_ = static_cast<int>(std::ceil(kZeroCrossings * inputRate_ / lowerRate));
    const int taps = 2 * halfTaps_;
    const double cutoff = kCutoffShare * 0.5 * lowerRate / inputRate_; // cycles per input sample
    const double windowNorm = besselI0(kKaiserBeta);
    table_.assign(static_cast<size_t>(phases_) * taps, 0.0f);
    std::vector<double> row(static_cast<size_t>(taps));
    for (int p = 0; p < phases_; ++p) {
        const double fraction = static_cast<double>(p) / phases_;
        double sum = 0;
        for (int j = 0; j < taps; ++j) {
            const double x = (j - halfTaps_ + 1) - fraction; // distance in input samples
            const double r = x / halfTaps_;
            const double window = r * r < 1 ? besselI0(kKaiserBeta * std::sqrt(1 - r * r)) / windowNorm : 0;
            row[j] = 2 * cutoff * sinc(2 * cutoff * x) * window;
            sum += row[j];
        }
        for (int j = 0; j < taps; ++j)
            table_[static_cast<size_t>(p) * taps + j] = static_cast<float>(row[j] / sum);
    }
}

void Resampler::produce(std::vector<float> &output)
{
    const long long first = inputIndex_ - halfTaps_ + 1;
    const int phase = static_cast<int>(static_cast<long long>(numerator_) * phases_ / up_);
    output.push_back(interpolate(history_.data() + (first - historyStart_), phase));
    ++outputs_;
    numerator_ += down_;
    inputIndex_ += numerator_ / up_;
    numerator_ %= up_;
}

void Resampler::finish(std::vector<float> &output)
{
    if (inputRate_ == outputRate_)
        return;
    // Output n lies at input time n × down_ / up_; those before the input's end are due.
    const long long due = (inputs_ * up_ + down_ - 1) / down_;
    history_.resize(history_.size() + static_cast<size_t>(halfTaps_), 0.0f);
    while (outputs_ < due)
        produce(output);
    restart();
}

float Resampler::interpolate(const float *input, int phase) const
{
    const int taps = 2 * halfTaps_;
    const float *h = table_.data() + static_cast<size_t>(phase) * taps;
    // Four partial sums let the compiler keep four multiply-adds in flight.
    float s0 = 0, s1 = 0, s2 = 0, s3 = 0;
    int j = 0;
    for (; j + 4 <= taps; j += 4) {
        s0 += input[j] * h[j];
        s1 += input[j + 1] * h[j + 1];
        s2 += input[j + 2] * h[j + 2];
        s3 += input[j + 3] * h[j + 3];
    }
    for (; j < taps; ++j)
        s0 += input[j] * h[j];
    return (s0 + s1) + (s2 + s3);
}

void Resampler::process(std::span<const float> input, std::vector<float> &output)
{
    if (inputRate_ == outputRate_) {
        output.insert(output.end(), input.begin(), input.end());
        return;
    }
    history_.insert(history_.end(), input.begin(), input.end());
    inputs_ += static_cast<long long>(input.size());
    const long long available = historyStart_ + static_cast<long long>(history_.size()); // one past the last
    while (inputIndex_ + halfTaps_ < available)
        produce(output);
    // Keep only what the next output needs.
    const long long keepFrom = inputIndex_ - halfTaps_ + 1;
    const auto drop = static_cast<size_t>(std::clamp<long long>(keepFrom - historyStart_, 0, history_.size()));
    history_.erase(history_.begin(), history_.begin() + static_cast<std::ptrdiff_t>(drop));
    historyStart_ += static_cast<long long>(drop);
}

} // namespace ravlo
