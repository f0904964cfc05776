#pragma once

#include "journeys/keys/KeyPoster.h"

#include <QString>
#include <QStringList>

namespace ravlo::journeys::testing {

// A poster for tests: records every event and pause in order instead of posting or sleeping,
// as "lctrl down" (a modifier key by its stored name), "key 2 up" (a key by its canonical code)
// and "8 ms".
class RecordingKeyPoster final : public KeyPoster {
public:
    void postModifier(Modifier modifier, bool down) override { posted_.append(rawValue(modifier) + updown(down)); }
    void postKey(quint16 code, bool down) override
    {
        posted_.append(QStringLiteral("key %1").arg(code) + updown(down));
    }
    void block(std::chrono::milliseconds duration) override
    {
        posted_.append(QStringLiteral("%1 ms").arg(duration.count()));
    }

    const QStringList &posted() const { return posted_; }
    void clear() { posted_.clear(); }

private:
    static QString updown(bool down) { return down ? QStringLiteral(" down") : QStringLiteral(" up"); }

    QStringList posted_;
};

} // namespace ravlo::journeys::testing
