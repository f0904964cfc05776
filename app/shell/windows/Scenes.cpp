/*
 * Turns scene ids into top-level windows. registerScene() keeps one factory per id; open() looks
 * the id up, builds the window through make() if none is stored yet, and hands it to
 * bringForward() either way. The shared actions sit in a list beside the windows, so windows made
 * before and after an action is added both carry it.
 */
#include "Scenes.h"

#include "BringForward.h"

#include "WindowPlacement.h"

#include <base/Log.h>

#include <QAction>
#include <QPointer>
#include <QVBoxLayout>
#include <QWidget>
#include <QWindow>

namespace ravlo::shell {
namespace {

const QString kMainWindow = QStringLiteral("settings");

} // namespace

Scenes::Scenes(const Screens &screens, QObject *parent) : QObject(parent), screens_(screens)
{}

Scenes::~Scenes() = default;

void Scenes::registerScene(const QString &id, Factory factory)
{
    if (!factory) {
        qCWarning(Log::app()).noquote() << "The window" << id << "is given no content and is not registered";
        return;
    }
    if (factories_.count(id) != 0) {
        qCWarning(Log::app()).noquote() << "The window" << id << "has its content already; the new one is ignored";
        return;
    }
    factories_.emplace(id, std::move(factory));
}

void Scenes::addWindowAction(QAction *action)
{
    // The list serves windows still to be made; the loop serves those that exist.
    actions_.append(action);
    for (const auto &[id, window] : windows_)
        window->addAction(action);
}

void Scenes::open(const QString &id)
{
    const auto factory = factories_.find(id);
    if (factory == factories_.end()) {
        qCWarning(Log::app()).noquote() << "No window is known by the id" << id;
        return;
    }
    const auto made = windows_.find(id);
    // Only a missing window goes through make(), so size and position are set once and later opens
    // keep the user's.
    bringForward(made != windows_.end() ? *made->second : make(id, factory->second));
}

Windows::OpenScene Scenes::opener()
{
    // QPointer turns null when the scenes are destroyed, which makes a late call do nothing.
    return [self = QPointer<Scenes>(this)](const QString &id) {
        if (self)
            self->open(id);
    };
}

QWidget *Scenes::window(const QString &id) const
{
    const auto made = windows_.find(id);
    return made != windows_.end() ? made->second.get() : nullptr;
}

QWidget &Scenes::make(const QString &id, const Factory &factory)
{
    auto window = std::make_unique<QWidget>();
    window->setObjectName(id);
    window->setWindowTitle(QStringLiteral("RAVLO"));
    // A hidden window keeps the application running; main() also tells Qt not to quit when the
    // last window closes.
    window->setAttribute(Qt::WA_QuitOnClose, false);
    auto *layout = new QVBoxLayout(window.get());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // A factory that returns null leaves the window empty, but it is still stored and shown.
    if (std::unique_ptr<QWidget> content = factory())
        layout->addWidget(content.release());
    if (id == kMainWindow) {
        window->setMinimumSize(kMainWindowSize);
        window->resize(kMainWindowSize);
    } else {
        window->resize(window->sizeHint());
    }
    window->addActions(actions_);
    // Comes after the resize, because centring works from the window's size.
    centreOnTheActiveScreen(*window, screens_);
    return *windows_.emplace(id, std::move(window)).first->second;
}

} // namespace ravlo::shell
