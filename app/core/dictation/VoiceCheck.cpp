/*
 * Both functions are stateless: one copies samples from the ends of a clip, the other tells words
 * from punctuation by Unicode category.
 */
#include "VoiceCheck.h"

#include "text/CodePoints.h"

#include <QChar>

namespace ravlo {

std::vector<std::vector<float>> VoiceCheck::excerpts(std::span<const float> clip)
{
    // Must come first: on a shorter clip the iterator arithmetic below would leave the clip's
    // bounds.
    if (clip.size() <= kExcerptSamples)
        return {std::vector<float>(clip.begin(), clip.end())};
    // A clip of 100000 samples gives samples 0 to 63999 and 36000 to 99999, so 28000 appear in
    // both.
    return {std::vector<float>(clip.begin(), clip.begin() + kExcerptSamples),
            std::vector<float>(clip.end() - kExcerptSamples, clip.end())};
}

static bool isWordScalar(char32_t scalar)
{
    switch (QChar::category(scalar)) {
    case QChar::Letter_Uppercase:
    case QChar::Letter_Lowercase:
    case QChar::Letter_Titlecase:
    case QChar::Letter_Modifier:
    case QChar::Letter_Other:
    case QChar::Mark_NonSpacing:
    case QChar::Mark_SpacingCombining:
    case QChar::Mark_Enclosing:
    case QChar::Number_DecimalDigit:
    case QChar::Number_Letter:
    case QChar::Number_Other:
        return true;
    default:
        return false;
    }
}

bool VoiceCheck::hasWords(const QString &text)
{
    return CodePoints::any(text, isWordScalar);
}

} // namespace ravlo
