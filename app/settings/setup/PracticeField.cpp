/*
 * Draws a rounded card with a plain-text editor laid over it, and swaps the editor for painted
 * text while live words are heard. The editor holds the typed text throughout; setHearing keeps
 * the live words apart in hearing_, so showing them does not change the document. Setting them
 * hides the editor, and paintEvent then draws the card and hands over to paintHeard, which lays
 * out both pieces as one text. Both ways of showing the text share fieldFont and the inset
 * constants, so these have to change together.
 */
#include "PracticeField.h"

#include <ui/paint/Shapes.h>
#include <ui/tokens/Palette.h>
#include <ui/tokens/ThemeMode.h>
#include <ui/tokens/Typo.h>

#include <QPainter>
#include <QPlainTextEdit>
#include <QTextLayout>

namespace ravlo::settings {

namespace {
constexpr double kFieldRadius = 20;
constexpr int kEditorInsetX = 11;
constexpr int kEditorInsetY = 10;
// The editor's own margin around its text, which puts the text and the placeholder 16 from the
// field's left edge and 15 from its top; the heard text is drawn at the same place, so the words
// do not jump when the editor steps aside.
constexpr int kDocumentMargin = 5;
// Sums of the editor's inset and its document margin, 11 + 5 here and 10 + 5 below, so a change to
// either moves the heard text too.
constexpr double kHeardInsetX = kEditorInsetX + kDocumentMargin;
constexpr double kHeardInsetY = kEditorInsetY + kDocumentMargin;

QFont fieldFont()
{
    return ui::uiFont(15);
}
} // namespace

PracticeField::PracticeField(QWidget *parent) : QWidget(parent), editor_(new QPlainTextEdit(this))
{
    editor_->setFrameShape(QFrame::NoFrame);
    editor_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    editor_->setFont(fieldFont());
    editor_->document()->setDocumentMargin(kDocumentMargin);
    // Neither the viewport nor the editor fills its background, so the card painted by the parent
    // shows behind the text.
    editor_->viewport()->setAutoFillBackground(false);
    editor_->setAutoFillBackground(false);
    editor_->setAccessibleName(QStringLiteral("Practice"));
    // The card's colour follows whether there is text.
    connect(editor_, &QPlainTextEdit::textChanged, this, qOverload<>(&QWidget::update));
    connect(&ui::ThemeMode::instance(), &ui::ThemeMode::changed, this, &PracticeField::applyColors);
    setFixedHeight(kHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    applyColors();
}

QString PracticeField::text() const
{
    return editor_->toPlainText();
}

void PracticeField::setText(const QString &text)
{
    editor_->setPlainText(text);
    // setPlainText leaves the cursor at the start; from the end, typing goes on after the text.
    editor_->moveCursor(QTextCursor::End);
}

void PracticeField::setPlaceholder(const QString &placeholder)
{
    editor_->setPlaceholderText(placeholder);
}

QString PracticeField::placeholder() const
{
    return editor_->placeholderText();
}

void PracticeField::setHearing(const std::optional<QString> &words)
{
    if (words == hearing_)
        return;
    hearing_ = words;
    // The test is whether there is a value, so words that are present but empty still hide the
    // editor.
    editor_->setVisible(!hearing_);
    update();
}

QString PracticeField::heardText() const
{
    const QString text = this->text();
    // The words come last in both cases, which paintHeard relies on to find where they start.
    return text.isEmpty() ? hearing_.value_or(QString()) : text + QLatin1Char(' ') + hearing_.value_or(QString());
}

// The editor's palette follows the appearance the field draws in (the setup is always dark).
void PracticeField::applyColors()
{
    QPalette palette = editor_->palette();
    palette.setColor(QPalette::Base, Qt::transparent);
    palette.setColor(QPalette::Window, Qt::transparent);
    palette.setColor(QPalette::Text, ui::Palette::ink.on(this));
    palette.setColor(QPalette::PlaceholderText, ui::Palette::ink3.on(this));
    palette.setColor(QPalette::Highlight, ui::Palette::mint.on(this));
    palette.setColor(QPalette::HighlightedText, ui::Palette::inverse.on(this));
    editor_->setPalette(palette);
}

void PracticeField::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    applyColors();
}

void PracticeField::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    editor_->setGeometry(rect().adjusted(kEditorInsetX, kEditorInsetY, -kEditorInsetX, -kEditorInsetY));
}

void PracticeField::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(text().isEmpty() ? ui::Palette::raised.on(this) : ui::Palette::mintWash.on(this));
    const QPainterPath card = ui::roundedRect(QRectF(rect()), kFieldRadius);
    painter.drawPath(card);
    if (hearing_) {
        // The height is fixed while the wrapped text may need more lines, so the clip cuts the
        // overflow at the rounded edge.
        painter.setClipPath(card);
        paintHeard(painter);
    }
}

// The text in ink and the live words after it in the second ink, wrapped to the field.
void PracticeField::paintHeard(QPainter &painter)
{
    const QString whole = heardText();
    // Needs hearing_ to be set, which paintEvent checks first. With "Hi" typed and "there" heard,
    // 8 - 5 = 3: the space falls in the typed range.
    const int wordsStart = int(whole.size() - hearing_->size());
    QTextLayout layout(whole, fieldFont());
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    QTextLayout::FormatRange typed, heard;
    typed.start = 0;
    typed.length = wordsStart;
    typed.format.setForeground(ui::Palette::ink.on(this));
    heard.start = wordsStart;
    heard.length = int(hearing_->size());
    heard.format.setForeground(ui::Palette::ink2.on(this));
    layout.setFormats({typed, heard});
    // A field 400 wide leaves 400 - 32 = 368; the floor of 1 keeps the line width positive in a
    // very narrow one.
    const double width = std::max(1.0, this->width() - 2 * kHeardInsetX);
    double y = 0;
    layout.beginLayout();
    // An invalid line marks the end of the text. The width is set before the height is read,
    // because setting it is what fits text into the line.
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        line.setPosition(QPointF(0, y));
        y += line.height();
    }
    layout.endLayout();
    layout.draw(&painter, QPointF(kHeardInsetX, kHeardInsetY));
}

} // namespace ravlo::settings
