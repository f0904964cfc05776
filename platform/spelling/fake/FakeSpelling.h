#pragma once

#include "../Spelling.h"

#include <QSet>
#include <QStringList>

namespace ravlo {

// A scripted spell checker for tests: it knows exactly the words it is given, and judges them
// with the same rules of case, apostrophe and hyphen as the real one (see Spelling.h). Words
// are listed as a dictionary lists them: common words in lower case, names capitalised.
// Questions are counted.
class FakeSpelling final : public Spelling {
    Q_OBJECT
public:
    explicit FakeSpelling(const QStringList &words = {}, QObject *parent = nullptr);

    bool isCorrectWord(const QString &word) const override;
    std::optional<QString> loadProblem() const override { return problem_; }

    // --- scripting ---
    void addWords(const QStringList &words);
    // Makes the dictionary unloadable with `reason` (none: loaded again).
    void setLoadProblem(std::optional<QString> reason) { problem_ = std::move(reason); }

    // The words asked about, in the order asked.
    const QStringList &questions() const { return questions_; }

private:
    bool isListed(const QString &word) const;
    bool isListedWhole(const QString &word) const;

    QSet<QString> words_;
    std::optional<QString> problem_;
    mutable QStringList questions_;
};

} // namespace ravlo
