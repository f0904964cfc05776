#pragma once

#include <QObject>
#include <QString>

#include <memory>

namespace ravlo {

// The badge on the application's taskbar entry, which tells the user that something needs their
// attention ("!" while a permission is missing). Linux taskbars draw no text badge: a badge
// shows as the entry's attention mark ("urgent"), whatever its text; an empty text removes it.
// Each call is sent as it is, the same badge again too, so that a taskbar that came up later
// hears it. GUI thread only.
class TaskbarBadge : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // Shows `badge` ("!" and the like), or removes the badge when it is empty.
    virtual void setBadge(const QString &badge) = 0;
};

// The taskbar badge of this process: the Unity launcher entry's signal on the session bus, or
// the recording fake when RAVLO_BADGE_BACKEND=fake.
std::unique_ptr<TaskbarBadge> createTaskbarBadge(QObject *parent = nullptr);

} // namespace ravlo
