#pragma once

#include <shell/panes/page/CardSection.h>

#include <engine/protocol/CandidatesReply.h>

#include <QList>
#include <QWidget>

#include <vector>

namespace ravlo::shell {

class CandidateRow;

// The noted words of the Your words pane: the GroupTitle "Noted" with the detail "correct one
// once more and it's learned" over a card holding one CandidateRow for each of the first six
// candidates, in the engine's order, with a hairline between rows (inset 18). The rows' requests
// are passed on. GUI thread only.
class NotedSection : public CardSection {
    Q_OBJECT
public:
    static constexpr std::size_t kMaxRows = 6;
    static constexpr double kDividerInset = 18;

    explicit NotedSection(QWidget *parent = nullptr);

    // Shows the first six of `candidates`; the same candidates as shown change nothing.
    void setCandidates(const std::vector<TermCandidate> &candidates);

    const QList<CandidateRow *> &rows() const { return rows_; }
    // The row of the candidate heard as `heard`, or null.
    CandidateRow *row(const QString &heard) const;

signals:
    void learnRequested(const QString &heard, const QString &meant);

private:
    std::vector<TermCandidate> shown_;
    QList<CandidateRow *> rows_;
    QList<QWidget *> dividers_;
};

} // namespace ravlo::shell
