// The learned-word toast: a learned and a noted pair at rest, half way through appearing, with
// Undo pressed, and with words too long for one line. Drawn on the desktop's canvas of either
// look (the toast itself is always in the night appearance).
#include "Screens.h"

#include <shell/toast/DarkPillButton.h>
#include <shell/toast/LearnedToastView.h>

namespace {

using ravlo::screens::Stage;
using ravlo::shell::LearnedToastView;

struct Pair {
    const char *name;
    const char *heard;
    const char *meant;
    bool noted;
};

// The view on a holder of its size, which follows the look (the view is forced dark).
std::unique_ptr<QWidget> toast(const Pair &pair, Stage &stage, double appearFor)
{
    auto holder = std::make_unique<QWidget>();
    auto *view =
        new LearnedToastView(QString::fromUtf8(pair.heard), QString::fromUtf8(pair.meant), pair.noted, holder.get());
    holder->resize(view->size());
    view->appear();
    stage.advance(appearFor);
    return holder;
}

RAVLO_SCREENS(toastScreens)
{
    const Pair pairs[] = {
        {"learned", "ravlo", "RAVLO", false},
        {"noted", "kubernetis", "Kubernetes", true},
        {"learned-long", "the quarterly infrastructure reliability review",
         "Quarterly Infrastructure Reliability Review", false},
        {"noted-long", "Szczebrzeszyn", "Szczebrzeszyn-Wielopolskie-Zachodnie Stowarzyszenie", true},
        {"learned-lines", "two\nlines", "one line", false},
    };
    for (const Pair &pair : pairs) {
        const QString name = QString::fromLatin1(pair.name);
        book.add(QStringLiteral("toast"), name + QStringLiteral("-rest"),
                 [pair](Stage &stage) { return toast(pair, stage, 2.0); });
    }
    for (const Pair &pair : {pairs[0], pairs[1]}) {
        const QString name = QString::fromLatin1(pair.name);
        book.add(QStringLiteral("toast"), name + QStringLiteral("-appearing"),
                 [pair](Stage &stage) { return toast(pair, stage, 0.1); });
    }
    book.add(QStringLiteral("toast"), QStringLiteral("learned-undo-pressed"), [pairs](Stage &stage) {
        auto holder = toast(pairs[0], stage, 2.0);
        stage.press(holder->findChild<LearnedToastView *>()->undoButton());
        return holder;
    });
}

} // namespace
