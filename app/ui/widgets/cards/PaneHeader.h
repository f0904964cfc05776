#pragma once

#include <QString>
#include <QWidget>

class QHBoxLayout;
class QSpacerItem;

namespace ravlo::ui {

// The heading of a pane: a column of the title (system font 28 semibold, tracking −0.6, ink) and
// the subtitle (callout, second ink) 6 below it, at the leading edge; then flexible room; then
// an optional trailing widget (a button, say), 16 from the text; the row is aligned at the
// bottom. Both texts are plain text, shortened with an ellipsis when the row is too narrow.
class PaneHeader : public QWidget {
    Q_OBJECT
public:
    PaneHeader(const QString &title, const QString &subtitle, QWidget *trailing = nullptr, QWidget *parent = nullptr);

    QString title() const { return title_; }
    QString subtitle() const { return subtitle_; }
    QWidget *trailing() const { return trailing_; }
    void setTitle(const QString &title);
    void setSubtitle(const QString &subtitle);
    // Takes `trailing` as a child, in place of (and deleting) the one before; null leaves none.
    void setTrailing(QWidget *trailing);

    static QFont titleFont();
    static QFont subtitleFont();
    // The baselines of the title and of the subtitle, in the widget.
    double titleBaseline() const;
    double subtitleBaseline() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QSizeF textSize() const;
    void changed();

    QString title_;
    QString subtitle_;
    QWidget *trailing_ = nullptr;
    QHBoxLayout *row_;
    QSpacerItem *text_;
    QSpacerItem *gap_;
};

} // namespace ravlo::ui
