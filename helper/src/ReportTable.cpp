/*
 * Writes the application's reports to the database and counts them. Captures and insertions gain a
 * row per report, while the client state is a single row that is overwritten. Each function holds
 * the database lock until it returns, so its statements run as one step with respect to other
 * holders of that lock. Values are bound to numbered placeholders, which must stay in step with
 * the column lists.
 */
#include "ReportTable.h"

#include "Database.h"
#include "Statement.h"

namespace ravlo::helper {

void ReportTable::addCapture(const CaptureReport &r, double at)
{
    auto lock = db_.lock();
    Statement s(db_, "INSERT INTO captures(at, outcome, samples, seconds, peak_db, speech_seconds, frames, "
                     "detected_speech, reason) VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9)");
    s.bind(1, at).bind(2, r.outcome).bind(3, r.samples).bind(4, r.seconds).bind(5, r.peakDb);
    s.bind(6, r.speechSeconds).bind(7, r.frames).bind(8, r.detectedSpeech).bind(9, r.reason).run();
}

void ReportTable::addInsertion(const InsertionReport &r, double at)
{
    auto lock = db_.lock();
    Statement s(db_, "INSERT INTO insertions(at, inserted, characters, app, strategy) VALUES(?1, ?2, ?3, ?4, ?5)");
    s.bind(1, at).bind(2, r.inserted).bind(3, r.characters).bind(4, r.app).bind(5, r.strategy).run();
}

void ReportTable::setClientState(const ClientState &state, double at)
{
    auto lock = db_.lock();
    Statement current(db_, "SELECT microphone, accessibility, hotkey_armed, trigger FROM client_state WHERE id = 1");
    if (current.step()) {
        const ClientState stored{current.integer(0) != 0, current.integer(1) != 0, current.integer(2) != 0,
                                 current.text(3)};
        // The time is left out of the comparison, so repeating a state keeps the stored `at`,
        // which therefore tells when the state last changed.
        if (stored == state)
            return;
    }
    // The fixed id 1 makes the insert replace the earlier row instead of adding a second.
    Statement s(db_, "INSERT OR REPLACE INTO client_state(id, at, microphone, accessibility, hotkey_armed, trigger) "
                     "VALUES(1, ?1, ?2, ?3, ?4, ?5)");
    s.bind(1, at).bind(2, state.microphone).bind(3, state.accessibility).bind(4, state.hotkeyArmed);
    s.bind(5, state.trigger).run();
}

std::int64_t ReportTable::captureCount()
{
    auto lock = db_.lock();
    Statement s(db_, "SELECT COUNT(*) FROM captures");
    return s.step() ? s.integer(0) : 0;
}

std::int64_t ReportTable::insertionCount()
{
    auto lock = db_.lock();
    Statement s(db_, "SELECT COUNT(*) FROM insertions");
    return s.step() ? s.integer(0) : 0;
}

} // namespace ravlo::helper
