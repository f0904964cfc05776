#pragma once

#include <core/keys/GlobeKey.h>
#include <core/keys/Trigger.h>
#include <core/state/HistoryEntry.h>
#include <core/state/Permissions.h>
#include <core/state/StrellState.h>
#include <engine/protocol/DictionaryReply.h>
#include <engine/protocol/EngineStatus.h>

#include <QList>
#include <QString>

#include <optional>

namespace ravlo {
class AppState;
}

namespace ravlo::shell {

class LearnedWords;

// Everything the tray panel shows, copied from the state object at one moment: the panel's
// view draws nothing else, so that a test or a picture can set any situation directly. A plain
// value, compared field by field.
struct PanelFacts {
    bool signedIn = true;                            // the account is signed in (checking counts as not)
    StrellState strellState;                         // the dictation state
    std::optional<EngineStatus> status;              // the engine's last status; none before its first answer
    Permissions permissions;                         // the two grants and the stale Accessibility grant
    Trigger trigger;                                 // the dictation trigger
    std::optional<QString> dictatingInto;            // the application being dictated into, when known
    bool transcribesInAppBuild = false;              // the words are typed live, while the user speaks
    GlobeKey::Use globeUse = GlobeKey::Use::nothing; // what the system does with fn besides
    int todayWords = 0;                              // words dictated today
    QString wordsPerMinute;                          // today's rate, ready to show
    QList<HistoryEntry> history;                     // newest first
    std::optional<DictionaryReply> dictionary;       // the learned words; none before the first refresh
    bool appModelResident = false;                   // the in-process model is loaded
    double modelMemoryGb = 0;                        // the in-process model's memory, in GB

    // The facts of `state` and `words` now, with `globeUse` as the system's use of fn and
    // ShippedModel::memoryGb() as the model's memory. GUI thread (the trigger's key names).
    static PanelFacts read(const AppState &state, const LearnedWords &words, GlobeKey::Use globeUse);

    friend bool operator==(const PanelFacts &, const PanelFacts &) = default;
};

} // namespace ravlo::shell
