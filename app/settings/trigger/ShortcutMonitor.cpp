#include "ShortcutMonitor.h"

#include "ShortcutRecorder.h"

#include <QCoreApplication>
#include <QKeyEvent>

namespace ravlo::settings {

ShortcutMonitor::ShortcutMonitor(ShortcutRecorder &recorder) : recorder_(recorder)
{
    // Without an application there is nothing to watch: recording is on but hears nothing, and
    // Cancel still ends it.
    if (QCoreApplication *application = QCoreApplication::instance())
        application->installEventFilter(this);
}

ShortcutMonitor::~ShortcutMonitor()
{
    if (QCoreApplication *application = QCoreApplication::instance())
        application->removeEventFilter(this);
}

bool ShortcutMonitor::eventFilter(QObject *, QEvent *event)
{
    switch (event->type()) {
    case QEvent::ShortcutOverride:
        event->accept();
        return true;
    case QEvent::KeyPress:
    case QEvent::KeyRelease: {
        const auto &key = static_cast<const QKeyEvent &>(*event);
        if (!key.isAutoRepeat() && recorder_.handle(key) == ShortcutRecorder::Outcome::ignored)
            return false;
        // Accepted, so that Qt hands the event to no parent widget either.
        event->accept();
        return true;
    }
    default:
        return false;
    }
}

} // namespace ravlo::settings
