/*
 * Builds one dictation's row from an entry and a Look, and paints its background and chevron. The
 * constructor first settles the look, then makes the main line (icon, text or editor, meta line)
 * and, where there is one, the line of actions for that state. The row carries out only the
 * copying itself, through CopyButton; the other buttons, the typed draft and a click on the row
 * leave as signals for the owner to act on.
 */
#include "HistoryRow.h"

#include "CopyButton.h"
#include "DraftEditor.h"
#include "HistoryGroups.h"

#include <core/state/KeptRecording.h>

#include <ui/paint/ShapedText.h>
#include <ui/paint/Shapes.h>
#include <ui/tokens/Palette.h>
#include <ui/tokens/PlainText.h>
#include <ui/tokens/Symbols.h>
#include <ui/tokens/Typo.h>
#include <ui/widgets/buttons/InkButton.h>
#include <ui/widgets/buttons/TonalButton.h>
#include <ui/widgets/cards/AppIcon.h>
#include <ui/widgets/cards/Tag.h>
#include <ui/widgets/text/TextBlock.h>

#include <QFontMetricsF>
#include <QGlyphRun>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace ravlo::shell {
namespace {

constexpr int kRowSpacing = 12;   // between the main line and the actions
constexpr int kMainSpacing = 14;  // between the icon, the texts and the chevron (at least 8)
constexpr int kTextSpacing = 5;   // between the text and the meta line
constexpr int kMetaSpacing = 6;   // between the meta line's parts
constexpr int kTagInset = 4;      // before the "Corrected" tag
constexpr int kChevronSize = 11;  // points
constexpr int kChevronTop = 6;    // above the chevron
constexpr int kEditSpacing = 10;  // between the editing actions
constexpr int kActionSpacing = 8; // between the open row's actions

// A small note in the third ink. The colour is resolved against `parent` at this moment and stored
// in the label's palette.
QLabel *plainLabel(const QString &text, ui::FontToken font, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setFont(font.font());
    QPalette colors = label->palette();
    colors.setColor(QPalette::WindowText, ui::Palette::ink3.on(parent));
    label->setPalette(colors);
    return label;
}

// The meta line's texts drawn in one widget, kMetaSpacing apart, in Typo::caption and the third
// ink: a row is made for every shown dictation, so it keeps to few widgets.
class MetaText final : public QWidget {
public:
    // Measures the parts once, so that sizeHint() only returns a stored value. Parts 40, 3 and 30
    // wide need 73 plus two gaps of 6, which is 85; the max() keeps an empty list from counting a
    // gap of -1.
    MetaText(QStringList parts, QWidget *parent)
        : QWidget(parent), parts_(std::move(parts)), font_(ui::Typo::caption.font())
    {
        // The texts are painted, not held by labels, so assistive tools can read them only through
        // this name.
        setAccessibleName(parts_.join(QLatin1Char(' ')));
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        // Lets a press on the meta line reach the row, which treats it as a click.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        const QFontMetricsF metrics(font_);
        double width = 0;
        for (const QString &part : std::as_const(parts_))
            width += metrics.horizontalAdvance(part);
        width += double(kMetaSpacing) * double(std::max<qsizetype>(parts_.size() - 1, 0));
        size_ = QSize(int(std::ceil(width)), int(std::ceil(metrics.height())));
    }

    QSize sizeHint() const override { return size_; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::TextAntialiasing);
        painter.setPen(ui::Palette::ink3.on(this));
        // Shaping waits for the first paint, so rows that are never painted do not pay for it.
        if (shaped_.isEmpty())
            shape();
        // Glyph runs are placed by their baseline, not their top, so the font's ascent moves the
        // line down into the widget.
        const double baseline = QFontMetricsF(font_).ascent();
        for (const Part &part : std::as_const(shaped_))
            for (const QGlyphRun &run : part.glyphs)
                painter.drawGlyphRun(QPointF(part.x, baseline), run);
    }

private:
    // The parts shaped once, where they stand: a row is drawn again with every repaint of the page.
    struct Part {
        QList<QGlyphRun> glyphs;
        double x = 0;
    };
    // Steps by the same advances and gap as the constructor's sum, which is what makes the line
    // fit the fixed size. For parts 40, 3 and 30 wide, the positions are 0, 46 and 55.
    void shape()
    {
        const QFontMetricsF metrics(font_);
        double x = 0;
        for (const QString &part : std::as_const(parts_)) {
            shaped_.append({ui::shapedLine(part, font_), x});
            x += metrics.horizontalAdvance(part) + kMetaSpacing;
        }
    }

