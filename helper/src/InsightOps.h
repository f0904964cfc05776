#pragma once

namespace ravlo::helper {

class Dispatcher;
struct EngineServices;

// The figures of the learning: "accuracy" (`AccuracyReport`) and "aes_status" (the held-out
// check, `HeldOutCheck`, run at each request over the latest 500 corrected dictations).
class InsightOps {
public:
    static void registerInto(Dispatcher &dispatcher, EngineServices &services);
    static constexpr long kCheckedDictations = 500;
};

} // namespace ravlo::helper
