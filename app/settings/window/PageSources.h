#pragma once

namespace ravlo {
class AppState;
class Clipboard;
class Clock;
class SessionWatch;
class Vocabulary;
} // namespace ravlo

namespace ravlo::shell {
class HistoryActions;
}

namespace ravlo::settings {

// What the main window's content pages are built from, each time their pane is selected. Every
// member must outlive the SettingsView that is given it.
struct PageSources {
    AppState &state;
    // The learned words and noted words (Home, Your words, the sidebar's count badge).
    Vocabulary &vocabulary;
    // What the History page's corrections and removals call.
    shell::HistoryActions &historyActions;
    // "Now" of the Home and History pages.
    Clock &clock;
    // Where the History page copies a dictation.
    Clipboard &clipboard;
    // The session whose screens and activity decide, with the window, whether the aura views of
    // the window animate; null: the window alone decides.
    SessionWatch *session = nullptr;
};

} // namespace ravlo::settings
