#pragma once

// Collects the lines this process logs while it lives, at every level, each as
// "category: message", for the tests that check what the instance layer says. One at a time;
// lines may come from any thread (the recording is locked), and are read once they have come.

#include <QString>
#include <QtGlobal>

#include <mutex>
#include <vector>

namespace ravlo::testing {

class LogLines {
public:
    LogLines() : previous_(qInstallMessageHandler(&LogLines::record)) { lines().clear(); }
    ~LogLines() { qInstallMessageHandler(previous_); }
    LogLines(const LogLines &) = delete;
    LogLines &operator=(const LogLines &) = delete;

    const std::vector<QString> &seen() const { return lines(); }

private:
    static std::vector<QString> &lines()
    {
        static std::vector<QString> collected;
        return collected;
    }
    static void record(QtMsgType, const QMessageLogContext &context, const QString &message)
    {
        static std::mutex recording;
        const std::lock_guard lock(recording);
        lines().push_back(QString::fromLatin1(context.category ? context.category : "default") + QStringLiteral(": ") +
                          message);
    }

    QtMessageHandler previous_;
};

} // namespace ravlo::testing
