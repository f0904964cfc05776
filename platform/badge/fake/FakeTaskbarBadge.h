#pragma once

#include "../TaskbarBadge.h"

#include <QStringList>

namespace ravlo {

// A taskbar badge for tests: it shows nothing and records every badge it was given.
class FakeTaskbarBadge final : public TaskbarBadge {
    Q_OBJECT
public:
    using TaskbarBadge::TaskbarBadge;

    void setBadge(const QString &badge) override { badges_.append(badge); }

    // The badges given, oldest first ("" for a removal).
    const QStringList &badges() const { return badges_; }
    // The badge shown now ("" for none).
    QString badge() const { return badges_.isEmpty() ? QString() : badges_.last(); }

private:
    QStringList badges_;
};

} // namespace ravlo
