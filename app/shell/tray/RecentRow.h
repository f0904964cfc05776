#pragma once

#include <core/state/HistoryEntry.h>

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <optional>

namespace ravlo {
class Clipboard;
class Clock;
} // namespace ravlo

namespace ravlo::ui {
class AppIcon;
class BlurFadeTransition;
class InkButton;
class MotionValue;
} // namespace ravlo::ui

namespace ravlo::shell {


// One recent dictation in the tray panel: the receiving application's icon (26 points), the
// dictated text (Typo::callout, Palette::ink, 2 points between lines, two lines while closed and
// all of them while open), the meta line under it (the application's name and the age, joined
// by " · ", in Typo::caption and Palette::ink3), and a chevron (10 points, Palette::ink3) that
// shows while the row is open or under the pointer and points up while open. While open a
// "Copy" button sits under the text.
//
// Geometry, from the outside in: 10 points beside the fill; the fill, a rounded rectangle of
// radius 12 in Palette::raised while hovered or open; 12 points inside it beside the content and
// 9 above and below. The content is a row 11 apart (icon, text column, chevron with 4 points
// above it) and, while open, the button 10 below it, 37 in (under the text).
//
// A click anywhere on the row but the button emits toggled(): the owner decides which row is
// open (setOpen). Opening and closing move the height and the chevron on Motion::smooth; hover
// moves on Motion::snappy. Copy puts the entry's text on `clipboard` as plain text and reads
// "Copied" until 1.4 s after that click, on `clock` (a later click within them does not extend
// it: every click resets the label once, 1.4 s after itself). The age is worked out against
// `clock`'s wall time when painted.
//
// Every text is outside text and drawn as plain text. `clock` and `clipboard` must outlive the
// row. GUI thread only.
class RecentRow : public QWidget {
    Q_OBJECT
public:
    static constexpr int kOuterPadding = 10; // beside the fill
    static constexpr int kInnerPadding = 12; // inside the fill, beside the content
    static constexpr int kVerticalPadding = 9;
    static constexpr int kIconSize = 26;
    static constexpr int kSpacing = 11;
    static constexpr int kTextSpacing = 3; // between the text and the meta line
    static constexpr int kLineSpacing = 2;
    static constexpr int kClosedLines = 2;
    static constexpr int kChevronSize = 10;
    static constexpr int kChevronTop = 4;
    static constexpr int kButtonGap = 10;   // between the row and the button
    static constexpr int kButtonInset = 37; // the button's leading padding
    static constexpr double kCornerRadius = 12;
    static constexpr int kCopiedMs = 1400;
    static constexpr int kNaturalWidth = 348; // the tray panel's width

    RecentRow(const HistoryEntry &entry, bool open, Clock &clock, Clipboard &clipboard, QWidget *parent = nullptr);
    ~RecentRow() override;

    const HistoryEntry &entry() const { return entry_; }
    void setEntry(const HistoryEntry &entry);
    bool isOpen() const { return open_; }
    void setOpen(bool open, bool animated = true);
    bool isHovering() const { return hovering_; }
    bool isCopied() const { return copied_; }
    // "Copied" while copied, else "Copy".
    QString copyLabel() const;

    // The age of a dictation `seconds` old: "just now" below 60 s (and for a negative, infinite
    // or not-a-number age), "N min ago" below an hour, "N h ago" below a day, "yesterday"
    // below two days, "N days ago" after that; N cut toward zero, without separators.
    static QString when(double seconds);
    // The age of a dictation made at `date`, seen at `now`.
    static QString when(const QDateTime &date, const QDateTime &now);
    // `app` and `age` joined by " · ", or the age alone without an application name.
    static QString metaLine(const std::optional<QString> &app, const QString &age);

    // The meta line as drawn now, and the text's lines at the row's width as drawn now (two at
    // most while closed, the last ending in "…" when cut).
    QString metaLine() const;
    QStringList shownLines() const;
    // The tooltip: "Click to see it whole, and copy it" while closed, none while open.
    static QString closedHelp();

    ui::AppIcon *icon() const { return icon_; }
    ui::InkButton *copyButton() const { return copy_; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

signals:
    // The user clicked the row: it asks its owner to open or close it.
    void toggled();

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    struct Layout;
    Layout layoutAt(int width) const;
    double openness() const;
    void copy();
    void setCopied(bool copied);
    void placeParts();
    void followOpen();
    QDateTime now() const;

    HistoryEntry entry_;
    Clock &clock_;
    Clipboard &clipboard_;
    bool open_;
    bool hovering_ = false;
    bool copied_ = false;
    bool pressed_ = false;
    ui::AppIcon *icon_;
    ui::InkButton *copy_;
    ui::BlurFadeTransition *copyTransition_;
    ui::MotionValue *openValue_;
    ui::MotionValue *hoverValue_;
};

} // namespace ravlo::shell
