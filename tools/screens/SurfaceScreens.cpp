// The motion modifiers and surfaces: key caps in each style and size, glass surfaces with their
// glow and outside shadow over a colourful backdrop, a wrapping row of tags, and a card under a
// blur-fade at progress 0, 0.5 and 1.
#include "Screens.h"

#include <ui/paint/Shapes.h>
#include <ui/tokens/AuraMood.h>
#include <ui/tokens/Palette.h>
#include <ui/tokens/Theme.h>
#include <ui/tokens/ThemeMode.h>
#include <ui/tokens/Typo.h>
#include <ui/widgets/surfaces/BlurFadeEffect.h>
#include <ui/widgets/surfaces/FlowLayout.h>
#include <ui/widgets/surfaces/GlassSurface.h>
#include <ui/widgets/surfaces/Keycap.h>
#include <ui/widgets/surfaces/OutsideShadow.h>
#include <ui/widgets/surfaces/SoftGlow.h>

#include <QFontMetricsF>
#include <QPainter>

namespace {

using namespace ravlo::ui;
using ravlo::screens::Stage;

// The painter keeps this font and pen afterwards, as nothing is saved or restored, so a caller
// that draws more after a caption must set its own again.
void caption(QPainter &p, const QRectF &box, const QString &text, const QColor &color)
{
    p.setFont(Typo::caption.font());
    p.setPen(color);
    p.drawText(box, Qt::AlignLeft | Qt::AlignVCenter, text);
}

// Three columns, one per style; the dark style on the night backdrop it is made for.
class KeycapSheet : public QWidget {
public:
    KeycapSheet()
    {
        resize(450, 200);
        const Keycap::Style styles[] = {Keycap::Style::Surface, Keycap::Style::Dark, Keycap::Style::Light};
        for (int column = 0; column < 3; ++column) {
            // The columns start at x = 16, 162 and 308. The captions in paintEvent repeat the same
            // 16 + column * 146, so the two must be changed together.
            const int left = 16 + column * 146;
            auto *fn = new Keycap(QStringLiteral("fn"), styles[column], false, this);
            fn->move(left, 40);
            auto *ctrl = new Keycap(QStringLiteral("right Ctrl"), styles[column], false, this);
            ctrl->move(left + 36, 40);
            auto *large = new Keycap(QStringLiteral("D"), styles[column], true, this);
            large->move(left, 92);
            // No layout manages the caps, so each gets its preferred size here; the positions set
            // above stay as they are.
            for (Keycap *key : {fn, ctrl, large})
                key->resize(key->sizeHint());
        }
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The panel covers x from 148 to 294, which puts the middle column's caps, starting at
        // 162, 14 inside its left edge.
        p.fillPath(roundedRect(QRectF(148, 0, 146, height()), 14), Palette::night.on(this));
        const char *names[] = {"surface", "dark", "light"};
        // The middle caption lies on the night panel, so it takes the night value of ink2 in
        // either look; the outer two lie on the sheet and follow its appearance.
        for (int column = 0; column < 3; ++column)
            caption(p, QRectF(16 + column * 146, 8, 120, 20), QString::fromLatin1(names[column]),
                    column == 1 ? Palette::ink2.night.color() : Palette::ink2.on(this));
    }
};

// One glass surface with a line of text on it.
class GlassSample : public QWidget {
public:
    GlassSample(QWidget *parent, bool isCapsule, bool night, QString text)
        : QWidget(parent), capsule_(isCapsule), night_(night), text_(std::move(text))
    {}

