#pragma once

#include "../Spelling.h"

#include <memory>

class Hunspell;

namespace ravlo {

// The spell checker over Hunspell and a dictionary in its format (by default the system's
// US English one from hunspell-en-us). The dictionary is loaded once, in the constructor.
// The dictionary must be encoded in UTF-8, as en_US is.
class HunspellSpelling final : public Spelling {
    Q_OBJECT
public:
    static constexpr char kAffixFile[] = "/usr/share/hunspell/en_US.aff";
    static constexpr char kDictionaryFile[] = "/usr/share/hunspell/en_US.dic";

    explicit HunspellSpelling(QObject *parent = nullptr);
    // A dictionary of one's own: its affix file and its word list.
    HunspellSpelling(const QString &affixFile, const QString &dictionaryFile, QObject *parent = nullptr);
    ~HunspellSpelling() override;

    bool isCorrectWord(const QString &word) const override;
    std::optional<QString> loadProblem() const override { return problem_; }

private:
    void load(const QString &affixFile, const QString &dictionaryFile);

    std::unique_ptr<Hunspell> hunspell_;
    std::optional<QString> problem_;
};

} // namespace ravlo
