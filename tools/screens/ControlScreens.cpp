// The selection controls and fields: the switch in each state, the segmented pills (light and
// dark, at rest and mid-slide), the pill menu with and without a choice and with its menu open,
// and the well field empty, filled, focused and with a symbol.
#include "Screens.h"

#include <ui/tokens/Palette.h>
#include <ui/widgets/controls/CalmSwitch.h>
#include <ui/widgets/controls/PillMenu.h>
#include <ui/widgets/controls/PillPicker.h>
#include <ui/widgets/controls/PillSegments.h>
#include <ui/widgets/controls/WellField.h>

#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>

namespace {

using namespace ravlo::ui;
using ravlo::screens::Stage;

// A plain backdrop of one colour around its child, for controls meant for dark surfaces.
class Backdrop : public QWidget {
public:
    // The backdrop takes its size once, from the child's size at this moment, so the child must
    // already be as large as it will be drawn. A child of 200 × 30 with the default padding of 12
    // gives a backdrop of 224 × 54.
    Backdrop(ColorPair color, std::unique_ptr<QWidget> child, int padding = 12) : color_(color)
    {
        // Ownership passes from the unique_ptr to Qt's parent link, and the backdrop deletes the
        // child. The move has to follow setParent, which puts a widget back at (0, 0) of its new
        // parent.
        QWidget *inner = child.release();
        inner->setParent(this);
        inner->move(padding, padding);
        resize(inner->size() + QSize(2 * padding, 2 * padding));
    }

protected:
    // The pair is resolved for this widget at each paint, so no fixed colour is stored. The
    // temporary painter ends with the statement, before the paint event returns.
    void paintEvent(QPaintEvent *) override { QPainter(this).fillRect(rect(), color_.on(this)); }

private:
    ColorPair color_;
};

// A pill menu with its menu drawn open below it, as a click shows it.
class OpenMenu : public QWidget {
public:
    OpenMenu() : pill_(new PillMenu(options(), this))
    {
        // The choice is set before the menu is grabbed, because the pixmap is a snapshot and would
        // not follow a later change.
        pill_->setSelection(2);
        // Polishing comes before adjustSize so that the size is worked out with the style applied.
        pill_->menu()->ensurePolished();
        pill_->menu()->adjustSize();
        // Grabbing renders the menu into a pixmap without popping it up, so the pill and its menu
        // can be drawn as one widget.
        menu_ = pill_->menu()->grab();
        // The 4 is the gap between pill and menu; paintEvent uses the same number, and the two
        // must change together or the menu is cut off or leaves a strip below.
        resize(std::max(pill_->width(), menu_.width()), pill_->height() + 4 + menu_.height());
    }

