/*
 * Keeps a button's title, width and popup menu in step with one trigger value. A new trigger and a
 * click both lead to rebuildMenu(), which empties and refills the menu, then renames and resizes
 * the button. Choosing a row changes nothing here; it emits a signal, and the title and check mark
 * move once the owner answers with setTrigger().
 */
#include "ShortcutMenuButton.h"

#include <ui/paint/Shapes.h>
#include <ui/tokens/Palette.h>
#include <ui/tokens/Typo.h>
#include <ui/widgets/controls/CapsuleHit.h>
#include <ui/widgets/controls/MenuDress.h>
#include <ui/widgets/controls/MenuLabel.h>

#include <QMenu>
#include <QPainter>

namespace ravlo::settings {

ShortcutMenuButton::ShortcutMenuButton(const Trigger &trigger, QWidget *parent)
    : QAbstractButton(parent), trigger_(trigger), label_(new ui::MenuLabel(QString(), this)), menu_(new QMenu(this))
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    menu_->setFont(ui::Typo::body.font());
    connect(this, &QAbstractButton::clicked, this, &ShortcutMenuButton::openMenu);
    rebuildMenu();
}

void ShortcutMenuButton::setTrigger(const Trigger &trigger)
{
    // An equal trigger returns early, which spares the menu a rebuild when unrelated settings
    // change.
    if (trigger == trigger_)
        return;
    trigger_ = trigger;
    rebuildMenu();
}

void ShortcutMenuButton::rebuildMenu()
{
    // The old items go once control returns to the event loop: the trigger may change while
    // an item's triggered() is still being delivered.
    for (QAction *item : menu_->actions()) {
        // Deferred deletion alone would leave the old rows beside the new ones until the event
        // loop runs, so each is taken out at once. actions() returns its list by value, so the
        // removal does not disturb the loop.
        menu_->removeAction(item);
        item->deleteLater();
    }
    ui::dressMenu(*menu_, *this);
    const QIcon check = ui::menuCheckIcon(*menu_, devicePixelRatioF());
    for (const Trigger &preset : Trigger::presets) {
        QAction *item = menu_->addAction(ui::menuItemText(preset.title()));
        item->setIcon(preset == trigger_ ? check : QIcon());
        // The preset is captured by copy, since the signal comes long after this loop has ended.
        connect(item, &QAction::triggered, this, [this, preset] { emit presetChosen(preset); });
    }
    if (!trigger_.isPreset()) {
        menu_->addSeparator();
        menu_->addAction(check, ui::menuItemText(trigger_.title()));
    }
    menu_->addSeparator();
    QAction *record = menu_->addAction(QStringLiteral("Record a new shortcut…"));
    connect(record, &QAction::triggered, this, &ShortcutMenuButton::recordRequested);

    const QString title = trigger_.title();
    label_->setText(title);
    setAccessibleName(QStringLiteral("Shortcut: ") + title);
    // Always the natural size: a new title widens or narrows the capsule.
    updateGeometry();
    resize(sizeHint());
    // resize() sends no resize event when the size stays the same, so the label is placed here as
    // well as in resizeEvent().
    placeLabel();
}

void ShortcutMenuButton::openMenu()
{
    rebuildMenu(); // the menu in the colours of the moment
    menu_->popup(mapToGlobal(QPoint(0, height())));
}

QSize ShortcutMenuButton::sizeHint() const
{
    // A label 80 wide gives 80 + 2 * 16 = 112.
    return {label_->sizeHint().width() + 2 * kPadding, kHeight};
}

void ShortcutMenuButton::placeLabel()
{
    const QSize size = label_->sizeHint();
    // A label 20 high in a button of 34 starts at y = 7.
    label_->setGeometry(QRect(QPoint(kPadding, (height() - size.height()) / 2), size));
}

void ShortcutMenuButton::resizeEvent(QResizeEvent *)
{
    placeLabel();
}

void ShortcutMenuButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(ui::capsule(QRectF(rect())), ui::Palette::well.on(this));
}

bool ShortcutMenuButton::hitButton(const QPoint &pos) const
{
    return ui::capsuleContains(QRectF(rect()), pos);
}

} // namespace ravlo::settings
