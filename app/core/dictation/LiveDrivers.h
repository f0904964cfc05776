#pragma once

#include "DictationParts.h"

namespace ravlo {

class LivePreviewDriver;
class LiveTypingDriver;

// The live stage on the two drivers: live typing when the build transcribes in-process (a
// typing driver is given), else the live preview when a preview driver is given, else nothing
// while the user speaks. GUI thread only; the drivers must outlive the stage.
class LiveDrivers final : public LiveStage {
public:
    LiveDrivers(LivePreviewDriver *preview, LiveTypingDriver *typing) : preview_(preview), typing_(typing) {}

    bool transcribesInApp() const override { return typing_ != nullptr; }
    void startPreview() override;
    void stopPreview(bool flushingPanel) override;
    void startTyping(Dictation &dictation) override;
    void cancelTyping() override;
    void discardTyping() override;
    QFuture<Result<QString, HostFailure>> finishTyping(std::vector<float> unheard) override;

private:
    LivePreviewDriver *preview_;
    LiveTypingDriver *typing_;
};

} // namespace ravlo
