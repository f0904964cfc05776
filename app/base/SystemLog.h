#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>

#include <vector>

namespace ravlo {

// The system log: every Qt message of the process goes to the journal (journald, through
// sd_journal) and, as a readable line, to standard error.
//
// A journal entry carries MESSAGE, PRIORITY (syslog levels, see priorityFor), SYSLOG_IDENTIFIER
// "ravlo", CATEGORY (the Qt logging category's name, for example "app" or "default"), and
// SUBSYSTEM "ai.corvanel.app" when the category is one of the application's own (Log.h).
// Writers mark private values themselves ("<private>"); this sink writes what it is given.
namespace SystemLog {

// Installs the message handler for the whole process; safe to call more than once. A handler
// installed before (other than Qt's default one) keeps receiving every message after the
// journal has it, and then writes the standard-error line itself; otherwise this handler
// writes the line (formatted with qFormatLogMessage, so QT_MESSAGE_PATTERN applies). The
// handler may run on any thread.
void install();

// The syslog priority of a Qt message type: debug 7, info 6, warning 4, critical 3 (error),
// fatal 2 (critical: the process aborts after it).
int priorityFor(QtMsgType type);

// The journal fields of one message, each "NAME=value" in UTF-8, in the order listed above.
// `category` may be null (read as "default").
std::vector<QByteArray> journalFields(QtMsgType type, const char *category, const QString &message);

} // namespace SystemLog
} // namespace ravlo
