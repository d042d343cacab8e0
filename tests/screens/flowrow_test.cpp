// The wrapping row of chips and figures: where its items land, line by line.
#include "screens/flowrow.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using flowlayout::Item;

// Where one item should land, from the row's top left corner. For an item that is not shown, x and
// y are placeholders and are not compared.
struct Expected
{
    double x;
    double y;
    bool shown;
};

struct Case
{
    const char *what;
    // Each item is its width, its height and whether it is a separating dot.
    std::vector<Item> items;
    double available;
    double spacing;
    double lineSpacing;
    std::vector<Expected> placements;
    double height;
};

TEST(FlowRowTest, placesItemsLineByLine)
{
    // In the first case the second item starts at 40 + 6 = 46, and being 15 high on a line of 21
    // it sits (21 - 15) / 2 = 3 down. In the last case with a dot, the dot would end at 100 + 12 +
    // 5 = 117, within 130, but the next figure would end at 229, so the dot is hidden and the
    // figure starts at 18 + 4 = 22.
    const std::vector<Case> cases = {
        {"one line, a short price tag centred on the chips beside it",
         {{40, 21, false}, {30, 15, false}, {50, 21, false}}, 200, 6, 4,
         {{0, 0, true}, {46, 3, true}, {82, 0, true}}, 21},
        {"a wrapped line starts 4 below the tallest item of the line above",
         {{80, 21, false}, {80, 21, false}, {60, 15, false}}, 170, 6, 4,
         {{0, 0, true}, {86, 0, true}, {0, 25, true}}, 40},
        {"an item wider than the row stands alone on its line",
         {{30, 21, false}, {500, 21, false}, {30, 21, false}}, 200, 6, 4,
         {{0, 0, true}, {0, 25, true}, {0, 50, true}}, 71},
        {"fractional widths land on whole pixels",
         {{40.4, 20, false}, {30.3, 20, false}}, 200, 6, 4,
         {{0, 0, true}, {46, 0, true}}, 20},
        {"figure line that fits: both dots shown",
         {{60, 18, false}, {5, 18, true}, {100, 18, false}, {5, 18, true}, {70, 18, false}}, 400, 12, 4,
         {{0, 0, true}, {72, 0, true}, {89, 0, true}, {201, 0, true}, {218, 0, true}}, 18},
        {"figure line wrapped: the dot before the break is hidden, none starts a line",
         {{60, 18, false}, {5, 18, true}, {100, 18, false}, {5, 18, true}, {70, 18, false}}, 220, 12, 4,
         {{0, 0, true}, {72, 0, true}, {89, 0, true}, {0, 0, false}, {0, 22, true}}, 40},
        {"a dot whose next figure would not fit is hidden even when the dot itself fits",
         {{100, 18, false}, {5, 18, true}, {100, 18, false}}, 130, 12, 4,
         {{0, 0, true}, {0, 0, false}, {0, 22, true}}, 40},
        {"nothing to lay out", {}, 200, 6, 4, {}, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const flowlayout::Result result = flowlayout::arrange(c.items, c.available, c.spacing, c.lineSpacing);
        // Hidden items keep their entry, so results match the input by index. A wrong count ends
        // the test before the loop reads past the end.
        ASSERT_EQ(result.items.size(), c.placements.size());
        for (std::size_t i = 0; i < c.placements.size(); ++i) {
            SCOPED_TRACE("item " + std::to_string(i));
            EXPECT_EQ(result.items[i].shown, c.placements[i].shown);
            if (!c.placements[i].shown)
                continue;
            // Exact comparison of doubles works because positions are whole pixels: 40.4 + 6 is
            // expected at 46.
            EXPECT_EQ(result.items[i].x, c.placements[i].x);
            EXPECT_EQ(result.items[i].y, c.placements[i].y);
        }
        EXPECT_EQ(result.height, c.height);
    }
}

} // namespace
