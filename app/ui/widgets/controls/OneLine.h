#pragma once

#include <QString>

namespace ravlo::ui {

// `text` for a single line: line and paragraph breaks and tabs read as spaces.
inline QString oneLine(QString text)
{
    for (QChar &c : text) {
        if (c == u'\n' || c == u'\r' || c == u'\t' || c == QChar::LineSeparator || c == QChar::ParagraphSeparator)
            c = u' ';
    }
    return text;
}

} // namespace ravlo::ui
