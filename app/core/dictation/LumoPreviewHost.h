#pragma once

#include "LiveHosts.h"

namespace ravlo {

class LumoPreview;

// The live preview driver's transcriber on the application's LumoPreview. `preview` must
// outlive the host and every call started on it.
class LumoPreviewHost final : public PreviewHost {
public:
    explicit LumoPreviewHost(LumoPreview &preview) : preview_(preview) {}

    Result<void, HostFailure> begin() override;
    void append(const std::vector<float> &samples, int sampleRate) override;
    QString transcript() override;
    QString end() override;

private:
    LumoPreview &preview_;
};

} // namespace ravlo
