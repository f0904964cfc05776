/*
 * Lays out a painted round symbol beside a column of two text blocks. The symbol is a private
 * widget that paints itself, and the layouts do the rest, so no geometry is computed by hand. The
 * tone is only stored.
 */
#include "PrivacyClaim.h"

#include <ui/tokens/Palette.h>
#include <ui/tokens/Symbols.h>
#include <ui/widgets/text/TextBlock.h>

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

namespace ravlo::settings {
namespace {

// The round symbol at the head of the claim.
class ClaimSymbol : public QWidget {
public:
    ClaimSymbol(const QString &symbol, QWidget *parent) : QWidget(parent), symbol_(symbol)
    {
        setFixedSize(32, 32);
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(ui::Palette::well.on(this));
        painter.drawEllipse(QRectF(0, 0, 32, 32));
        ui::drawSymbol(painter, QRectF(0, 0, 32, 32), symbol_, 13, ui::Palette::ink2.on(this), QFont::DemiBold);
    }

private:
    QString symbol_;
};

} // namespace

PrivacyClaim::PrivacyClaim(const QString &symbol, const QString &title, const QString &detail, ui::ColorPair tone,
                           QWidget *parent)
    : QWidget(parent), tone_(tone)
{
    auto *texts = new QVBoxLayout;
    texts->setSpacing(3);
    texts->setContentsMargins(0, 0, 0, 0);
    // This stretch and the one after the detail share any spare height equally, which keeps the
    // texts centred beside the symbol.
    texts->addStretch();
    texts->addWidget(new ui::TextBlock(title, ui::Typo::body, ui::Palette::ink, 0, this));
    // The 0 stands for no line limit, so a long detail wraps on and makes the claim taller.
    texts->addWidget(new ui::TextBlock(detail, ui::Typo::caption, ui::Palette::ink2, 0, this));
    texts->addStretch();

    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(18, 12, 18, 12);
    row->setSpacing(14);
    // With stretch 0 the symbol keeps its 32 pixels and the texts get the remaining width.
    row->addWidget(new ClaimSymbol(symbol, this), 0, Qt::AlignVCenter);
    row->addLayout(texts, 1);
    setMinimumHeight(50);
}

} // namespace ravlo::settings