    // The outline in the widget's own coordinates, taken from its current size. Painting and
    // GlassSheet::addPanel both use it, so the glass, its glow and its shadow share one form; it
    // has to be read after the geometry is set.
    QPainterPath shape() const
    {
        const QRectF r(rect());
        return capsule_ ? capsule(r) : roundedRect(r, 16);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const GlassSurface glass(shape(), night_);
        // The text goes between the two halves of the glass: above what paintBehind draws and
        // below what paintOver adds.
        glass.paintBehind(p, this);
        p.setFont(Theme::Typography::hud.font());
        // The ink follows the glass and not the widget's look: a night surface needs the night ink
        // even while the application is light.
        p.setPen(glass.isDark(this) ? Palette::ink.night.color() : Palette::ink.day.color());
        p.drawText(QRectF(rect()).adjusted(16, 0, -16, 0), Qt::AlignCenter, text_);
        glass.paintOver(p, this);
    }

private:
    bool capsule_;
    bool night_;
    QString text_;
};

// Rows: a capsule and a rounded rectangle. Columns: a night surface, one that follows the
// appearance, and one in a subtree forced dark; each with a glow and an outside shadow behind.
class GlassSheet : public QWidget {
public:
    GlassSheet()
    {
        resize(600, 280);
        for (int column = 0; column < 3; ++column) {
            for (int row = 0; row < 2; ++row) {
                // Frames start at x = 24, 220 and 416 and are 168 wide, so the last ends at 584 of
                // the sheet's 600. Row 0 is 44 high from y = 64, row 1 is 92 high from y = 150.
                const QRect frame(24 + column * 196, row == 0 ? 64 : 150, 168, row == 0 ? 44 : 92);
                QWidget *holder = this;
                // Only the third column gets a holder, one for each panel, so that forcing the
                // dark look reaches that panel with its glow and shadow and leaves the sheet and
                // the other columns alone. The 40 around the frame make room for the glow and
                // shadow, since a child is clipped to its parent.
                if (column == 2) {
                    holder = new QWidget(this);
                    holder->setGeometry(frame.adjusted(-40, -40, 40, 40));
                    ThemeMode::forceDark(holder);
                }
                // The frame is in the sheet's coordinates, but a panel is placed in its parent's.
                // In the third column's first row the holder sits at (376, 24) and the frame at
                // (416, 64), so the panel goes to (40, 40).
                const QPoint at = holder == this ? frame.topLeft() : frame.topLeft() - holder->pos();
                addPanel(holder, QRect(at, frame.size()), row == 0, column == 0);
            }
        }
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF all(rect());
        p.fillPath(roundedRect(all, 18), Theme::brand(all));
        const QList<QColor> colors = auraColors(AuraMood::Listening);
        const QPointF centres[] = {{80, 220}, {320, 60}, {540, 200}};
        // Each pass fills the whole sheet with one gradient that has faded to nothing at its
        // middle stop, so the blobs lie over the brand colours without hard edges. The index takes
        // colours 1, 4 and 7, so the mood's list must hold at least eight.
        for (int i = 0; i < 3; ++i) {
            QColor c = colors[i * 3 + 1];
            c.setAlphaF(0.8f);
            const QRectF blob(centres[i] - QPointF(140, 100), QSizeF(280, 200));
            p.fillPath(roundedRect(all, 18), ellipticalGradient(blob, {{0.0, c}, {0.5, Qt::transparent}}));
        }
        const char *names[] = {"night", "appearance", "forced dark"};
        for (int column = 0; column < 3; ++column)
            caption(p, QRectF(24 + column * 196, 20, 168, 20), QString::fromLatin1(names[column]), rgb(0xFFFFFF, 0.9));
    }

private:
    // Adds one panel with its glow and shadow to the holder; the frame is in the holder's
    // coordinates. The order of creation matters: siblings stack in that order, so the glow lies
    // lowest, then the shadow, then the glass.
    static void addPanel(QWidget *holder, const QRect &frame, bool isCapsule, bool night)
    {
        // The glow and shadow widgets reach 36 beyond the frame, and 44 below it, because both are
        // moved 6 downwards and would otherwise be cut off there first.
        const QRect room = frame.adjusted(-36, -36, 36, 44);
        const QPointF shift = -QPointF(room.topLeft());
        auto *glow = new SoftGlow(holder);
        glow->setGeometry(room);
        auto *shadow = new OutsideShadow(holder);
        shadow->setGeometry(room);
        auto *panel = new GlassSample(holder, isCapsule, night,
                                      isCapsule ? QStringLiteral("Listening…") : QStringLiteral("Learned “Ravlo”"));
        panel->setGeometry(frame);
        // Moves the panel's outline into the coordinates of the larger room. For a frame at (24,
        // 64) the room starts at (-12, 28), so the outline moves by (36, 36), as it does for every
        // frame.
        const QPainterPath shape = panel->shape().translated(QPointF(frame.topLeft()) + shift);
        QColor tint = auraTint(AuraMood::Listening);
        tint.setAlphaF(0.55f);
        // The glow is lowered by moving its outline; the shadow keeps the panel's own outline and
        // is lowered through setY instead.
        glow->setShape(shape.translated(0, 6));
        glow->setColor(tint);
        glow->setRadius(18);
        shadow->setShape(shape);
        shadow->setColor(rgb(0x000000, 0.35));
        shadow->setRadius(14);
        shadow->setY(6);
    }
};

// A tag of the wrapping row.
class Tag : public QWidget {
public:
    Tag(const QString &text, QWidget *parent) : QWidget(parent), text_(text)
    {
        // Fixed in both directions, so that a layout has no leave to stretch or shrink a tag away
        // from its sizeHint.
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }
    QSize sizeHint() const override
    {
        // Measured in the font paintEvent draws with; change both together. The 24 leave 12 on
        // each side of the centred text, and rounding up keeps the last glyph whole: an advance of
        // 60.3 gives a width of 85.
        const QFontMetricsF fm(Typo::captionStrong.font());
        return {int(std::ceil(fm.horizontalAdvance(text_) + 24)), 26};
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.fillPath(capsule(QRectF(rect())), Palette::well.on(this));
        p.setFont(Typo::captionStrong.font());
        p.setPen(Palette::ink2.on(this));
        p.drawText(QRectF(rect()), Qt::AlignCenter, text_);
    }

private:
    QString text_;
};

// The row wrapped at 320 points, drawn with the line width marked.
class FlowSheet : public QWidget {
public:
    FlowSheet()
    {
        // Set before show(), so that the sheet counts as shown without appearing on the display.
        setAttribute(Qt::WA_DontShowOnScreen);
        auto *layout = new FlowLayout(8, 6, this);
        layout->setContentsMargins(12, 12, 12, 12);
        const char *words[] = {"Kubernetes",
                               "Ravlo",
                               "pull request",
                               "Dr. Okafor",
                               "TypeScript",
                               "standup",
                               "Marisol",
                               "OKR",
                               "retro",
                               "Grafana",
                               "an extremely long phrase that fills a line"};
        for (const char *word : words)
            layout->addWidget(new Tag(QString::fromUtf8(word), this));
        show(); // a layout places only shown widgets
        // 344 less the two side margins of 12 leaves the 320 in which the tags wrap. The height
        // depends on that wrapping, so it is asked for only once the tags are in and shown.
        resize(344, layout->heightForWidth(344));
        // Places the tags at once instead of waiting for a posted layout event.
        layout->activate();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(Palette::hairline.on(this), 1, Qt::DashLine));
        // The line is one wide and centred on its path, so at 11.5 it covers 11 to 12 and just
        // touches the content area from outside; on the right it covers 332 to 333.
        p.drawRect(QRectF(rect()).adjusted(11.5, 11.5, -11.5, -11.5));
    }
};

