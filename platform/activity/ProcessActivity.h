#pragma once

#include <QObject>
#include <QString>

#include <memory>

namespace ravlo {

// Held while an activity must not be interrupted by idle sleep; ending it (destroying the
// token) lets the system sleep again. Destroy it on the thread that began it.
class ActivityToken {
public:
    virtual ~ActivityToken() = default;
};

// Keeps the computer from sleeping while the user dictates: begin() returns a token that holds
// the system's idle sleep off until it is destroyed. Where the system offers no such lock the
// token holds nothing (the backend says so once in its log). GUI thread only.
class ProcessActivity : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // `reason` is shown by the system's tools beside the application's name (e.g. "Dictating").
    // Never fails: a lock that cannot be taken is logged and the token holds nothing.
    virtual std::unique_ptr<ActivityToken> begin(const QString &reason) = 0;
};

// The activity lock of this process: logind's idle-sleep inhibitor on the system bus, or the
// recording fake when RAVLO_ACTIVITY_BACKEND=fake.
std::unique_ptr<ProcessActivity> createProcessActivity(QObject *parent = nullptr);

} // namespace ravlo
