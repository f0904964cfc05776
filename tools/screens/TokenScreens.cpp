// The tokens: every palette colour as a labelled swatch, the moods' nine colours and tints, the
// brand gradients and the type scale.
#include "Screens.h"

#include <ui/tokens/AuraMood.h>
#include <ui/tokens/Palette.h>
#include <ui/tokens/Theme.h>
#include <ui/tokens/Typo.h>

#include <QPainter>

namespace {

using namespace ravlo::ui;

// Paints the whole sheet in one pass without child widgets, at fixed positions: swatches at the
// top, moods below them on the left, gradients on the right and the type scale at the bottom left.
// The blocks don't measure each other, so one that grows can run into the next.
class TokenSheet : public QWidget {
public:
    TokenSheet() { resize(760, 600); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const std::pair<const char *, const ColorPair *> palette[] = {
            {"canvas", &Palette::canvas}, {"surface", &Palette::surface},   {"raised", &Palette::raised},
            {"well", &Palette::well},     {"hairline", &Palette::hairline}, {"ink", &Palette::ink},
            {"ink2", &Palette::ink2},     {"ink3", &Palette::ink3},         {"inverse", &Palette::inverse},
            {"ember", &Palette::ember},   {"mint", &Palette::mint},         {"mintWash", &Palette::mintWash},
            {"gold", &Palette::gold},     {"goldWash", &Palette::goldWash}, {"warning", &Palette::warning},
            {"danger", &Palette::danger}, {"night", &Palette::night}};
        int i = 0;
        for (const auto &[name, token] : palette) {
            // Six swatches to a row, 124 apart across and 64 down. The 17th, at index 16, lands in
            // column 4 of row 2, at (508, 140), and ends at y = 180, clear of the moods at 220.
            const QRectF box(12 + (i % 6) * 124, 12 + (i / 6) * 64, 40, 40);
            p.setPen(QPen(Palette::hairline.on(this), 1));
            p.setBrush(token->on(this));
            p.drawRoundedRect(box, 8, 8);
            p.setFont(Typo::caption.font());
            p.setPen(Palette::ink.on(this));
            // 40 of swatch, 8 of gap and 76 of label fill the 124 exactly, so a longer name would
            // run into the next swatch.
            p.drawText(QRectF(box.right() + 8, box.top(), 76, 40), Qt::AlignVCenter | Qt::AlignLeft,
                       QString::fromLatin1(name));
            ++i;
        }
        int row = 0;
        for (AuraMood mood : kAllAuraMoods) {
            const QList<QColor> colors = auraColors(mood);
            // Five rows end at y = 354; a sixth would reach from 360 to 382, into the type scale
            // that starts at 370.
            const double y = 220 + row * 28;
            // Set anew in each row, because the tint's circle below leaves the painter without a
            // pen, and text drawn so would not show.
            p.setPen(Palette::ink2.on(this));
            p.setFont(Typo::caption.font());
            p.drawText(QRectF(12, y, 80, 22), Qt::AlignVCenter, QString::fromLatin1(auraMoodName(mood)));
            // Counts on nine colours for each mood. The ninth square ends at x = 326, and the
            // tint's circle follows at 340.
            for (int k = 0; k < 9; ++k)
                p.fillRect(QRectF(96 + k * 26, y, 22, 22), colors[k]);
            p.setBrush(auraTint(mood));
            p.setPen(Qt::NoPen);
            p.drawEllipse(QRectF(96 + 9 * 26 + 10, y, 22, 22));
            ++row;
        }
        // Each gradient is made for the very box it fills, so it spans that box from end to end.
        const QRectF brandBox(420, 220, 320, 60), deepBox(420, 290, 320, 60), emberBox(420, 360, 320, 30);
        p.setPen(Qt::NoPen);
        p.setBrush(Theme::brand(brandBox));
        p.drawRoundedRect(brandBox, 12, 12);
        p.setBrush(Theme::brandDeep(deepBox));
        p.drawRoundedRect(deepBox, 12, 12);
        p.setBrush(Theme::ember(emberBox));
        // A radius of 15 is half the height of 30, which makes the bar a capsule.
        p.drawRoundedRect(emberBox, 15, 15);

        // The sizes in the labels are written by hand and not read from the tokens, so a changed
        // token needs its label changed too.
        const std::pair<const char *, FontToken> type[] = {{"hero 34", Theme::Typography::hero},
                                                           {"headline 15", Typo::headline},
                                                           {"body 14", Typo::body},
                                                           {"bodyStrong 14", Typo::bodyStrong},
                                                           {"callout 13", Typo::callout},
                                                           {"calloutStrong 13", Typo::calloutStrong},
                                                           {"caption 12", Typo::caption},
                                                           {"key 12 rounded", Typo::key},
                                                           {"hud 14 rounded", Theme::Typography::hud}};
        double y = 370;
        p.setPen(Palette::ink.on(this));
        for (const auto &[name, token] : type) {
            p.setFont(token.font());
            // A line takes 1.3 times its font size plus a gap of 2: size 34 takes 44.2 and moves y
            // from 370 to 416.2.
            const double h = token.size * 1.3;
            // The first line that would pass 8 above the bottom edge ends the list, and those
            // after it are dropped too, even if smaller.
            if (y + h > height() - 8)
                break;
            // Drawing text at a point sets its baseline, hence the font size added to the top of
            // the line.
            p.drawText(QPointF(12, y + token.size), QString::fromLatin1(name) + QStringLiteral("  Hold to talk"));
            y += h + 2;
        }
    }
};

RAVLO_SCREENS(tokenScreens)
{
    book.add(QStringLiteral("tokens"), QStringLiteral("sheet"),
             [](ravlo::screens::Stage &) { return std::make_unique<TokenSheet>(); });
}

} // namespace
