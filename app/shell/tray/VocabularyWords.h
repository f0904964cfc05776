#pragma once

#include "LearnedWords.h"

namespace ravlo {
class Vocabulary;
}

namespace ravlo::shell {

// The application's vocabulary as the panel's learned words. `vocabulary` must outlive it.
class VocabularyWords final : public LearnedWords {
    Q_OBJECT
public:
    explicit VocabularyWords(Vocabulary &vocabulary, QObject *parent = nullptr);

    const std::optional<DictionaryReply> &dictionary() const override;
    void refreshDictionary() override;

private:
    Vocabulary &vocabulary_;
};

} // namespace ravlo::shell
