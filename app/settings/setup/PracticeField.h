#pragma once

#include <QString>
#include <QWidget>

#include <optional>

class QPlainTextEdit;

namespace ravlo::settings {

// The practice page's field, 92 high on a rounded card (radius 20): the raised colour while
// its text is empty, the mint wash once it holds text. It is a plain-text editor (15-point
// system font in ink, inset 11 by 10, Return makes a new line) with a placeholder in the third
// ink while empty; while live words are heard the editor steps aside and the field shows its
// text, a space when it has text, and the live words in the second ink, where the editor's
// text stands (16 from the left, 15 from the top).
class PracticeField : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHeight = 92;

    explicit PracticeField(QWidget *parent = nullptr);

    QString text() const;
    void setText(const QString &text);
    void setPlaceholder(const QString &placeholder);
    QString placeholder() const;
    // The live words to show after the text, or none (the editor shows).
    void setHearing(const std::optional<QString> &words);
    const std::optional<QString> &hearing() const { return hearing_; }
    // What the field shows while hearing: the text, a space when it has text, then the words.
    QString heardText() const;

    QPlainTextEdit *editor() const { return editor_; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void applyColors();
    void paintHeard(QPainter &painter);

    QPlainTextEdit *editor_;
    std::optional<QString> hearing_;
};

} // namespace ravlo::settings
