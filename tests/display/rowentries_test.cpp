/*
 * Checks how the entries of a calendar day are placed in its row: colour stripes, bars of spans
 * over several days, holiday texts and lists of appointments. Most functions are fed plain numbers
 * and rectangles. The Geometry tests add entries to a Kalender, fetch a day and lay it out, and
 * the stripe depths, bar levels and text positions found on the way are kept in the RowLayoutCache
 * of that calendar. Later layouts read those figures, so the order in which days are laid out
 * matters. The last tests cover crowded days, where rows are capped, lists shortened and texts
 * cut.
 */
#include "display/rowentries.h"

#include "core/kalender.h"
#include "core/tag.h"
#include "display/layout.h"
#include "display/rowlayoutcache.h"
#include "paint_support.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace zf;
using namespace zf::painttest;

namespace {

struct AnchorCase {
    // The codes for reference line and alignment run alike: 0 is left or top, 1 the centre, 2
    // right or bottom. The reference picks a line of the area, the alignment the part of the text
    // put on it.
    int xRef, yRef, randX, randY, alignX, alignY;
    TRect area;
    int w, h;
    Pt expected;
};

class Anchor : public ::testing::TestWithParam<AnchorCase> {};

TEST_P(Anchor, FollowsReferenceLinesMarginsAndAlignment) {
    const AnchorCase& c = GetParam();
    EXPECT_EQ(anchorPoint(c.xRef, c.yRef, c.randX, c.randY, c.alignX, c.alignY, c.area, c.w, c.h),
              c.expected);
}

// The margin always points into the area from an edge: it is added at the left or top and
// subtracted at the right or bottom. A centre is half the sum of both edges: (-5 + 0) / 2 = -2,
// where left plus half the width would give -3.
INSTANTIATE_TEST_SUITE_P(Cases, Anchor,
                         ::testing::Values(
                             // left/top, text starting at the anchor
                             AnchorCase{0, 0, 5, 3, 0, 0, {10, 100, 510, 130}, 40, 12, {15, 103}},
                             // right edge, margin leftwards, text ending at the anchor
                             AnchorCase{2, 0, 24, 2, 2, 0, {0, 0, 500, 30}, 41, 12, {500 - 24 - 41, 2}},
                             // centres, odd sizes truncate
                             AnchorCase{1, 1, 0, 0, 1, 1, {0, 0, 501, 31}, 41, 13, {250 - 20, 15 - 6}},
                             // bottom edge, margin upwards, text bottom at the anchor
                             AnchorCase{0, 2, 0, 4, 0, 2, {0, 10, 100, 40}, 10, 12, {0, 40 - 4 - 12}},
                             // centre of a negative span truncates towards zero
                             AnchorCase{1, 0, 0, 0, 0, 0, {-5, 0, 0, 0}, 0, 0, {-2, 0}},
                             // an area of zero height (holiday text placement)
                             AnchorCase{2, 1, 0, 0, 2, 0, {0, 50, 400, 50}, 60, 12, {340, 50}}));

TEST(GreyFilter, AveragesChannelsRoundingDown) {
    // The lowest byte is red, so this is pure red: 255 / 3 = 85 = 0x55 in each channel.
    EXPECT_EQ(Farbe(0x0000FF, true), 0x555555u);
    EXPECT_EQ(Farbe(0x010203, true), 0x020202u);
    EXPECT_EQ(Farbe(0xFFFFFF, true), 0xFFFFFFu);
    // With the filter off the colour passes through unchanged.
    EXPECT_EQ(Farbe(0x0000FF, false), 0x0000FFu);
}

TEST(Gradient, RunsFromStartToDarkenedEndWithWrap) {
    // R 0x30, G 0x20, B 0x05: the blue channel wraps below zero.
    const TColor start = 0x052030;
    // The arguments after the darkening are the line's offset, then top and bottom of the
    // rectangle. Offset 0 is the start colour itself.
    EXPECT_EQ(gradientLineColor(start, 16, 0, 10, 20), start);
    // The last offset equals the height of 10: red 48 - 16 = 32, green 32 - 16 = 16, blue 5 - 16 =
    // -11, which wraps to 245 = 0xF5.
    EXPECT_EQ(gradientLineColor(start, 16, 10, 10, 20), 0xF51020u);
    // red 48 -> 32: 48 + 3 * -16 / 10 = 43.2, truncated; blue 5 -> 245: 5 + 3 * 240 / 10 = 77
    EXPECT_EQ(gradientLineColor(start, 16, 3, 10, 20),
              (77u << 16) | (static_cast<TColor>(32 - 5) << 8) | 43u);
    // a rectangle of height 0 has one line in the start colour
    EXPECT_EQ(gradientLineColor(start, 16, 0, 7, 7), start);
}

TEST(Marker, ColumnsInterpolateOverSixty) {
    EXPECT_EQ(markerColumnColor(0x000000, 0x3C78F0, 0), 0x000000u);
    EXPECT_EQ(markerColumnColor(0x000000, 0x3C78F0, 60), 0x3C78F0u);
    // Halfway, each channel is halved on its own: 60, 120 and 240 become 30, 60 and 120.
    EXPECT_EQ(markerColumnColor(0x000000, 0x3C78F0, 30), 0x1E3C78u);
    // darken subtracts from each channel separately: red 16 - 8 = 8, green 10 - 8 = 2. The wrapped
    // blue takes nothing from its neighbours.
    EXPECT_EQ(darken(0x050A10, 8), 0xFD0208u); // blue 5 wraps to 253
}

TEST(CategoryColour, FixedColoursThenTheListsOwn) {
    const KategorienListe two = {{QStringLiteral("A"), 0x112233}, {QStringLiteral("B"), 0x445566}};
    // Without a list the numbers 1 to 4 still have colours. Numbers count from 1, so 1 is the
    // first category once there is a list.
    EXPECT_EQ(categoryTextColor(1, {}), std::optional<TColor>(0x0000FF));
    EXPECT_EQ(categoryTextColor(4, {}), std::optional<TColor>(0x008080));
    EXPECT_EQ(categoryTextColor(1, two), std::optional<TColor>(0x112233));
    // the number equal to the list's length takes the last category
    EXPECT_EQ(categoryTextColor(2, two), std::optional<TColor>(0x445566));
    // beyond the list: the fixed colour of 1 to 4, or none
    EXPECT_EQ(categoryTextColor(3, two), std::optional<TColor>(0xFF0000));
    EXPECT_EQ(categoryTextColor(5, two), std::nullopt);
    // 0 stands for no category and has no colour, even with a list present.
    EXPECT_EQ(categoryTextColor(0, two), std::nullopt);
}

TEST(SpanColour, OwnColourElseLevelColour) {
    TTermin t;
    EXPECT_EQ(get_D_MT_Color(t, 10), 0xB9820Au);
    // Level 11 is the highest that the level assignment gives out and has its own colour.
    EXPECT_EQ(get_D_MT_Color(t, 11), 0xE5C2A4u);
    EXPECT_EQ(get_D_MT_Color(t, 0), 0x77E2FFu);
    t.TFcolor = 0x123456;
    // The level is ignored as soon as the entry has a colour of its own.
    EXPECT_EQ(get_D_MT_Color(t, 0), 0x123456u);
}

class Geometry : public ::testing::Test {
protected:
    FixedClock clock{noon(2024, 6, 3)};
    Kalender kal{clock};
    // Belongs to kal and so has to be declared after it. The tests use it to read, and in one case
    // to set, what the layout functions remember.
    RowLayoutCache& figures = RowLayoutCache::of(kal);
    FilterState filter;
    GesamtDesign design = testDesign();
    // 500 wide and 30 high, starting at y = 100, so that a result relative to the row is easily
    // told from an absolute one.
    TRect row{0, 100, 500, 130};
};

TEST_F(Geometry, StripesTakeDepthsFromTheRightAndLowerR) {
    TTermin& a = add(kal, kTagesfarbe, day(2024, 6, 3), day(2024, 6, 5));
    TTermin& b = add(kal, kTagesfarbe, day(2024, 6, 3), day(2024, 6, 3));
    TTermin& hidden = add(kal, kTagesfarbe, day(2024, 6, 3), day(2024, 6, 3));
    // With ShowG off, an entry with k = 2 is filtered out: it gets no stripe and its depth stays
    // at -1.
    hidden.k = 2;
    filter.ShowG = false;
    design.TermineInfos.MTI_Tagesfarben.I_NurAndeuten = 1;
    // Passed by reference and lowered by the stripes. Holiday entries take such an offset to start
    // left of them.
    int R = 0;
    TTag& d = *kal.getDay(day(2024, 6, 3));
    const auto s = layoutStripes(figures, d, filter, design.TermineInfos.MTI_Tagesfarben, row, 100, R);
    ASSERT_EQ(s.size(), 2u);
    EXPECT_EQ(figures.stripeDepth(a), 0);
    EXPECT_EQ(figures.stripeDepth(b), 1);
    EXPECT_EQ(figures.stripeDepth(hidden), -1);
    EXPECT_EQ(figures.deepestStripe(day(2024, 6, 3)), 1);
    EXPECT_EQ(s[0].rect, (TRect{495, 100, 500, 130}));
    // Stripes are 5 wide and lie 6 apart, which leaves one pixel free between them: depth 1 covers
    // 489 to 494.
    EXPECT_EQ(s[1].rect, (TRect{500 - 5 - 1 * 6, 100, 500 - 1 * 6, 130}));
    EXPECT_EQ(R, -10);
    // text only on the colour's last day
    EXPECT_FALSE(s[0].drawText);
    EXPECT_TRUE(s[1].drawText);

    // the next day: a keeps its depth, a new colour goes above the highest one seen there
    TTermin& c = add(kal, kTagesfarbe, day(2024, 6, 4), day(2024, 6, 4));
    kal.clearDays(); // entries added; working values survive
    R = 0;
    TTag& d4 = *kal.getDay(day(2024, 6, 4));
    layoutStripes(figures, d4, filter, design.TermineInfos.MTI_Tagesfarben, row, 100, R);
    EXPECT_EQ(figures.stripeDepth(a), 0);
    // b held depth 1 yesterday but has ended, so the place beside a is free again.
    EXPECT_EQ(figures.stripeDepth(c), 1);
}

TEST_F(Geometry, OverlappingSpansGetTheLowestFreeLevelInPaintOrder) {
    TTermin& a = add(kal, kMehrtaegig, day(2024, 6, 3), day(2024, 6, 5));
    TTermin& b = add(kal, kMehrtaegig, day(2024, 6, 4), day(2024, 6, 6));
    TTermin& c = add(kal, kMehrtaegig, day(2024, 6, 7), day(2024, 6, 7));
    const auto& mti = design.TermineInfos.MTI_MehrtaegigeTermine;
    // Laid out in date order, because a span gets its level when a day of it is first laid out,
    // and later spans have to avoid the levels already given.
    for (int d = day(2024, 6, 3); d <= day(2024, 6, 7); ++d)
        layoutBars(kal, figures, *kal.getDay(d), filter, mti, {}, row, 100, nullptr);
    EXPECT_EQ(figures.barLevel(a), 0);
    // b meets a on 4 and 5 June and has to move up one level; c starts after both have ended and
    // returns to 0.
    EXPECT_EQ(figures.barLevel(b), 1);
    EXPECT_EQ(figures.barLevel(c), 0);
    EXPECT_EQ(figures.highestBarLevel(day(2024, 6, 4)), 1);
}

TEST_F(Geometry, FollowingSpanOfTheSameLevelBlackensTheBottomLine) {
    add(kal, kMehrtaegig, day(2024, 5, 1), day(2024, 5, 4));
    TTermin& b = add(kal, kMehrtaegig, day(2024, 5, 5), day(2024, 5, 8));
    const auto& mti = design.TermineInfos.MTI_MehrtaegigeTermine;
    auto bars = layoutBars(kal, figures, *kal.getDay(day(2024, 5, 4)), filter, mti, {}, row, 100, nullptr);
    ASSERT_EQ(bars.bars.size(), 1u);
    EXPECT_TRUE(bars.bars[0].lastDay);
    // The follower has no level until its own day is laid out, so the line cannot be black yet.
    EXPECT_FALSE(bars.bars[0].bottomBlack);
    layoutBars(kal, figures, *kal.getDay(day(2024, 5, 5)), filter, mti, {}, row, 100, nullptr);
    EXPECT_EQ(figures.barLevel(b), 0);
    // Laying out the same day again gives a different result, now that b is known to follow
    // directly on level 0.
    bars = layoutBars(kal, figures, *kal.getDay(day(2024, 5, 4)), filter, mti, {}, row, 100, nullptr);
    EXPECT_TRUE(bars.bars[0].bottomBlack);
    // the last span has no follower
    bars = layoutBars(kal, figures, *kal.getDay(day(2024, 5, 8)), filter, mti, {}, row, 100, nullptr);
    EXPECT_FALSE(bars.bars[0].bottomBlack);
}

TEST_F(Geometry, TwelfthAndThirteenthOverlappingSpansShareLevelEleven) {
    std::vector<TTermin*> spans;
    for (int i = 0; i < 13; ++i) spans.push_back(&add(kal, kMehrtaegig, day(2024, 6, 1), day(2024, 6, 9)));
    // One call levels all 13 spans, since each of them covers this day.
    layoutBars(kal, figures, *kal.getDay(day(2024, 6, 5)), filter, design.TermineInfos.MTI_MehrtaegigeTermine,
               {}, row, 100, nullptr);
    for (int i = 0; i <= 10; ++i) EXPECT_EQ(figures.barLevel(*spans[static_cast<std::size_t>(i)]), i);
    // Level 11 is the ceiling: when 0 to 11 are all taken, further spans go on 11 too instead of
    // getting no bar.
    EXPECT_EQ(figures.barLevel(*spans[11]), 11);
    EXPECT_EQ(figures.barLevel(*spans[12]), 11);
}

TEST_F(Geometry, HiddenAndUnlevelledSpansBlockNoLevel) {
    TTermin& hidden = add(kal, kMehrtaegig, day(2024, 6, 1), day(2024, 6, 9));
    hidden.k = 3;
    // The level is set by hand, so that only the filter decides whether this span counts as an
    // obstacle.
    figures.setBarLevel(hidden, 0);
    add(kal, kMehrtaegig, day(2024, 6, 1), day(2024, 6, 9)); // level -1
    TTermin& t = add(kal, kMehrtaegig, day(2024, 6, 2), day(2024, 6, 3));
    filter.ShowB = false;
    // Level 0 is free twice over: the filter removes one span, and the other has no level that
    // could block.
    EXPECT_EQ(assignBarLevel(kal, figures, t, filter), 0);
    filter.ShowB = true;
    // The level is worked out afresh and not taken from the earlier call: the span with k = 3 now
    // blocks 0.
    EXPECT_EQ(assignBarLevel(kal, figures, t, filter), 1);
    // It ends before it starts and so covers no day. Nothing can overlap it, and it gets 0
    // although that level is taken on both dates.
    TTermin& backwards = add(kal, kMehrtaegig, day(2024, 6, 5), day(2024, 6, 4));
    EXPECT_EQ(assignBarLevel(kal, figures, backwards, filter), 0);
}

TEST_F(Geometry, BarPlacementTextPositionAndIndent) {
    TTermin& a = add(kal, kMehrtaegig, day(2024, 6, 3), day(2024, 6, 5), QStringLiteral("Urlaub"));
    TTermin& b = add(kal, kMehrtaegig, day(2024, 6, 3), day(2024, 6, 4));
    const auto& mti = design.TermineInfos.MTI_MehrtaegigeTermine; // BW 6, X0 62, GAP 2
    const auto width = [](const TTermin& t) { return static_cast<int>(t.Text.size()) * 7; };
    auto lay = layoutBars(kal, figures, *kal.getDay(day(2024, 6, 3)), filter, mti, {}, row, 100, width);
    ASSERT_EQ(lay.bars.size(), 2u);
    EXPECT_EQ(lay.bars[1].level, 1);
    // A level is BW + GAP = 8 wide, which puts level 1 at 62 + 8 = 70.
    EXPECT_EQ(lay.bars[1].bar, (TRect{62 + 8, 100, 62 + 8 + 6, 130}));
    // The hit rectangle starts one pixel above the bar and is otherwise the same.
    EXPECT_EQ(lay.bars[1].hit, (TRect{62 + 8, 99, 62 + 8 + 6, 130}));
    EXPECT_TRUE(lay.bars[0].firstDay);
    // The text runs along the bar, so its length counts downwards from the row's top, with 3
    // pixels added.
    EXPECT_EQ(figures.barTextTop(a), 100 + 42 + 3);
    EXPECT_EQ(lay.bars[0].textAt, (Pt{61, 145}));
    // Two levels in use, each with one pixel more than the step between bars.
    EXPECT_EQ(lay.indent, 2 * (6 + 2 + 1));
    // later days keep the first day's text position
    TRect next{0, 130, 500, 160};
    // Here the row starts at 130. Working the position out again would give 175, and the text
    // would no longer continue across the row border.
    lay = layoutBars(kal, figures, *kal.getDay(day(2024, 6, 4)), filter, mti, {}, next, 130, width);
    EXPECT_EQ(figures.barTextTop(a), 145);
    EXPECT_EQ(lay.bars[0].textAt.y, 145);
    (void)b;
    // bullets widen the indent; ShowM up removes the bars but not the bullet room
    EntrySettings bullets;
    bullets.bulletSpecial = true;
    lay = layoutBars(kal, figures, *kal.getDay(day(2024, 6, 4)), filter, mti, bullets, next, 130, width);
    // 18 for the two levels plus 8 for the bullets.
    EXPECT_EQ(lay.indent, 2 * 9 + 8);
    filter.ShowM = false;
    lay = layoutBars(kal, figures, *kal.getDay(day(2024, 6, 4)), filter, mti, bullets, next, 130, width);
    EXPECT_TRUE(lay.bars.empty());
    EXPECT_EQ(lay.indent, 8);
    lay = layoutBars(kal, figures, *kal.getDay(day(2024, 6, 20)), FilterState{}, mti, {}, next, 130, width);
    // No span covers 20 June and bullets are off by default, so entries start without any indent.
    EXPECT_EQ(lay.indent, 0);
}

TEST(ListText, TimeMarkAndHint) {
    NDTermineInfos p;
    TTermin t;
    t.DatumZeit = toDouble(QDate(2024, 3, 5), 9, 30);
    // Revision 0 earns the raised mark, but only when the last argument allows it.
    t.Rev = 0;
    EXPECT_EQ(listEntryText(t, QStringLiteral("Zahnarzt"), p, true), QStringLiteral("09:30 Zahnarzt²"));
    EXPECT_EQ(listEntryText(t, QStringLiteral("Zahnarzt"), p, false), QStringLiteral("09:30 Zahnarzt"));
    t.Rev = 3;
    EXPECT_EQ(listEntryText(t, QStringLiteral("Zahnarzt"), p, true), QStringLiteral("09:30 Zahnarzt"));
    // Midnight counts as no time given, so the text stands alone.
    t.DatumZeit = toDouble(QDate(2024, 3, 5));
    EXPECT_EQ(listEntryText(t, QStringLiteral("Zahnarzt"), p, true), QStringLiteral("Zahnarzt"));
    // Hint mode replaces the whole text by a dot.
    p.I_NurAndeuten = 1;
    EXPECT_EQ(listEntryText(t, QStringLiteral("Zahnarzt"), p, true), QStringLiteral("●"));
}

struct ListCase {
    const char* name;
    // Modes 0 and 1 stack the entries, 2 puts them side by side. The index counts along that
    // direction, the column across it.
    int mode, alignX, alignY, column, index;
    Pt expected;
};

class ListPlacement : public ::testing::TestWithParam<ListCase> {};

TEST_P(ListPlacement, StepsByIndexAndColumn) {
    const ListCase& c = GetParam();
    NDTermineInfos p;
    p.B_Sichtbar = true;
    // An entry aligned right or bottom hangs from that same edge. Centred ones keep the left or
    // top edge as reference, which is why the centred case expects a negative y: 0 - 12 / 2 = -6.
    p.I_Xrandausrichtung = c.alignX == 2 ? 2 : 0;
    p.I_Yrandausrichtung = c.alignY == 2 ? 2 : 0;
    p.I_TextAusrichtungX = c.alignX;
    p.I_TextAusrichtungY = c.alignY;
    p.I_HintereinanderOderUntereinander = c.mode;
    // The step between neighbours replaces the text size: 14 apart although the text is 12 high.
    p.I_AbstandZumNaechsten = 14;
    p.I_AbstandZumNaechstenSpalteZeile = 100;
    TTermin t;
    const auto g = layoutListEntry(p, t, c.column, c.index, QSize(40, 12), {0, 0, 500, 60});
    EXPECT_EQ(g.at, c.expected) << c.name;
}

// The step follows the alignment's direction: away from the top or left edge it is added, away
// from the bottom or right edge subtracted, as in 60 - 12 - 14 = 34. With centred text there is no
// direction, so index 3 stays where index 0 would be.
INSTANTIATE_TEST_SUITE_P(
    Cases, ListPlacement,
    ::testing::Values(ListCase{"below, top aligned", 0, 0, 0, 0, 2, {0, 28}},
                      ListCase{"below, bottom aligned goes up", 1, 0, 2, 0, 1, {0, 60 - 12 - 14}},
                      ListCase{"below, second column moves right", 0, 0, 0, 1, 1, {100, 14}},
                      ListCase{"below, centred gives no step", 0, 0, 1, 0, 3, {0, -6}},
                      ListCase{"side by side, left aligned", 2, 0, 0, 0, 2, {28, 0}},
                      ListCase{"side by side, right aligned goes left", 2, 2, 0, 0, 1, {500 - 40 - 14, 0}},
                      ListCase{"side by side, second line moves down", 2, 0, 0, 1, 0, {0, 100}}));

TEST(ListEntry, CheckBoxLinksAndHitRectangle) {
    NDTermineInfos p;
    p.B_Sichtbar = true;
    p.I_randX = 10;
    p.I_randY = 2;
    TTermin t;
    t.checkable = true;
    auto g = layoutListEntry(p, t, 0, 0, QSize(40, 12), {100, 0, 500, 30});
    EXPECT_EQ(g.cb, 15);
    // The 15 pixels for the box are part of the width: 40 + 15.
    EXPECT_EQ(g.w, 55);
    EXPECT_EQ(g.textAt(), (Pt{125, 2}));
    // An 11 pixel square, set 3 below the entry's top so that it sits beside the text.
    EXPECT_EQ(g.checkBox(), (TRect{110, 5, 121, 16}));
    EXPECT_EQ(g.hit, (TRect{110, 2, 110 + 55 + 20, 14}));
    t.Links = QStringLiteral("https://example.org");
    g = layoutListEntry(p, t, 0, 0, QSize(40, 12), {100, 0, 500, 30});
    // A link widens the hit rectangle by 17 for its symbol, the same room that listTextRoom sets
    // aside.
    EXPECT_EQ(g.hit.right, 110 + 55 + 20 + 17);
    EXPECT_EQ(g.linkAt(), (Pt{110 + 15 + 55 + 3, 4}));
    // a checkable series has no box, but the wider hit rectangle
    t.Links.clear();
    t.Typ = kSerie;
    g = layoutListEntry(p, t, 0, 0, QSize(40, 12), {100, 0, 500, 30});
    EXPECT_EQ(g.cb, 0);
    // The 20 pixels come from being checkable, not from the box, so they stay although cb is 0.
    EXPECT_EQ(g.hit, (TRect{110, 2, 110 + 40 + 20, 14}));
    // only hinted: no box either
    t.Typ = kNormal;
    p.I_NurAndeuten = 1;
    EXPECT_EQ(layoutListEntry(p, t, 0, 0, QSize(8, 12), {100, 0, 500, 30}).cb, 0);
}

// A slot holds the column, the index within it and the indent. Only column 0 stands next to the
// bars, so the others get indent 0. In mode 0, five entries over two columns make 5 / 2 = 2 each,
// and the fifth spills into a third column.
TEST(Columns, SpreadByCountAndMode) {
    using S = ColumnSlot;
    // two columns, mode 0: two per column, the first column after the bar indent
    EXPECT_EQ(spreadColumns(5, 2, 0, 17),
              (std::vector<S>{{0, 0, 17}, {0, 1, 17}, {1, 0, 0}, {1, 1, 0}, {2, 0, 0}}));
    // three columns, mode 1: seven entries, three per column
    EXPECT_EQ(spreadColumns(7, 3, 1, 0),
              (std::vector<S>{{0, 0, 0}, {0, 1, 0}, {0, 2, 0}, {1, 0, 0}, {1, 1, 0}, {1, 2, 0}, {2, 0, 0}}));
    // mode 2 keeps everything in one column; one column never spreads
    EXPECT_EQ(spreadColumns(3, 2, 2, 5), (std::vector<S>{{0, 0, 5}, {0, 1, 5}, {0, 2, 5}}));
    EXPECT_EQ(spreadColumns(3, 1, 0, 5), (std::vector<S>{{0, 0, 5}, {0, 1, 5}, {0, 2, 5}}));
    // No entries give no slots, and the column count is never divided into anything by the caller.
    EXPECT_TRUE(spreadColumns(0, 2, 0, 5).empty());
}

TEST(YearlyDates, IndexOrderByHintMode) {
    // Mode 0 lists the last entry first, mode 1 keeps the order, and mode 2 draws none.
    EXPECT_EQ(yearlyIndexes(3, 0), (std::vector<int>{2, 1, 0}));
    EXPECT_EQ(yearlyIndexes(3, 1), (std::vector<int>{0, 1, 2}));
    EXPECT_TRUE(yearlyIndexes(3, 2).empty());
}

TEST_F(Geometry, HolidayEntriesRightAlignedLeftwards) {
    TTermin& a = add(kal, kFeiertag, day(2024, 6, 3), 0, QStringLiteral("abcd"));
    TTermin& b = add(kal, kFeiertag, day(2024, 6, 3), 0, QStringLiteral("ab"));
    const auto size = [](const TTermin& t) { return QSize(static_cast<int>(t.Text.size()) * 10, 12); };
    TTag& d = *kal.getDay(day(2024, 6, 3));
    // -15 is the offset left by the stripes, so the first text ends at 500 - 15 = 485.
    auto list = layoutHolidayEntries(d, filter, row, 100, -15, false, size);
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].entry, &a);
    // The hit rectangle lies one pixel right of and above that place: 485 - 40 + 1 = 446 to 486.
    EXPECT_EQ(list[0].hit, (TRect{500 - 15 - 40 + 1, 99, 500 - 15 + 1, 111}));
    EXPECT_EQ(list[1].entry, &b);
    // Each further entry ends 10 pixels left of the one before: 40 for the first text plus 10 make
    // the 50.
    EXPECT_EQ(list[1].hit, (TRect{500 - 15 - 50 - 20 + 1, 99, 500 - 15 - 50 + 1, 111}));
    // below the day's own holiday text
    list = layoutHolidayEntries(d, filter, row, 100, 0, true, size);
    // With the flag set the entries move down to 14 below the row's top and leave the first line
    // to the day's own text.
    EXPECT_EQ(list[0].textAt.y, 114);
}

} // namespace

