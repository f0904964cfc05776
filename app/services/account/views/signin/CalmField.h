#pragma once

#include <QWidget>

class QLineEdit;

namespace ravlo::account {

// A text field of the sign-in form: a borderless line edit in the body font and ink, 14 in from
// each side, on a rounded rectangle (radius 12) 40 high in the well colour; it stretches to the
// width it is given. Its content type tells the input method what it holds; the two password
// types hide what is typed. Text and placeholder are plain text.
class CalmField : public QWidget {
    Q_OBJECT
public:
    enum class Content { userName, password, newPassword, oneTimeCode };

    static constexpr int kHeight = 40;
    static constexpr int kInset = 14;
    static constexpr double kRadius = 12;

    CalmField(const QString &placeholder, Content content, QWidget *parent = nullptr);

    QLineEdit *lineEdit() const { return edit_; }
    QString text() const;
    void setText(const QString &text);
    QString placeholder() const;
    void setPlaceholder(const QString &placeholder);
    Content content() const { return content_; }
    void setContent(Content content);
    bool isSecure() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;

private:
    void matchEditColors();

    QLineEdit *edit_;
    Content content_;
};

} // namespace ravlo::account
