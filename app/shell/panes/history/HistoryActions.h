#pragma once

#include <QObject>
#include <QString>

#include <functional>

namespace ravlo {
class Vocabulary;
}

namespace ravlo::shell {

// What the History pane asks of the vocabulary: report a correction of an entry, forget an entry.
// Both return at once; `done` runs on the GUI thread when the request has been handled, and not
// at all once the object that runs it is gone. The "Retry" of a recording not transcribed is
// passed on as retryRequested(), which the composition root connects to the retry. GUI thread
// only.
class HistoryActions : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // The user corrected entry `entryID` to `corrected` (an unchanged text changes nothing).
    virtual void reportCorrection(const QString &entryID, const QString &corrected, std::function<void()> done) = 0;
    // The user removed entry `entryID`: it leaves the history and nothing is learned from it.
    virtual void discard(const QString &entryID, std::function<void()> done) = 0;
    // The user asked to send the recording of entry `entryID` again.
    void retry(const QString &entryID) { emit retryRequested(entryID); }

signals:
    void retryRequested(const QString &entryID);
};

// The application's vocabulary as the pane's actions. `vocabulary` must outlive it.
class VocabularyHistoryActions final : public HistoryActions {
    Q_OBJECT
public:
    explicit VocabularyHistoryActions(Vocabulary &vocabulary, QObject *parent = nullptr);

    void reportCorrection(const QString &entryID, const QString &corrected, std::function<void()> done) override;
    void discard(const QString &entryID, std::function<void()> done) override;

private:
    Vocabulary &vocabulary_;
};

} // namespace ravlo::shell