namespace {

// One entry per line from the top, as the shipped designs place appointments.
NDTermineInfos linesFromTop() {
    NDTermineInfos p;
    p.B_Sichtbar = true;
    p.I_randX = 84;
    p.I_randY = 3;
    // One pixel more than the default text height of 15 in layoutLines, so neighbouring lines
    // never touch.
    p.I_AbstandZumNaechsten = 16;
    return p;
}

std::vector<TRect> layoutLines(const NDTermineInfos& p, int n, const TRect& area, int textHeight = 15) {
    TTermin t;
    std::vector<TRect> hits;
    // The hit rectangles are what fitList works on. The same entry serves for all lines, as only
    // the index changes their place.
    for (int i = 0; i < n; ++i) hits.push_back(layoutListEntry(p, t, 0, i, QSize(60, textHeight), area).hit);
    return hits;
}

int drawnCount(const ListFit& f) {
    return static_cast<int>(std::count(f.drawn.begin(), f.drawn.end(), true));
}

} // namespace

TEST(BusyDay, RowHeightIsBoundedAndTheMarkCountsEveryEntryNotDrawn) {
    // 40 appointments by the rule of the appointment count: 22 + 16 * 39 pixels wanted, 300 to be had.
    TTag tag;
    tag.date = day(2024, 5, 15);
    // Created at full size before the pointers are taken; growing the vector later would leave
    // them dangling.
    std::vector<TTermin> store(40);
    for (TTermin& t : store) tag.termine.push_back(&t);
    GesamtDesign d;
    d.TagGenerell.I_HoehenBerechnung = 1;
    d.TagGenerell.I_Standardhoehe = 22;
    d.TermineInfos.TI_NormaleTermine = linesFromTop();
    const FilterState all;
    // Without a limit the first appointment needs the standard height and each further one 16: 646
    // in all.
    EXPECT_EQ(tagHoehe(tag, d, all), 22 + 16 * 39);
    const int h = tagHoehe(tag, d, all, 300);
    ASSERT_EQ(h, 300);

    const TRect area{0, 0, 500, h};
    const std::vector<TRect> hits = layoutLines(d.TermineInfos.TI_NormaleTermine, 40, area);
    const ListFit fit = fitList(hits, area);
    // Lines at 3 + 16 i, 15 high: 18 fit (i = 0 ... 17); the 18th gives its place to the mark.
    EXPECT_EQ(drawnCount(fit), 17);
    // The line that made way for the mark counts as hidden as well, so 23 and not 22.
    EXPECT_EQ(fit.hidden, 40 - 17);
    EXPECT_EQ(fit.markAt, (Pt{84, 3 + 16 * 17}));
    for (int i = 0; i < 17; ++i) EXPECT_TRUE(fit.drawn[static_cast<std::size_t>(i)]) << i;
    EXPECT_EQ(moreMarkText(fit.hidden), QStringLiteral("+23"));
}

