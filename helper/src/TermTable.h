#pragma once

#include "Term.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace ravlo::helper {

class Database;

// One heard -> meant pair seen in a correction of one utterance.
struct Sighting {
    std::string heardKey; // lower-case words of what the recogniser wrote
    std::string meant;
    std::vector<std::string> context; // lower-case words beside it
};

// A pair seen in corrections but not (yet) a term: the "term_candidates" reply.
struct Candidate {
    std::string heard;
    std::string meant;
    std::int64_t count = 0; // utterances in which it was corrected
    std::string reason;
    std::vector<std::string> context;
};

// The terms and sightings tables. A term's `count` is its base count (from when it was added)
// plus the utterances whose corrections hold its pair. Every function takes the database lock.
class TermTable {
public:
    explicit TermTable(Database &db) : db_(db) {}

    // Most recently changed first.
    std::vector<Term> all();
    std::optional<Term> find(const std::string &heardKey);
    // Inserts or replaces the term stored under `heardKey`.
    void save(const std::string &heardKey, const Term &term, std::int64_t baseCount, double at);
    // Removes the term and every sighting of its heard words; false when there was none.
    bool remove(const std::string &heardKey);
    bool setEnabled(const std::string &heardKey, bool enabled, double at);
    void setLive(const std::string &heardKey, bool live, double at);

    std::vector<Sighting> sightingsOf(const std::string &utteranceId);
    void replaceSightings(const std::string &utteranceId, const std::vector<Sighting> &sightings, double at);
    void removeSightingsOf(const std::string &utteranceId);
    // Utterances whose corrections hold the pair.
    std::int64_t sightingCount(const std::string &heardKey, const std::string &meant);
    // The same, leaving one utterance out.
    std::int64_t sightingCountOutside(const std::string &heardKey, const std::string &meant,
                                      const std::string &utteranceId);

    // Pairs corrected in at least `minimum` utterances that are not terms, most often first.
    std::vector<Candidate> candidates(std::int64_t minimum);
    // Distinct pairs seen in corrections.
    std::int64_t pairCount();

private:
    Database &db_;
};

} // namespace ravlo::helper
