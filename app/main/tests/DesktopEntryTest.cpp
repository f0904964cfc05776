// The desktop entry that the package installs: a valid entry that opens addresses of the scheme
// "ravlo" (`ravlo <address>`), whose actions are the windows a later copy may ask the running one
// to open, each run as `ravlo --open=<name>`.

#include <main/AppDelegate.h>

#include <QFile>
#include <QMap>
#include <QProcess>
#include <QStringList>

#include <gtest/gtest.h>

namespace ravlo {
namespace {

// The entry's groups, each a map of its keys.
QMap<QString, QMap<QString, QString>> readEntry(const QString &path)
{
    QMap<QString, QMap<QString, QString>> groups;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return groups;
    QString group;
    for (const QString &line : QString::fromUtf8(file.readAll()).split(u'\n')) {
        if (line.startsWith(u'[') && line.endsWith(u']'))
            group = line.mid(1, line.size() - 2);
        else if (const qsizetype equals = line.indexOf(u'='); equals > 0 && !line.startsWith(u'#'))
            groups[group][line.left(equals)] = line.mid(equals + 1);
    }
    return groups;
}

TEST(DesktopEntryTest, TheDesktopValidatorAcceptsIt)
{
    QProcess validate;
    validate.start(QStringLiteral(RAVLO_DESKTOP_FILE_VALIDATE), {QStringLiteral(RAVLO_DESKTOP_ENTRY)});
    ASSERT_TRUE(validate.waitForFinished(60000)) << "desktop-file-validate did not run";
    EXPECT_EQ(validate.exitCode(), 0) << validate.readAllStandardOutput().toStdString()
                                      << validate.readAllStandardError().toStdString();
}

TEST(DesktopEntryTest, ItsActionsOpenTheWindowsTheRunningCopyKnows)
{
    const auto groups = readEntry(QStringLiteral(RAVLO_DESKTOP_ENTRY));
    const auto entry = groups.value(QStringLiteral("Desktop Entry"));
    EXPECT_EQ(entry.value(QStringLiteral("Exec")), QStringLiteral("ravlo %u"));
    EXPECT_EQ(entry.value(QStringLiteral("MimeType")), QStringLiteral("x-scheme-handler/ravlo;"));
    QStringList actions = entry.value(QStringLiteral("Actions")).split(u';', Qt::SkipEmptyParts);
    EXPECT_EQ(actions, AppDelegate::openableWindows());
    const QMap<QString, QString> titles{{QStringLiteral("settings"), QStringLiteral("Settings\u2026")},
                                        {QStringLiteral("history"), QStringLiteral("Dictation History")},
                                        {QStringLiteral("learned"), QStringLiteral("Learned Words")}};
    for (const QString &action : actions) {
        SCOPED_TRACE(action.toStdString());
        const auto group = groups.value(QStringLiteral("Desktop Action ") + action);
        EXPECT_EQ(group.value(QStringLiteral("Exec")), QStringLiteral("ravlo --open=") + action);
        EXPECT_EQ(AppDelegate::requestedWindow(group.value(QStringLiteral("Exec")).split(u' ').mid(1)), action);
        EXPECT_EQ(group.value(QStringLiteral("Name")), titles.value(action));
    }
}

} // namespace
} // namespace ravlo
