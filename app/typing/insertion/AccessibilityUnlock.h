#pragma once

#include "outcome/Outcome.h"

#include <QHash>
#include <QMutex>
#include <QSet>
#include <QString>

#include <optional>

namespace ravlo {

class Accessibility;
class Preferences;
struct FrontApplication;

// Recognises Electron applications and the Chromium browsers, and asks each of their running
// processes once to show its text to the accessibility bus, so that the focused-field context
// and typing through the bus can see and change their fields. The browsers are asked the
// second, stronger request only when the user allowed reading browser fields
// ("ai.corvanel.readBrowserFields"). It also classifies applications for the injector.
//
// An application's identifier is the front-application layer's (the executable's name) and
// its folder the executable's folder. Safe from any thread: the bookkeeping is under one
// lock, never held across a file test, a bus call or the logging.
class AccessibilityUnlock {
public:
    enum class Kind { electron, chromiumBrowser, other };
    // "electron", "chromium-browser", "other".
    static QString rawValue(Kind kind);

    // The browsers, by executable name.
    static const QSet<QString> &chromiumBrowsers();
    // The file inside an application folder that makes it an Electron application.
    static const QString &electronMarker();

    // `accessibility` and `preferences` must outlive the unlock.
    AccessibilityUnlock(Accessibility &accessibility, const Preferences &preferences);

    // prepare() of the application's pid, identifier and folder.
    bool prepare(const FrontApplication &application);
    // Asks the process `pid` for every request of its kind not asked before. True when at
    // least one was asked now (whatever the answer), false when there was nothing to ask (a
    // native application, everything asked already, or no accessibility bus). Each request
    // asked is logged and noted in the dictation log: "accessibility: asked <identifier or ?>
    // (<kind>) to show its text with <request>: accepted" or "...: refused <error number>". A
    // request refused for lack of time (-25204) or of a bus (-25211) is asked again next time.
    bool prepare(qint64 pid, const std::optional<QString> &identifier, const std::optional<QString> &folder);

    // chromiumBrowser for a browser identifier; else electron when `folder` holds the
    // electron marker (tested once per folder); else other.
    Kind kind(const std::optional<QString> &identifier, const std::optional<QString> &folder);

private:
    QStringList requestsFor(Kind kind) const;
    // Takes the requests not asked of `pid` yet into the record and returns them.
    QStringList takeUnasked(qint64 pid, const QStringList &requests);
    void forget(qint64 pid, const QString &request);
    // The note of one request: "accepted", or "refused" with the AccessError number.
    static QString noteFor(const std::optional<QString> &identifier, Kind kind, const QString &request,
                           const Outcome<> &answer);

    Accessibility &accessibility_;
    const Preferences &preferences_;
    QMutex mutex_;
    QHash<qint64, QSet<QString>> asked_;
    QHash<QString, Kind> kinds_;
};

} // namespace ravlo
