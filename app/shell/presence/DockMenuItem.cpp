#include "DockMenuItem.h"

#include <QCoreApplication>

namespace ravlo::shell {

DockMenuItem::DockMenuItem(const QString &title, std::function<void()> run, QObject *parent)
    : QAction(title, parent), run_(std::move(run))
{
    // Direct: fire() itself decides where the callback runs.
    connect(this, &QAction::triggered, this, &DockMenuItem::fire, Qt::DirectConnection);
}

void DockMenuItem::fire()
{
    QCoreApplication *application = QCoreApplication::instance();
    if (!run_ || !application)
        return;
    // The application object lives on the GUI thread: an automatic call runs at once there
    // and is queued from any other thread.
    QMetaObject::invokeMethod(application, run_, Qt::AutoConnection);
}

} // namespace ravlo::shell
