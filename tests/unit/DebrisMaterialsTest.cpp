// The choice of a material row from the "Material" option value.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "DebrisMaterials.h"

namespace {

// The option value is rounded by magnitude. Magnitudes below 0.5, and NaN, give option 0, which
// means no debris. Negative values, including -0.5 and -inf, act as option 1, "Auto", which
// returns the effect's auto material. Option 2 onward maps to row option - 2 (1.5 rounds to 2 and
// gives row 0; 8.0 gives row 6), and the row is capped at 9.
TEST(DebrisMaterials, OptionValueToRow) {
    struct Case {
        float value;
        int autoMaterial;
        int row;  // -1: no debris
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const Case cases[] = {
        {0.0f, 9, -1},   {0.49f, 9, -1}, {-0.49f, 9, -1}, {nan, 9, -1},
        {0.5f, 9, 9},    {1.0f, 0, 0},   {1.0f, 9, 9},    {-1.0f, 4, 4},  // negative: "Auto"
        {-0.5f, 4, 4},   {-inf, 4, 4},   {1.5f, 9, 0},    {2.0f, 9, 0},  {8.0f, 0, 6},
        {11.0f, 0, 9},   {11.6f, 0, 9},  {40.0f, 0, 9},   {inf, 0, 9},   {3e9f, 0, 9},
    };
    for (const Case& c : cases) {
        const int option = DebrisMaterialOption(c.value);
        // DebrisMaterialRow is only asked about a real option; option 0 is turned into -1 here.
        const int row = option == 0 ? -1 : DebrisMaterialRow(option, c.autoMaterial);
        EXPECT_EQ(row, c.row) << c.value << " with auto " << c.autoMaterial;
    }
}

TEST(DebrisMaterials, RowsReadAsDescribed) {
    // Light never collides; Digital alone snaps to a grid; each row its shape.
    for (int row = 0; row < kDebrisMaterialCount; ++row) {
        const DebrisMaterial& m = kDebrisMaterials[row];
        EXPECT_EQ(m.mCollide == 0.0f, row == 6) << kDebrisMaterialNames[row];
        EXPECT_EQ(m.mQuant > 0.5f, row == 9) << kDebrisMaterialNames[row];
        // Rows 0 to 3 use their own index as the shape, and later rows use index - 1, so rows 3
        // and 4 share shape 3.
        EXPECT_EQ(m.mShape, row <= 3 ? row : row - 1) << kDebrisMaterialNames[row];
        EXPECT_LT(m.mSizeMin, m.mSizeMax);
    }
    // Exact float equality holds because the table stores these same literals.
    EXPECT_EQ(kDebrisMaterials[2].mTau, 0.09f);
    EXPECT_EQ(kDebrisMaterials[0].mG, 0.03f);
}

}  // namespace
