#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace ravlo::helper {

// A loaded recogniser. `decode` turns 16 kHz mono samples into lower-case words separated by
// single spaces (empty when it heard none) and throws std::runtime_error when it cannot. It is
// not safe to call from two threads at once: `RecognizerHost` serialises the calls.
class SpeechDecoder {
public:
    virtual ~SpeechDecoder() = default;
    virtual std::string decode(const std::vector<float> &samples) = 0;
};

// Loads a recogniser; throws std::runtime_error whose text is the load error shown in the
// status ("load_error").
using DecoderFactory = std::function<std::unique_ptr<SpeechDecoder>()>;

} // namespace ravlo::helper
