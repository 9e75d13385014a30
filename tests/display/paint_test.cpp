/*
 * Paints single calendar days into a small image and compares pixels and hit rectangles with known
 * values. The fixture holds the calendar, design, settings, filter and interaction state; a test
 * changes these, calls paint(), then reads img for colours and hits for positions. Later tests
 * draw whole ranges of days through renderDays(), which returns an image of its own and takes its
 * input from RenderOptions. Colours are written blue, green, red from the high byte down, so
 * 0x0000FF is red. Each test starts with a new fixture, but within one test img and state keep
 * what earlier paints left.
 */
#include "display/paint.h"

#include "core/moon.h"
#include "core/tag.h"
#include "display/render.h"
#include "paint_support.h"

#include <QPainter>
#include <gtest/gtest.h>

using namespace zf;
using namespace zf::painttest;

namespace {

// Four full-block characters: they fill their cells, so text made of them contains pixels of the
// exact font colour. Ordinary letters at small sizes may consist of smoothed edges only, which
// anyPixel() would not match.
const QString kBlocks = QStringLiteral("\u2588\u2588\u2588\u2588");

WochentagFarben farben(const GesamtDesign& d) { return WochentagFarben::from(d); }

// The member initialisers below run before SetUp(), so before the application object is ensured.
// Anything that needs fonts belongs in SetUp() or in the test body.
class Painting : public ::testing::Test {
protected:
    void SetUp() override {
        ensureApp();
        // A new QImage has undefined contents; without the fill the checks on pixels outside the
        // painted row would read random values.
        img.fill(Qt::white);
    }

    // Builds a new painter for each call and derives the weekday colours from design at that
    // moment, so a test may change design, settings or state between two calls. The QPainter ends
    // with the scope, which leaves img free to be read or filled once the call returns. The image
    // is not cleared here.
    void paint(TTag* d, const RowInfo& info = {}) {
        QPainter p(&img);
        DayRowPainter c(p, kal, design, WochentagFarben::from(design), settings, cats, filter, state);
        c.recordHits(&hits);
        c.paint(row, d, info);
    }
    // The entry's hit rectangle of its last paint here; an empty one when it has none.
    TRect hitOf(const TTermin& t) const {
        TRect r;
        // The loop runs on after a match, so the last record of the entry wins when a test paints
        // the same day several times.
        for (const EntryHit& h : hits.entries())
            if (h.entry == &t) r = h.rect;
        return r;
    }
    TTag* dayOf(int y, int m, int d) { return kal.getDay(day(y, m, d)); }
    // Colour of the row gradient at line y.
    TColor gradientAt(TColor bg, int y) const {
        // The gradient function wants the offset inside the row, while callers pass image lines: y
        // = 33 becomes 33 - 5 = 28.
        return gradientLineColor(bg, 16, y - row.top, row.top, row.bottom);
    }
    // Compares exactly, so smoothed text edges do not count. Right and bottom are excluded, and an
    // empty rectangle gives false: a negative check on hitOf() says something only next to a
    // positive one for the same entry.
    bool anyPixel(const TRect& r, TColor c) const {
        for (int y = r.top; y < r.bottom; ++y)
            for (int x = r.left; x < r.right; ++x)
                if (pixel(img, x, y) == c) return true;
        return false;
    }
    // Any pixel that is not the plain row gradient.
    bool inked(const TRect& r, TColor bg) const {
        for (int y = r.top; y < r.bottom; ++y)
            for (int x = r.left; x < r.right; ++x)
                if (pixel(img, x, y) != gradientAt(bg, y)) return true;
        return false;
    }

