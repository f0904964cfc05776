#include "Capitals.h"

#include "Log.h"
#include "Unicode.h"

#include <hunspell.hxx>

#include <fstream>
#include <stdexcept>
#include <unordered_map>

#ifndef RAVLO_HUNSPELL_DICTIONARY
#error "RAVLO_HUNSPELL_DICTIONARY must name the Hunspell dictionary (without .aff/.dic)"
#endif

namespace ravlo::helper {

// Hunspell answers whether a spelling is correct, but not how the dictionary writes a word:
// it takes "MCDONALD" (any word in capitals) and refuses "mcdonald" and "Mcdonald". So the
// entries whose capitals are more than a first letter ("NASA", "McDonald", "iPhone") are kept
// beside it, by their lower-case form.
struct Capitals::Dictionary {
    Dictionary(const std::string &affixFile, const std::string &dictionaryFile)
        : hunspell(affixFile.c_str(), dictionaryFile.c_str())
    {}

    Hunspell hunspell;
    std::unordered_map<std::string, std::string> innerCapitals;
};

namespace {

// An entry's word: the text before its flags ("NASA/M" -> "NASA"). Hunspell writes a slash
// inside a word as "\/", which no English entry uses; such a line is skipped.
std::string_view entryWord(std::string_view line)
{
    const std::size_t slash = line.find('/');
    std::string_view word = line.substr(0, slash);
    const std::size_t blank = word.find_first_of(" \t\r");
    word = word.substr(0, blank);
    return word.find('\\') == std::string_view::npos ? word : std::string_view();
}

// Whether the word's capitals go beyond its first letter: "NASA", "McDonald", "iPhone".
bool hasInnerCapitals(std::string_view word)
{
    return Unicode::hasUpper(word) && word != Unicode::upperFirst(Unicode::lower(word));
}

std::unordered_map<std::string, std::string> readInnerCapitals(const std::string &dictionaryFile)
{
    std::ifstream in(dictionaryFile);
    if (!in)
        throw std::runtime_error("cannot read " + dictionaryFile);
    std::unordered_map<std::string, std::string> entries;
    std::string line;
    std::getline(in, line); // the entry count
    while (std::getline(in, line)) {
        const std::string_view word = entryWord(line);
        if (hasInnerCapitals(word))
            entries.emplace(Unicode::lower(word), std::string(word));
    }
    return entries;
}

} // namespace

std::unique_ptr<Capitals::Dictionary> Capitals::load(const std::filesystem::path &dictionary)
{
    const std::string affixFile = dictionary.string() + ".aff";
    const std::string dictionaryFile = dictionary.string() + ".dic";
    for (const std::string &file : {affixFile, dictionaryFile}) {
        if (!std::ifstream(file))
            throw std::runtime_error("the English dictionary " + file + " is missing");
    }
    // Hunspell reports no failure of its own: an unreadable file leaves it without words.
    auto loaded = std::make_unique<Dictionary>(affixFile, dictionaryFile);
    if (loaded->hunspell.get_dict_encoding() != "UTF-8")
        throw std::runtime_error("the English dictionary " + dictionaryFile + " is not in UTF-8");
    loaded->innerCapitals = readInnerCapitals(dictionaryFile);
    return loaded;
}

namespace {

// Longer than any English word: such a "word" is not looked up (its prefixes would cost time
// in the square of its length).
constexpr std::size_t kLongestWordBytes = 64;

// Lower-case letters with apostrophes: the words worth asking about (no digits, hyphens or
// other marks, which no capital-only entry holds).
bool isPlainWord(std::string_view word)
{
    if (word.size() > kLongestWordBytes)
        return false;
    bool letter = false;
    for (const char c : word) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x80 || (c >= 'a' && c <= 'z'))
            letter = true;
        else if (c != '\'')
            return false;
    }
    return letter;
}

} // namespace

Capitals::Capitals(std::filesystem::path dictionary)
    : loading_(std::async(std::launch::async, [dictionary = std::move(dictionary)] {
          try {
              return load(dictionary);
          } catch (const std::exception &error) {
              Log::warning(std::string(error.what()) + "; names, days and months keep the recogniser's lower case");
              return std::unique_ptr<Dictionary>();
          }
      }))
{}

Capitals::~Capitals() = default;

std::filesystem::path Capitals::installedDictionary()
{
    return RAVLO_HUNSPELL_DICTIONARY;
}

Capitals::Dictionary *Capitals::dictionary() const
{
    if (!loadDone_) {
        loadDone_ = true;
        dictionary_ = loading_.get();
    }
    return dictionary_.get();
}

bool Capitals::loaded() const
{
    const std::lock_guard lock(mutex_);
    return dictionary() != nullptr;
}

std::optional<std::string> Capitals::spellingOf(std::string_view word) const
{
    if (!isPlainWord(word))
        return std::nullopt;
    const std::lock_guard lock(mutex_);
    Dictionary *d = dictionary();
    if (d == nullptr)
        return std::nullopt;
    Hunspell &hunspell = d->hunspell;
    const std::string lower(word);
    if (hunspell.spell(lower))
        return std::nullopt;
    if (std::string capital = Unicode::upperFirst(lower); hunspell.spell(capital))
        return capital;
    // The longest entry with inner capitals that begins the word, with the rest of the word as
    // its affix ("nasa's" -> "NASA" + "'s"), when the dictionary takes the whole.
    for (std::size_t length = lower.size(); length > 0; --length) {
        const auto entry = d->innerCapitals.find(lower.substr(0, length));
        if (entry == d->innerCapitals.end())
            continue;
        std::string spelling = entry->second + lower.substr(length);
        if (hunspell.spell(spelling))
            return spelling;
    }
    return std::nullopt;
}

} // namespace ravlo::helper
