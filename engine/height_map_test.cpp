/*
 * Checks the height map against worked-out values. The fixture builds a fresh map before each
 * test; the tests then compare whole rows, the cells where rounding decides, and the spread of
 * values over the map.
 */
#include <gtest/gtest.h>

#include <vector>

#include "engine/presentation.h"

namespace leafshow {
namespace {

class HeightMapTest : public ::testing::Test {
protected:
    // buildHeightMap works from constants alone, so no startUp or content is needed first.
    void SetUp() override { presentation.buildHeightMap(); }
    float at(int row, int column) const { return presentation.HeightMap[row * 40 + column]; }
    std::vector<float> row(int r) const { return {&presentation.HeightMap[r * 40], &presentation.HeightMap[r * 40 + 40]}; }

    // Declared before presentation, which is constructed from it.
    TextScreen screen;
    Presentation presentation{screen};
};

TEST_F(HeightMapTest, RowsMatchTheLandscape) {
    const std::vector<float> row0 = {6, 7, 8, 9, 10, 11, 11, 12, 12, 12, 12, 12, 12, 12, 11, 11, 10, 9, 8, 7,
                                     6, 5, 4, 3, 2,  1,  1,  0,  0,  0,  0,  0,  0,  0,  1,  1,  2,  3, 4, 5};
    const std::vector<float> row20 = {19, 20, 21, 22, 23, 24, 24, 25, 25, 25, 25, 25, 25, 25, 24, 24, 23, 22, 21, 20,
                                      19, 18, 17, 16, 15, 14, 14, 13, 13, 13, 13, 13, 13, 13, 14, 14, 15, 16, 17, 18};
    std::vector<float> row99 = row20;
    // At column 30 the sine is about -0.99999. Row 20's cosine, -0.999995, leaves the product just
    // above 0, giving 13; row 99's, about -0.98995, makes it about -0.065, which floors to -1 and
    // gives 12.
    row99[30] = 12;
    EXPECT_EQ(row(0), row0);
    EXPECT_EQ(row(20), row20);
    EXPECT_EQ(row(99), row99);
}

// The products that sit closest to a whole number: flooring (not truncating)
// and the exact divisor decide these cells.
TEST_F(HeightMapTest, FloorCases) {
    struct Case {
        int row, column;
        float value;
    } const cases[] = {
        {0, 0, 6},     // (0 - 1) * 6.5 = -6.5 floors to -7; truncation would give 7
        {0, 10, 12},   // product -0.0000076
        {20, 10, 25},  // product 12.999962, the maximum
        {0, 30, 0},    // product -12.999931, the minimum
        {20, 30, 13},  // product +0.000038
    };
    for (const Case& c : cases) EXPECT_EQ(at(c.row, c.column), c.value) << "row " << c.row << " column " << c.column;
}

TEST_F(HeightMapTest, CoversTheFieldRampExactlyOnce) {
    int histogram[27] = {};
    for (float v : presentation.HeightMap) {
        // ASSERT rather than EXPECT: a value out of range must end the test before it indexes
        // histogram.
        ASSERT_GE(v, 0);
        ASSERT_LE(v, 25);
        ASSERT_EQ(v, static_cast<float>(static_cast<int>(v)));
        ++histogram[static_cast<int>(v)];
    }
    for (int v = 0; v <= 25; ++v) EXPECT_GT(histogram[v], 0) << v;
    EXPECT_EQ(histogram[0], 98);
    EXPECT_EQ(histogram[25], 93);
}

}  // namespace
}  // namespace leafshow
