#pragma once

#include <QIcon>
#include <QString>
#include <QWidget>

#include <optional>

namespace ravlo::ui {

// Another application's icon at `size` × `size` points, found by AppIcons from its desktop entry
// id or its name and stretched to the frame. When none is found: the initial tile, a rounded
// square inset 0.06 × size with corners of 0.24 × size, in the well colour, with the first
// letter of the name (or "?" when there is no name; nothing for an empty name) upper-cased at its
// centre, rounded semibold at 0.45 × size in the second ink. The icon is looked up when the
// widget is made.
class AppIcon : public QWidget {
    Q_OBJECT
public:
    AppIcon(const std::optional<QString> &name, const std::optional<QString> &entryId, double size = 32,
            QWidget *parent = nullptr);

    std::optional<QString> name() const { return name_; }
    std::optional<QString> entryId() const { return entryId_; }
    double iconSize() const { return size_; }
    // Whether an icon was found (else the tile is drawn).
    bool found() const { return !icon_.isNull(); }

    // The tile's letter for `name`: its first character (a whole grapheme) upper-cased, "?" for
    // no name, nothing for an empty one.
    static QString initial(const std::optional<QString> &name);
    static QFont initialFont(double size);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void paintTile(QPainter &painter) const;

    std::optional<QString> name_;
    std::optional<QString> entryId_;
    double size_;
    QIcon icon_;
};

} // namespace ravlo::ui
