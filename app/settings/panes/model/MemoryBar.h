#pragma once

#include "PrecisionReport.h"

#include <ui/tokens/ColorPair.h>

#include <QColor>
#include <QList>
#include <QWidget>

namespace ravlo::ui {
class TextBlock;
}

namespace ravlo::settings {

class Legend;

// The machine's memory as a bar, under a header and over a legend, 14 apart:
//   - the chip's name (title face, ink) and, at the trailing end, the total memory rounded to a
//     whole number of GB (body face, second ink);
//   - the bar, 12 high and as wide as the view: the track (well), the other applications'
//     segment from the leading edge and RAVLO's segment after it (see segments());
//   - the legend, 20 apart: the other applications' memory (max(total − available, 0)) and,
//     when RAVLO's figure is above 0, RAVLO's;
//   - when RAVLO's figure is above the available memory, the tight-memory line (help face,
//     warning colour, as many lines as it needs).
// Its height follows its width. GUI thread only.
class MemoryBar : public QWidget {
    Q_OBJECT
public:
    static constexpr int kSpacing = 14;
    static constexpr int kBarHeight = 12;
    static constexpr int kLegendSpacing = 20;
    static constexpr double kRavloMinimum = 6; // points: RAVLO's segment stays visible at 0 GB

    // The other applications' segment: the ink at 0.22.
    static const ui::ColorPair others;
    // RAVLO's legend dot: #FF5A4E.
    static const ui::ColorPair ravloDot;
    // RAVLO's segment: the OKLab blend of #FFB45A, #FF7A45 and #FF5A4E, 8 colours a segment,
    // from its leading to its trailing edge.
    static const QList<QColor> &ravloColors();

    // Where the segments lie in a bar `width` wide, for the total, available and RAVLO memory
    // in GB. A total below 1 GB counts as 1; RAVLO's segment is at least 6 wide and follows the
    // other applications' segment without running past the trailing edge (it covers the end of
    // the other segment when both do not fit), and never starts before the leading edge.
    struct Segments {
        double othersWidth = 0;
        double ravloOffset = 0;
        double ravloWidth = 0;
    };
    static Segments segments(double width, double totalGb, double availableGb, double ravloGb);

    // The header's total: the total rounded to whole GB, halves away from zero, then " GB".
    static QString totalText(double totalGb);
    // The legend's labels.
    static QString othersText(const PrecisionReport::Machine &machine);
    static QString ravloText(double ravloGb);
    static const QString &tightText();

    MemoryBar(const PrecisionReport &report, double ravloGb, QWidget *parent = nullptr);

    void setReport(const PrecisionReport &report, double ravloGb);
    const PrecisionReport &report() const { return report_; }
    double ravloGb() const { return ravloGb_; }

    // What is shown now.
    QString chipText() const;
    QString shownTotal() const;
    Legend *othersLegend() const { return othersLegend_; }
    Legend *ravloLegend() const { return ravloLegend_; } // hidden without a RAVLO figure
    QWidget *tightLine() const { return tight_; }        // hidden unless memory is tight
    QWidget *bar() const { return bar_; }

private:
    void showReport();

    PrecisionReport report_;
    double ravloGb_ = 0;
    ui::TextBlock *chip_;
    ui::TextBlock *total_;
    QWidget *bar_;
    Legend *othersLegend_;
    Legend *ravloLegend_;
    QWidget *tight_;
    ui::TextBlock *tightText_;
};

} // namespace ravlo::settings
