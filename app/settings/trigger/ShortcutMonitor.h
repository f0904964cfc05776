#pragma once

#include <QObject>

namespace ravlo::settings {

class ShortcutRecorder;

// The recorder's watch on the keyboard while it records: an event filter on the application,
// installed for the monitor's life, that sees every key event before the window or widget it
// is for. Key presses and releases go to ShortcutRecorder::handle(const QKeyEvent &), and every
// one whose outcome is not `ignored` is swallowed; auto-repeats are swallowed unhandled (a key
// held down records, refuses or cancels once); a shortcut override is accepted and swallowed,
// so that no shortcut of a window takes the key before the recorder reads its press.
class ShortcutMonitor : public QObject {
    Q_OBJECT
public:
    explicit ShortcutMonitor(ShortcutRecorder &recorder);
    ~ShortcutMonitor() override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    ShortcutRecorder &recorder_;
};

} // namespace ravlo::settings
