#include "SystemLog.h"

#include "Log.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <sys/uio.h>
#include <syslog.h>
#include <systemd/sd-journal.h>

namespace ravlo::SystemLog {
namespace {

// The handler that was installed before ours, when it was not Qt's default one.
std::atomic<QtMessageHandler> previousHandler{nullptr};

bool isApplicationCategory(const char *category)
{
    using Category = const QLoggingCategory &(*)();
    for (const Category own : {&Log::app, &Log::injection, &Log::account, &Log::telemetry}) {
        if (std::strcmp(category, own().categoryName()) == 0)
            return true;
    }
    return false;
}

void sendToJournal(const std::vector<QByteArray> &fields)
{
    std::vector<iovec> parts;
    parts.reserve(fields.size());
    for (const QByteArray &field : fields)
        parts.push_back({const_cast<char *>(field.constData()), static_cast<size_t>(field.size())});
    // A journal that cannot be reached must not stop the program; standard error still has
    // the line.
    sd_journal_sendv(parts.data(), static_cast<int>(parts.size()));
}

void writeToStandardError(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    const QByteArray line = qFormatLogMessage(type, context, message).toUtf8();
    std::fprintf(stderr, "%s\n", line.constData());
    std::fflush(stderr);
}

void handleMessage(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    sendToJournal(journalFields(type, context.category, message));
    if (const QtMessageHandler previous = previousHandler.load())
        previous(type, context, message);
    else
        writeToStandardError(type, context, message);
}

} // namespace

int priorityFor(QtMsgType type)
{
    switch (type) {
    case QtDebugMsg:
        return LOG_DEBUG;
    case QtInfoMsg:
        return LOG_INFO;
    case QtWarningMsg:
        return LOG_WARNING;
    case QtCriticalMsg:
        return LOG_ERR;
    case QtFatalMsg:
        return LOG_CRIT;
    }
    return LOG_NOTICE;
}

std::vector<QByteArray> journalFields(QtMsgType type, const char *category, const QString &message)
{
    const char *name = category ? category : "default";
    std::vector<QByteArray> fields{
        "MESSAGE=" + message.toUtf8(),
        "PRIORITY=" + QByteArray::number(priorityFor(type)),
        QByteArrayLiteral("SYSLOG_IDENTIFIER=ravlo"),
        "CATEGORY=" + QByteArray(name),
    };
    if (isApplicationCategory(name))
        fields.push_back(QByteArrayLiteral("SUBSYSTEM=") + Log::kSubsystem);
    return fields;
}

void install()
{
    // Qt hands out its default handler only as the answer to an install made while no handler
    // is set: clearing first makes the second call return it, so it can be told apart.
    const QtMessageHandler before = qInstallMessageHandler(nullptr);
    const QtMessageHandler qtDefault = qInstallMessageHandler(handleMessage);
    if (before != handleMessage)
        previousHandler.store(before == qtDefault ? nullptr : before);
}

} // namespace ravlo::SystemLog
