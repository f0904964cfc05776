#pragma once

#include "outcome/Outcome.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>

namespace ravlo {

// Short feedback sounds, played by name and forgotten: "Tink", "Pop", "Bottle", "Morse" and
// "Funk", each a WAV file "<name>.wav" in the bundle's resources/sounds folder.
//
// play() returns at once; the sound plays on the sound server's time. GUI thread only.
class SoundPlayer : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // The names of the sounds the bundle ships.
    static QStringList names()
    {
        return {QStringLiteral("Tink"), QStringLiteral("Pop"), QStringLiteral("Bottle"), QStringLiteral("Morse"),
                QStringLiteral("Funk")};
    }

    // Plays the sound `name` at `volume` (0 silent to 1 full, clamped to that range). Done when
    // the sound started (or the volume is silent); else the problem says why it could not
    // start (unknown name, missing file, no sound server).
    virtual Outcome<> play(const QString &name, double volume) = 0;
};

// The bundle's sounds folder: <folder of the running executable>/resources/sounds.
QString bundleSoundsFolder();

// The sounds of this process: libcanberra on the bundle's sounds, or the recording fake when
// RAVLO_SOUND_BACKEND=fake.
std::unique_ptr<SoundPlayer> createSoundPlayer(QObject *parent = nullptr);

} // namespace ravlo
