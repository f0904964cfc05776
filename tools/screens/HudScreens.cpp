// The dictation HUD: the pill in every state (the in-application build's compact view, so the
// picture is the pill), the live-preview bubble short and past its 1100 characters (the view
// with its reserved room), the first frame of the arrival and a frame of the nudge. Drawn on
// the desktop's canvas of either look (the HUD itself is always in the night appearance).
#include "Screens.h"

#include <shell/hud/StrellHUD.h>

#include <QStringList>

namespace {

using ravlo::StrellState;
using ravlo::screens::Stage;
using ravlo::shell::StrellHUD;

struct Setup {
    StrellState state;
    double level = 0;
    bool handsFree = false;
    bool inApp = true;
    QString preview;
    int settled = 0;
};

// The view on a holder of its size, which follows the look (the view is forced dark).
struct Held {
    std::unique_ptr<QWidget> holder;
    StrellHUD *view;
};

Held hud(const Setup &setup, Stage &stage)
{
    auto holder = std::make_unique<QWidget>();
    auto *view = new StrellHUD(setup.state, holder.get());
    view->setTrigger(QStringLiteral("Hold right Ctrl"), QStringLiteral("right Ctrl"));
    view->setTranscribesInAppBuild(setup.inApp);
    view->setDictatingInto(QStringLiteral("Mousepad"));
    view->setHandsFree(setup.handsFree);
    view->setLevel(setup.level);
    view->setLivePreview(setup.preview, setup.settled);
    view->resize(view->sizeHint());
    holder->resize(view->size());
    stage.advance(2.0);
    return {std::move(holder), view};
}

// About `characters` characters of running dictation, ending in a sentence being spoken.
QString longDictation(int characters)
{
    const QStringList words =
        QStringLiteral("so the plan for the next quarter is to move the reporting jobs onto the new "
                       "cluster first and then look again at the costs once the numbers settle")
            .split(QLatin1Char(' '));
    QString text;
    for (int i = 0; text.size() < characters; ++i)
        text += words[i % words.size()] + QLatin1Char(' ');
    return text + QStringLiteral("and that is where we are today");
}

RAVLO_SCREENS(hudScreens)
{
    const QString view = QStringLiteral("hud");
    const auto add = [&book, &view](const char *name, Setup setup) {
        book.add(view, QString::fromLatin1(name),
                 [setup](Stage &stage) -> std::unique_ptr<QWidget> { return hud(setup, stage).holder; });
    };
    add("idle", {StrellState::idle()});
    add("listening", {StrellState::listening()});
    add("listening-level-0.8", {StrellState::listening(), 0.8});
    add("speaking", {StrellState::speaking(), 0.5});
    add("hands-free", {StrellState::listening(), 0.3, true});
    add("preparing", {StrellState::preparing()});
    add("transcribing", {StrellState::transcribing()});
    add("inserting", {StrellState::inserting()});
    add("announcing", {StrellState::announcing(QStringLiteral("Ready"))});
    add("warning", {StrellState::announcing(QStringLiteral("Didn't catch that, no sound reached the microphone"))});
    add("error", {StrellState::error(QStringLiteral(
                     "No microphone could be opened: the sound server does not answer or has no input device."))});

    const QString shortText = QStringLiteral("Let's meet on Thursday at ten and go through the draft");
    add("bubble-short", {StrellState::speaking(), 0.4, false, false, shortText, 26});
    const QString longText = longDictation(1500);
    add("bubble-long", {StrellState::speaking(), 0.4, false, false, longText, int(longText.size()) - 40});

    book.add(view, QStringLiteral("arrival-first-frame"), [](Stage &stage) -> std::unique_ptr<QWidget> {
        Held shown = hud({StrellState::idle()}, stage);
        shown.view->setState(StrellState::listening());
        stage.advance(0);
        return std::move(shown.holder);
    });
    book.add(view, QStringLiteral("nudge-frame"), [](Stage &stage) -> std::unique_ptr<QWidget> {
        Held shown = hud({StrellState::transcribing()}, stage);
        shown.view->setState(StrellState::error(QStringLiteral("Couldn't start")));
        stage.advance(0.05);
        return std::move(shown.holder);
    });
}

} // namespace
