#pragma once

#include <QObject>
#include <QString>

#include <chrono>

class QTextStream;

namespace ravlo {

class AppState;

// Says once in the terminal that dictation works (the engine is ready and the trigger key is
// watched), or why the key cannot be watched, the engine cannot start or the model cannot load,
// and prints every announcement and error, since the terminal is where the user watches RAVLO. GUI thread only;
// `state` and `out` must outlive it.
class TerminalReport : public QObject {
public:
    // An engine that has not answered in this time has failed to start; its log says why.
    static constexpr std::chrono::seconds kEngineWait{30};

    TerminalReport(AppState &state, QTextStream &out);

private:
    void check();
    void follow();
    void engineProblem();

    AppState &state_;
    QTextStream &out_;
    bool said_ = false;
    QString problem_;
    QString loadError_;
    QString shown_;
    QString engineError_;
};

} // namespace ravlo
