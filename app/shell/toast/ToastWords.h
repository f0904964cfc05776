#pragma once

#include <QFont>
#include <QString>
#include <QWidget>

#include <utility>

namespace ravlo::shell {

// The texts of the learned-word toast, one above the other, flush left, 2 points apart:
//  - the title, 11-point semibold in white at 55 %, always whole;
//  - the line, in the 14-point system font and on one line: the heard word in white at 45 %,
//    struck through in white at 40 %, the "arrow.right" symbol at 9 points in white at 40 %,
//    and the meant word semibold in white, 6 points apart, centred on the line's height.
// The words are outside text, drawn as plain text on one line (breaks read as spaces). A line
// wider than kMaxLineWidth elides the words at their ends, the longer one first (shareLine), so
// the toast keeps to a width that fits on a screen.
//
// Its size hint is its natural size; the view lays it out at that size. Decorative for
// assistive technology: the toast as a whole carries the words in its label.
class ToastWords : public QWidget {
    Q_OBJECT
public:
    ToastWords(const QString &title, const QString &heard, const QString &meant, QWidget *parent = nullptr);

    QString title() const { return title_; }
    // The words as drawn: on one line, elided when the line would be too wide.
    QString shownHeard() const { return shownHeard_; }
    QString shownMeant() const { return shownMeant_; }
    // Where the parts of the line are drawn, in the widget's coordinates.
    QRectF heardBox() const;
    // The strike through the heard word, in a colour of its own (not the font's strike-out).
    QRectF strikeBox() const;
    QRectF arrowBox() const;
    QRectF meantBox() const;
    double titleHeight() const { return titleHeight_; }

    QSize sizeHint() const override;

    static QFont titleFont();
    static QFont heardFont();
    static QFont meantFont();

    static constexpr double kMaxLineWidth = 320; // points
    static constexpr double kLineSpacing = 2;    // between the title and the line
    static constexpr double kWordSpacing = 6;    // between the parts of the line
    static constexpr double kArrowSize = 9;      // points

    // The widths two words get on a line that has `room` points for both: their own when both
    // fit; otherwise a word narrower than half the room keeps its width and the other gets the
    // rest, and two wider words get half each.
    static std::pair<double, double> shareLine(double heard, double meant, double room);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    double lineTop() const { return titleHeight_ + kLineSpacing; }

    QString title_;
    QString shownHeard_;
    QString shownMeant_;
    double titleWidth_ = 0;
    double titleHeight_ = 0;
    double heardWidth_ = 0;
    double meantWidth_ = 0;
    double lineHeight_ = 0;
};

} // namespace ravlo::shell
