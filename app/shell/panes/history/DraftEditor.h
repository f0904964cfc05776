#pragma once

#include <QWidget>

class QPlainTextEdit;

namespace ravlo::shell {

// The editor of a correction: a plain-text editor in the system font of 14 points, without its
// own background, at least 64 points high, inside a well (a rounded rectangle of radius 12 in
// Palette::well) 8 points larger on every side. Takes and gives plain text only. GUI thread only.
class DraftEditor : public QWidget {
    Q_OBJECT
public:
    static constexpr int kPadding = 8;
    static constexpr int kMinimumHeight = 64;
    static constexpr double kCornerRadius = 12;

    explicit DraftEditor(const QString &text, QWidget *parent = nullptr);

    QPlainTextEdit *editor() const { return edit_; }
    QString text() const;

signals:
    void textChanged(const QString &text);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    // The editor as high as its wrapped lines, at least kMinimumHeight.
    void fitText();

    QPlainTextEdit *edit_;
};

} // namespace ravlo::shell