    QStringList parts_;
    QFont font_;
    QSize size_;
    QList<Part> shaped_;
};

} // namespace

HistoryRow::HistoryRow(const HistoryEntry &entry, const Look &look, const QTimeZone &zone, const QLocale &locale,
                       Clock &clock, Clipboard &clipboard, QWidget *parent)
    : QWidget(parent), entry_(entry), look_(look)
{
    // A recording without its text has nothing to open.
    if (entry_.recording)
        look_ = Look{false, false, {}, look.first, look.last};
    // Editing implies open, so a look with only `editing` set still gets the raised background in
    // paintEvent(). This follows the reset for recordings, which therefore stay closed whatever
    // was asked; they keep only `first` and `last`.
    look_.open = look_.open || look_.editing;
    setAccessibleName(entry_.recording ? kNotTranscribedText : entry_.text);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(kHorizontalPadding, kVerticalPadding, kHorizontalPadding, kVerticalPadding);
    layout->setSpacing(kRowSpacing);
    // Main line first, then the actions below it. A closed dictation matches none of the branches
    // that follow, so its actionLine_ gets no widget and no spacing is spent on it.
    layout->addWidget(makeMainLine(zone, locale));
    if (entry_.recording)
        actionLine_ = makeRecordingActions();
    else if (look_.editing)
        actionLine_ = makeEditActions();
    else if (look_.open)
        actionLine_ = makeActions(clock, clipboard);
    if (actionLine_)
        layout->addWidget(actionLine_);
}

// Exactly one of editor_, openText_ and text_ is created here, according to the look; code that
// uses them has to allow for the others not being there.
QWidget *HistoryRow::makeMainLine(const QTimeZone &zone, const QLocale &locale)
{
    auto *line = new QWidget(this);
    auto *layout = new QHBoxLayout(line);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(kMainSpacing);

    auto *icon = new ui::AppIcon(entry_.appName, std::nullopt, kIconSize, line);
    // The icon takes no mouse events, so a press on it counts as a press on the row.
    icon->setAttribute(Qt::WA_TransparentForMouseEvents);
    layout->addWidget(icon, 0, Qt::AlignTop);

    auto *texts = new QWidget(line);
    auto *column = new QVBoxLayout(texts);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(kTextSpacing);
    // Tested before `open`, because the constructor has set `open` for an editing row too; the
    // other way round the editor would never appear.
    if (look_.editing) {
        editor_ = new DraftEditor(look_.draft, texts);
        // Every change of the draft goes out at once, so the owner holds the current text before
        // Save is pressed.
        connect(editor_, &DraftEditor::textChanged, this, &HistoryRow::draftEdited);
        column->addWidget(editor_);
    } else if (look_.open) {
        // Open, the whole text shows and can be selected.
        openText_ = new QLabel(entry_.text, texts);
        openText_->setTextFormat(Qt::PlainText);
        openText_->setWordWrap(true);
        openText_->setFont(ui::Typo::body.font());
        // A selectable label handles left presses itself, so dragging across the words selects
        // them instead of clicking the row.
        openText_->setTextInteractionFlags(Qt::TextSelectableByMouse);
        openText_->setCursor(Qt::IBeamCursor);
        QPalette colors = openText_->palette();
        colors.setColor(QPalette::WindowText, ui::Palette::ink.on(this));
        openText_->setPalette(colors);
        column->addWidget(openText_);
    } else if (entry_.recording) {
        text_ = new ui::TextBlock(kNotTranscribedText, ui::Typo::body, ui::Palette::ink3, kClosedLines, texts);
        column->addWidget(text_);
    } else {
        text_ = new ui::TextBlock(entry_.text, ui::Typo::body, ui::Palette::ink, kClosedLines, texts);
        column->addWidget(text_);
    }
    column->addWidget(makeMetaLine(zone, locale));
    // The stretch of 1 gives the texts all the width left over by the icon and the chevron.
    layout->addWidget(texts, 1, Qt::AlignTop);

    // The chevron marks a row that a click can open or close, so an editor and a recording have
    // none.
    if (!look_.editing && !entry_.recording) {
        // An empty placeholder that only reserves the space: paintEvent() draws the symbol at its
        // position. It is 11 + 2 = 13 wide and 13 + 6 = 19 high, the 6 being the gap above the
        // symbol.
        chevron_ = new QWidget(line);
        chevron_->setAttribute(Qt::WA_TransparentForMouseEvents);
        chevron_->setFixedSize(kChevronSize + 2, kChevronSize + 2 + kChevronTop);
        layout->addWidget(chevron_, 0, Qt::AlignTop);
    }
    return line;
}

