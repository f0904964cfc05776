/*
 * Brings the store's layout up to date before the tables are used. `prepare` takes the database
 * lock, reads the layout number kept in the database and refuses a store with a higher one before
 * changing anything. It then creates what is absent and records the number in one transaction.
 */
#include "Schema.h"

#include "Database.h"
#include "Statement.h"

#include <stdexcept>
#include <string>

namespace ravlo::helper {
namespace {

// IF NOT EXISTS leaves present tables as they are, so editing a column here does not alter a store
// that already has the table. No foreign keys are declared: deleting an utterance does not by
// itself delete its edits or sightings. The CHECK on `client_state` allows a single row, the one
// `ReportTable` replaces under id 1.
constexpr const char *kTables = R"sql(
CREATE TABLE IF NOT EXISTS utterances(
    id TEXT PRIMARY KEY,
    created_at REAL NOT NULL,
    raw_text TEXT NOT NULL,
    final_text TEXT NOT NULL,
    text TEXT NOT NULL,
    edited_from TEXT,
    duration_s REAL NOT NULL,
    latency_s REAL NOT NULL,
    speech_s REAL NOT NULL,
    app_name TEXT,
    app_bundle_id TEXT,
    field_kind TEXT,
    audio_file TEXT,
    inserted INTEGER NOT NULL DEFAULT 0,
    edited INTEGER NOT NULL DEFAULT 0);
CREATE INDEX IF NOT EXISTS utterances_by_time ON utterances(created_at);
CREATE TABLE IF NOT EXISTS edits(
    id INTEGER PRIMARY KEY,
    utterance_id TEXT NOT NULL,
    at REAL NOT NULL,
    source TEXT NOT NULL,
    before TEXT NOT NULL,
    after TEXT NOT NULL);
CREATE INDEX IF NOT EXISTS edits_by_utterance ON edits(utterance_id);
CREATE TABLE IF NOT EXISTS terms(
    heard_key TEXT PRIMARY KEY,
    heard TEXT NOT NULL,
    meant TEXT NOT NULL,
    pinned INTEGER NOT NULL,
    enabled INTEGER NOT NULL,
    reason TEXT NOT NULL,
    live INTEGER,
    gated INTEGER NOT NULL,
    capitals INTEGER NOT NULL,
    context TEXT NOT NULL,
    base_count INTEGER NOT NULL,
    updated_at REAL NOT NULL);
CREATE TABLE IF NOT EXISTS sightings(
    utterance_id TEXT NOT NULL,
    heard_key TEXT NOT NULL,
    meant TEXT NOT NULL,
    context TEXT NOT NULL,
    at REAL NOT NULL,
    PRIMARY KEY(utterance_id, heard_key, meant));
CREATE INDEX IF NOT EXISTS sightings_by_pair ON sightings(heard_key, meant);
CREATE TABLE IF NOT EXISTS captures(
    id INTEGER PRIMARY KEY,
    at REAL NOT NULL,
    outcome TEXT NOT NULL,
    samples INTEGER NOT NULL,
    seconds REAL NOT NULL,
    peak_db REAL NOT NULL,
    speech_seconds REAL NOT NULL,
    frames INTEGER NOT NULL,
    detected_speech INTEGER NOT NULL,
    reason TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS insertions(
    id INTEGER PRIMARY KEY,
    at REAL NOT NULL,
    inserted INTEGER NOT NULL,
    characters INTEGER NOT NULL,
    app TEXT NOT NULL,
    strategy TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS client_state(
    id INTEGER PRIMARY KEY CHECK (id = 1),
    at REAL NOT NULL,
    microphone INTEGER NOT NULL,
    accessibility INTEGER NOT NULL,
    hotkey_armed INTEGER NOT NULL,
    trigger TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS settings(
    key TEXT PRIMARY KEY,
    value TEXT NOT NULL);
)sql";

// SQLite reports 0 for a database whose number was never set, so a new store passes the check in
// `prepare`. The caller must already hold the lock.
int versionOf(Database &db)
{
    Statement statement(db, "PRAGMA user_version");
    return statement.step() ? static_cast<int>(statement.integer(0)) : 0;
}

} // namespace

void Schema::prepare(Database &db)
{
    auto lock = db.lock();
    const int version = versionOf(db);
    if (version > kVersion)
        throw std::runtime_error("the store was written by a newer engine (layout " + std::to_string(version) + ")");
    Database::Transaction transaction(db);
    db.execute(kTables);
    // Written inside the transaction, so the number is never committed without the tables it
    // describes. It is a literal and does not follow `kVersion` by itself; the two have to be
    // changed together.
    db.execute("PRAGMA user_version = 1");
    transaction.commit();
}

} // namespace ravlo::helper
