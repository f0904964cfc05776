/*
 * Reads RAVLO_AUDIO_BACKEND afresh on each call; anything but exactly "fake", including an unset
 * variable, gives the PulseAudio microphone.
 */
#include "Microphone.h"

#include "fake/FakeMicrophone.h"
#include "linux/PulseMicrophone.h"

namespace ravlo {

std::unique_ptr<Microphone> createMicrophone(QObject *parent)
{
    if (qEnvironmentVariable("RAVLO_AUDIO_BACKEND") == QLatin1String("fake"))
        return std::make_unique<FakeMicrophone>(parent);
    return std::make_unique<PulseMicrophone>(parent);
}

} // namespace ravlo
