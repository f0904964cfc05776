#pragma once

#include "PanelFacts.h"

#include <ui/tokens/AuraMood.h>

#include <QList>
#include <QLocale>
#include <QString>

#include <optional>

namespace ravlo::shell {

// What the tray panel shows for a set of facts: every decision of the panel, made by one pure
// function so that a table can test it without drawing. MenuBarView draws exactly this.
//
// The predicates behind it, recomputed for every set of facts:
//   dictating          the state is listening or speaking
//   writing            the state is transcribing (every other state counts as not dictating)
//   permission missing the microphone or Accessibility is not granted
//   stale              the Accessibility grant no longer answers
//   load error         a status is there and carries a load error
//   needs attention    not signed in, or load error, or permission missing, or stale
//   shows permission card  signed in, a status that is ready, and permission missing or stale
//
// The title, the first that applies: dictating "Listening", writing "Writing", not signed in
// "Signed out", no status "Starting", load error "Something went wrong", not ready "Waking up",
// permission missing "Setup isn't finished", stale "Learning is paused", else "Ready".
//
// The line under it: none while the permission card explains, nor under "Writing"; under
// "Starting" and "Waking up" the engine's job message (or "Loading the model on this
// computer"); under "Ready" the trigger's verb, its key cap and "and speak"; under any other
// title the status line: while dictating "Writing into <application>" (known application, live
// typing) or "Speak, then let go" / "Speak, then press <key> again"; signed out "Sign in to
// start dictating"; a load error its text as the engine gave it.
struct MenuBarLook {
    enum class Line { none, loading, ready, status };
    enum class Tone { ink2, danger };

    // The permission card's parts, each shown when set, in this order.
    struct PermissionCard {
        bool staleNotice = false;   // the sentence and "Open Accessibility settings"
        bool microphone = false;    // "Allow microphone access"
        bool accessibility = false; // "Allow accessibility access"
        friend bool operator==(const PermissionCard &, const PermissionCard &) = default;
    };

    // The learned-words row: its count line and, when some term is enabled, the first three
    // enabled terms' written forms.
    struct Learned {
        QString count;
        std::optional<QString> terms;
        friend bool operator==(const Learned &, const Learned &) = default;
    };

    // --- the header ---
    QString title;
    Line line = Line::none;
    QString lineText;  // loading: the message; status: the status line
    QString readyVerb; // ready: "Hold", "Double-tap" or "Press"
    QString readyKey;  // ready: the key cap's label
    Tone tone = Tone::ink2;
    ui::AuraMood orbMood = ui::AuraMood::Calm;
    bool signIn = false; // the "Sign in" button
    bool gear = false;   // the settings button

    // --- the signed-in section (nothing of it while signed out) ---
    bool signedInSection = false;
    std::optional<PermissionCard> permissionCard;
    std::optional<QString> fnCard; // the fn card's sentence
    bool today = false;            // today's figures
    QString todayWords;            // the figure, grouped in the locale
    QString wordsPerMinute;        // as the state holds it
    QList<HistoryEntry> recent;    // the first three entries
    bool historyLink = false;      // "History", when there is any history
    QString emptyHint;             // the hint instead of rows, for an empty history
    std::optional<Learned> learned;

    // --- the footer ---
    bool openApp = false;             // "Open RAVLO"
    std::optional<QString> freeModel; // "Free 1.8 GB", while a model is resident

    // The decisions for `facts`, with `locale` grouping today's words.
    static MenuBarLook of(const PanelFacts &facts, const QLocale &locale = QLocale());

    // The parts, each a pure function of the facts.
    static QString titleOf(const PanelFacts &facts);
    static bool needsAttention(const PanelFacts &facts);
    static bool showsPermissionCard(const PanelFacts &facts);
    // The status line (meaningful under "Listening", "Signed out" and "Something went wrong").
    static QString statusLine(const PanelFacts &facts);
    // The fn card's sentence, when the trigger is fn alone and the system uses fn too.
    static std::optional<QString> fnCardText(const PanelFacts &facts);
    // `words` as an integer with the locale's grouping separators ("1,234" in English).
    static QString groupedWords(int words, const QLocale &locale);
    // "Free " and the memory with one decimal and a full stop in every locale: "Free 1.8 GB".
    static QString freeTitle(double gigabytes);
    // None without a dictionary or with no active term.
    static std::optional<Learned> learnedOf(const std::optional<DictionaryReply> &dictionary);
    // The empty list's hint: the trigger's action and " anywhere and start speaking."
    static QString emptyHintFor(const Trigger &trigger);
    // "Hold", "Double-tap" or "Press".
    static QString readyVerbFor(Trigger::Mode mode);

    static constexpr int kRecentRows = 3;
    static constexpr int kLearnedTerms = 3;

    friend bool operator==(const MenuBarLook &, const MenuBarLook &) = default;
};

} // namespace ravlo::shell
