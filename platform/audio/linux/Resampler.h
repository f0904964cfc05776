#pragma once

#include <span>
#include <vector>

namespace ravlo {

// Converts a stream of mono samples from one rate to another with a band-limited (Kaiser-
// windowed sinc) interpolator. The low-pass cut-off sits at 90 % of the lower rate's Nyquist
// frequency, so down-sampling does not fold the high band into speech.
//
// The state is kept between calls: a stream cut into blocks of any size gives exactly the
// output of the whole stream at once. Output sample n is the signal at time n / outputRate (no
// delay); it is produced once the input up to a few milliseconds past that time has arrived.
// Equal rates pass the samples through unchanged. One object per stream; not synchronised.
class Resampler {
public:
    // Both rates in Hz, greater than 0.
    Resampler(int inputRate, int outputRate);

    // Appends to `output` every output sample whose input is now complete.
    void process(std::span<const float> input, std::vector<float> &output);

    // Ends the stream: appends the output samples whose time lies before the end of the input
    // but whose filter reached past it, taking the input after its end as silence. The output
    // then covers the whole input: ceil(inputs × outputRate / inputRate) samples in all.
    // Further input starts a new stream at time 0.
    void finish(std::vector<float> &output);

    int inputRate() const { return inputRate_; }
    int outputRate() const { return outputRate_; }

private:
    void buildFilter();
    void restart();
    void produce(std::vector<float> &output);
    float interpolate(const float *input, int phase) const;

    int inputRate_;
    int outputRate_;
    int up_ = 1;     // output rate / gcd: the output samples per `down_` input samples
    int down_ = 1;   // input rate / gcd
    int phases_ = 1; // filter phases in the table: up_, or a finer grid when up_ is huge
    int halfTaps_ = 0;
    std::vector<float> table_;   // phases_ rows of 2 × halfTaps_ coefficients
    std::vector<float> history_; // input samples still needed, from historyStart_ on
    long long historyStart_ = 0; // input index of history_[0] (negative: the zero lead-in)
    long long inputIndex_ = 0;   // whole part of the next output's time, in input samples
    int numerator_ = 0;          // its fractional part, in units of 1 / up_
    long long inputs_ = 0;       // input samples taken since the stream began
    long long outputs_ = 0;      // output samples given since the stream began
};

} // namespace ravlo
