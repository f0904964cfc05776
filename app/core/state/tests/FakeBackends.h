#pragma once

#include <QTemporaryDir>
#include <QtGlobal>

namespace ravlo::testing {

// For a state object that makes its own components (AppState on a DaemonClient): the loaders
// make fakes of the keys, audio, sound, process activity and memory pressure, and the
// preferences and data folders lie in a temporary folder of the test process, never in the
// user's own. Call once, before the first state object is made.
inline void useFakeBackendsInTemporaryFolders()
{
    static QTemporaryDir home;
    qputenv("XDG_DATA_HOME", home.filePath("data").toUtf8());
    qputenv("XDG_CONFIG_HOME", home.filePath("config").toUtf8());
    qputenv("XDG_CACHE_HOME", home.filePath("cache").toUtf8());
    for (const char *backend : {"RAVLO_KEYS_BACKEND", "RAVLO_AUDIO_BACKEND", "RAVLO_SOUND_BACKEND",
                                "RAVLO_ACTIVITY_BACKEND", "RAVLO_PRESSURE_BACKEND"})
        qputenv(backend, "fake");
}

} // namespace ravlo::testing
