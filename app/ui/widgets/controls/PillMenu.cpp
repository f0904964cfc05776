#include "PillMenu.h"

#include "CapsuleHit.h"
#include "MenuDress.h"
#include "MenuLabel.h"

#include <ui/paint/Shapes.h>
#include <ui/tokens/Palette.h>
#include <ui/tokens/Typo.h>

#include <QMenu>
#include <QPainter>

namespace ravlo::ui {
namespace {

constexpr int kMenuPadding = 12;
constexpr int kMenuHeight = 30;

} // namespace

PillMenu::PillMenu(QList<PillChoice> options, QWidget *parent)
    : QAbstractButton(parent), options_(std::move(options)), label_(new MenuLabel(QString(), this)),
      menu_(new QMenu(this))
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    menu_->setFont(Typo::body.font());
    connect(this, &QAbstractButton::clicked, this, &PillMenu::openMenu);
    rebuildMenu();
    resize(sizeHint());
}

void PillMenu::setOptions(QList<PillChoice> options)
{
    options_ = std::move(options);
    rebuildMenu();
}

void PillMenu::setSelection(const QVariant &value)
{
    selection_ = value;
    showSelection();
}

bool PillMenu::isSelected(qsizetype index) const
{
    return selection_.isValid() && options_.at(index).value == selection_;
}

QString PillMenu::currentLabel() const
{
    for (qsizetype i = 0; i < options_.size(); ++i) {
        if (isSelected(i))
            return options_[i].label;
    }
    return {};
}

void PillMenu::rebuildMenu()
{
    // The old items go once control returns to the event loop: the owner may set new options
    // while an item's triggered() is still being delivered.
    for (QAction *item : menu_->actions()) {
        menu_->removeAction(item);
        item->deleteLater();
    }
    for (qsizetype i = 0; i < options_.size(); ++i) {
        QAction *item = menu_->addAction(menuItemText(options_[i].label));
        connect(item, &QAction::triggered, this, [this, i] { emit selectionRequested(options_[i].value); });
    }
    showSelection();
}

// The menu in the tokens' colours of the capsule's appearance.
void PillMenu::dressMenu()
{
    ui::dressMenu(*menu_, *this);
}

void PillMenu::showSelection()
{
    dressMenu();
    const QIcon check = menuCheckIcon(*menu_, devicePixelRatioF());
    const QList<QAction *> items = menu_->actions();
    for (qsizetype i = 0; i < items.size(); ++i)
        items[i]->setIcon(isSelected(i) ? check : QIcon());
    label_->setText(currentLabel());
    // Always the natural size: a new text widens or narrows the capsule.
    updateGeometry();
    resize(sizeHint());
    placeLabel();
}

void PillMenu::openMenu()
{
    showSelection(); // the check mark in the menu's colours of the moment
    menu_->popup(mapToGlobal(QPoint(0, height())));
}

QSize PillMenu::sizeHint() const
{
    return {label_->sizeHint().width() + 2 * kMenuPadding, kMenuHeight};
}

void PillMenu::placeLabel()
{
    const QSize size = label_->sizeHint();
    label_->setGeometry(QRect(QPoint(kMenuPadding, (height() - size.height()) / 2), size));
}

void PillMenu::resizeEvent(QResizeEvent *)
{
    placeLabel();
}

void PillMenu::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(capsule(QRectF(rect())), Palette::well.on(this));
}

bool PillMenu::hitButton(const QPoint &pos) const
{
    return capsuleContains(QRectF(rect()), pos);
}

} // namespace ravlo::ui