QWidget *HistoryRow::makeMetaLine(const QTimeZone &zone, const QLocale &locale)
{
    auto *meta = new QWidget(this);
    auto *layout = new QHBoxLayout(meta);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(kMetaSpacing);
    metaParts_ = history::metaParts(entry_, zone, locale);
    layout->addWidget(new MetaText(metaParts_, meta), 0, Qt::AlignVCenter);
    if (entry_.edited) {
        // This comes on top of the layout's own spacing, so a tag stands 6 + 4 = 10 after the
        // texts.
        layout->addSpacing(kTagInset);
        tag_ = new ui::Tag(QStringLiteral("Corrected"), ui::Palette::mint, ui::Palette::mintWash, meta);
        layout->addWidget(tag_, 0, Qt::AlignVCenter);
    }
    if (entry_.recording) {
        layout->addSpacing(kTagInset);
        recordingTag_ = new ui::Tag(QStringLiteral("Not transcribed"), ui::Palette::gold, ui::Palette::goldWash, meta);
        layout->addWidget(recordingTag_, 0, Qt::AlignVCenter);
    }
    // Takes up the spare width, so the texts and tags stay together at the leading edge.
    layout->addStretch(1);
    return meta;
}

QWidget *HistoryRow::makeActions(Clock &clock, Clipboard &clipboard)
{
    auto *actions = new QWidget(this);
    auto *layout = new QHBoxLayout(actions);
    layout->setContentsMargins(kActionInset, 0, 0, 0);
    layout->setSpacing(kActionSpacing);
    copy_ = new CopyButton(entry_.text, clock, clipboard, actions);
    correct_ = new ui::TonalButton(QStringLiteral("Correct a word"), false, actions);
    remove_ = new ui::TonalButton(QStringLiteral("Remove"), true, actions);
    remove_->setToolTip(ui::plainToolTip(QStringLiteral("Remove, and learn nothing from it")));
    layout->addWidget(copy_, 0, Qt::AlignVCenter);
    layout->addWidget(correct_, 0, Qt::AlignVCenter);
    // The stretch parts the two harmless actions from Remove, which ends up at the far edge.
    layout->addStretch(1);
    layout->addWidget(remove_, 0, Qt::AlignVCenter);
    // Signal to signal: the row changes nothing in itself on these clicks and leaves the response
    // to its owner.
    connect(correct_, &QAbstractButton::clicked, this, &HistoryRow::correctRequested);
    connect(remove_, &QAbstractButton::clicked, this, &HistoryRow::removeRequested);
    return actions;
}

