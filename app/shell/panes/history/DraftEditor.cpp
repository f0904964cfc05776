#include "DraftEditor.h"

#include <ui/paint/Shapes.h>
#include <ui/tokens/Palette.h>
#include <ui/tokens/Typo.h>

#include <QPainter>
#include <QPlainTextEdit>
#include <QVBoxLayout>

namespace ravlo::shell {

DraftEditor::DraftEditor(const QString &text, QWidget *parent) : QWidget(parent), edit_(new QPlainTextEdit(this))
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(kPadding, kPadding, kPadding, kPadding);
    layout->addWidget(edit_);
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
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Minimum);
    connect(edit_, &QPlainTextEdit::textChanged, this, [this] { emit textChanged(edit_->toPlainText()); });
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
