#pragma once

#include <QString>
#include <QTextDocument>

namespace ravlo::ui {

// A tooltip that shows `text` exactly as written: Qt treats a tooltip that looks like markup as
// rich text, so outside text (dictated words, application names) is escaped into a paragraph.
inline QString plainToolTip(const QString &text)
{
    return text.isEmpty() ? QString() : Qt::convertFromPlainText(text, Qt::WhiteSpaceNormal);
}

} // namespace ravlo::ui
