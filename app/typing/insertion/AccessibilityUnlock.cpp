#include "AccessibilityUnlock.h"

#include "typing/text/DictationNote.h"

#include "access/Accessibility.h"
#include "base/Log.h"
#include "base/Preferences.h"
#include "frontapp/FrontApp.h"

#include <QDir>
#include <QFileInfo>
#include <QMutexLocker>

namespace ravlo {

QString AccessibilityUnlock::rawValue(Kind kind)
{
    switch (kind) {
    case Kind::electron:
        return QStringLiteral("electron");
    case Kind::chromiumBrowser:
        return QStringLiteral("chromium-browser");
    case Kind::other:
        break;
    }
    return QStringLiteral("other");
}

const QSet<QString> &AccessibilityUnlock::chromiumBrowsers()
{
    // Google Chrome (every channel), Chromium, Microsoft Edge, Brave, Vivaldi, Opera.
    static const QSet<QString> browsers{
        QStringLiteral("chrome"), QStringLiteral("chromium"), QStringLiteral("chromium-browser"),
        QStringLiteral("msedge"), QStringLiteral("brave"),    QStringLiteral("vivaldi-bin"),
        QStringLiteral("opera"),
    };
    return browsers;
}

const QString &AccessibilityUnlock::electronMarker()
{
    // Every packaged Electron application carries its code in this archive.
    static const QString marker = QStringLiteral("resources/app.asar");
    return marker;
}

AccessibilityUnlock::AccessibilityUnlock(Accessibility &accessibility, const Preferences &preferences)
    : accessibility_(accessibility), preferences_(preferences)
{}

bool AccessibilityUnlock::prepare(const FrontApplication &application)
{
    return prepare(application.pid, application.identifier,
                   application.folder.isEmpty() ? std::nullopt : std::optional<QString>(application.folder));
}

bool AccessibilityUnlock::prepare(qint64 pid, const std::optional<QString> &identifier,
                                  const std::optional<QString> &folder)
{
    const Kind appKind = kind(identifier, folder);
    if (appKind == Kind::other)
        return false;
    const QStringList requests = requestsFor(appKind);
    if (!accessibility_.isTrusted())
        return false;
    const QStringList toAsk = takeUnasked(pid, requests);
    if (toAsk.isEmpty())
        return false;
    for (const QString &request : toAsk) {
        const Outcome<> answer = accessibility_.exposeText(pid, request);
        // Asked again next time when the application could not answer.
        if (const int error = AccessError::of(answer);
            error == AccessError::cannotComplete || error == AccessError::apiDisabled)
            forget(pid, request);
        const QString note = noteFor(identifier, appKind, request, answer);
        qCInfo(Log::injection()).noquote() << note;
        DictationNote::write(note);
    }
    return true;
}

AccessibilityUnlock::Kind AccessibilityUnlock::kind(const std::optional<QString> &identifier,
                                                    const std::optional<QString> &folder)
{
    if (identifier && chromiumBrowsers().contains(*identifier))
        return Kind::chromiumBrowser;
    if (!folder)
        return Kind::other;
    {
        QMutexLocker lock(&mutex_);
        if (const auto known = kinds_.constFind(*folder); known != kinds_.cend())
            return *known;
    }
    const Kind found = QFileInfo::exists(QDir(*folder).filePath(electronMarker())) ? Kind::electron : Kind::other;
    QMutexLocker lock(&mutex_);
    kinds_.insert(*folder, found);
    return found;
}

QStringList AccessibilityUnlock::requestsFor(Kind kind) const
{
    const QString manual = QString::fromLatin1(Accessibility::kManualAccessibility);
    switch (kind) {
    case Kind::electron:
        return {manual};
    case Kind::chromiumBrowser:
        if (preferences_.boolValue(PreferenceKey::readBrowserFields, false))
            return {manual, QString::fromLatin1(Accessibility::kEnhancedUserInterface)};
        return {manual};
    case Kind::other:
        break;
    }
    return {};
}

QStringList AccessibilityUnlock::takeUnasked(qint64 pid, const QStringList &requests)
{
    QMutexLocker lock(&mutex_);
    QSet<QString> &asked = asked_[pid];
    QStringList toAsk;
    for (const QString &request : requests) {
        if (!asked.contains(request)) {
            toAsk.append(request);
            asked.insert(request);
        }
    }
    return toAsk;
}

void AccessibilityUnlock::forget(qint64 pid, const QString &request)
{
    QMutexLocker lock(&mutex_);
    asked_[pid].remove(request);
}

QString AccessibilityUnlock::noteFor(const std::optional<QString> &identifier, Kind kind, const QString &request,
                                     const Outcome<> &answer)
{
    const QString said = answer ? QStringLiteral("accepted") : QStringLiteral("refused %1").arg(answer.error().code);
    return QStringLiteral("accessibility: asked %1 (%2) to show its text with %3: %4")
        .arg(identifier.value_or(QStringLiteral("?")), rawValue(kind), request, said);
}

} // namespace ravlo
