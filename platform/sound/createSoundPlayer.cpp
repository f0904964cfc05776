/*
 * Chooses the sound backend at each call; the real one needs a QCoreApplication to exist first,
 * because its folder is resolved from the executable's path, not the working directory.
 */
#include "SoundPlayer.h"

#include "fake/FakeSoundPlayer.h"
#include "linux/CanberraSoundPlayer.h"

#include <QCoreApplication>
#include <QDir>

namespace ravlo {

QString bundleSoundsFolder()
{
    return QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("resources/sounds"));
}

std::unique_ptr<SoundPlayer> createSoundPlayer(QObject *parent)
{
    if (qEnvironmentVariable("RAVLO_SOUND_BACKEND") == QLatin1String("fake"))
        return std::make_unique<FakeSoundPlayer>(parent);
    return std::make_unique<CanberraSoundPlayer>(bundleSoundsFolder(), parent);
}

} // namespace ravlo
