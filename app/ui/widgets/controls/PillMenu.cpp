#include "PillMenu.h"

#include "CapsuleHit.h"
#include "MenuLabel.h"
#include "OneLine.h"

#include <ui/paint/Shapes.h>
#include <ui/tokens/Palette.h>
#include <ui/tokens/Symbols.h>
#include <ui/tokens/Typo.h>

#include <QIcon>
#include <QMenu>
#include <QPainter>
#include <QStyle>

namespace ravlo::ui {
namespace {

constexpr int kPadding = 12;
constexpr int kHeight = 30;

// An item's text shown as written: QAction reads '&' as the mark of a mnemonic and a tab as the
// start of a shortcut's text.
QString itemText(const QString &label)
{
    QString text = oneLine(label);
    text.replace(u'&', QStringLiteral("&&"));
    return text;
}

// The "checkmark" symbol as a menu icon, in the menu's own text colours (plain and highlighted),
// so it reads like the item's label whatever the menu's style paints behind it.
QIcon checkIcon(const QMenu &menu, qreal scale)
{
    const int side = menu.style()->pixelMetric(QStyle::PM_SmallIconSize, nullptr, &menu);
    QIcon icon;
    const auto add = [&](QPalette::ColorRole role, QIcon::Mode mode) {
        QPixmap pixmap(QSize(side, side) * scale);
        pixmap.setDevicePixelRatio(scale);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        drawSymbol(painter, QRectF(0, 0, side, side), u"checkmark", side, menu.palette().color(role), QFont::DemiBold);
        painter.end();
        icon.addPixmap(pixmap, mode);
    };
    add(QPalette::Text, QIcon::Normal);
    add(QPalette::HighlightedText, QIcon::Active);
    add(QPalette::HighlightedText, QIcon::Selected);
    return icon;
}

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
        QAction *item = menu_->addAction(itemText(options_[i].label));
        connect(item, &QAction::triggered, this, [this, i] { emit selectionRequested(options_[i].value); });
    }
    showSelection();
}

// The menu in the tokens' colours of the capsule's appearance: the surface behind, ink text, the
// well under the pointer.
void PillMenu::dressMenu()
{
    QPalette palette = menu_->palette();
    const QColor surface = Palette::surface.on(this), ink = Palette::ink.on(this);
    for (QPalette::ColorRole role : {QPalette::Window, QPalette::Base, QPalette::Button})
        palette.setColor(role, surface);
    for (QPalette::ColorRole role :
         {QPalette::WindowText, QPalette::Text, QPalette::ButtonText, QPalette::HighlightedText})
        palette.setColor(role, ink);
    palette.setColor(QPalette::Highlight, Palette::well.on(this));
    palette.setColor(QPalette::Disabled, QPalette::Text, Palette::ink3.on(this));
    palette.setColor(QPalette::Disabled, QPalette::WindowText, Palette::ink3.on(this));
    menu_->setPalette(palette);
}

void PillMenu::showSelection()
{
    dressMenu();
    const QIcon check = checkIcon(*menu_, devicePixelRatioF());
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
    return {label_->sizeHint().width() + 2 * kPadding, kHeight};
}

void PillMenu::placeLabel()
{
    const QSize size = label_->sizeHint();
    label_->setGeometry(QRect(QPoint(kPadding, (height() - size.height()) / 2), size));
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
