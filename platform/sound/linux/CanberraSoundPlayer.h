#pragma once

#include "../SoundPlayer.h"

#include <optional>

struct ca_context;

namespace ravlo {

// Plays the sound files of one folder through libcanberra (the desktop's event-sound library,
// which talks to PulseAudio or PipeWire). The context is opened on the first play and kept.
class CanberraSoundPlayer final : public SoundPlayer {
    Q_OBJECT
public:
    // `folder` holds "<name>.wav" for every name of names().
    explicit CanberraSoundPlayer(QString folder, QObject *parent = nullptr);
    ~CanberraSoundPlayer() override;

    Outcome<> play(const QString &name, double volume) override;

    // libcanberra's volume for a linear volume: 20·log10(volume) dB; silence (0 or below)
    // answers none, so nothing is played.
    static std::optional<double> decibels(double volume);

private:
    Outcome<> openContext();

    const QString folder_;
    ca_context *context_ = nullptr;
};

} // namespace ravlo