QWidget *HistoryRow::makeEditActions()
{
    auto *actions = new QWidget(this);
    auto *layout = new QHBoxLayout(actions);
    layout->setContentsMargins(kActionInset, 0, 0, 0);
    layout->setSpacing(kEditSpacing);
    save_ = new ui::InkButton(QStringLiteral("Save correction"), false, actions);
    cancel_ = new ui::TonalButton(QStringLiteral("Cancel"), false, actions);
    layout->addWidget(save_, 0, Qt::AlignVCenter);
    layout->addWidget(cancel_, 0, Qt::AlignVCenter);
    layout->addStretch(1);
    layout->addWidget(
        plainLabel(QStringLiteral("RAVLO learns your words from what you change."), ui::Typo::caption, actions), 0,
        Qt::AlignVCenter);
    // The request carries no text; the draft has already gone out through draftEdited.
    connect(save_, &QAbstractButton::clicked, this, &HistoryRow::saveRequested);
    connect(cancel_, &QAbstractButton::clicked, this, &HistoryRow::cancelRequested);
    return actions;
}

QWidget *HistoryRow::makeRecordingActions()
{
    auto *actions = new QWidget(this);
    auto *layout = new QHBoxLayout(actions);
    layout->setContentsMargins(kActionInset, 0, 0, 0);
    layout->setSpacing(kActionSpacing);
    // While a retry is running, the tag stands in place of the button, so this row cannot ask for
    // a second one. retry_ and retryingTag_ are thus never both created.
    if (entry_.retrying) {
        retryingTag_ = new ui::Tag(QStringLiteral("Transcribing…"), ui::Palette::ink2, ui::Palette::well, actions);
        layout->addWidget(retryingTag_, 0, Qt::AlignVCenter);
    } else {
        retry_ = new ui::InkButton(QStringLiteral("Retry"), false, actions);
        retry_->setToolTip(ui::plainToolTip(QStringLiteral("Send the recording to the engine again")));
        layout->addWidget(retry_, 0, Qt::AlignVCenter);
        connect(retry_, &QAbstractButton::clicked, this, &HistoryRow::retryRequested);
    }
    layout->addStretch(1);
    layout->addWidget(
        plainLabel(QStringLiteral("Kept in memory until RAVLO quits, the last %1 only").arg(KeptRecording::kLimit),
                   ui::Typo::caption, actions),
        0, Qt::AlignVCenter);
    return actions;
}

void HistoryRow::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (look_.open) {
        // Rounded where the row meets the card's rounded corners, square between rows.
        const double reach = kCardRadius + 1;
        // Pushes the shape past the row on each side that must stay square, so its curves fall
        // outside. With a radius of 12 and a middle row 100 high, it runs from -13 to 113 and the
        // curves end at -1 and 101; for a first row the top stays at 0 and is rounded.
        const QRectF shape = QRectF(rect()).adjusted(0, look_.first ? 0 : -reach, 0, look_.last ? 0 : reach);
        painter.save();
        painter.setClipPath(ui::roundedRect(shape, kCardRadius));
        painter.fillRect(rect(), ui::Palette::raised.on(this));
        painter.restore();
    }
    if (chevron_) {
        // The placeholder sits inside the main line, so its position is mapped into the row's
        // coordinates, starting below the gap at its top.
        const QRectF box(QPointF(chevron_->mapTo(this, QPoint(0, kChevronTop))), QSizeF(kChevronSize, kChevronSize));
        painter.save();
        // Moving the origin to the box's centre makes the half turn happen in place; without it
        // the symbol would swing around the row's corner.
        painter.translate(box.center());
        painter.rotate(look_.open ? 180.0 : 0.0);
        painter.translate(-box.center());
        ui::drawSymbol(painter, box, u"chevron.down", kChevronSize, ui::Palette::ink3.on(this), QFont::Bold);
        painter.restore();
    }
}

void HistoryRow::mousePressEvent(QMouseEvent *event)
{
    // Any press overwrites the flag, so pressing the right button while the left is held cancels
    // the click.
    pressed_ = event->button() == Qt::LeftButton;
    // Accepting keeps the press from passing on to the parent widget and makes the row the
    // receiver of the release.
    event->accept();
}

void HistoryRow::mouseReleaseEvent(QMouseEvent *event)
{
    // A release outside the row is no click, so a press can be taken back by dragging away.
    const bool click = pressed_ && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
    // Cleared before the signal is emitted, so a slot that runs its own event loop finds no press
    // pending.
    pressed_ = false;
    event->accept();
    if (click)
        emit clicked();
}

} // namespace ravlo::shell
