// Where the mouse-over readout puts its value blocks: separation of blocks
// that would overlap, fitting them back into the plot area, the value text
// and the block's side of the cursor line, each as a table of cases.

#include "ui/graphwindow/ReadoutLayout.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace {

using ReadoutLayout::BlockList;

BlockList blocksAt(const std::vector<qint64>& centres, const std::vector<std::pair<int, int>>& links = {})
{
    BlockList blocks(centres.size());
    for (size_t i = 0; i < centres.size(); ++i)
        blocks[i].valueBlockCenter = centres[i];
    for (const auto& [upper, lower] : links) {
        blocks[size_t(upper)].hitBelow = lower;
        blocks[size_t(lower)].hitAbove = upper;
    }
    return blocks;
}

std::vector<qint64> centresOf(const BlockList& blocks)
{
    std::vector<qint64> centres;
    for (const auto& b : blocks)
        centres.push_back(b.valueBlockCenter);
    return centres;
}

std::vector<std::pair<int, int>> linksOf(const BlockList& blocks)
{
    std::vector<std::pair<int, int>> links;
    for (size_t i = 0; i + 1 < blocks.size(); ++i) {
        const bool down = blocks[i].hitBelow == int(i + 1);
        const bool up = blocks[i + 1].hitAbove == int(i);
        EXPECT_EQ(down, up) << "pair " << i << " is linked one way only";
        if (down)
            links.emplace_back(int(i), int(i + 1));
    }
    for (size_t i = 0; i < blocks.size(); ++i) {
        // Links only ever join neighbours.
        EXPECT_TRUE(blocks[i].hitBelow == -1 || blocks[i].hitBelow == int(i + 1));
        EXPECT_TRUE(blocks[i].hitAbove == -1 || blocks[i].hitAbove == int(i) - 1);
    }
    return links;
}

struct SeparationCase {
    std::vector<qint64> built;
    qint64 spacing;
    std::vector<qint64> after;
    std::vector<std::pair<int, int>> links;
};

TEST(ReadoutSeparation, ForwardThenBackwardPassesMatchTheWorkedExamples)
{
    const std::vector<SeparationCase> cases = {
        // Forward pass only matters: the backward pass finds every pair at
        // the spacing or one short (shift 0).
        {{100, 100}, 17, {92, 108}, {{0, 1}}},
        {{100, 105, 110}, 17, {85, 102, 119}, {{0, 1}, {1, 2}}},
        {{100, 100, 100, 100}, 17, {66, 82, 98, 114}, {{0, 1}, {1, 2}, {2, 3}}},
        {{50, 67}, 17, {50, 67}, {}},
        {{50, 66}, 17, {50, 66}, {{0, 1}}},
        {{100, 100}, 18, {91, 109}, {{0, 1}}},
        // The backward pass moves chains both ways.
        {{0, 20, 25}, 17, {-1, 15, 32}, {{0, 1}, {1, 2}}},
        {{100, 120, 125, 130}, 17, {94, 111, 128, 145}, {{0, 1}, {1, 2}, {2, 3}}},
        {{106, 125, 125, 125}, 17, {97, 114, 130, 146}, {{0, 1}, {1, 2}, {2, 3}}},
        {{100, 117, 118, 143}, 17, {96, 113, 130, 143}, {{0, 1}, {1, 2}}},
        // The preview's examples (spacing 16): the second pass moves nothing
        // or leaves a pair it already passed too close (the last two of the
        // five-block case end 12 apart).
        {{100, 102, 104}, 16, {83, 99, 114}, {{0, 1}, {1, 2}}},
        {{100, 102, 120}, 16, {91, 107, 122}, {{0, 1}, {1, 2}}},
        {{14, 33, 39, 46, 69}, 16, {10, 25, 41, 57, 69}, {{0, 1}, {1, 2}, {2, 3}}},
        {{50, 50}, 16, {42, 58}, {{0, 1}}},
        {{50, 66}, 16, {50, 66}, {}},
        {{50, 65}, 16, {50, 65}, {{0, 1}}},
        // Nothing to separate.
        {{}, 17, {}, {}},
        {{40}, 17, {40}, {}},
    };
    for (const SeparationCase& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.built));
        BlockList blocks = blocksAt(c.built);
        ReadoutLayout::Separate(blocks, c.spacing);
        EXPECT_EQ(centresOf(blocks), c.after);
        EXPECT_EQ(linksOf(blocks), c.links);
    }
}

