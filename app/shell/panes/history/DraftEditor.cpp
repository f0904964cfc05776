/*
 * Wraps a QPlainTextEdit in a painted well and keeps it as tall as its text. The editor is
 * transparent and never scrolls by bar; instead each change of the document's size leads to
 * fitText(), which fixes a new height that the surrounding layout follows.
 */
#include "DraftEditor.h"

#include <ui/paint/Shapes.h>
#include <ui/tokens/Palette.h>
#include <ui/tokens/Typo.h>

#include <QAbstractTextDocumentLayout>
#include <QFontMetricsF>
#include <QPainter>
#include <QPlainTextEdit>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace ravlo::shell {

DraftEditor::DraftEditor(const QString &text, QWidget *parent) : QWidget(parent), edit_(new QPlainTextEdit(this))
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(kPadding, kPadding, kPadding, kPadding);
    layout->addWidget(edit_);
    // Set before textChanged is connected, so the initial text is not announced as an edit.
    edit_->setPlainText(text);
    edit_->setFrameShape(QFrame::NoFrame);
    edit_->setFont(ui::FontToken{14, QFont::Normal}.font());
    edit_->setMinimumHeight(kMinimumHeight);
    edit_->setBackgroundVisible(false);
    edit_->viewport()->setAutoFillBackground(false);
    edit_->setAutoFillBackground(false);
    edit_->setStyleSheet(QStringLiteral("QPlainTextEdit { background: transparent; }"));
    QPalette colors = edit_->palette();
    colors.setColor(QPalette::Text, ui::Palette::ink.on(this));
    edit_->setPalette(colors);
    // With no bar that could appear, the width left for wrapping does not depend on the height
    // that fitText() sets.
    edit_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    edit_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    edit_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    connect(edit_, &QPlainTextEdit::textChanged, this, [this] { emit textChanged(edit_->toPlainText()); });
    connect(edit_->document()->documentLayout(), &QAbstractTextDocumentLayout::documentSizeChanged, this,
            &DraftEditor::fitText);
    fitText();
}

void DraftEditor::fitText()
{
    // A plain text document measures its height in lines.
    const double lines = std::max(1.0, edit_->document()->documentLayout()->documentSize().height());
    const double margin = 2 * edit_->document()->documentMargin();
    // Five wrapped lines at a spacing of 17 with a margin of 4 on each side give 5 * 17 + 8 = 93;
    // a single line gives 25 and is raised to 64. Rounding up keeps the last line from being cut.
    const int height = int(std::ceil(lines * QFontMetricsF(edit_->font()).lineSpacing() + margin));
    edit_->setFixedHeight(std::max(kMinimumHeight, height));
}

QString DraftEditor::text() const
{
    return edit_->toPlainText();
}

void DraftEditor::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(ui::roundedRect(QRectF(rect()), kCornerRadius), ui::Palette::well.on(this));
}

} // namespace ravlo::shell
