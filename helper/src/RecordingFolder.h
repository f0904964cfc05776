#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

namespace ravlo::helper {

// Kept recordings: raw 32-bit little-endian float samples at 16 kHz, one file per utterance,
// named "<utterance id>.f32" where the id is one the engine made (`RandomId`), with mode 0600.
//
// A recording is written in two steps so that it never exists without its dictation's row:
// `draft` writes it whole under "<name>.part" (synced to disk), the caller inserts the row,
// then `Draft::place` renames it into place. An engine killed between the steps leaves a
// draft, which the start-up sweep (`StorageOps::sweepRecordings`) places when its row exists
// and removes otherwise. Only files with these two forms of name are ever touched here.
class RecordingFolder {
public:
    explicit RecordingFolder(std::filesystem::path folder) : folder_(std::move(folder)) {}

    // A recording written under its temporary name; removed when the object goes unless placed.
    class Draft {
    public:
        Draft(Draft &&other) noexcept;
        Draft &operator=(Draft &&) = delete;
        ~Draft();

        const std::string &fileName() const { return fileName_; } // the name once placed
        // Renames the draft into place; throws std::runtime_error when it cannot (the draft is
        // removed then).
        void place();

    private:
        friend class RecordingFolder;
        Draft(std::filesystem::path folder, std::string fileName);

        std::filesystem::path folder_;
        std::string fileName_;
        bool pending_ = true;
    };

    // Held while the rows and the recordings change together (a dictation kept with its
    // recording, every recording removed), so that whenever it is free every recording has
    // the dictation that holds it. Writing a draft needs no lock.
    std::unique_lock<std::mutex> lock() { return std::unique_lock(mutex_); }

    // Writes the recording under its temporary name. Throws std::runtime_error when it cannot.
    Draft draft(const std::string &utteranceId, const std::vector<float> &samples);
    // Removes one recording by the name `draft` gave; a name of another form is refused.
    bool remove(const std::string &fileName);
    // Removes every recording; answers how many there were.
    std::size_t removeAll();
    std::uint64_t bytes() const;

    // The regular files named as recordings, and the drafts (by the name they would take once
    // placed), in no particular order.
    std::vector<std::string> recordingNames() const;
    std::vector<std::string> draftNames() const;
    // Renames the draft of `fileName` into place, or removes it; false when that fails.
    bool placeDraft(const std::string &fileName);
    bool removeDraft(const std::string &fileName);
    bool contains(const std::string &fileName) const;

    static bool isRecordingName(const std::string &fileName);

private:
    // The names of the regular files (not links) that pass `accept`.
    std::vector<std::string> regularFiles(bool (*accept)(const std::string &)) const;

    std::filesystem::path folder_;
    std::mutex mutex_;
};

} // namespace ravlo::helper