struct FitCase {
    std::vector<qint64> before;
    std::vector<std::pair<int, int>> links;
    qint64 edge;
    std::vector<qint64> after;
};

TEST(ReadoutFitting, BottomFitAndUpwardRepackMatchTheWorkedExamples)
{
    // Spacing 17, half height 8; the edge is plotAreaBottom.
    const std::vector<FitCase> cases = {
        {{195}, {}, 200, {192}},
        {{193}, {}, 200, {192}},
        {{200}, {}, 200, {192}},
        {{192}, {}, 200, {192}},
        {{150, 180, 197}, {{1, 2}}, 200, {150, 175, 192}},
        {{160, 178, 196}, {}, 200, {158, 175, 192}},
        {{150, 167, 187, 204}, {{0, 1}, {2, 3}}, 200, {141, 158, 175, 192}},
        {{100, 130, 210}, {}, 200, {100, 130, 192}},
        // Only the last block is tested.
        {{150, 166, 190}, {{0, 1}}, 200, {150, 166, 190}},
        {{150, 166, 199}, {{0, 1}}, 200, {149, 166, 192}},
        // A negative gap ends in list order.
        {{195, 215}, {}, 200, {175, 192}},
        {{41, 58, 75, 92, 109}, {{0, 1}, {1, 2}, {2, 3}, {3, 4}}, 80, {4, 21, 38, 55, 72}},
        {{}, {}, 200, {}},
    };
    for (const FitCase& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.before));
        BlockList blocks = blocksAt(c.before, c.links);
        ReadoutLayout::FitBottom(blocks, 17, 8, c.edge);
        EXPECT_EQ(centresOf(blocks), c.after);
    }
}

TEST(ReadoutFitting, TopFitAndDownwardRepackMatchTheWorkedExamples)
{
    // Spacing 18, half height 8; the edge is plotAreaTop.
    const std::vector<FitCase> cases = {
        {{}, {}, 30, {}},
        {{35}, {}, 30, {38}},
        {{38, 55}, {{0, 1}}, 30, {38, 55}},
        {{37, 54}, {{0, 1}}, 30, {38, 56}},
        {{33, 50, 70}, {{0, 1}}, 30, {38, 56, 74}},
        {{20, 38, 60, 90}, {{0, 1}}, 30, {38, 56, 74, 92}},
        {{28, 46, 64, 82}, {{0, 1}, {1, 2}, {2, 3}}, 30, {38, 56, 74, 92}},
    };
    for (const FitCase& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.before));
        BlockList blocks = blocksAt(c.before, c.links);
        ReadoutLayout::FitTop(blocks, 18, 8, c.edge);
        EXPECT_EQ(centresOf(blocks), c.after);
    }
}

