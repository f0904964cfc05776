/*
 * Stores terms and the corrections that support them in two SQL tables linked by the key of the
 * heard words and the meant text. Counts are derived from the sightings when they are read, so
 * changing an utterance's sightings changes the figures of its terms and candidates without
 * touching the terms table. Context lists are kept as JSON text in one column. Operations that
 * need several writes wrap them in a transaction, so readers do not see half of a change.
 */
#include "TermTable.h"

#include "Database.h"
#include "Statement.h"

#include <nlohmann/json.hpp>

#include <algorithm>

namespace ravlo::helper {
namespace {

// The replace handler matters: by default, dumping a string that is not valid UTF-8 throws,
// whereas here the bad bytes become replacement characters and the row can still be saved.
std::string contextText(const std::vector<std::string> &context)
{
    return nlohmann::json(context).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::vector<std::string> contextWords(const std::string &text)
{
    // Parsing is told not to throw. Malformed text yields a discarded value, which is not an
    // array, so a damaged column reads as an empty context instead of failing the whole query.
    // Items that are not strings are skipped.
    const nlohmann::json value = nlohmann::json::parse(text, nullptr, false);
    std::vector<std::string> context;
    if (value.is_array()) {
        for (const auto &item : value) {
            if (item.is_string())
                context.push_back(item.get<std::string>());
        }
    }
    return context;
}

// `termOf` reads these columns by position, so both must change together, and a query using them
// has to name the table `t`. The last column is the live count: a base count of 2 and three
// sightings of the pair give 5.
constexpr const char *kTermColumns =
    "t.heard, t.meant, t.pinned, t.enabled, t.reason, t.live, t.gated, t.capitals, t.context, "
    "t.base_count + (SELECT COUNT(*) FROM sightings s WHERE s.heard_key = t.heard_key AND s.meant = t.meant)";

Term termOf(const Statement &s)
{
    Term t;
    t.heard = s.text(0);
    t.meant = s.text(1);
    t.pinned = s.integer(2) != 0;
    t.enabled = s.integer(3) != 0;
    t.reason = s.text(4);
    // NULL leaves the optional unset, which is a different state from a stored false.
    if (!s.isNull(5))
        t.live = s.integer(5) != 0;
    t.gated = s.integer(6) != 0;
    t.capitals = s.integer(7) != 0;
    t.context = contextWords(s.text(8));
    t.count = s.integer(9);
    return t;
}

// Appends new words in the order given and stops at the limit, so words merged first have
// priority. With a limit of 4, merging [a, b, c] and then [b, d, e] gives [a, b, c, d].
void mergeContext(std::vector<std::string> &into, const std::vector<std::string> &more, std::size_t limit)
{
    for (const auto &word : more) {
        if (into.size() >= limit)
            return;
        if (std::find(into.begin(), into.end(), word) == into.end())
            into.push_back(word);
    }
}

} // namespace

std::vector<Term> TermTable::all()
{
    // The lock is declared before the statement here and in the other functions, so the statement
    // is destroyed while the lock is still held.
    auto lock = db_.lock();
    const std::string sql =
        std::string("SELECT ") + kTermColumns + " FROM terms t ORDER BY t.updated_at DESC, t.rowid DESC";
    Statement s(db_, sql.c_str());
    std::vector<Term> terms;
    while (s.step())
        terms.push_back(termOf(s));
    return terms;
}

std::optional<Term> TermTable::find(const std::string &heardKey)
{
    auto lock = db_.lock();
    const std::string sql = std::string("SELECT ") + kTermColumns + " FROM terms t WHERE t.heard_key = ?1";
    Statement s(db_, sql.c_str());
    s.bind(1, heardKey);
    if (!s.step())
        return std::nullopt;
    return termOf(s);
}

// `term.count` is not written. It already includes the sightings when it comes from a read, and
// storing it as the base would count them twice; the caller passes the base on its own.
void TermTable::save(const std::string &heardKey, const Term &term, std::int64_t baseCount, double at)
{
    auto lock = db_.lock();
    Statement s(db_,
                "INSERT OR REPLACE INTO terms(heard_key, heard, meant, pinned, enabled, reason, live, gated, "
                "capitals, context, base_count, updated_at) VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12)");
    s.bind(1, heardKey).bind(2, term.heard).bind(3, term.meant).bind(4, term.pinned).bind(5, term.enabled);
    s.bind(6, term.reason);
    if (term.live)
        s.bind(7, *term.live);
    else
        s.bindNull(7);
    s.bind(8, term.gated).bind(9, term.capitals).bind(10, contextText(term.context)).bind(11, baseCount).bind(12, at);
    s.run();
}

// The sightings go in the same transaction as the term. If they stayed, the pair would no longer
// be covered by a term and would show up again among the candidates.
bool TermTable::remove(const std::string &heardKey)
{
    auto lock = db_.lock();
    Database::Transaction transaction(db_);
    Statement removeTerm(db_, "DELETE FROM terms WHERE heard_key = ?1");
    removeTerm.bind(1, heardKey).run();
    // Taken from the first DELETE alone, so the answer is false when only sightings existed, even
    // though those are deleted as well.
    const bool found = removeTerm.changes() > 0;
    Statement(db_, "DELETE FROM sightings WHERE heard_key = ?1").bind(1, heardKey).run();
    transaction.commit();
    return found;
}

// Also renews the change time, which moves the term to the front of `all`. An unknown key updates
// no row and gives false.
bool TermTable::setEnabled(const std::string &heardKey, bool enabled, double at)
{
    auto lock = db_.lock();
    Statement s(db_, "UPDATE terms SET enabled = ?2, updated_at = ?3 WHERE heard_key = ?1");
    s.bind(1, heardKey).bind(2, enabled).bind(3, at).run();
    return s.changes() > 0;
}

// Unlike `setEnabled` it does not report whether the key existed; an unknown key changes nothing.
void TermTable::setLive(const std::string &heardKey, bool live, double at)
{
    auto lock = db_.lock();
    Statement s(db_, "UPDATE terms SET live = ?2, updated_at = ?3 WHERE heard_key = ?1");
    s.bind(1, heardKey).bind(2, live).bind(3, at).run();
}

std::vector<Sighting> TermTable::sightingsOf(const std::string &utteranceId)
{
    auto lock = db_.lock();
    Statement s(db_, "SELECT heard_key, meant, context FROM sightings WHERE utterance_id = ?1");
    s.bind(1, utteranceId);
    std::vector<Sighting> sightings;
    while (s.step())
        sightings.push_back({s.text(0), s.text(1), contextWords(s.text(2))});
    return sightings;
}

// Deleting first makes this a full replacement: pairs missing from the new list disappear, and an
// empty list just clears the utterance. The transaction keeps counts from being read between the
// two steps.
void TermTable::replaceSightings(const std::string &utteranceId, const std::vector<Sighting> &sightings, double at)
{
    auto lock = db_.lock();
    Database::Transaction transaction(db_);
    Statement(db_, "DELETE FROM sightings WHERE utterance_id = ?1").bind(1, utteranceId).run();
    for (const Sighting &sighting : sightings) {
        Statement s(db_, "INSERT OR REPLACE INTO sightings(utterance_id, heard_key, meant, context, at) "
                         "VALUES(?1, ?2, ?3, ?4, ?5)");
        s.bind(1, utteranceId).bind(2, sighting.heardKey).bind(3, sighting.meant);
        s.bind(4, contextText(sighting.context)).bind(5, at).run();
    }
    transaction.commit();
}

void TermTable::removeSightingsOf(const std::string &utteranceId)
{
    auto lock = db_.lock();
    Statement(db_, "DELETE FROM sightings WHERE utterance_id = ?1").bind(1, utteranceId).run();
}

std::int64_t TermTable::sightingCount(const std::string &heardKey, const std::string &meant)
{
    auto lock = db_.lock();
    Statement s(db_, "SELECT COUNT(*) FROM sightings WHERE heard_key = ?1 AND meant = ?2");
    s.bind(1, heardKey).bind(2, meant);
    return s.step() ? s.integer(0) : 0;
}

// Tells whether a pair has support beyond one utterance. If it was corrected in utterances a and
// b, leaving out a gives 1; leaving out an utterance that does not hold the pair gives the full
// count.
std::int64_t TermTable::sightingCountOutside(const std::string &heardKey, const std::string &meant,
                                             const std::string &utteranceId)
{
    auto lock = db_.lock();
    Statement s(db_, "SELECT COUNT(*) FROM sightings WHERE heard_key = ?1 AND meant = ?2 AND utterance_id != ?3");
    s.bind(1, heardKey).bind(2, meant).bind(3, utteranceId);
    return s.step() ? s.integer(0) : 0;
}

// A pair is left out only if a term has both its key and its meant text, so a different correction
// of an already learned word is still listed. The heard text returned is the stored key, not the
// original spelling.
std::vector<Candidate> TermTable::candidates(std::int64_t minimum)
{
    auto lock = db_.lock();
    Statement s(db_, "SELECT s.heard_key, s.meant, COUNT(*), MAX(s.at) FROM sightings s "
                     "WHERE NOT EXISTS (SELECT 1 FROM terms t WHERE t.heard_key = s.heard_key AND t.meant = s.meant) "
                     "GROUP BY s.heard_key, s.meant HAVING COUNT(*) >= ?1 ORDER BY COUNT(*) DESC, MAX(s.at) DESC");
    s.bind(1, minimum);
    std::vector<Candidate> found;
    while (s.step()) {
        Candidate c;
        c.heard = s.text(0);
        c.meant = s.text(1);
        c.count = s.integer(2);
        c.reason = c.count == 1 ? "corrected once" : "corrected " + std::to_string(c.count) + " times";
        found.push_back(std::move(c));
    }
    // A second pass collects up to four distinct context words for each pair, newest sightings
    // first, so recent neighbours win when there are more.
    for (Candidate &c : found) {
        Statement context(
            db_, "SELECT context FROM sightings WHERE heard_key = ?1 AND meant = ?2 ORDER BY at DESC, rowid DESC");
        context.bind(1, c.heard).bind(2, c.meant);
        while (context.step())
            mergeContext(c.context, contextWords(context.text(0)), 4);
    }
    return found;
}

// Counts pairs that have become terms too, which `candidates` leaves out.
std::int64_t TermTable::pairCount()
{
    auto lock = db_.lock();
    Statement s(db_, "SELECT COUNT(*) FROM (SELECT DISTINCT heard_key, meant FROM sightings)");
    return s.step() ? s.integer(0) : 0;
}

} // namespace ravlo::helper
