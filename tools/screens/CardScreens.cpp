// Cards, headings and marks: a card with content, section and pane headings, tags, figures
// (at rest and counting), other applications' icons (found, initial tile, "?"), the wordmark in
// each edition, tinted and not, and the application's icon at three sizes.
#include "Screens.h"

#include <ui/paint/Shapes.h>
#include <ui/tokens/Palette.h>
#include <ui/tokens/Typo.h>
#include <ui/widgets/cards/AppIcon.h>
#include <ui/widgets/cards/BrandMark.h>
#include <ui/widgets/cards/BrandWordmark.h>
#include <ui/widgets/cards/Card.h>
#include <ui/widgets/cards/GroupTitle.h>
#include <ui/widgets/cards/PaneHeader.h>
#include <ui/widgets/cards/Stat.h>
#include <ui/widgets/cards/Tag.h>

#include <QBoxLayout>
#include <QFontMetricsF>
#include <QPainter>

namespace {

using namespace ravlo::ui;
using ravlo::screens::Stage;

// A stand-in for a button in the pane header's trailing place: an ink capsule with a label.
class SampleButton : public QWidget {
public:
    // The text is kept for painting, while the size is worked out once here; a later change of
    // text would need a new size too.
    explicit SampleButton(const QString &text) : text_(text)
    {
        // The 28 extra points leave about 14 on each side of the centred label. The cast drops the
        // fraction, so an advance of 61.7 gives a width of 89. The measuring font must stay the
        // one paintEvent() sets, or the label no longer fits its capsule. The fixed size also
        // keeps a layout from stretching the button.
        setFixedSize(int(QFontMetricsF(Typo::calloutStrong.font()).horizontalAdvance(text) + 28), 32);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // Colours are resolved against this widget on each paint instead of being stored, so the
        // capsule and its label follow whatever the palette gives for the widget at that moment.
        p.fillPath(capsule(rect()), Palette::ink.on(this));
        p.setFont(Typo::calloutStrong.font());
        p.setPen(Palette::inverse.on(this));
        p.drawText(rect(), Qt::AlignCenter, text_);
    }

private:
    QString text_;
};

// Widgets side by side (or stacked), `spacing` apart, in a widget of their joint size.
std::unique_ptr<QWidget> row(std::initializer_list<QWidget *> items, int spacing = 16,
                             QBoxLayout::Direction direction = QBoxLayout::LeftToRight)
{
    // The items come in as bare pointers and become children of this widget when the layout takes
    // them, so they must be made with new, and they are deleted together with the row.
    auto widget = std::make_unique<QWidget>();
    auto *layout = new QBoxLayout(direction, widget.get());
    // Without this the style's default margins would be added around the items and show up as an
    // empty border in the picture.
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    // Giving an alignment also stops the layout from stretching an item across its cell: items of
    // different heights sit on a common middle line in a row, and stacked ones keep their own
    // width at the left edge.
    for (QWidget *item : items)
        layout->addWidget(item, 0, direction == QBoxLayout::LeftToRight ? Qt::AlignVCenter : Qt::AlignLeft);
    // The hint is the items' hints plus the gaps: two items of 100 by 20 and 60 by 30, side by
    // side and 16 apart, make a row of 176 by 30.
    widget->resize(widget->sizeHint());
    // Layouts normally wait for an event or for the widget to be shown; activating places the
    // items now, so a caller gets a row that is already arranged.
    layout->activate();
    return widget;
}

// Builds the card from nested layouts: a heading, a line of figures and a line of tags. Everything
// made with new here ends up owned by the card.
std::unique_ptr<QWidget> sampleCard()
{
    auto card = std::make_unique<Card>(16);
    auto *layout = new QVBoxLayout(card.get());
    layout->setContentsMargins(18, 16, 18, 18);
    layout->setSpacing(12);
    layout->addWidget(new GroupTitle(QStringLiteral("Today"), QStringLiteral("since 9:00")));
    auto *stats = new QHBoxLayout;
    stats->setSpacing(28);
    stats->addWidget(new Stat(QStringLiteral("1,204"), QStringLiteral("words")));
    stats->addWidget(new Stat(QStringLiteral("38"), QStringLiteral("dictations")));
    stats->addWidget(new Stat(QStringLiteral("96%"), QStringLiteral("kept as typed")));
    // The stretch takes the spare width, so the figures stay together at the left instead of
    // spreading over the card.
    stats->addStretch(1);
    // The inner layout has no parent until this call, which hands it to the card's layout and
    // makes the figures children of the card. The tags below go the same way.
    layout->addLayout(stats);
    auto *tags = new QHBoxLayout;
    tags->setSpacing(6);
    tags->addWidget(new Tag(QStringLiteral("Learned"), Palette::mint, Palette::mintWash));
    tags->addWidget(new Tag(QStringLiteral("3 new words"), Palette::gold, Palette::goldWash));
    tags->addStretch(1);
    layout->addLayout(tags);
    // The size is stated for the card itself, and sizeForCard() turns it into the size of the
    // widget; the layout's own hint is not used.
    card->resize(Card::sizeForCard(QSize(360, 150)));
    // Done after the resize, so that the contents are arranged for the final size.
    layout->activate();
    return card;
}

RAVLO_SCREENS(cardScreens)
{
    book.add(QStringLiteral("card"), QStringLiteral("radius16"), [](Stage &) { return sampleCard(); });
    book.add(QStringLiteral("card"), QStringLiteral("empty-radius10"), [](Stage &) {
        auto card = std::make_unique<Card>(10);
        card->resize(Card::sizeForCard(QSize(200, 80)));
        // The explicit conversion gives the lambda the same return type as the shots that return
        // row() or sampleCard().
        return std::unique_ptr<QWidget>(std::move(card));
    });

    book.add(QStringLiteral("grouptitle"), QStringLiteral("detail"), [](Stage &) {
        return row({new GroupTitle(QStringLiteral("Recent"), QStringLiteral("12 items")),
                    new GroupTitle(QStringLiteral("Your words"), QStringLiteral("learned from your corrections"))},
                   12, QBoxLayout::TopToBottom);
    });
    // The second heading contains markup on purpose: its tags should appear as typed, and a widget
    // that read them as rich text would drop them and show bold letters.
    book.add(QStringLiteral("grouptitle"), QStringLiteral("plain"), [](Stage &) {
        return row({new GroupTitle(QStringLiteral("Commands")), new GroupTitle(QStringLiteral("<b>not bold</b>"))}, 12,
                   QBoxLayout::TopToBottom);
    });
    book.add(QStringLiteral("grouptitle"), QStringLiteral("narrow"), [](Stage &) {
        auto title = std::make_unique<GroupTitle>(QStringLiteral("History"),
                                                  QStringLiteral("every dictation of the last thirty days"));
        // Only the width is forced; the height is still the hinted one, so the shot shows how a
        // title and a long detail share 180 points.
        title->resize(180, title->sizeHint().height());
        return std::unique_ptr<QWidget>(std::move(title));
    });

    book.add(QStringLiteral("paneheader"), QStringLiteral("trailing"), [](Stage &) {
        auto header = std::make_unique<PaneHeader>(QStringLiteral("Commands"),
                                                   QStringLiteral("Say a phrase, RAVLO types what it stands for."),
                                                   new SampleButton(QStringLiteral("New command")));
        header->resize(560, header->sizeHint().height());
        return std::unique_ptr<QWidget>(std::move(header));
    });
    book.add(QStringLiteral("paneheader"), QStringLiteral("narrow"), [](Stage &) {
        auto header = std::make_unique<PaneHeader>(QStringLiteral("Your words and phrases"),
                                                   QStringLiteral("Names and terms RAVLO should always spell right."),
                                                   new SampleButton(QStringLiteral("Add")));
        // The same three parts as in the trailing shot, but with longer texts in 300 points
        // instead of 560, so title, subtitle and button compete for the width.
        header->resize(300, header->sizeHint().height());
        return std::unique_ptr<QWidget>(std::move(header));
    });
    book.add(QStringLiteral("paneheader"), QStringLiteral("alone"), [](Stage &) {
        auto header = std::make_unique<PaneHeader>(QStringLiteral("History"), QStringLiteral("What you dictated"));
        header->resize(420, header->sizeHint().height());
        return std::unique_ptr<QWidget>(std::move(header));
    });

    // Besides ordinary labels, the row holds a single letter, for the narrowest tag, and a label
    // with markup that should be drawn literally.
    book.add(QStringLiteral("tag"), QStringLiteral("washes"), [](Stage &) {
        return row({new Tag(QStringLiteral("Pasted"), Palette::mint, Palette::mintWash),
                    new Tag(QStringLiteral("Corrected"), Palette::gold, Palette::goldWash),
                    new Tag(QStringLiteral("W"), Palette::mint, Palette::mintWash),
                    new Tag(QStringLiteral("<i>raw</i>"), Palette::gold, Palette::goldWash)},
                   8);
    });

    // The last figure is a dash, a value with no digits in it.
    book.add(QStringLiteral("stat"), QStringLiteral("rest"), [](Stage &) {
        return row({new Stat(QStringLiteral("1,204"), QStringLiteral("words today")),
                    new Stat(QStringLiteral("3.5 h"), QStringLiteral("saved")),
                    new Stat(QStringLiteral("—"), QStringLiteral("streak"))},
                   32);
    });
    book.add(QStringLiteral("stat"), QStringLiteral("counting"), [](Stage &stage) {
        // The row takes ownership, and this pointer stays usable for the call below because the
        // row is still alive.
        auto *stat = new Stat(QStringLiteral("10"), QStringLiteral("words today"));
        auto widget = row({stat});
        // The value changes after row() has measured and placed the figure, so the row keeps the
        // size it got for "10" while the longer "1,250" comes in.
        stat->setValue(QStringLiteral("1,250"), true);
        // A short step of the stage's clock, so that the picture catches the count on its way
        // rather than at either end.
        stage.advance(0.12);
        return widget;
    });

    // The tiles go through the combinations of the two optional texts: the first alone, the second
    // alone, both, and neither. Sizes of 20, 32 and 48 share one row, centred on each other.
    book.add(QStringLiteral("appicon"), QStringLiteral("kinds"), [](Stage &) {
        return row({new AppIcon(QStringLiteral("Python (v3.11)"), std::nullopt, 32),
                    new AppIcon(std::nullopt, QStringLiteral("python3.11"), 48),
                    new AppIcon(QStringLiteral("XTerm"), QStringLiteral("debian-xterm"), 48),
                    new AppIcon(QStringLiteral("mousepad"), QStringLiteral("org.example.NotInstalled"), 48),
                    new AppIcon(std::nullopt, std::nullopt, 48), new AppIcon(QStringLiteral(""), std::nullopt, 48),
                    new AppIcon(QStringLiteral("zed"), std::nullopt, 20)},
                   12);
    });

    // The first two entries use the same edition and differ only in the tag, which shows the
    // wordmark with and without one.
    const struct {
        const char *state;
        ravlo::Edition::Kind edition;
        std::optional<QString> tag;
    } editions[] = {{"standard", ravlo::Edition::Kind::Standard, std::nullopt},
                    {"small", ravlo::Edition::Kind::Standard, QStringLiteral("SMALL")},
                    {"enterprise", ravlo::Edition::Kind::Enterprise, QStringLiteral("ENTERPRISE")}};
    // Each shot copies its entry, because the array is local to this function. The three wordmarks
    // in a shot differ in size (28 or 12) and in the flag, which is off only for the middle one.
    for (const auto &edition : editions) {
        book.add(QStringLiteral("wordmark"), QString::fromLatin1(edition.state), [edition](Stage &) {
            return row({new BrandWordmark(28, true, edition.edition, edition.tag),
                        new BrandWordmark(28, false, edition.edition, edition.tag),
                        new BrandWordmark(12, true, edition.edition, edition.tag)},
                       10, QBoxLayout::TopToBottom);
        });
    }

    book.add(QStringLiteral("brandmark"), QStringLiteral("sizes"), [](Stage &) {
        // The path is a string literal supplied by the build. The image is read when the shot is
        // made, not when it is registered, and the four marks start from the same full image, each
        // given its own size.
        const QImage icon(QStringLiteral(RAVLO_SCREENS_APP_ICON));
        return row(
            {new BrandMark(16, icon), new BrandMark(32, icon), new BrandMark(64, icon), new BrandMark(128, icon)}, 16);
    });
}

} // namespace
