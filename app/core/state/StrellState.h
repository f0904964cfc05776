#pragma once

#include <QMetaType>
#include <QString>

namespace ravlo {

// The state of the dictation machine as the user sees it: the HUD, the tray icon and the panes
// all draw from AppState::strellState. Two of the cases carry a text: an announcement (a short
// message while the machine rests) and an error (a failure message, which returns to idle by
// itself). A value type: equal when the case and the text are equal.
//
// Cases in order: announcing(text), error(text), idle, listening, speaking, preparing,
// transcribing, inserting. listening to inserting are the busy states; idle, announcing and
// error are the resting states.
class StrellState {
public:
    enum class Case { announcing, error, idle, listening, speaking, preparing, transcribing, inserting };

    StrellState() = default; // idle
    static StrellState announcing(QString text) { return {Case::announcing, std::move(text)}; }
    static StrellState error(QString text) { return {Case::error, std::move(text)}; }
    static StrellState idle() { return {Case::idle, {}}; }
    static StrellState listening() { return {Case::listening, {}}; }
    static StrellState speaking() { return {Case::speaking, {}}; }
    static StrellState preparing() { return {Case::preparing, {}}; }
    static StrellState transcribing() { return {Case::transcribing, {}}; }
    static StrellState inserting() { return {Case::inserting, {}}; }

    Case kind() const { return case_; }
    // The announcement's or the error's text; empty for the other cases.
    const QString &text() const { return text_; }

    bool is(Case c) const { return case_ == c; }
    bool isAnnouncement() const { return case_ == Case::announcing; }
    bool isError() const { return case_ == Case::error; }
    // listening, speaking, preparing, transcribing or inserting.
    bool isBusy() const;
    // Recording: listening or speaking.
    bool isRecording() const { return case_ == Case::listening || case_ == Case::speaking; }
    // idle or an announcement: where a new dictation or the readiness message may begin.
    bool isAtRest() const { return case_ == Case::idle || case_ == Case::announcing; }

    // True only for an announcement that warns: its text contains "needs" or begins with
    // "Didn't catch that", "Ignored,", "Hold " or "Couldn't type". The HUD and the tray style
    // it as a warning.
    bool isWarning() const;

    // "idle", "announcing(Ready, …)", … for logs and test messages.
    QString describe() const;

    friend bool operator==(const StrellState &, const StrellState &) = default;

private:
    StrellState(Case c, QString text) : case_(c), text_(std::move(text)) {}

    Case case_ = Case::idle;
    QString text_;
};

} // namespace ravlo

Q_DECLARE_METATYPE(ravlo::StrellState)
