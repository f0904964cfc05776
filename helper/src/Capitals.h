#pragma once

#include <filesystem>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace ravlo::helper {

// The words that English writes only with capitals, as the Hunspell dictionary knows them:
// days, months, names, places, "I", and acronyms and names with inner capitals ("NASA",
// "McDonald", "iPhone"), with their affixed forms ("Thursdays", "Margaret's", "NASA's").
//
// A word counts when its lower-case form is not a correct English word and a capitalised form
// is; its spelling is the dictionary's own: the first letter upper-cased when the dictionary
// takes that, else the entry's capitals ("nasa" -> "NASA", "o'neill's" -> "O'Neill's").
//
// The dictionary (about 0.6 s and 8 MB) loads on a thread of its own from construction; the
// first question waits for it. A missing or unreadable dictionary leaves it without words and
// logs one warning: the questions then answer nothing. Safe to use from several threads at
// once (the Hunspell object is not, so questions take turns on a mutex).
class Capitals {
public:
    // `dictionary` is the path of the Hunspell pair without its ending: "<dictionary>.aff" and
    // "<dictionary>.dic".
    explicit Capitals(std::filesystem::path dictionary);
    ~Capitals();
    Capitals(const Capitals &) = delete;
    Capitals &operator=(const Capitals &) = delete;

    // The build's dictionary (RAVLO_HUNSPELL_DICTIONARY, Debian's hunspell-en-us by default).
    static std::filesystem::path installedDictionary();

    // The dictionary's spelling of `word` (lower-case letters with inner apostrophes, as
    // `Words::key` gives) when English writes it only with capitals; nothing otherwise: for an
    // English word in lower case ("march", "bill"), an unknown word, or without a dictionary.
    std::optional<std::string> spellingOf(std::string_view word) const;

    // Whether the dictionary loaded (waits for the load).
    bool loaded() const;

private:
    struct Dictionary;

    // Throws std::runtime_error when the dictionary is missing or unusable.
    static std::unique_ptr<Dictionary> load(const std::filesystem::path &dictionary);
    // Waits for the load; null without a dictionary. Called under mutex_.
    Dictionary *dictionary() const;

    mutable std::mutex mutex_;
    mutable std::future<std::unique_ptr<Dictionary>> loading_;
    mutable std::unique_ptr<Dictionary> dictionary_;
    mutable bool loadDone_ = false;
};

} // namespace ravlo::helper
