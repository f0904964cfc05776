#pragma once

#include <base/Edition.h>

#include <QString>
#include <QWidget>

#include <optional>

namespace ravlo::ui {

// The product's name as a mark: "RAVLO" in the rounded design at `size` points, bold, with
// 0.12 × size between letters, filled with the brand gradient (the deep one in the enterprise
// edition) when tinted, else in ink. When the build has an edition tag ("ENTERPRISE",
// "SMALL"), the tag follows 0.42 × size after it on the same baseline: rounded semibold at the
// larger of 0.46 × size and 7 points, with the larger of 0.08 × size and 0.5 between letters,
// in the third ink, never shortened. Accessibility reads the two as one name.
class BrandWordmark : public QWidget {
    Q_OBJECT
public:
    // The build's own edition and tag.
    explicit BrandWordmark(double size = 20, bool tinted = true, QWidget *parent = nullptr);
    // A given edition and tag (previews and tests).
    BrandWordmark(double size, bool tinted, Edition::Kind edition, const std::optional<QString> &tag,
                  QWidget *parent = nullptr);

    double markSize() const { return size_; }
    bool tinted() const { return tinted_; }
    Edition::Kind edition() const { return edition_; }
    std::optional<QString> tag() const { return tag_; }
    // The localised word.
    static QString word();

    static QFont wordFont(double size);
    static QFont tagFont(double size);
    // The shared baseline, and where the tag begins (the word begins at 0).
    double baseline() const;
    double tagX() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    bool hasTag() const { return tag_ && !tag_->isEmpty(); }

    double size_;
    bool tinted_;
    Edition::Kind edition_;
    std::optional<QString> tag_;
};

} // namespace ravlo::ui
