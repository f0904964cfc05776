/*
 * Checks how FlowLayout breaks items into lines, first with bare layout items of fixed size and
 * then with real widgets in a host. The table test measures each case before placing it, so that
 * the reported size and the resulting positions are tested against the same numbers. The widget
 * test adds what the bare items leave out: margins, a hidden widget and the minimum size.
 */
#include <ui/testing/UiTest.h>
#include <ui/widgets/surfaces/FlowLayout.h>

#include <QWidget>

#include <optional>
#include <vector>

namespace ravlo::ui {
namespace {

// An item with one fixed size that remembers where it was put.
class FixedItem : public QLayoutItem {
public:
    explicit FixedItem(QSize size) : size_(size) {}
    QSize sizeHint() const override { return size_; }
    QSize minimumSize() const override { return size_; }
    QSize maximumSize() const override { return size_; }
    Qt::Orientations expandingDirections() const override { return {}; }
    // The item has no widget that could be hidden, so it counts as present whatever its size.
    bool isEmpty() const override { return false; }
    void setGeometry(const QRect &rect) override { geometry_ = rect; }
    QRect geometry() const override { return geometry_; }

private:
    QSize size_;
    QRect geometry_;
};

class FlowLayoutTest : public testing::UiTest {};

TEST_F(FlowLayoutTest, MeasuresAndPlacesLineByLine)
{
    struct Case {
        const char *name;
        int spacing;
        int lineSpacing;
        std::optional<int> width; // none: measured without a width
        std::vector<QSize> items;
        // Relative to the layout's top left corner, one for each item.
        std::vector<QPoint> places;
        // As wide as the widest line, but no wider than the given width: the 150-point item in a
        // width of 100 still gives 100.
        QSize size;
    };
    // In the third case 60 + 8 + 30 = 98 fits into 100, and another 8 + 40 does not; the second
    // line starts at 20 + 6 = 26 and ends at 46.
    const std::vector<Case> cases = {
        {"no items", 8, 6, 100, {}, {}, {0, 0}},
        {"no items, no width", 8, 6, std::nullopt, {}, {}, {0, 0}},
        {"two on the first line, one on the second",
         8,
         6,
         100,
         {{60, 20}, {30, 20}, {40, 20}},
         {{0, 0}, {68, 0}, {0, 26}},
         {98, 46}},
        {"no width wraps at 520: four fill it exactly, the fifth wraps",
         0,
         6,
         std::nullopt,
         {{130, 20}, {130, 20}, {130, 20}, {130, 20}, {1, 20}},
         {{0, 0}, {130, 0}, {260, 0}, {390, 0}, {0, 26}},
         {520, 46}},
        {"an over-wide item sits alone and extends beyond",
         8,
         6,
         100,
         {{30, 20}, {150, 30}, {30, 20}},
         {{0, 0}, {0, 26}, {0, 62}},
         {100, 82}},
        {"items share the line's top; the tallest sets its height",
         4,
         2,
         100,
         {{20, 10}, {20, 30}, {100, 5}},
         {{0, 0}, {24, 0}, {0, 32}},
         {100, 37}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        FlowLayout layout(c.spacing, c.lineSpacing);
        std::vector<FixedItem *> items;
        for (QSize size : c.items) {
            // The layout takes ownership of its items, so these pointers hold only while it is in
            // scope.
            items.push_back(new FixedItem(size));
            layout.addItem(items.back());
        }
        if (c.width) {
            EXPECT_EQ(layout.sizeForWidth(*c.width), c.size);
            EXPECT_EQ(layout.heightForWidth(*c.width), c.size.height());
        } else {
            EXPECT_EQ(layout.sizeHint(), c.size);
        }
        // Placed within bounds that do not start at the origin, as wide as the line.
        const QPoint origin(10, 5);
        layout.setGeometry(QRect(origin, QSize(c.width.value_or(FlowLayout::kOpenWidth), 300)));
        for (std::size_t i = 0; i < items.size(); ++i) {
            // An item keeps its own size wherever it lands, even when it is wider than the line.
            EXPECT_EQ(items[i]->geometry(), QRect(origin + c.places[i], c.items[i])) << "item " << i;
        }
    }
}

TEST_F(FlowLayoutTest, LaysOutWidgetsInsideItsMarginsSkippingHiddenOnes)
{
    QWidget host;
    host.setAttribute(Qt::WA_DontShowOnScreen); // on screen without a window of its own
    auto *layout = new FlowLayout(8, 6, &host);
    layout->setContentsMargins(4, 3, 4, 3);
    std::vector<QWidget *> tags;
    for (int width : {50, 70, 40}) {
        tags.push_back(new QWidget(&host));
        tags.back()->setFixedSize(width, 20);
        layout->addWidget(tags.back());
    }
    host.show();
    // The item stays in the layout but reports itself empty, so the 70 points and the gap beside
    // them must both drop out of the sums below.
    tags[1]->hide();
    layout->activate();

    EXPECT_EQ(layout->sizeHint(), QSize(4 + 50 + 8 + 40 + 4, 3 + 20 + 3));
    EXPECT_EQ(layout->minimumSize(), QSize(4 + 50 + 4, 3 + 20 + 3)); // the widest item
    // Inside the margins 60 points remain, too few for 50 + 8 + 40 = 98, so there are two lines:
    // 20 + 6 + 20 = 46.
    EXPECT_EQ(layout->heightForWidth(4 + 60 + 4), 3 + 46 + 3);
    host.resize(4 + 60 + 4, 100);
    // Applies the layout at once, so the geometry can be read without waiting for a layout event.
    layout->activate();
    EXPECT_EQ(tags[0]->geometry(), QRect(4, 3, 50, 20));
    EXPECT_EQ(tags[2]->geometry(), QRect(4, 3 + 26, 40, 20));
}

} // namespace
} // namespace ravlo::ui
