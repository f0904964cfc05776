#pragma once

#include <core/state/Windows.h>

#include <QList>
#include <QObject>
#include <QSize>
#include <QString>

#include <functional>
#include <map>
#include <memory>

class QAction;
class QWidget;

namespace ravlo {
class Screens;
}

namespace ravlo::shell {

// The application's own windows, one per scene id, each made on first use from the content
// registered for its id.
//
// The scene "settings" is the main window: titled "RAVLO", kMainWindowSize at first and never
// smaller, resizable. A window of any other id is titled "RAVLO" and takes its content's size.
// Every window is centred on the screen under the pointer when it is first shown
// (centreOnTheActiveScreen). Closing a window hides it and never ends the application; opening
// it again shows the same window where it was, brought to the front.
//
// Owns its windows; `screens` must outlive it. GUI thread only.
class Scenes : public QObject {
    Q_OBJECT
public:
    // Makes the content widget of a scene's window (the window takes it over). Called once per
    // window, when the window is made.
    using Factory = std::function<std::unique_ptr<QWidget>()>;

    static constexpr QSize kMainWindowSize{980, 660};

    explicit Scenes(const Screens &screens, QObject *parent = nullptr);
    ~Scenes() override;

    // The content of the window `id`. An id registers once: a second registration, or one
    // without a factory, is refused with a warning and changes nothing.
    void registerScene(const QString &id, Factory factory);

    // An action that every window carries, those made already and those made later, so that its
    // shortcut works in each of them (the "Settings…" command). Not taken over: an action
    // deleted first leaves the windows by itself.
    void addWindowAction(QAction *action);

    // Shows the one window of `id`, making it first when there is none yet (centred), restored
    // when minimised, raised and activated. An id without a registration logs a warning and
    // opens nothing.
    void open(const QString &id);

    // open() as the callable that the tray and the panel hand to Windows::show(); it does
    // nothing once these scenes are gone.
    Windows::OpenScene opener();

    // The window of `id`; null until it is first opened.
    QWidget *window(const QString &id) const;

private:
    QWidget &make(const QString &id, const Factory &factory);

    const Screens &screens_;
    std::map<QString, Factory> factories_;
    std::map<QString, std::unique_ptr<QWidget>> windows_;
    QList<QAction *> actions_;
};

} // namespace ravlo::shell
