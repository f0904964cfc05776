/*
 * Asks the engine for the share of dictated words left as they were and shows the answer. A
 * non-spontaneous show event runs measure(), whose reply Kept::read() turns into plain values kept
 * in result_. showState() then picks the visible view from loading_ and result_ alone, so a change
 * to either field has to be followed by a call to it. The wording comes from static functions that
 * need only a Kept.
 */
#include "KeptResult.h"

#include "PrecisionReport.h"
#include "WaitingLine.h"

#include <core/state/AppState.h>
#include <engine/protocol/EngineRequests.h>
#include <ui/tokens/Palette.h>
#include <ui/widgets/text/TextBlock.h>

#include <tasks/Tasks.h>

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QShowEvent>
#include <QVBoxLayout>

#include <cmath>

namespace ravlo::settings {

namespace {

constexpr ui::FontToken kPercentFont{36, QFont::DemiBold};
constexpr int kLineSpacing = 12;
constexpr int kDetailSpacing = 10;

// Drops the fraction, so 12.9 gives 12 and -12.9 gives -12; no usable number gives 0. The cast is
// defined only inside qint64's range, so it relies on replyNumber() giving nothing for larger
// numbers.
qint64 wholeNumber(const JSONValue::Object &reply, const QString &key)
{
    const std::optional<double> number = replyNumber(reply, key);
    return number ? static_cast<qint64>(std::trunc(*number)) : 0;
}

// How far below the percentage's top the caption must start for both to share a baseline.
int baselineDrop()
{
    // Text aligned at the top has its baseline one ascent below it. With ascents of 33.4 and 12.1
    // the caption starts 21 lower.
    const double big = QFontMetricsF(kPercentFont.font()).ascent();
    const double small = QFontMetricsF(ui::Theme::Typography::body.font()).ascent();
    return int(std::lround(big - small));
}

} // namespace

KeptResult::Kept KeptResult::Kept::read(const JSONValue::Object &reply)
{
    Kept kept;
    // Without a readable flag the reply counts as not enough, so zeros standing for missing
    // figures are not shown as a result.
    if (const auto found = reply.find(QStringLiteral("enough_data")); found != reply.end())
        kept.enough = found->second.toBool().value_or(false);
    kept.percent = replyNumber(reply, QStringLiteral("kept_percent")).value_or(0);
    kept.words = wholeNumber(reply, QStringLiteral("words"));
    kept.changed = wholeNumber(reply, QStringLiteral("changed_words"));
    return kept;
}

QString KeptResult::percentText(const Kept &kept)
{
    // A percentage of 97.34 gives "97.3%"; the doubled sign prints a single one.
    return QString::asprintf("%.1f%%", kept.percent);
}

QString KeptResult::detailText(const Kept &kept)
{
    // The changed count alone picks the form, so a reply with 0 words and 0 changes reads "0
    // words, nothing changed."
    const QString sentence = kept.changed != 0
                                 ? QString::number(kept.changed) + QStringLiteral(" words changed out of ") +
                                       QString::number(kept.words) + QLatin1Char('.')
                                 : QString::number(kept.words) + QStringLiteral(" words, nothing changed.");
    return sentence + QStringLiteral(" Counted from your own edits, not a benchmark.");
}

KeptResult::KeptResult(AppState &state, QWidget *parent)
    : QWidget(parent), state_(state), waiting_(new WaitingLine(QStringLiteral("Measuring…"), this)),
      notEnough_(new ui::TextBlock(QStringLiteral("Not enough dictations yet."), ui::Theme::Typography::body,
                                   ui::Palette::ink2, 0, this)),
      resultView_(new QWidget(this)), percent_(new ui::TextBlock({}, kPercentFont, ui::Palette::ink, 1, resultView_)),
      detail_(new ui::TextBlock({}, ui::Theme::Typography::help, ui::Palette::ink2, 0, resultView_))
{
    auto *caption = new ui::TextBlock(QStringLiteral("of the words you dictated, kept as they were"),
                                      ui::Theme::Typography::body, ui::Palette::ink2, 0, resultView_);
    // The percentage takes just the width of its text; the caption column, with stretch 1, gets
    // the rest.
    percent_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    auto *captionColumn = new QVBoxLayout;
    captionColumn->setContentsMargins(0, baselineDrop(), 0, 0);
    captionColumn->addWidget(caption);
    auto *headline = new QHBoxLayout;
    headline->setContentsMargins(0, 0, 0, 0);
    headline->setSpacing(kLineSpacing);
    // The top alignment is what baselineDrop() counts on: the drop is measured from the top of the
    // percentage.
    headline->addWidget(percent_, 0, Qt::AlignTop);
    headline->addLayout(captionColumn, 1);

    auto *resultColumn = new QVBoxLayout(resultView_);
    resultColumn->setContentsMargins(0, 0, 0, 0);
    resultColumn->setSpacing(kDetailSpacing);
    resultColumn->addLayout(headline);
    resultColumn->addWidget(detail_);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(waiting_, 0, Qt::AlignLeft);
    column->addWidget(notEnough_);
    column->addWidget(resultView_);
    // loading_ starts as true, so the waiting line is the view chosen before the first
    // measurement. Without this call none of the three views would be hidden yet.
    showState();
}

void KeptResult::measure()
{
    // Set before the request goes out, so an earlier result gives way to the waiting line.
    loading_ = true;
    showState();
    continueOn(state_.requests().request(QString::fromLatin1(kCommand), {}), this,
               [this](const EngineRequests::Reply<JSONValue::Object> &reply) {
                   // Only a successful reply replaces the result. loading_ is cleared on both
                   // paths, or a failure would leave the card waiting.
                   if (reply)
                       result_ = Kept::read(reply.value());
                   loading_ = false;
                   showState();
               });
}

// Gives the text last set, even while the result view is hidden; it is empty until a first result
// with enough data.
QString KeptResult::shownPercent() const
{
    return percent_->text();
}

QString KeptResult::shownDetail() const
{
    return detail_->text();
}

void KeptResult::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // A window coming back from the taskbar shows its widgets spontaneously: that is no new visit.
    if (!event->spontaneous())
        measure();
}

void KeptResult::showState()
{
    // Loading wins over a stored result. Once it is over, a missing result and one without enough
    // data lead to the same text.
    const bool showsResult = !loading_ && result_ && result_->enough;
    waiting_->setVisible(loading_);
    notEnough_->setVisible(!loading_ && !showsResult);
    resultView_->setVisible(showsResult);
    // result_ may be read here because showsResult implies that it holds a value.
    if (showsResult) {
        percent_->setText(percentText(*result_));
        detail_->setText(detailText(*result_));
    }
}

} // namespace ravlo::settings