TEST(ReadoutFitting, BottomThenTopFitAsThePaintRunsThem)
{
    const struct {
        std::vector<qint64> before;
        std::vector<std::pair<int, int>> links;
        qint64 spacing, halfHeight, top, bottom;
        std::vector<qint64> after;
    } cases[] = {
        // Edges touched exactly: nothing moves.
        {{292}, {}, 18, 8, 20, 300, {292}},
        {{28}, {}, 18, 8, 20, 300, {28}},
        // A cluster and a loose block at the bottom.
        {{262, 288, 306}, {{1, 2}}, 18, 8, 20, 300, {256, 274, 292}},
        // A negative gap and two chains at the bottom.
        {{240, 258, 270, 290, 308}, {{0, 1}, {3, 4}}, 18, 8, 20, 300, {220, 238, 256, 274, 292}},
        // The top fit and its downward re-pack.
        {{24, 42, 55}, {{0, 1}}, 18, 8, 20, 300, {28, 46, 64}},
        // Taller than the plot area: the top wins, the last reaches past the
        // bottom.
        {{30, 48, 66}, {{0, 1}, {1, 2}}, 18, 8, 20, 60, {28, 46, 64}},
        {{41, 58, 75, 92, 109}, {{0, 1}, {1, 2}, {2, 3}, {3, 4}}, 17, 8, 20, 80, {28, 45, 62, 79, 96}},
        // One block in a plot area shorter than a block.
        {{40}, {}, 18, 8, 20, 30, {28}},
        // No edge crossed: a pair left too close stays so.
        {{100, 112}, {}, 18, 8, 20, 300, {100, 112}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.before));
        BlockList blocks = blocksAt(c.before, c.links);
        ReadoutLayout::FitBottom(blocks, c.spacing, c.halfHeight, c.bottom);
        ReadoutLayout::FitTop(blocks, c.spacing, c.halfHeight, c.top);
        EXPECT_EQ(centresOf(blocks), c.after);
    }
}

TEST(ReadoutFitting, TopFitLinksThePairsItRepacks)
{
    BlockList blocks = blocksAt({33, 50, 70}, {{0, 1}});
    ReadoutLayout::FitTop(blocks, 18, 8, 30);
    EXPECT_EQ(linksOf(blocks), (std::vector<std::pair<int, int>>{{0, 1}, {1, 2}}));
}

TEST(ReadoutMeasures, SpacingAndHalfHeightFromTheTextAscent)
{
    const struct {
        double ascent;
        qint64 halfHeight;
        qint64 spacing;
    } cases[] = {{7.0, 7, 16}, {8.0, 8, 17}, {8.5, 8, 17}, {8.7, 8, 17}, {9.0, 8, 18}, {10.0, 9, 19}};
    for (const auto& c : cases) {
        EXPECT_EQ(ReadoutLayout::ValueBlockHalfHeight(c.ascent), c.halfHeight) << c.ascent;
        EXPECT_EQ(ReadoutLayout::ValueBlockSpacing(c.ascent), c.spacing) << c.ascent;
    }
}

TEST(ReadoutMeasures, ValueTextIsRoundedToTwoDecimalsInPlainForm)
{
    const struct {
        double value;
        const char* text;
    } cases[] = {{21.456, "21.46"}, {20.5, "20.5"},    {7, "7"},      {2.999, "3"}, {0.25, "0.25"},
                 {-1.234, "-1.23"}, {-0.5, "-0.5"},    {0.004, "0"},  {3, "3"},     {1234567.891, "1234567.89"},
                 {3.14159, "3.14"}, {-7.256, "-7.26"}, {2.50, "2.5"}, {0.5, "0.5"}, {12, "12"},
                 {0, "0"}};
    for (const auto& c : cases)
        EXPECT_EQ(ReadoutLayout::ValueText(c.value), QString::fromLatin1(c.text)) << c.value;
}

TEST(ReadoutMeasures, BlockStandsBesideThePointOnTheSideAwayFromTheFarEdge)
{
    // Plot area 50..651: the middle is 350 (350.5 truncated).
    EXPECT_EQ(ReadoutLayout::BlockLeft(350, 23, 50, 651), 360);
    EXPECT_EQ(ReadoutLayout::BlockLeft(351, 23, 50, 651), 308);
    EXPECT_EQ(ReadoutLayout::BlockLeft(60, 40, 50, 651), 70);
    EXPECT_EQ(ReadoutLayout::BlockLeft(400, 23, 50, 651), 357);
}

}  // namespace