    // Must stay declared before kal: members are constructed in the order of declaration, and kal
    // is built from the clock.
    FixedClock clock{noon(2030, 1, 1)};
    Kalender kal{clock};
    GesamtDesign design = testDesign();
    PaintSettings settings;
    KategorienListe cats;
    FilterState filter;
    InteractionState state;
    HitMap hits;
    QImage img{500, 40, QImage::Format_RGB32};
    TRect row{0, 5, 500, 35};
};

// One day with the plain background colour its row must start with. `holiday` goes into the day's
// holiday text, where a leading * or # changes the kind of day.
struct BackgroundCase {
    const char* name;
    int y, m, d;
    const char* holiday;
    TColor expected;
};

class Background : public Painting, public ::testing::WithParamInterface<BackgroundCase> {};

TEST_P(Background, ColourByKindOfDayAndMonth) {
    const BackgroundCase& c = GetParam();
    TTag* d = dayOf(c.y, c.m, c.d);
    // The literals contain umlauts in UTF-8, so they need fromUtf8 to arrive as the right
    // characters.
    d->feiertagstext = QString::fromUtf8(c.holiday);
    paint(d);
    EXPECT_EQ(pixel(img, 200, 5), c.expected) << c.name;
    EXPECT_EQ(pixel(img, 200, 33), gradientAt(c.expected, 33)) << c.name;
}

// In these cases the month modulo 3 selects the colour set: 1 the plain one (January, July,
// October), 2 the second (May), 0 the third (June). The star case is a Tuesday in June and so
// expects the third Saturday colour, 0xE2F2D9.
INSTANTIATE_TEST_SUITE_P(
    Cases, Background,
    ::testing::Values(BackgroundCase{"Wednesday in May: second colours", 2024, 5, 15, "", 0xF1E1D4},
                      BackgroundCase{"Saturday in June: third colours", 2024, 6, 15, "", 0xE2F2D9},
                      BackgroundCase{"Monday in July: plain colours", 2024, 7, 15, "", 0xF0E0D0},
                      BackgroundCase{"Sunday in June", 2024, 6, 16, "", 0xD2E2FA},
                      BackgroundCase{"unmarked holiday keeps its weekday", 2024, 10, 3, "Tag der Einheit",
                                     0xF0E0D0},
                      BackgroundCase{"star mark: Saturday colours", 2024, 6, 4, "*Brückentag", 0xE2F2D9},
                      BackgroundCase{"hash mark: holiday colours", 2024, 1, 1, "#Neujahr", 0xC0D0E3}));

TEST_F(Painting, FlatBackgroundWhenSortedByTag) {
    settings.termineSortierenTag = 1;
    paint(dayOf(2024, 7, 15));
    EXPECT_EQ(pixel(img, 200, 33), 0xF0E0D0u);
}

// The line lies on 34, the last line of the row. Its colour depends on the day (Monday light,
// Sunday darker) and on the mark, but while an entry is being moved the mark no longer counts and
// Sunday's colour returns. At x = 10 the line also covers the marker of a marked row.
TEST_F(Painting, LineUnderTheRow) {
    paint(dayOf(2024, 7, 15));
    EXPECT_EQ(pixel(img, 10, 34), 0xBEBEBEu);
    img.fill(Qt::white);
    paint(dayOf(2024, 7, 14)); // Sunday
    EXPECT_EQ(pixel(img, 10, 34), 0x878787u);
    RowInfo marked;
    marked.marked = true;
    paint(dayOf(2024, 7, 14), marked);
    EXPECT_EQ(pixel(img, 10, 34), 0x89C7FEu);
    state.moveState = true;
    paint(dayOf(2024, 7, 14), marked);
    EXPECT_EQ(pixel(img, 10, 34), 0x878787u);
}

// The marker fills columns 0 to 60, from its own colour at the left to the darkened background at
// the right; column 61 is plain row again. Darkening takes 8 from each channel without a lower
// limit: 0x10 gives 0x08, 0x0A gives 0x02, and 0x05 - 8 = -3 gives 253, or 0xFD.
TEST_F(Painting, TodayMarkerRunsToTheDarkenedBackgroundWithWrap) {
    design.TagGenerell.C_Wochentag = 0x050A10; // blue 5 wraps to 253
    TTag* d = dayOf(2024, 1, 3);
    state.today = day(2024, 1, 3);
    paint(d);
    const TColor S = 0x3050F0, E = 0xFD0208;
    EXPECT_EQ(pixel(img, 0, 20), S);
    EXPECT_EQ(pixel(img, 30, 20), markerColumnColor(S, E, 30));
    EXPECT_EQ(pixel(img, 60, 20), E);
    EXPECT_EQ(pixel(img, 61, 20), gradientAt(0x050A10, 20));
}

// Here the marker runs the other way than for today: from the day's own background at column 0 to
// the fill colour of the marked row.
TEST_F(Painting, MarkedRowHasMarkerAndFill) {
    RowInfo info;
    info.marked = true;
    paint(dayOf(2024, 7, 15), info);
    EXPECT_EQ(pixel(img, 0, 20), 0xF0E0D0u);
    EXPECT_EQ(pixel(img, 30, 20), markerColumnColor(0xF0E0D0, 0xFFE0C0, 30));
    EXPECT_EQ(pixel(img, 200, 20), 0xFFE0C0u);
    EXPECT_EQ(pixel(img, 200, 5), 0xFFE0C0u); // no gradient under a marked row
}

// The target colour needs both moveState and a row index equal to moveTargetRow. It leaves the
// marker area alone, so x = 30 still shows the gradient.
TEST_F(Painting, MoveTargetAndFrame) {
    state.moveState = true;
    RowInfo info;
    info.rowIndex = 4;
    state.moveTargetRow = 4;
    paint(dayOf(2024, 7, 15), info);
    EXPECT_EQ(pixel(img, 200, 20), 0x95D3F4u);
    EXPECT_EQ(pixel(img, 30, 20), gradientAt(0xF0E0D0, 20));

    // moveTargetRow still equals the row index, yet without moveState it has no effect: the row
    // gets the normal marked fill, with the frame at its left edge.
    state.moveState = false;
    info.marked = true;
    TTag* d = dayOf(2024, 7, 16);
    d->selectedTermin = 0;
    paint(d, info);
    EXPECT_EQ(pixel(img, 1, 20), 0x4468FBu);
    EXPECT_EQ(pixel(img, 200, 20), 0xFFE0C0u);
}

// Expected colours of the two halves of the disc for one phase: 0x00FFFF is the lit yellow,
// 0x000000 the dark side.
struct MoonCase {
    int phase;
    TColor left, right; // at (X + 3, Y + 6) and (X + 9, Y + 6)
};

class Moon : public Painting, public ::testing::WithParamInterface<MoonCase> {};

TEST_P(Moon, HalvesByPhase) {
    const MoonCase& c = GetParam();
    design.EinzelTagInfos.ETI_Mond.B_Sichtbar = true;
    // The last four characters switch the moon phases; with the first four at 0, all four phases
    // of this suite still draw.
    settings.andereSpezielleTage = QStringLiteral("00001111");
    TTag* d = dayOf(2024, 7, 15);
    d->mondphase = c.phase;
    paint(d);
    // The disc occupies 13 pixels, from X = 485 to 497, and starts one line below the top of the
    // row. The two sample points lie at 488 and 494, on either side of its middle column 491.
    const int X = 500 - 15, Y = 6;
    EXPECT_EQ(pixel(img, X + 3, Y + 6), c.left);
    EXPECT_EQ(pixel(img, X + 9, Y + 6), c.right);
    EXPECT_EQ(pixel(img, X, Y + 6), 0x808080u); // outline, kept by the dark half
    EXPECT_EQ(pixel(img, X + 12, Y + 6), 0x808080u);
}

INSTANTIATE_TEST_SUITE_P(Phases, Moon,
                         ::testing::Values(MoonCase{kVollmond, 0x00FFFF, 0x00FFFF},
                                           MoonCase{kLetztesViertel, 0x00FFFF, 0x000000},
                                           MoonCase{kNeumond, 0x000000, 0x000000},
                                           MoonCase{kErstesViertel, 0x000000, 0x00FFFF}));

TEST_F(Painting, MoonNeedsItsSpecialDayFlag) {
    design.EinzelTagInfos.ETI_Mond.B_Sichtbar = true;
    // The fifth character belongs to the full moon, and only it is 0 here. The pixel checked is
    // the middle of the disc: 485 + 6 = 491, 6 + 6 = 12.
    settings.andereSpezielleTage = QStringLiteral("11110111"); // full moon off
    TTag* d = dayOf(2024, 7, 15);
    d->mondphase = kVollmond;
    paint(d);
    EXPECT_EQ(pixel(img, 491, 12), gradientAt(0xF0E0D0, 12));
}

// The number is aligned to the right and ends 20 pixels before the edge, at x = 480. The moon
// starts at 485, outside `where`, so the second check cannot mistake the moon for the number. The
// phase is set by hand so that the first paint surely has none.
TEST_F(Painting, MoonSuppressesTheDayOfTheYear) {
    NDEinzelTagInfos& e = design.EinzelTagInfos.ETI_TagImJahrNummer;
    e.B_Sichtbar = true;
    e.I_NurAndeuten = 1;
    e.I_Xrandausrichtung = 2;
    e.I_randX = 20;
    e.I_TextAusrichtungX = 2;
    e.F_Font = font(0x000000, 10);
    settings.showTagesnummern = true;
    TTag* d = dayOf(2024, 7, 15);
    d->mondphase = kKeineMondphase;
    paint(d);
    const TRect where{420, 5, 480, 34};
    EXPECT_TRUE(inked(where, 0xF0E0D0));

    img.fill(Qt::white);
    design.EinzelTagInfos.ETI_Mond.B_Sichtbar = true;
    settings.andereSpezielleTage = QStringLiteral("00001111");
    d->mondphase = kNeumond;
    paint(d);
    EXPECT_FALSE(inked(where, 0xF0E0D0));
}

// The stripe is 5 pixels wide at the right edge, hence x 495 to 500 over the full row height.
// selectedTermin is an index into the day's entries: 0 selects the stripe, which turns red, and -1
// removes the selection before grey mode is tested.
TEST_F(Painting, StripeFillSelectionAndGrey) {
    TTermin& t = add(kal, kTagesfarbe, day(2024, 7, 15), day(2024, 7, 16));
    t.TFcolor = 0x2040C0;
    TTag* d = dayOf(2024, 7, 15);
    paint(d);
    EXPECT_EQ(pixel(img, 497, 20), 0x2040C0u);
    EXPECT_EQ(hitOf(t), (TRect{495, 5, 500, 35}));
    d->selectedTermin = 0;
    paint(d);
    EXPECT_EQ(pixel(img, 497, 20), 0x0000FFu);
    d->selectedTermin = -1;
    settings.grey = true;
    paint(d);
    EXPECT_EQ(pixel(img, 497, 20), Farbe(0x2040C0, true));
    EXPECT_EQ(pixel(img, 200, 5), Farbe(0xF0E0D0, true));
}

// The bar starts at x = 62 and is 6 wide, so its outlines stand at 62 and 68 with the fill
// between. On the first day of the span the top line is drawn one line above the row, and the hit
// rectangle starts at 4 to include it.
TEST_F(Painting, BarFillOutlineAndBottomLine) {
    TTermin& a = add(kal, kMehrtaegig, day(2024, 7, 15), day(2024, 7, 16));
    add(kal, kMehrtaegig, day(2024, 7, 17), day(2024, 7, 18));
    TTag* first = dayOf(2024, 7, 15);
    paint(first);
    EXPECT_EQ(pixel(img, 65, 20), 0x77E2FFu); // level 0 colour
    EXPECT_EQ(pixel(img, 62, 20), 0xC0C0C0u);
    EXPECT_EQ(pixel(img, 68, 20), 0xC0C0C0u);
    EXPECT_EQ(pixel(img, 65, 4), 0xC0C0C0u); // top line on the first day
    EXPECT_EQ(hitOf(a), (TRect{62, 4, 68, 35}));

    TTag* last = dayOf(2024, 7, 16);
    paint(last);
    EXPECT_EQ(pixel(img, 65, 33), 0xC0C0C0u);
    // The order matters: the bottom line of the last day turns black only once the span starting
    // on the next day has its level, and painting the 17th gives it one. The same call for the
    // 16th before that yields the grey line.
    paint(dayOf(2024, 7, 17)); // levels the following span
    paint(last);
    EXPECT_EQ(pixel(img, 65, 33), 0x000000u);

    last->selectedTermin = 0;
    paint(last);
    EXPECT_EQ(pixel(img, 62, 20), 0x0000FFu);
}

// The anchor is 100 from the left and 2 below the row's top, so 5 + 2 = 7. The box outline is at x
// = 100 and the green tick is searched for inside it.
TEST_F(Painting, CheckBoxMarkLinkAndHitRectangle) {
    TTermin& t = add(kal, kNormal, day(2024, 7, 15), 0, QStringLiteral("Bericht"));
    t.checkable = true;
    t.checked = true;
    t.Links = QStringLiteral("/tmp/x");
    paint(dayOf(2024, 7, 15));
    // list anchor: left + 100, y0 + 2
    EXPECT_EQ(hitOf(t).left, 100);
    EXPECT_EQ(hitOf(t).top, 7);
    EXPECT_EQ(pixel(img, 100, 15), 0x808080u);
    EXPECT_TRUE(anyPixel({101, 11, 111, 21}, 0x008000));
    const int w = hitOf(t).right - 20 - 17 - 100; // text width + check box room
    // The text width depends on the font, so the link symbol is located from the measured hit
    // rectangle. The terms reduce to 18 pixels left of its right edge.
    EXPECT_EQ(pixel(img, 100 + 15 + w + 3 + 1, 7 + 2 + 1), 0xD06020u);
}

// The box is looked for at x = 98 and 99, just left of the text anchor at 100, where the text
// itself leaves no ink. It needs a selected entry, the day being the current one, and a closed
// search window; each condition is taken away or added in turn.
TEST_F(Painting, SelectionBoxOnlyOnTheCurrentDay) {
    add(kal, kNormal, day(2024, 7, 15), 0, QStringLiteral("Termin"));
    TTag* d = dayOf(2024, 7, 15);
    d->selectedTermin = 0;
    TTag* other = dayOf(2024, 7, 20);
    state.currentDay = other;
    paint(d);
    EXPECT_EQ(pixel(img, 99, 12), gradientAt(0xF0E0D0, 12));
    state.currentDay = d;
    paint(d);
    EXPECT_EQ(pixel(img, 99, 12), 0x64BFFDu);
    EXPECT_EQ(pixel(img, 98, 12), 0x4468FBu);
    state.searchWindowOpen = true;
    img.fill(Qt::white);
    paint(d);
    EXPECT_EQ(pixel(img, 99, 12), gradientAt(0xF0E0D0, 12));
}

// The text stays pure red in grey mode because the design font's colour is used unfiltered. Once
// the entry has category 3, that category's colour replaces the font's and is filtered: 0x55 is
// 85, the mean of 255, 0 and 0.
TEST_F(Painting, GreyModeLeavesDesignFontColoursAlone) {
    design.TermineInfos.TI_NormaleTermine.F_Font = font(0x0000FF, 12);
    TTermin& t = add(kal, kNormal, day(2024, 7, 15), 0, kBlocks);
    settings.grey = true;
    paint(dayOf(2024, 7, 15));
    EXPECT_TRUE(anyPixel(hitOf(t), 0x0000FF));

    // a category colour passes through the filter
    t.k = 3;
    img.fill(Qt::white);
    paint(dayOf(2024, 7, 15));
    EXPECT_TRUE(anyPixel(hitOf(t), 0x555555));
    EXPECT_FALSE(anyPixel(hitOf(t), 0xFF0000));
    EXPECT_FALSE(anyPixel(hitOf(t), 0x0000FF));
}

// Without a shadow a finished entry's text itself turns grey. With one, the text keeps its red and
// the shadow takes the grey instead. The last check covers the whole image, as a shadow may reach
// beyond the hit rectangle.
TEST_F(Painting, DoneEntriesGreyButTheirShadowOnly) {
    design.TermineInfos.TI_NormaleTermine.F_Font = font(0x0000FF, 12);
    settings.entries.erledigteGrau = true;
    TTermin& t = add(kal, kNormal, day(2024, 7, 15), 0, kBlocks);
    t.checked = true;
    paint(dayOf(2024, 7, 15));
    EXPECT_TRUE(anyPixel(hitOf(t), 0x808080));
    EXPECT_FALSE(anyPixel(hitOf(t), 0x0000FF));

    design.TermineInfos.TI_NormaleTermine.I_SchattenBreite = 3;
    design.TermineInfos.TI_NormaleTermine.C_SchattenFarbe = 0x00FF00;
    img.fill(Qt::white);
    paint(dayOf(2024, 7, 15));
    EXPECT_TRUE(anyPixel(hitOf(t), 0x0000FF));
    EXPECT_FALSE(anyPixel({0, 0, 500, 40}, 0x00FF00)); // the shadow is grey, not its own colour
}

// With two lines per column the third entry opens the second column, level with the first entry.
// One bar level takes 6 + 2 + 1 = 9 pixels, so the first column moves to 109, while the second
// stays at 100 + 120 = 220 and not 229.
TEST_F(Painting, ColumnsStartAfterTheBarsOnlyInTheFirstColumn) {
    NDTermineInfos& n = design.TermineInfos.TI_NormaleTermine; // randX 100, step 14, colstep 120
    n.I_AnzahlZeilenBzwSpalten = 2;
    n.I_HintereinanderOderUntereinander = 0;
    add(kal, kMehrtaegig, day(2024, 7, 14), day(2024, 7, 16));
    TTermin& a = add(kal, kNormal, day(2024, 7, 15));
    TTermin& b = add(kal, kNormal, day(2024, 7, 15));
    TTermin& c = add(kal, kNormal, day(2024, 7, 15));
    paint(dayOf(2024, 7, 15));
    const int H = 1 * (6 + 2 + 1);
    EXPECT_EQ(hitOf(a).left, H + 100);
    EXPECT_EQ(hitOf(b).left, H + 100);
    EXPECT_EQ(hitOf(b).top, hitOf(a).top + 14);
    EXPECT_EQ(hitOf(c).left, 100 + 120);
    EXPECT_EQ(hitOf(c).top, hitOf(a).top);
}

// The day must hold both entries, or the empty rectangle would prove nothing about the filter. The
// entry that remains is drawn at the usual left position.
TEST_F(Painting, FilteredEntriesGetNoHitRectangle) {
    TTermin& task = add(kal, kAufgabe, day(2024, 7, 15));
    task.checkable = true;
    task.checked = true;
    TTermin& plain = add(kal, kNormal, day(2024, 7, 15));
    filter.erledigteAusblenden = true;
    TTag* d = dayOf(2024, 7, 15);
    ASSERT_EQ(d->termine.size(), 2u);
    paint(d);
    EXPECT_EQ(hitOf(task), TRect{});
    EXPECT_EQ(hitOf(plain).left, 100);
}

// The current day is set to another date, so the selection box can come only from searchFound. The
// callback receives the day number and the entry's position in the calendar, which is the value
// indexOf() returns.
TEST_F(Painting, SearchHitsAreSelectedInTheSearchList) {
    TTermin& t = add(kal, kNormal, day(2024, 7, 15), 0, QStringLiteral("Gefunden"));
    const int position = kal.indexOf(&t);
    state.currentDay = dayOf(2024, 1, 1);
    state.searchFound = [&](int dayNumber, int pos) {
        return dayNumber == day(2024, 7, 15) && pos == position;
    };
    RowInfo info;
    info.control = RowControl::SearchList;
    paint(dayOf(2024, 7, 15), info);
    EXPECT_EQ(pixel(img, 99, 12), 0x64BFFDu);
    img.fill(Qt::white);
    paint(dayOf(2024, 7, 15)); // the main list ignores the search
    EXPECT_EQ(pixel(img, 99, 12), gradientAt(0xF0E0D0, 12));
}

TEST_F(Painting, HiddenListRecordsNoHit) {
    design.TermineInfos.TI_NormaleTermine.B_Sichtbar = false;
    add(kal, kNormal, day(2024, 7, 15));
    paint(dayOf(2024, 7, 15));
    EXPECT_TRUE(hits.entries().empty());
}

// The range starts a day earlier so that the 15th lands on the second row of the rendered picture
// and must get a different rectangle than in img. The fixture's own map must be untouched by that.
TEST_F(Painting, EachSurfaceKeepsItsOwnHits) {
    TTermin& t = add(kal, kNormal, day(2024, 7, 15), 0, QStringLiteral("Zahnarzt"));
    paint(dayOf(2024, 7, 15));
    const TRect onList = hitOf(t);
    ASSERT_EQ(onList.top, 7);
    // The same day painted lower down on a picture of its own, as printing would.
    HitMap printHits;
    RenderOptions opt;
    opt.design = design;
    opt.hits = &printHits;
    renderDays(kal, day(2024, 7, 14), day(2024, 7, 15), opt);
    const EntryHit* printed = printHits.find(day(2024, 7, 15), &t);
    ASSERT_NE(printed, nullptr);
    EXPECT_NE(printed->rect, onList);
    EXPECT_EQ(hitOf(t), onList);
    EXPECT_EQ(hits.entries().size(), 1u);
}

// The lines start at 7 and 21, and a third would start at 35, where the row ends. The hidden
// entries must be listed in calendar order, and they are compared by address, so the test relies
// on entries staying in place while more are added.
TEST_F(Painting, ABusyRowShowsWhatFitsAndAMarkForTheRest) {
    // Lines of 14 pixels from y0 + 2 in a row of 30: two would fit, the second gives its place to the mark.
    std::vector<TTermin*> all;
    for (int i = 0; i < 5; ++i)
        all.push_back(&add(kal, kNormal, day(2024, 7, 15), 0, QStringLiteral("T%1").arg(i)));
    paint(dayOf(2024, 7, 15));
    ASSERT_EQ(hits.entries().size(), 1u);
    EXPECT_EQ(hits.entries()[0].entry, all[0]);
    ASSERT_EQ(hits.marks().size(), 1u);
    const MoreHit& more = hits.marks()[0];
    EXPECT_EQ(more.day, day(2024, 7, 15));
    EXPECT_EQ(more.hidden, (std::vector<const TTermin*>{all[1], all[2], all[3], all[4]}));
    EXPECT_EQ(more.texts.front(), QStringLiteral("T1"));
    EXPECT_GE(more.rect.top, row.top);
    EXPECT_LE(more.rect.bottom, row.bottom + 1);
    EXPECT_TRUE(inked({more.rect.left, more.rect.top + 1, more.rect.right, more.rect.bottom - 1}, 0xF0E0D0));
}

TEST_F(Painting, ALongTextIsCutBeforeTheYearlyDateBesideIt) {
    // Appointments in red from x 100, yearly dates in green ending 20 pixels before the right edge.
    design.TermineInfos.TI_NormaleTermine.F_Font = font(0x0000FF, 12);
    NDTermineInfos& y = design.TermineInfos.TI_JaehrlicheTermine;
    y.F_Font = font(0x00FF00, 12);
    y.I_Xrandausrichtung = 2;
    y.I_TextAusrichtungX = 2;
    y.I_randX = 20;
    const QString longText = kBlocks.repeated(30);
    TTermin& appointment = add(kal, kNormal, day(2024, 7, 15), 0, longText);
    TTermin& yearly = add(kal, kJaehrlich, day(2024, 7, 15), 0, kBlocks);
    paint(dayOf(2024, 7, 15));
    // Copies of the rectangles: j is still compared after hits.clear() and the second paint, when
    // the yearly date has no record any more.
    const TRect a = hitOf(appointment), j = hitOf(yearly);
    ASSERT_LT(j.left, 480);
    EXPECT_LE(a.right, j.left - kTextGap);
    EXPECT_GT(a.right, 150); // cut, not dropped
    // Its pixels stop before the yearly date; the yearly date is drawn whole.
    EXPECT_TRUE(anyPixel({100, a.top, a.right, a.bottom}, 0x0000FF));
    // Starts one pixel right of the cut to tolerate a smoothed edge, then covers the full image
    // height.
    EXPECT_FALSE(anyPixel({a.right + 1, 0, 500, 40}, 0x0000FF));
    EXPECT_TRUE(anyPixel(j, 0x00FF00));
    // The hit map keeps the whole text for the tool tip.
    EXPECT_EQ(hits.find(day(2024, 7, 15), &appointment)->text, longText);

    // Without the yearly date beside it the text runs to the row's right edge.
    img.fill(Qt::white);
    hits.clear();
    filter.ShowJ = false;
    paint(dayOf(2024, 7, 15));
    EXPECT_GT(hitOf(appointment).right, j.left);
    EXPECT_LE(hitOf(appointment).right, row.right);
}

// Both texts are far longer than the row, so the space must be shared. From x = 300 there are 200
// pixels; the yearly date may start no further left than 399, and the appointment must keep about
// 100, less two gaps and 12 pixels of tolerance.
TEST_F(Painting, ALongYearlyDateLeavesTheAppointmentsHalfTheRoomRightOfTheirOffset) {
    // Appointments start 300 pixels into a 500-pixel row, as after a wide day column and bars.
    design.TermineInfos.TI_NormaleTermine.F_Font = font(0x0000FF, 12);
    design.TermineInfos.TI_NormaleTermine.I_randX = 300;
    NDTermineInfos& y = design.TermineInfos.TI_JaehrlicheTermine;
    y.F_Font = font(0x00FF00, 12);
    y.I_Xrandausrichtung = 2;
    y.I_TextAusrichtungX = 2;
    y.I_randX = 20;
    TTermin& appointment = add(kal, kNormal, day(2024, 7, 15), 0, kBlocks.repeated(30));
    TTermin& yearly = add(kal, kJaehrlich, day(2024, 7, 15), 0, kBlocks.repeated(30));
    paint(dayOf(2024, 7, 15));
    const TRect a = hitOf(appointment), j = hitOf(yearly);
    const int room = row.right - (row.left + 300);
    EXPECT_GE(j.left, row.left + 300 + room / 2 - 1);
    EXPECT_GT(a.right - a.left, room / 2 - 2 * kTextGap - 12);
}

TEST_F(Painting, ALongTextIsCutBeforeTheHolidayText) {
    design.TermineInfos.TI_NormaleTermine.F_Font = font(0x0000FF, 12);
    NDEinzelTagInfos& h = design.EinzelTagInfos.ETI_BerechneteFeiertage;
    h.B_Sichtbar = true;
    h.F_Font = font(0x00FF00, 12);
    h.I_Xrandausrichtung = 2;
    h.I_TextAusrichtungX = 2;
    h.I_randX = 5;
    h.I_randY = 2;
    TTermin& appointment = add(kal, kNormal, day(2024, 7, 15), 0, kBlocks.repeated(30));
    TTag* d = dayOf(2024, 7, 15);
    d->feiertagstext = QStringLiteral("#") + kBlocks;
    paint(d);
    // The holiday text ends 5 pixels before the edge; the appointment stops a gap before its start.
    int firstGreen = 500;
    // firstGreen starts at 500, the image width, as the sign for nothing found. The assertion
    // after the loop therefore also fails when the holiday text was not drawn at all.
    for (int x = 0; x < 500; ++x)
        if (pixel(img, x, 12) == 0x00FF00u) firstGreen = std::min(firstGreen, x);
    ASSERT_LT(firstGreen, 495);
    EXPECT_LE(hitOf(appointment).right, firstGreen - kTextGap + 1);
    EXPECT_FALSE(anyPixel({firstGreen - 1, 0, 500, 40}, 0x0000FF));
}

TEST_F(Painting, MonthBandOnlyInTheMainList) {
    design.EinzelTagInfos.ETI_MonatsUeberschrift.B_Sichtbar = true;
    TTag* d = dayOf(2024, 8, 1); // Thursday, second colours
    paint(d);
    EXPECT_EQ(pixel(img, 450, 5), 0x808040u);
    EXPECT_EQ(pixel(img, 450, 23), 0xF1E1D4u); // the row starts below the band
    RowInfo search;
    search.control = RowControl::SearchList;
    paint(d, search);
    EXPECT_EQ(pixel(img, 450, 5), 0xF1E1D4u);
}

// The element is not switched on here; I_NurAndeuten alone makes the long text appear at the
// right. 19 characters show and 6 do not, so the exact limit between them is not covered.
TEST_F(Painting, AbbreviatedHolidayTextOnlyForLongTexts) {
    design.EinzelTagInfos.ETI_BerechneteFeiertage.I_NurAndeuten = 1;
    TTag* d = dayOf(2024, 5, 9);
    d->feiertagstext = QStringLiteral("Christi Himmelfahrt");
    paint(d);
    const TRect left{300, 5, 496, 25}, right{496, 5, 500, 25}; // the text ends at Right - 4
    EXPECT_TRUE(inked(left, 0xF1E1D4));
    EXPECT_FALSE(inked(right, 0xF1E1D4));
    d->feiertagstext = QStringLiteral("Ostern");
    paint(d);
    EXPECT_FALSE(inked(left, 0xF1E1D4));
}

// Day-number elements at separate places, so the ink tells which one was used.
struct ElementCase {
    const char* name;
    int y, m, d;
    const char* holiday;
    int inkedAt; // x of the element that shows
};

// The four elements stand 120 pixels apart and each window is 60 wide, so they cannot overlap.
class DayElements : public Painting, public ::testing::WithParamInterface<ElementCase> {};

TEST_P(DayElements, ChosenByWeekdayAndHashMark) {
    const ElementCase& c = GetParam();
    NDEinzelTagInfoListe& e = design.EinzelTagInfos;
    const int xs[4] = {10, 130, 250, 370};
    NDEinzelTagInfos* els[4] = {&e.ETI_TageszahlMoFr, &e.ETI_TageszahlSa, &e.ETI_TageszahlSo,
                                &e.ETI_TageszahlFt};
    for (int i = 0; i < 4; ++i) {
        els[i]->B_Sichtbar = true;
        els[i]->I_randX = xs[i];
        els[i]->I_randY = 4;
        els[i]->F_Font = font(0x000000, 12);
    }
    design.TermineInfos.TI_NormaleTermine.B_Sichtbar = false;
    TTag* d = dayOf(c.y, c.m, c.d);
    d->feiertagstext = QString::fromUtf8(c.holiday);
    paint(d);
    const TColor bg = farben(design).farbe(dayKind(*d).art, c.m);
    // All four places are checked for every case: ink must be at the expected one and absent from
    // the other three. The background comes from dayKind(), because a star changes the row's
    // colour but not its element.
    for (int x : xs) EXPECT_EQ(inked({x, 5, x + 60, 33}, bg), x == c.inkedAt) << c.name << " at " << x;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DayElements,
    ::testing::Values(ElementCase{"Tuesday", 2024, 6, 4, "", 10},
                      ElementCase{"Saturday", 2024, 6, 8, "", 130},
                      ElementCase{"Sunday", 2024, 6, 9, "", 250},
                      ElementCase{"star keeps the weekday's element", 2024, 6, 4, "*Brückentag", 10},
                      ElementCase{"hash uses the holiday element", 2024, 1, 1, "#Neujahr", 370}));

// The year copies the week number's settings and differs only in its place. Unturned text would
// run right from x = 250, so the empty area from 251 on shows that it is turned. The last part
// paints a Monday again, so only the two settings can explain the missing ink.
TEST_F(Painting, WeekNumberAndTurnedYearOnMondaysOnly) {
    NDEinzelTagInfoListe& e = design.EinzelTagInfos;
    e.ETI_WochenNummer.B_Sichtbar = true;
    e.ETI_WochenNummer.I_randX = 150;
    e.ETI_WochenNummer.I_randY = 2;
    e.ETI_WochenNummer.F_Font = font(0x000000, 10);
    e.ETI_WochenNummerJahr = e.ETI_WochenNummer;
    e.ETI_WochenNummerJahr.I_randX = 250;
    design.TermineInfos.TI_NormaleTermine.B_Sichtbar = false;
    const TRect week{150, 5, 190, 33};
    const TRect turnedYear{235, 7, 251, 33}; // a text turned clockwise lies left of its start, running down
    paint(dayOf(2024, 7, 15));               // Monday
    EXPECT_TRUE(inked(week, 0xF0E0D0));
    EXPECT_TRUE(inked(turnedYear, 0xF0E0D0));
    EXPECT_FALSE(inked({251, 5, 300, 33}, 0xF0E0D0));
    paint(dayOf(2024, 7, 16));
    EXPECT_FALSE(inked(week, 0xF0E0D0));
    EXPECT_FALSE(inked(turnedYear, 0xF0E0D0));
    settings.showKWNummern = false;
    settings.showJahresZahlen = false;
    paint(dayOf(2024, 7, 15));
    EXPECT_FALSE(inked(week, 0xF0E0D0));
    EXPECT_FALSE(inked(turnedYear, 0xF0E0D0));
}

// The expected points are row top 5 plus the design's offset 4 plus the place inside the symbol,
// from the design's x of 40.
TEST_F(Painting, NoteSymbolAtItsDesignPosition) {
    TTag* d = dayOf(2024, 7, 15);
    d->notizfileavailable = true;
    paint(d);
    EXPECT_EQ(pixel(img, 40 + 2, 5 + 4 + 12), 0xE0FBFFu); // the sheet
    EXPECT_EQ(pixel(img, 40, 5 + 4 + 8), 0x808080u);      // its edge
}

// With 10 rows, row 0 asks for an extension backwards (-1) and row 9 forwards (+1). A page of 4
// rows from row 3 ends with row 6, so rows 3 and 6 redraw the strip. The first paint sets the
// current day and reports it; later paints leave it alone.
TEST_F(Painting, SideEffectsGoThroughTheCallbacks) {
    std::vector<int> directions;
    int stripRedraws = 0;
    TTag* reported = nullptr;
    state.startListExtension = [&](int dir) { directions.push_back(dir); };
    state.redrawMonthStrip = [&] { ++stripRedraws; };
    state.currentDaySet = [&](TTag* t) { reported = t; };
    RowInfo info;
    info.rowCount = 10;
    info.topRow = 3;
    info.rowsPerPage = 4;
    TTag* d = dayOf(2024, 7, 15);
    for (int r : {0, 3, 5, 6, 9}) {
        info.rowIndex = r;
        paint(d, info);
    }
    EXPECT_EQ(directions, (std::vector<int>{-1, +1}));
    EXPECT_EQ(stripRedraws, 2); // the top row and row 6 (6 + 1 == 3 + 4)
    EXPECT_EQ(state.currentDay, d);
    EXPECT_EQ(reported, d);
    paint(dayOf(2024, 7, 16), info);
    EXPECT_EQ(state.currentDay, d); // a set current day stays

    // busy: the trigger still runs, nothing is painted
    state.busy = 1;
    img.fill(Qt::white);
    // The last direction recorded so far is +1 from row 9, so finding -1 at the back proves that
    // this call ran the trigger despite busy.
    info.rowIndex = 0;
    paint(d, info);
    EXPECT_EQ(directions.back(), -1);
    EXPECT_EQ(pixel(img, 200, 20), 0xFFFFFFu);
}

// Row tops are 0 for 31 July, 30 for the band of 1 August, 48 for its row, then 78 and 108. The
// month band adds 18 to that day, which makes 138 in total. A higher dpi changes only the
// resolution noted in the image, not its size, and a range that ends before it starts gives a null
// image.
TEST_F(Painting, RenderStacksRowsWithMarkersAndDpi) {
    design.EinzelTagInfos.ETI_MonatsUeberschrift.B_Sichtbar = true;
    RenderOptions opt;
    opt.design = design;
    opt.today = day(2024, 8, 2);
    opt.marked = {day(2024, 8, 3)};
    const QImage a = renderDays(kal, day(2024, 7, 31), day(2024, 8, 3), opt);
    ASSERT_EQ(a.width(), 500);
    ASSERT_EQ(a.height(), 30 + 48 + 30 + 30);
    EXPECT_EQ(a.logicalDpiY(), 96);
    EXPECT_EQ(pixel(a, 200, 30), 0x808040u);       // band of 1 August
    EXPECT_EQ(pixel(a, 200, 48), 0xF1E1D4u);       // its row below the band
    EXPECT_EQ(pixel(a, 0, 78 + 10), 0x3050F0u);    // today, 2 August
    EXPECT_EQ(pixel(a, 200, 108 + 10), 0xFFE0C0u); // marked, 3 August
    EXPECT_NE(pixel(a, 200, 78 + 10), 0xFFE0C0u);  // today is not marked
    EXPECT_EQ(pixel(a, 10, 29), 0xBEBEBEu);        // line under 31 July

    opt.dpi = 192;
    const QImage b = renderDays(kal, day(2024, 7, 31), day(2024, 8, 3), opt);
    EXPECT_EQ(b.logicalDpiY(), 192);
    EXPECT_EQ(b.size(), a.size());
    EXPECT_TRUE(renderDays(kal, day(2024, 8, 3), day(2024, 8, 2), opt).isNull());
}

// The first size is copied before the second render records the entry again. The check for more
// than 8 pixels keeps the comparison from passing with two empty rectangles.
TEST_F(Painting, TextKeepsItsPixelSizeAtEveryDpi) {
    TTermin& t = add(kal, kNormal, day(2024, 7, 15), 0, QStringLiteral("Zahnarzt Termin"));
    RenderOptions opt;
    opt.design = design;
    opt.hits = &hits;
    renderDays(kal, day(2024, 7, 15), day(2024, 7, 15), opt);
    const TRect at96 = hitOf(t);
    opt.dpi = 192;
    renderDays(kal, day(2024, 7, 15), day(2024, 7, 15), opt);
    EXPECT_GT(at96.bottom - at96.top, 8);
    EXPECT_NEAR(hitOf(t).bottom - hitOf(t).top, at96.bottom - at96.top, 1);
    EXPECT_NEAR(hitOf(t).right - hitOf(t).left, at96.right - at96.left, 3);
}

// Rule 3 takes the default height and adds one step for each line after the first: 20 + 2 * 15 =
// 50 for three appointments. The single yearly date and the holiday entry add nothing, and the
// first of a month gets 18 more for the band. opt.design is a copy, so it must be assigned again
// after each change to design.
TEST_F(Painting, RowHeightsByTheMainListsRule) {
    design.TagGenerell.I_HoehenBerechnung = 3;
    design.TagGenerell.I_Standardhoehe = 20;
    design.TermineInfos.TI_NormaleTermine.I_AbstandZumNaechsten = 15;
    design.EinzelTagInfos.ETI_MonatsUeberschrift.B_Sichtbar = true;
    for (int d : {day(2024, 7, 10), day(2024, 8, 1)}) {
        for (int i = 0; i < 3; ++i) add(kal, kNormal, d);
        add(kal, kJaehrlich, d);
        add(kal, kFeiertag, d);
    }
    RenderOptions opt;
    opt.design = design;
    EXPECT_EQ(renderRowHeights(kal, day(2024, 7, 10), day(2024, 7, 10), opt), (std::vector<int>{50}));
    EXPECT_EQ(renderRowHeights(kal, day(2024, 8, 1), day(2024, 8, 1), opt), (std::vector<int>{68}));
    design.TagGenerell.I_HoehenBerechnung = 1; // the list's default height, bounded by the page
    opt.design = design;
    EXPECT_EQ(renderRowHeights(kal, day(2024, 7, 10), day(2024, 7, 10), opt), (std::vector<int>{400}));
    opt.maxRowHeight = 300;
    EXPECT_EQ(renderRowHeights(kal, day(2024, 7, 10), day(2024, 7, 10), opt), (std::vector<int>{300}));
}

constexpr TColor kRed = 0x0000FF, kGreen = 0x008000; // text colours of categories 1 and 2

// Whether a pixel holds text of that colour, smoothed edges included, on the light row backgrounds.
bool inkOf(TColor c, TColor px) {
    // The channels become int so that the differences can be negative instead of wrapping. The
    // background 0xF0E0D0 gives 208 - 240 for red and stays out, while red half blended into it
    // gives about 231 - 120 = 111 and counts.
    const int r = static_cast<int>(px & 0xFF), g = static_cast<int>((px >> 8) & 0xFF),
              b = static_cast<int>((px >> 16) & 0xFF);
    if (c == kRed) return r - std::max(g, b) > 60;
    if (c == kGreen) return g - std::max(r, b) > 40;
    return px == c;
}

// Runs of consecutive pixel rows of `img` that hold text of the colour: one per line of text.
std::vector<std::pair<int, int>> bands(const QImage& img, TColor c) {
    std::vector<std::pair<int, int>> out;
    for (int y = 0; y < img.height(); ++y) {
        bool ink = false;
        for (int x = 0; x < img.width() && !ink; ++x) ink = inkOf(c, pixel(img, x, y));
        if (!ink) continue;
        if (!out.empty() && out.back().second == y - 1) out.back().second = y;
        else out.push_back({y, y});
    }
    return out;
}

TEST_F(Painting, TextLinesStandOneBelowTheOtherAndTheRowMakesRoomForThem) {
    // Lines 14 pixels apart from 2 pixels below the top of rows of 18 pixels, grown by the entries' lines.
    design.TagGenerell.I_HoehenBerechnung = 3;
    design.TagGenerell.I_Standardhoehe = 18;
    const int d = day(2024, 7, 15);
    TTermin& broken = add(kal, kNormal, d, 0, QStringLiteral("Komma, Semikolon\nzweite Zeile"));
    broken.k = 1;
    add(kal, kNormal, d, 0, QStringLiteral("Danach")).k = 2;
    add(kal, kNormal, d + 1, 0, QStringLiteral("Morgen")).k = 2;
    RenderOptions opt;
    opt.design = design;
    opt.hits = &hits;
    const QImage a = renderDays(kal, d, d + 1, opt);
    ASSERT_EQ(renderRowHeights(kal, d, d + 1, opt), (std::vector<int>{18 + 14 * 2, 18}));
    const auto red = bands(a, kRed), green = bands(a, kGreen);
    ASSERT_EQ(red.size(), 2u);
    EXPECT_GE(red[1].first - red[0].first, 13); // a line's step apart
    // The next entry stands below both lines, still in its row; the next day's entry in its own row.
    ASSERT_EQ(green.size(), 2u);
    EXPECT_GT(green[0].first, red[1].second);
    EXPECT_LT(green[0].second, 46);
    EXPECT_GE(green[1].first, 46);
    EXPECT_TRUE(hits.marks().empty());
    // The hit covers both lines; the tool tip keeps the text as it is.
    const EntryHit* h = hits.find(d, &broken);
    ASSERT_NE(h, nullptr);
    EXPECT_LE(h->rect.top, red[0].first);
    EXPECT_GE(h->rect.bottom, red[1].second);
    EXPECT_EQ(h->text, broken.Text);
}

// The anchor is the bottom of the row, yet the entries keep their reading order: the first stands
// above, the last on the lowest line. Three lines again need 18 + 2 * 14 = 46 pixels.
TEST_F(Painting, YearlyDatesGrowUpwardsFromTheirAnchorLine) {
    // Yearly dates stand on the row's bottom line and follow one another upwards, the first on top.
    design.TagGenerell.I_HoehenBerechnung = 3;
    design.TagGenerell.I_Standardhoehe = 18;
    NDTermineInfos& y = design.TermineInfos.TI_JaehrlicheTermine;
    y.I_Yrandausrichtung = 2;
    y.I_TextAusrichtungY = 2;
    const int d = day(2024, 7, 15);
    add(kal, kJaehrlich, d, 0, QStringLiteral("Anna [1990]\nGeburtstag")).k = 1;
    add(kal, kJaehrlich, d, 0, QStringLiteral("Ben")).k = 2;
    RenderOptions opt;
    opt.design = design;
    const QImage a = renderDays(kal, d, d, opt);
    ASSERT_EQ(a.height(), 18 + 14 * 2);
    const auto red = bands(a, kRed), green = bands(a, kGreen);
    ASSERT_EQ(red.size(), 2u);
    ASSERT_EQ(green.size(), 1u);
    EXPECT_GT(green[0].first, red[1].second);
    EXPECT_GT(green[0].second, a.height() - 14);
    EXPECT_GE(red[0].first, 0);
}

TEST_F(Painting, ALineBreakNeverPushesAnEntryOutOfTheRow) {
    // Fixed rows of 30 pixels: room for two lines 14 apart from y0 + 2.
    const int d = day(2024, 7, 15);
    TTermin& broken = add(kal, kNormal, d, 0, QStringLiteral("Eins\nZwei\nDrei"));
    broken.k = 1;
    PaintCache fonts;
    const TextMeasure measure = deviceMeasure(fonts, 96);
    const TFont2& f = design.TermineInfos.TI_NormaleTermine.F_Font;
    struct Case {
        const char* what;
        bool other;         // a one-line entry after it
        int redBands;       // lines the broken entry shows
        const char* widest; // its widest line as shown
    } cases[] = {
        {"alone: two lines, the last joins the rest", false, 2, "Zwei / Drei"},
        {"with another entry: one line, joined", true, 1, "Eins / Zwei / Drei"},
    };
    // The cases build on each other: the second one adds an entry to the day and nothing removes
    // it, so the case with the broken entry alone has to run first.
    for (const Case& c : cases) {
        TTermin* other = nullptr;
        if (c.other) {
            other = &add(kal, kNormal, d, 0, QStringLiteral("Vier"));
            other->k = 2;
        }
        img.fill(Qt::white);
        hits.clear();
        paint(kal.getDay(d));
        EXPECT_EQ(bands(img, kRed).size(), static_cast<std::size_t>(c.redBands)) << c.what;
        const EntryHit* h = hits.find(d, &broken);
        ASSERT_NE(h, nullptr) << c.what;
        // The hit is as wide as the widest line actually drawn, so its width tells which lines
        // were joined. The recorded text keeps its line breaks.
        EXPECT_EQ(h->rect.right - h->rect.left, measure(f, QString::fromUtf8(c.widest)).width()) << c.what;
        EXPECT_EQ(h->text, broken.Text) << c.what;
        EXPECT_LE(h->rect.bottom, row.bottom) << c.what;
        if (other) {
            EXPECT_NE(hits.find(d, other), nullptr) << c.what;
        }
        EXPECT_TRUE(hits.marks().empty()) << c.what;
    }
}

// Both places have room for a single line, so the parts are joined with " / " and the width must
// match the joined text. The test design's holiday font is red as well, so one red band means that
// neither text put a second line below.
TEST_F(Painting, OneLinePlacesJoinTheLinesVisibly) {
    // Holiday entries stand side by side on one line; entries placed side by side, too.
    const int d = day(2024, 7, 15);
    design.EinzelTagInfos.ETI_BerechneteFeiertage.B_Sichtbar = true;
    TTermin& holiday = add(kal, kFeiertag, d, 0, QStringLiteral("Semikolon\nzweite Zeile"));
    design.TermineInfos.TI_NormaleTermine.I_HintereinanderOderUntereinander = 2;
    TTermin& side = add(kal, kNormal, d, 0, QStringLiteral("Semikolon\nzweite Zeile"));
    side.k = 1;
    paint(kal.getDay(d));
    PaintCache fonts;
    const TextMeasure measure = deviceMeasure(fonts, 96);
    const QString joined = QStringLiteral("Semikolon / zweite Zeile");
    const TRect hh = hitOf(holiday), sh = hitOf(side);
    EXPECT_EQ(hh.right - hh.left,
              measure(design.EinzelTagInfos.ETI_BerechneteFeiertage.F_Font, joined).width());
    EXPECT_EQ(sh.right - sh.left, measure(design.TermineInfos.TI_NormaleTermine.F_Font, joined).width());
    EXPECT_EQ(bands(img, kRed).size(), 1u);
}

} // namespace
