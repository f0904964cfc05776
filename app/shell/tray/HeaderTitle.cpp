/*
 * Each title is a child widget that carries its own transition, so a change of text is two
 * children lying on top of each other, one fading out and one fading in. setText() sends the
 * current child away and has makeText() put a new one in its place; a child that has faded out
 * deletes itself. The size hints come from the new text alone, whatever is still leaving.
 */
#include "HeaderTitle.h"

#include <ui/tokens/Palette.h>
#include <ui/tokens/Typo.h>
#include <ui/widgets/surfaces/BlurFadeTransition.h>

#include <QFontMetricsF>
#include <QPainter>

#include <cmath>

namespace ravlo::shell {
namespace {

// One title, drawn on one line from the widget's left edge, elided when narrower.
class TitleText final : public QWidget {
public:
    TitleText(const QString &text, QWidget *parent) : QWidget(parent), text_(text)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::TextAntialiasing);
        const QFont font = HeaderTitle::font();
        const QFontMetricsF metrics(font);
        painter.setFont(font);
        painter.setPen(ui::Palette::ink.on(this));
        // drawText() takes the baseline, so the ascent puts the top of the line at 0.
        painter.drawText(QPointF(0, metrics.ascent()), metrics.elidedText(text_, Qt::ElideRight, width()));
    }

private:
    QString text_;
};

} // namespace

HeaderTitle::HeaderTitle(const QString &text, QWidget *parent) : QWidget(parent), text_(text)
{
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    setAccessibleName(text);
    current_ = makeText(text, true);
}

QFont HeaderTitle::font()
{
    return ui::uiFont(17, QFont::DemiBold, false, -0.2);
}

QWidget *HeaderTitle::makeText(const QString &text, bool shown)
{
    auto *title = new TitleText(text, this);
    title->setGeometry(rect());
    // A child of the title: setText() finds it there, and it dies with the title.
    auto *transition = new ui::BlurFadeTransition(title, shown);
    // A title that has left goes once its transition has returned.
    connect(
        transition, &ui::BlurFadeTransition::settled, title,
        [title](bool there) {
            if (!there)
                delete title;
        },
        Qt::QueuedConnection);
    return title;
}

void HeaderTitle::setText(const QString &text, bool animated)
{
    if (text == text_)
        return;
    text_ = text;
    setAccessibleName(text);
    if (current_) {
        // Without animation the current title goes at once; titles that were already leaving still
        // finish by themselves.
        if (auto *leaving = current_->findChild<ui::BlurFadeTransition *>(); leaving && animated)
            leaving->setShown(false);
        else
            delete current_.data();
    }
    current_ = makeText(text, !animated);
    if (animated)
        current_->findChild<ui::BlurFadeTransition *>()->setShown(true);
    updateGeometry();
}

bool HeaderTitle::isChanging() const
{
    // The search is recursive because the transitions are grandchildren; a title still arriving
    // counts too.
    for (const ui::BlurFadeTransition *transition : findChildren<ui::BlurFadeTransition *>())
        if (transition->isMoving())
            return true;
    return false;
}

QSize HeaderTitle::sizeHint() const
{
    const QFontMetricsF metrics(font());
    // Rounded up, since a width of 52.3 cut to 52 would elide the text.
    return {int(std::ceil(metrics.horizontalAdvance(text_))), int(std::ceil(metrics.height()))};
}

QSize HeaderTitle::minimumSizeHint() const
{
    return {0, sizeHint().height()};
}

void HeaderTitle::resizeEvent(QResizeEvent *)
{
    // Titles on their way out are resized as well, so both stay aligned.
    for (QWidget *title : findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
        title->setGeometry(rect());
}

} // namespace ravlo::shell
