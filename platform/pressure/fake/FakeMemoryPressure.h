#pragma once

#include "../MemoryPressure.h"

namespace ravlo {

// A memory-pressure watch the test drives: raise() is an episode of pressure, signalled only
// while the watch is started.
class FakeMemoryPressure final : public MemoryPressure {
    Q_OBJECT
public:
    using MemoryPressure::MemoryPressure;

    void start() override { watching_ = true; }
    void stop() override { watching_ = false; }
    bool isWatching() const override { return watching_; }

    void raise();

private:
    bool watching_ = false;
};

} // namespace ravlo
