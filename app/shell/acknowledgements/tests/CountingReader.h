#pragma once

#include <shell/acknowledgements/DocumentReader.h>

#include <QSemaphore>

#include <atomic>
#include <memory>

namespace ravlo::shell::testing {

// A document in memory that counts its reads. A held reader blocks each read until release()
// (tests release it in every path, so that the source's destructor never waits for ever).
class CountingReader final : public DocumentReader {
public:
    struct Shared {
        std::atomic<int> reads{0};
        QSemaphore gate{0};
        bool held = false;
        void release() { gate.release(1000); }
    };

    CountingReader(std::optional<QByteArray> bytes, std::shared_ptr<Shared> shared)
        : bytes_(std::move(bytes)), shared_(std::move(shared))
    {}

    std::optional<QByteArray> read() override
    {
        ++shared_->reads;
        if (shared_->held)
            shared_->gate.acquire();
        return bytes_;
    }

private:
    std::optional<QByteArray> bytes_;
    std::shared_ptr<Shared> shared_;
};

} // namespace ravlo::shell::testing
