/*
 * Draws a rounded well and lays a frameless QLineEdit over it, so that typing, caret and selection
 * are the edit's while shape and colours are set here. The Content chooses the input hints and
 * whether the text is masked. Each paint first brings the edit's colours up to date and then fills
 * the well, and each resize fits the edit inside it.
 */
#include "CalmField.h"

#include <ui/paint/Shapes.h>
#include <ui/tokens/Palette.h>
#include <ui/tokens/Typo.h>

#include <QLineEdit>
#include <QPainter>

namespace ravlo::account {

namespace {
// A QLineEdit keeps this many points of its own before its text (and after it).
constexpr int kEditMargin = 2;

Qt::InputMethodHints hintsFor(CalmField::Content content)
{
    // No field of the form wants its words corrected or capitalised.
    const Qt::InputMethodHints plain = Qt::ImhNoPredictiveText | Qt::ImhNoAutoUppercase;
    switch (content) {
    case CalmField::Content::userName:
        return plain | Qt::ImhEmailCharactersOnly;
    case CalmField::Content::password:
    case CalmField::Content::newPassword:
        return plain | Qt::ImhSensitiveData | Qt::ImhHiddenText;
    case CalmField::Content::oneTimeCode:
        return plain | Qt::ImhPreferNumbers;
    }
    // A value without a case of its own gets the plain hints.
    return plain;
}
} // namespace

CalmField::CalmField(const QString &placeholder, Content content, QWidget *parent)
    : QWidget(parent), edit_(new QLineEdit(this)), content_(content)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Focus given to the field goes on to the edit, so callers need not know about the inner
    // widget.
    setFocusProxy(edit_);
    setCursor(Qt::IBeamCursor);
    edit_->setFrame(false);
    edit_->setFont(ui::Typo::body.font());
    edit_->setPlaceholderText(placeholder);
    setContent(content);
    matchEditColors();
    resize(sizeHint());
}

QString CalmField::text() const
{
    return edit_->text();
}

void CalmField::setText(const QString &text)
{
    edit_->setText(text);
}

QString CalmField::placeholder() const
{
    return edit_->placeholderText();
}

void CalmField::setPlaceholder(const QString &placeholder)
{
    if (placeholder != edit_->placeholderText())
        edit_->setPlaceholderText(placeholder);
}

// May be called again later: hints and masking are both set anew from `content`, and the text
// already typed stays.
void CalmField::setContent(Content content)
{
    content_ = content;
    edit_->setInputMethodHints(hintsFor(content));
    const bool secure = content == Content::password || content == Content::newPassword;
    edit_->setEchoMode(secure ? QLineEdit::Password : QLineEdit::Normal);
}

bool CalmField::isSecure() const
{
    return edit_->echoMode() == QLineEdit::Password;
}

QSize CalmField::sizeHint() const
{
    return {240, kHeight};
}

QSize CalmField::minimumSizeHint() const
{
    // Leaves 40 for the text between the two insets.
    return {2 * kInset + 40, kHeight};
}

// The edit's colours follow the appearance the well is drawn in (checked at every paint, as the
// appearance or a forced-dark ancestor may have changed); its own background stays clear.
void CalmField::matchEditColors()
{
    QPalette colors = edit_->palette();
    colors.setColor(QPalette::Base, Qt::transparent);
    colors.setColor(QPalette::Window, Qt::transparent);
    colors.setColor(QPalette::Text, ui::Palette::ink.on(this));
    colors.setColor(QPalette::PlaceholderText, ui::Palette::ink3.on(this));
    // This runs at every paint and a new palette makes the edit repaint, so it is applied only
    // when something differs.
    if (colors != edit_->palette())
        edit_->setPalette(colors);
}

void CalmField::paintEvent(QPaintEvent *)
{
    matchEditColors();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(ui::roundedRect(QRectF(rect()), kRadius), ui::Palette::well.on(this));
}

void CalmField::resizeEvent(QResizeEvent *)
{
    // The edit reaches kEditMargin beyond the inset on both sides, so that its text, after its own
    // margin of 2, starts exactly at kInset. In a field too narrow for both insets the width would
    // turn negative and is held at 0.
    const int left = kInset - kEditMargin;
    const int right = width() - kInset + kEditMargin;
    edit_->setGeometry(left, 0, std::max(0, right - left), height());
}

void CalmField::mousePressEvent(QMouseEvent *)
{
    // Receives the presses beside the edit, in the inset of the well, so that a click there starts
    // typing too.
    edit_->setFocus(Qt::MouseFocusReason);
}

} // namespace ravlo::account
