#pragma once

namespace ravlo::helper {

class Database;

// The store's tables, created on first open; `user_version` records the layout so that a
// later layout can migrate an older file instead of losing it.
//
//   utterances  one row per kept dictation: the recogniser's words, the text returned, the
//               text as it reads now (after corrections) and as it read before the first one,
//               timings, target application, the name of its recording in recordings/ (or
//               none), inserted/edited flags
//   edits       every correction: utterance, time, source ("in_place" or "history"), before, after
//   terms       learned and added substitutions (heard_key: lower-case words of `heard`)
//   sightings   heard -> meant pairs seen in the corrections, one per utterance and pair
//   captures, insertions, client_state   the application's reports
//   settings    the engine's own settings, as text values by key
class Schema {
public:
    static constexpr int kVersion = 1;
    // Throws std::runtime_error when the file holds a newer layout than this engine knows.
    static void prepare(Database &db);
};

} // namespace ravlo::helper