// The content for the blur-fade pictures. It paints everything itself and has no children, so the
// effect set on it covers the whole card.
class Card : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The half-pixel inset puts the one-wide border on whole pixels and keeps it inside the
        // widget.
        const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        p.fillPath(roundedRect(r, 14), Palette::surface.on(this));
        p.setPen(QPen(Palette::hairline.on(this), 1));
        p.drawPath(roundedRect(r, 14));
        p.setFont(Typo::headline.font());
        p.setPen(Palette::ink.on(this));
        p.drawText(QRectF(16, 14, width() - 32, 22), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Dictated"));
        p.setFont(Typo::callout.font());
        p.setPen(Palette::ink2.on(this));
        p.drawText(QRectF(16, 40, width() - 32, 20), Qt::AlignLeft | Qt::AlignVCenter,
                   QStringLiteral("Send the draft to Marisol by noon."));
    }
};

// A card under a blur-fade (10 points of travel, blur 12), with its resting place outlined.
class BlurFadeSheet : public QWidget {
public:
    explicit BlurFadeSheet(double progress)
    {
        resize(300, 120);
        auto *card = new Card(this);
        card->setGeometry(20, 20, 260, 76);
        // The card takes ownership of the effect. The progress is fixed for the sheet's life, so
        // each picture shows one still moment of the fade.
        card->setGraphicsEffect(new BlurFadeEffect(progress, 10, 12));
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(Palette::ink3.on(this), 1, Qt::DashLine));
        // Drawn by the sheet, so the effect doesn't touch it and the card lies above it. The
        // rectangle is the card's own border moved by its position (20, 20); if the card's
        // geometry changes, this must follow.
        p.drawPath(roundedRect(QRectF(20.5, 20.5, 259, 75), 14));
    }
};

RAVLO_SCREENS(surfaceScreens)
{
    book.add(QStringLiteral("keycap"), QStringLiteral("styles"),
             [](Stage &) { return std::make_unique<KeycapSheet>(); });
    book.add(QStringLiteral("glass"), QStringLiteral("surfaces"),
             [](Stage &) { return std::make_unique<GlassSheet>(); });
    book.add(QStringLiteral("flow"), QStringLiteral("tags"), [](Stage &) { return std::make_unique<FlowSheet>(); });
    const std::pair<const char *, double> fades[] = {{"p0", 0.0}, {"p50", 0.5}, {"p100", 1.0}};
    for (const auto &[state, progress] : fades) {
        // A plain copy, because a structured binding can't be captured by a lambda before C++20.
        // The lambda holds it by value, since the loop's variables are gone once the function
        // returns.
        const double p = progress;
        book.add(QStringLiteral("blurfade"), QString::fromLatin1(state),
                 [p](Stage &) { return std::make_unique<BlurFadeSheet>(p); });
    }
}

} // namespace
