/*
 * Takes the first line whose first word is exactly "some" and converts its avg10 field; that line
 * alone decides the result.
 */
#include "PsiText.h"

#include <QByteArray>
#include <QList>

#include <cmath>

namespace ravlo {

std::optional<double> someAvg10(QByteArrayView text)
{
    for (const QByteArray &line : text.toByteArray().split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.first() != "some")
            continue;
        for (const QByteArray &field : fields) {
            if (!field.startsWith("avg10="))
                continue;
            bool ok = false;
            const double percent = field.mid(6).toDouble(&ok);
            if (!ok || !std::isfinite(percent) || percent < 0)
                return std::nullopt;
            return percent;
        }
        return std::nullopt;
    }
    return std::nullopt;
}

} // namespace ravlo
