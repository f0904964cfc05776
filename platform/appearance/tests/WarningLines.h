#pragma once

// Collects the warning lines this process logs while it lives, each as "category: message",
// for tests of layers that say what went wrong in the log. One at a time.

#include <QString>
#include <QtGlobal>

#include <vector>

namespace ravlo::testing {

class WarningLines {
public:
    WarningLines() : previous_(qInstallMessageHandler(&WarningLines::record)) { lines().clear(); }
    ~WarningLines() { qInstallMessageHandler(previous_); }
    WarningLines(const WarningLines &) = delete;
    WarningLines &operator=(const WarningLines &) = delete;

    const std::vector<QString> &seen() const { return lines(); }

private:
    static std::vector<QString> &lines()
    {
        static std::vector<QString> collected;
        return collected;
    }
    static void record(QtMsgType type, const QMessageLogContext &context, const QString &message)
    {
        if (type == QtWarningMsg)
            lines().push_back(QString::fromLatin1(context.category ? context.category : "default") +
                              QStringLiteral(": ") + message);
    }

    QtMessageHandler previous_;
};

} // namespace ravlo::testing
