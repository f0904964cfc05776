/*
 * Puts the fixed text on the clipboard at each click and shows this by switching the label, with a
 * single-shot on the given clock switching it back.
 */
#include "CopyButton.h"

#include <clipboard/Clipboard.h>
#include <clock/Clock.h>

#include <chrono>

namespace ravlo::shell {

CopyButton::CopyButton(const QString &text, Clock &clock, Clipboard &clipboard, QWidget *parent)
    : ui::InkButton(QStringLiteral("Copy"), false, parent), text_(text), clock_(clock), clipboard_(clipboard)
{
    connect(this, &QAbstractButton::clicked, this, &CopyButton::copy);
}

void CopyButton::copy()
{
    clipboard_.writeText(text_, false);
    setCopied(true);
    clock_.singleShot(std::chrono::milliseconds(kCopiedMs), this, [this] { setCopied(false); });
}

void CopyButton::setCopied(bool copied)
{
    copied_ = copied;
    setText(copied_ ? QStringLiteral("Copied") : QStringLiteral("Copy"));
    // The two labels differ in width, so the layout must ask for the size again.
    updateGeometry();
}

} // namespace ravlo::shell