TEST(BusyDay, FitOfAList) {
    struct Case {
        const char* what;
        NDTermineInfos p;
        int n;
        TRect area;
        int drawn, hidden;
        Pt markAt;
    };
    NDTermineInfos upwards = linesFromTop();
    // The lines stand at 22, 6 and -10 in a height of 40. Two fit, and the upper of them, at y =
    // 6, becomes the mark.
    upwards.I_Yrandausrichtung = 2; // from the bottom edge upwards, as yearly dates
    upwards.I_TextAusrichtungY = 2;
    // Entries start at 84, 284, 484 and 684. Sideways only the start has to lie inside the area,
    // so the third counts at 484 although it runs past 500, and it gives its place to the mark.
    NDTermineInfos sideBySide = linesFromTop();
    sideBySide.I_HintereinanderOderUntereinander = 2;
    sideBySide.I_AbstandZumNaechsten = 200;
    // A line fits when its end equals the lower edge: 10 + 3 + 16 + 15 = 44 passes, an edge of 43
    // does not. If not even the first line fits, the mark goes to the top of the area at y = 10,
    // not to the line's place at 13.
    const Case cases[] = {
        {"everything fits: no mark", linesFromTop(), 3, {0, 10, 500, 70}, 3, 0, {}},
        {"the last line ends on the bottom edge",
         linesFromTop(),
         2,
         {0, 10, 500, 10 + 3 + 16 + 15},
         2,
         0,
         {}},
        {"one pixel short: the mark takes the first line",
         linesFromTop(),
         2,
         {0, 10, 500, 10 + 3 + 16 + 14},
         0,
         2,
         {84, 13}},
        {"no line fits: the mark at the top", linesFromTop(), 4, {0, 10, 500, 20}, 0, 4, {84, 10}},
        {"upwards: the top lines go", upwards, 5, {0, 0, 500, 40}, 1, 4, {84, 40 - 3 - 15 - 16}},
        {"side by side: starting beyond the right edge", sideBySide, 4, {0, 0, 500, 30}, 2, 2, {84 + 400, 3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const ListFit fit = fitList(layoutLines(c.p, c.n, c.area), c.area);
        EXPECT_EQ(drawnCount(fit), c.drawn);
        EXPECT_EQ(fit.hidden, c.hidden);
        // No entry may get lost: each one is either drawn or counted in the mark.
        EXPECT_EQ(fit.hidden + drawnCount(fit), c.n);
        // Without hidden entries there is no mark, and its position means nothing.
        if (c.hidden > 0) {
            EXPECT_EQ(fit.markAt, c.markAt);
        }
    }
}

TEST(TextRoom, CutWhereTheEntryWouldRunIntoWhatStandsBesideIt) {
    // A yearly date on the same lines, one above them, and a next column further right.
    const std::vector<TRect> beside = {{400, 10, 480, 25}, {200, 0, 260, 9}, {600, 12, 700, 27}};
    // Only the first obstacle shares lines with the entry and lies to its right within the limit;
    // the one at 200 ends at y = 9, above it.
    EXPECT_EQ(roomRight({84, 12, 500, 27}, 490, beside), 400 - kTextGap);
    // Nothing stands on these lines, so the limit itself is returned.
    EXPECT_EQ(roomRight({84, 30, 500, 45}, 490, beside), 490);
    EXPECT_EQ(roomRight({450, 12, 500, 27}, 800, beside), 600 - kTextGap); // only what starts to its right

    struct Case {
        const char* what;
        int alignX;
        bool links;
        // minLeft and maxRight are absolute positions, expected is a width.
        int textWidth, minLeft, maxRight, expected;
    };
    // With the margin of 84, the anchor is at 84 for left aligned text, 416 for right aligned and
    // 250 + 84 = 334 for centred. Centred text of 600 would reach 634, which is 134 over 500. Both
    // sides lose that much, so the text stays centred on its anchor and 332 remain.
    const Case cases[] = {
        {"fits: the whole width", 0, false, 100, 0, 400, 100},
        {"starting at the anchor: cut on the right", 0, false, 500, 0, 400, 400 - 84},
        {"the link symbol needs its room too", 0, true, 500, 0, 400, 400 - 84 - 17},
        {"ending at the anchor: cut on the left", 2, false, 500, 250, 1000, (500 - 84) - 250},
        {"ending at the anchor: the right bound cannot help", 2, false, 100, 0, 10, 100},
        {"centred: cut on both sides", 1, false, 600, 0, 500, 600 - 2 * 134},
        {"no room at all", 0, false, 100, 0, 50, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        NDTermineInfos p = linesFromTop();
        p.I_Xrandausrichtung = c.alignX;
        p.I_TextAusrichtungX = c.alignX;
        TTermin t;
        if (c.links) t.Links = QStringLiteral("/tmp/plan.pdf");
        const TRect area{0, 0, 500, 40};
        // The width wanted goes in, the width granted comes out: never more than wanted, and 0
        // when the anchor is already past the bound.
        const int room = listTextRoom(p, t, 0, 0, QSize(c.textWidth, 15), area, c.minLeft, c.maxRight);
        EXPECT_EQ(room, c.expected);
        // Lays the entry out again with the granted width, to show that the result really keeps
        // within the bounds.
        const ListEntryGeom g = layoutListEntry(p, t, 0, 0, QSize(room, 15), area);
        if (c.alignX != 2) {
            // With no room left the entry still has its anchor, at 84 against a bound of 50, so
            // the anchor is the least that can be asked for.
            EXPECT_LE(g.paintedRight, std::max(c.maxRight, g.at.x));
        }
        if (c.alignX != 0) {
            // Left aligned text starts at its anchor whatever its width, so the left bound is
            // checked only for the other two.
            EXPECT_GE(g.at.x, c.minLeft);
        }
    }
}
