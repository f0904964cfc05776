#pragma once

#include "LiveHosts.h"

namespace ravlo {

class GraniteCore;

// Live typing's and the final transcription's recognizer on the application's GraniteCore.
// `core` must outlive the host and every call started on it.
class GraniteCoreHost final : public RecognizerHost {
public:
    explicit GraniteCoreHost(GraniteCore &core) : core_(core) {}

    Result<void, HostFailure> begin() override;
    void push(const std::vector<float> &samples) override;
    Result<std::optional<Texts>, HostFailure> update(const std::vector<float> &adding) override;
    Result<QString, HostFailure> finish(const std::vector<float> &adding) override;
    void discard() override;

private:
    GraniteCore &core_;
};

} // namespace ravlo
