#pragma once

#include <QFont>
#include <QSize>
#include <QString>
#include <QWidget>

#include <optional>

namespace ravlo::ui {

// The heading of a section: `text` in the strong callout face and ink, then, when given,
// `detail` in the caption face and the third ink, 8 after it, both on one baseline. Both are
// shown exactly as given (plain text). When the row is narrower than its natural width the
// detail is shortened with an ellipsis first, then the text.
class GroupTitle : public QWidget {
    Q_OBJECT
public:
    explicit GroupTitle(const QString &text, const std::optional<QString> &detail = std::nullopt,
                        QWidget *parent = nullptr);

    QString text() const { return text_; }
    std::optional<QString> detail() const { return detail_; }
    void setText(const QString &text);
    void setDetail(const std::optional<QString> &detail);

    // The x of the detail's first letter, and the shared baseline, in the widget.
    double detailX() const;
    double baseline() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    bool hasDetail() const { return detail_ && !detail_->isEmpty(); }
    void changed();

    QString text_;
    std::optional<QString> detail_;
    // The natural size for the fonts it was measured in: layouts ask for it over and over, and
    // measuring shapes both texts.
    struct Measured {
        QFont text;
        QFont detail;
        QSize size;
    };
    mutable std::optional<Measured> measured_;
};

} // namespace ravlo::ui