    // Static, so that the closed-menu shots offer the same choices without building an OpenMenu.
    static QList<PillChoice> options()
    {
        return {{QStringLiteral("Fast"), 1}, {QStringLiteral("Balanced"), 2}, {QStringLiteral("Most accurate"), 3}};
    }

protected:
    void paintEvent(QPaintEvent *) override { QPainter(this).drawPixmap(0, pill_->height() + 4, menu_); }

private:
    // Owned by this widget through Qt's parent link, so it is not deleted here.
    PillMenu *pill_;
    QPixmap menu_;
};

std::unique_ptr<QWidget> calmSwitch(bool on, bool enabled = true)
{
    auto control = std::make_unique<CalmSwitch>();
    control->setOn(on);
    control->setEnabled(enabled);
    return control;
}

QList<PillSegment> segments()
{
    return {{1, QStringLiteral("Day")}, {2, QStringLiteral("Week")}, {3, QStringLiteral("All time")}};
}

// For a slide, segment 1 is selected first as the starting point, then segment 3 with the second
// argument true, and the stage moves on only 0.05 to catch the pill on its way. A longer advance
// could show it already arrived.
std::unique_ptr<QWidget> pillSegments(bool dark, bool sliding, Stage &stage)
{
    auto control = std::make_unique<PillSegments>(segments(), dark);
    control->setSelection(1);
    if (sliding) {
        control->setSelection(3, true);
        stage.advance(0.05);
    }
    if (!dark)
        return control;
    // Only the dark variant is wrapped; the light one is returned bare.
    return std::make_unique<Backdrop>(Palette::night, std::move(control));
}

std::unique_ptr<QWidget> wellField(const QString &symbol, const QString &text)
{
    auto field = std::make_unique<WellField>(QStringLiteral("Search your words"), symbol);
    field->resize(260, 34);
    field->setText(text);
    return field;
}

// A field with keyboard focus: focus needs a shown, active window. The caret is held still so
// every drawing of the shot is the same.
std::unique_ptr<QWidget> focusedField(Stage &stage)
{
    // This setting belongs to the whole application, so it also holds for whatever is drawn after
    // this shot.
    QApplication::setCursorFlashTime(0);
    auto holder = std::make_unique<QWidget>();
    // The holder owns the field, so returning the holder alone keeps both alive.
    auto *field = new WellField(QStringLiteral("Add a word"), QString(), holder.get());
    field->setGeometry(0, 0, 260, 34);
    holder->resize(260, 34);
    holder->show();
    QApplication::setActiveWindow(holder.get());
    // Focus goes to the inner line edit, and only after the holder is shown and made active.
    field->lineEdit()->setFocus();
    field->setText(QStringLiteral("Corvanel"));
    stage.advance(1);
    return holder;
}

// The makers capture nothing and build their widgets anew on each call, so no shot depends on
// another's widgets.
RAVLO_SCREENS(controlScreens)
{
    book.add(QStringLiteral("switch"), QStringLiteral("off"), [](Stage &) { return calmSwitch(false); });
    book.add(QStringLiteral("switch"), QStringLiteral("on"), [](Stage &) { return calmSwitch(true); });
    book.add(QStringLiteral("switch"), QStringLiteral("pressed"), [](Stage &stage) {
        auto control = calmSwitch(false);
        stage.press(control.get());
        return control;
    });
    book.add(QStringLiteral("switch"), QStringLiteral("pressed-on"), [](Stage &stage) {
        auto control = calmSwitch(true);
        stage.press(control.get());
        return control;
    });
    book.add(QStringLiteral("switch"), QStringLiteral("disabled-off"),
             [](Stage &) { return calmSwitch(false, false); });
    book.add(QStringLiteral("switch"), QStringLiteral("disabled-on"), [](Stage &) { return calmSwitch(true, false); });

    book.add(QStringLiteral("segments"), QStringLiteral("rest"),
             [](Stage &stage) { return pillSegments(false, false, stage); });
    book.add(QStringLiteral("segments"), QStringLiteral("sliding"),
             [](Stage &stage) { return pillSegments(false, true, stage); });
    book.add(QStringLiteral("segments"), QStringLiteral("dark-rest"),
             [](Stage &stage) { return pillSegments(true, false, stage); });
    book.add(QStringLiteral("segments"), QStringLiteral("dark-sliding"),
             [](Stage &stage) { return pillSegments(true, true, stage); });
    book.add(QStringLiteral("segments"), QStringLiteral("none"), [](Stage &) {
        auto control = std::make_unique<PillSegments>(segments());
        // The segments have the ids 1, 2 and 3, so 9 matches none of them and leaves the control
        // without a chosen segment.
        control->setSelection(9);
        return control;
    });
    book.add(QStringLiteral("picker"), QStringLiteral("rest"), [](Stage &) {
        auto picker = std::make_unique<PillPicker>(
            QList<PillChoice>{{QStringLiteral("Email"), 1}, {QStringLiteral("Password"), 2}},
            QStringLiteral("Sign in with"));
        picker->setSelection(1);
        return picker;
    });

    book.add(QStringLiteral("pillmenu"), QStringLiteral("chosen"), [](Stage &) {
        auto menu = std::make_unique<PillMenu>(OpenMenu::options());
        // Id 2 is "Balanced", the same choice OpenMenu makes, so the closed and open pictures
        // agree.
        menu->setSelection(2);
        return menu;
    });
    // No selection is set here, which is what sets this shot apart from "chosen".
    book.add(QStringLiteral("pillmenu"), QStringLiteral("none"),
             [](Stage &) { return std::make_unique<PillMenu>(OpenMenu::options()); });
    book.add(QStringLiteral("pillmenu"), QStringLiteral("open"), [](Stage &) { return std::make_unique<OpenMenu>(); });

    book.add(QStringLiteral("wellfield"), QStringLiteral("empty"), [](Stage &) { return wellField({}, {}); });
    book.add(QStringLiteral("wellfield"), QStringLiteral("text"),
             [](Stage &) { return wellField({}, QStringLiteral("Corvanel")); });
    book.add(QStringLiteral("wellfield"), QStringLiteral("focused"), focusedField);
    book.add(QStringLiteral("wellfield"), QStringLiteral("symbol"),
             [](Stage &) { return wellField(QStringLiteral("magnifyingglass"), {}); });
    book.add(QStringLiteral("wellfield"), QStringLiteral("symbol-text"),
             [](Stage &) { return wellField(QStringLiteral("magnifyingglass"), QStringLiteral("meeting notes")); });
}

} // namespace
