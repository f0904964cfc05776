#pragma once

#include <QList>
#include <QRect>
#include <QWidget>

#include <optional>
#include <vector>

namespace ravlo::ui {
class MotionValue;
}

namespace ravlo::shell {

// A content pane's page, or a part of it: sections one under the other, `spacing` apart
// as seen, `margins` around them. A card draws its shadow inside its own widget, beyond the card
// it shows (ui::Card::shadowMargins()), and a box layout can only space widgets, never let them
// overlap; so the stack places each section by what is seen of it: an edge marked as a card's
// stands that far inside the widget, and the shadows of two neighbouring cards overlap in the gap
// between them. A section placed in the content width is inset by the shadow's sides, so that
// its left edge lines up with the cards' surfaces.
//
// Hidden sections take no room; the stack follows its sections' showing, hiding and size hints.
// When a section comes, goes or changes its height while the stack is on screen, the sections
// below it slide to their new places along Motion::snappy (a section that has just come takes its
// place at once: its own transition brings it in); a new width places everything at once. Its
// height follows its width (heightForWidth). GUI thread only.
class PageStack : public QWidget {
    Q_OBJECT
public:
    struct Edges {
        bool cardTop = false;    // the section's top is a card's (its shadow room above it)
        bool cardBottom = false; // the section's bottom is a card's
        bool cardSides = false;  // the section spans the shadow's room on its sides
    };

    PageStack(QMargins margins, int spacing, QWidget *parent = nullptr);

    // Appends `section` (made a child of the stack).
    void addSection(QWidget *section, Edges edges);

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    struct Section {
        QWidget *widget;
        Edges edges;
        ui::MotionValue *top; // where the section's widget stands, moving to its place
        bool placed = false;  // it has a place on screen to slide from
    };
    // Where each section belongs in `width` (none for a hidden one), and the height that takes.
    struct Layout {
        std::vector<std::optional<QRect>> places;
        int height = 0;
    };
    const Layout &layout(int width) const;
    Layout placesAt(int width) const;
    // Puts the sections where they belong, sliding those that have a place on screen.
    void place(bool slide);
    void relayout();
    // Forgets the places worked out so far: a section came, went or changed its size hint.
    void forget();
    void follow(const Section &section);

    QMargins margins_;
    int spacing_;
    QList<Section> sections_;
    // The places worked out at the last few widths asked (layouts ask at the page's width with
    // and without the scroll bar, over and over), until a section changes.
    mutable std::vector<std::pair<int, Layout>> known_;
};

} // namespace ravlo::shell
