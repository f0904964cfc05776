#pragma once

#include "../SoundPlayer.h"

#include <vector>

namespace ravlo {

// A sound player that plays nothing and records every request, in order.
class FakeSoundPlayer final : public SoundPlayer {
    Q_OBJECT
public:
    struct Played {
        QString name;
        double volume = 0; // as clamped by play()
        friend bool operator==(const Played &, const Played &) = default;
    };

    using SoundPlayer::SoundPlayer;

    // Records the request; an unknown name is refused with the same text as the real player.
    Outcome<> play(const QString &name, double volume) override;

    const std::vector<Played> &played() const { return played_; }
    void clear() { played_.clear(); }

private:
    std::vector<Played> played_;
};

} // namespace ravlo
