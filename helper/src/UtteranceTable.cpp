/*
 * Keeps dictations in the utterances table and their corrections in the edits table. Whole-row
 * reads go through rows, which builds the select, lets the caller bind its parameters and turns
 * each result row into an Utterance with rowOf. The lock is taken before the first statement and
 * held until the method returns, so a read and the update that follows it see the same rows.
 * recordEdit and remove change both tables and wrap those changes in a transaction.
 */
#include "UtteranceTable.h"

#include <functional>

#include "Database.h"
#include "Statement.h"

namespace ravlo::helper {
namespace {

// rowOf reads these columns by position, from id at 0 to edited_from at 14. A column added or
// moved here needs the same change there.
constexpr const char *kColumns = "id, created_at, raw_text, final_text, text, duration_s, latency_s, speech_s, "
                                 "app_name, app_bundle_id, field_kind, audio_file, inserted, edited, edited_from";

Utterance rowOf(const Statement &s)
{
    Utterance u;
    u.id = s.text(0);
    u.createdAt = s.real(1);
    u.rawText = s.text(2);
    u.finalText = s.text(3);
    u.text = s.text(4);
    u.durationS = s.real(5);
    u.latencyS = s.real(6);
    u.speechS = s.real(7);
    u.appName = s.optionalText(8);
    u.appBundleId = s.optionalText(9);
    u.fieldKind = s.optionalText(10);
    u.audioFile = s.optionalText(11);
    // The flags are stored as integers, and any value but 0 reads as true.
    u.inserted = s.integer(12) != 0;
    u.edited = s.integer(13) != 0;
    u.editedFrom = s.optionalText(14);
    return u;
}

// The tail is pasted into the SQL as it stands, so it has to be fixed text; values belong in bound
// parameters.
std::string select(const char *tail)
{
    return std::string("SELECT ") + kColumns + " FROM utterances " + tail;
}

} // namespace

void UtteranceTable::insert(const Utterance &u)
{
    auto lock = db_.lock();
    // editedFrom is not among the stored columns: recordEdit fills edited_from at the first
    // correction.
    Statement s(db_, "INSERT INTO utterances(id, created_at, raw_text, final_text, text, duration_s, latency_s, "
                     "speech_s, app_name, app_bundle_id, field_kind, audio_file, inserted, edited) "
                     "VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14)");
    s.bind(1, u.id).bind(2, u.createdAt).bind(3, u.rawText).bind(4, u.finalText).bind(5, u.text);
    s.bind(6, u.durationS).bind(7, u.latencyS).bind(8, u.speechS).bind(9, u.appName).bind(10, u.appBundleId);
    s.bind(11, u.fieldKind).bind(12, u.audioFile).bind(13, u.inserted).bind(14, u.edited);
    s.run();
}

std::vector<Utterance> UtteranceTable::newest(std::int64_t limit)
{
    // rowid settles equal times: of two dictations with the same created_at, the one with the
    // higher rowid comes first.
    return rows("ORDER BY created_at DESC, rowid DESC LIMIT ?1", [limit](Statement &s) { s.bind(1, limit); });
}

std::vector<Utterance> UtteranceTable::since(double since)
{
    return rows("WHERE created_at >= ?1 ORDER BY created_at ASC, rowid ASC",
                [since](Statement &s) { s.bind(1, since); });
}

std::vector<Utterance> UtteranceTable::edited(std::int64_t limit)
{
    return rows("WHERE edited = 1 ORDER BY created_at DESC, rowid DESC LIMIT ?1",
                [limit](Statement &s) { s.bind(1, limit); });
}

std::vector<Utterance> UtteranceTable::rows(const char *tail, const std::function<void(Statement &)> &bind)
{
    auto lock = db_.lock();
    // The string is kept in a local so that the pointer given to the statement stays valid while
    // the rows are read.
    const std::string sql = select(tail);
    Statement s(db_, sql.c_str());
    // The parameters have to be bound before the first step runs the query.
    bind(s);
    std::vector<Utterance> result;
    while (s.step())
        result.push_back(rowOf(s));
    return result;
}

bool UtteranceTable::markInserted(const std::string &id)
{
    auto lock = db_.lock();
    Statement s(db_, "UPDATE utterances SET inserted = 1 WHERE id = ?1");
    s.bind(1, id).run();
    // The count covers rows the WHERE matched, so marking an utterance that is already inserted
    // still answers true.
    return s.changes() > 0;
}

bool UtteranceTable::recordEdit(const std::string &id, const std::string &before, const std::string &after,
                                const std::string &source, double at)
{
    auto lock = db_.lock();
    Database::Transaction transaction(db_);
    // COALESCE keeps the first original. Correcting "a" to "b" sets edited_from to "a"; correcting
    // "b" to "c" leaves it at "a", while the edits table gets a row for both steps.
    Statement update(db_, "UPDATE utterances SET text = ?2, edited = 1, edited_from = COALESCE(edited_from, ?3) "
                          "WHERE id = ?1");
    update.bind(1, id).bind(2, after).bind(3, before).run();
    // An unknown id leaves before the insert and without a commit, so no edit row is written for a
    // missing utterance.
    if (update.changes() == 0)
        return false;
    Statement insert(db_, "INSERT INTO edits(utterance_id, at, source, before, after) VALUES(?1, ?2, ?3, ?4, ?5)");
    insert.bind(1, id).bind(2, at).bind(3, source).bind(4, before).bind(5, after).run();
    transaction.commit();
    return true;
}

UtteranceTable::Removed UtteranceTable::remove(const std::string &id)
{
    auto lock = db_.lock();
    Removed removed;
    {
        // The file name has to be read before the delete, which takes it away with the row. The
        // inner block ends this statement's life before the transaction starts.
        Statement s(db_, "SELECT audio_file FROM utterances WHERE id = ?1");
        s.bind(1, id);
        if (!s.step())
            return removed;
        removed.found = true;
        removed.audioFile = s.optionalText(0);
    }
    Database::Transaction transaction(db_);
    // The edits go first, so none is left pointing at a deleted utterance, and the one commit
    // covers both deletes.
    Statement(db_, "DELETE FROM edits WHERE utterance_id = ?1").bind(1, id).run();
    Statement(db_, "DELETE FROM utterances WHERE id = ?1").bind(1, id).run();
    transaction.commit();
    return removed;
}

std::vector<std::string> UtteranceTable::clearRecordings()
{
    auto lock = db_.lock();
    // The names are collected before the update erases them. recordingNames takes the lock again
    // while it is held here, so the lock has to allow the same thread to enter twice.
    std::vector<std::string> names = recordingNames();
    Statement(db_, "UPDATE utterances SET audio_file = NULL WHERE audio_file IS NOT NULL").run();
    return names;
}

std::vector<std::string> UtteranceTable::clearRecordingsBefore(double cutoff)
{
    auto lock = db_.lock();
    std::vector<std::string> names;
    // The select and the update below use the same condition under one lock, so the names answered
    // are the names cleared. A dictation created exactly at the cutoff keeps its recording.
    Statement select(db_, "SELECT audio_file FROM utterances WHERE audio_file IS NOT NULL AND created_at < ?1");
    select.bind(1, cutoff);
    while (select.step())
        names.push_back(select.text(0));
    Statement(db_, "UPDATE utterances SET audio_file = NULL WHERE audio_file IS NOT NULL AND created_at < ?1")
        .bind(1, cutoff)
        .run();
    return names;
}

std::vector<std::string> UtteranceTable::recordingNames()
{
    auto lock = db_.lock();
    std::vector<std::string> names;
    // A name held by two dictations is answered twice.
    Statement s(db_, "SELECT audio_file FROM utterances WHERE audio_file IS NOT NULL");
    while (s.step())
        names.push_back(s.text(0));
    return names;
}

void UtteranceTable::forgetRecording(const std::string &fileName)
{
    auto lock = db_.lock();
    Statement(db_, "UPDATE utterances SET audio_file = NULL WHERE audio_file = ?1").bind(1, fileName).run();
}

CorpusFigures UtteranceTable::figures()
{
    auto lock = db_.lock();
    // SUM over an empty table gives NULL, which COALESCE turns into 0. COUNT(audio_file) skips
    // NULLs and so counts only dictations with a recording.
    Statement s(db_, "SELECT COUNT(*), COALESCE(SUM(duration_s), 0), COALESCE(SUM(edited), 0), "
                     "COUNT(audio_file) FROM utterances");
    CorpusFigures f;
    if (s.step()) {
        f.utterances = s.integer(0);
        // Durations are stored in seconds: a sum of 90 gives 1.5 minutes.
        f.minutes = s.real(1) / 60.0;
        f.edited = s.integer(2);
        f.recordings = s.integer(3);
    }
    return f;
}

} // namespace ravlo::helper
