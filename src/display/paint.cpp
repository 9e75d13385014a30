/*
 * Paints one day row of a calendar list through QPainter, from the background up to the texts, and
 * keeps a cache of fonts, laid-out texts and text pictures for it. DayRowPainter::paint runs the
 * steps in a fixed order, since later ones cover earlier ones and depend on what those leave
 * behind. Two numbers are handed on: R, the shift of the usable right edge, and H, the indent of
 * the lists behind the bars. Lists are first planned, then fitted to the row's height, then cut to
 * the free width and only then drawn. Entries drawn on the way are reported to hits_ when one is
 * set.
 */
#include "display/paint.h"

#include "core/ages.h"
#include "core/kalender.h"
#include "core/moon.h"
#include "core/tag.h"
#include "core/textlines.h"
#include "display/farben.h"
#include "storage/settings.h"

#include <QImage>
#include <QPaintDevice>
#include <QPainter>
#include <QtMath>
#include <algorithm>
#include <cmath>

namespace zf {

namespace {

// These are TColor values, so they must go through raw() or col() before they reach the painter.
// col() greys them when the settings ask for grey, raw() leaves them as they are.
constexpr TColor kMoveTarget = 0x95D3F4, kLine = 0xBEBEBE, kLineSunday = 0x878787, kLineMarked = 0x89C7FE;
constexpr TColor kFrame = 0x4468FB, kMoonOutline = 0x808080, kMoonLit = 0x00FFFF, kMoonDark = 0x000000;
constexpr TColor kAbbrevHoliday = 0x800000, kBarOutline = 0xC0C0C0, kSelectedFill = 0x0000FF;
constexpr TColor kBoxFill = 0x64BFFD, kBoxOutline = 0x4468FB, kCheckOutline = 0x808080, kDoneText = 0x808080;
constexpr TColor kCheckMark = 0x008000;

QColor raw(TColor c) { return toQColor(c); }

// The part of the row below the month band. Without a band y0 equals row.top and this is the whole
// row.
TRect rowArea(const TRect& row, int y0) { return {row.left, y0, row.right, row.bottom}; }

TFont2 verdana8() {
    TFont2 f;
    f.size = 8;
    f.name = QStringLiteral("Verdana");
    return f;
}

} // namespace

// Copies only what painting needs out of the settings record. The grey switch is not among the
// values taken from it, so a caller that wants grey output must set it separately.
PaintSettings PaintSettings::from(const SettingsRecord& r) {
    const Form3Settings& f = r.Form3;
    PaintSettings s;
    s.entries.modifyFontColor = f.ModifyFontColor_Checked;
    s.entries.erledigteGrau = f.ErledigteTermineGrau_Checked;
    s.entries.erledigteDurchstreichen = f.ErledigteTermineDurchstreichen_Checked;
    s.entries.serverUrlSet = !f.ServerURL_Text.isEmpty();
    s.entries.bulletNormal = f.BulletforNormalT_Checked;
    s.entries.bulletSpecial = f.BulletforSpecialT_Checked;
    s.termineSortierenTag = f.TermineSortieren_Tag;
    s.showJahresZahlen = f.ShowJahresZahlen_Checked;
    s.showKWNummern = f.ShowKWNummern_Checked;
    s.showMonatsnamen = f.ShowMonatsnamen_Checked;
    s.showTagesnummern = f.ShowTagesnummern_Checked;
    s.andereSpezielleTage = f.AndereSpezielleTageLabel_Hint;
    return s;
}

// Flags are characters of a string: phases 0 to 3 read positions 4 to 7, so phase 2 is shown when
// position 6 holds '1'. A string too short for the position counts as not shown.
bool PaintSettings::moonPhaseShown(int phase) const {
    if (phase < 0 || phase > 3) return false;
    const int i = 4 + phase;
    return i < andereSpezielleTage.size() && andereSpezielleTage[i] == u'1';
}

// Lays a text out once and reuses it for this font. The reference points into the cache, and a
// later call may clear that, so use it at once and do not keep it.
const QStaticText& PaintCache::Entry::text(const QString& s) {
    auto it = texts.find(s);
    if (it != texts.end()) return *it;
    if (texts.size() > 2048) texts.clear(); // many different texts: start afresh rather than grow
    QStaticText st(s);
    // Without this QStaticText guesses the format, and an entry text that looks like HTML would be
    // shown as markup.
    st.setTextFormat(Qt::PlainText);
    // The layout is made with the font resolved for the device, so its size agrees with the
    // metrics of this entry.
    st.prepare(QTransform(), deviceFont);
    return *texts.insert(s, st);
}

// Renders a text once in one colour onto a transparent picture. The colour is part of the key
// because it is baked into the pixels; being hexadecimal it holds no '|', so colour and text
// cannot run into each other.
const QImage& PaintCache::Entry::picture(const QString& s, QRgb colour) {
    const QString key = QString::number(colour, 16) + u'|' + s;
    auto it = pictures.find(key);
    if (it != pictures.end()) return *it;
    if (pictures.size() > 1024) pictures.clear();
    const QStaticText& st = text(s);
    // The width is rounded up and a margin of kPad goes on all sides, so strokes that reach past
    // the text's box are kept. drawText takes the same kPad off again when it places the picture.
    QImage img(qCeil(st.size().width()) + 2 * kPad, metrics.height() + 2 * kPad,
               QImage::Format_ARGB32_Premultiplied);
    // Dots per inch to dots per metre: 96 / 0.0254 is 3779.5, rounded to 3780. The picture then
    // has the device's resolution and not the default one.
    const int dpm = static_cast<int>(std::lround(dpi / 0.0254));
    img.setDotsPerMeterX(dpm);
    img.setDotsPerMeterY(dpm);
    img.fill(Qt::transparent);
    {
        // The inner block ends this painter before the picture is stored; an image should not be
        // copied while it is still being painted on.
        QPainter p(&img);
        p.setFont(qfont);
        p.setPen(QColor::fromRgba(colour));
        p.drawStaticText(QPoint(kPad, kPad), st);
    }
    return *pictures.insert(key, img);
}

// Finds or creates the entry for font, dpi and strikeOnly by a plain search. Entries are held by
// pointer, so a returned reference stays valid while the vector grows; PlannedEntry and entry_
// rely on that.
PaintCache::Entry& PaintCache::get(const TFont2& f, int dpi, bool strikeOnly) {
    for (const auto& e : entries_)
        if (e->dpi == dpi && e->strikeOnly == strikeOnly && e->font == f) return *e;
    QFont q = toQFont(f, dpi);
    // Struck-out text drops bold, italic and underline. The entry is still filed under the font as
    // it was asked for, so the next request with the same f finds it.
    if (strikeOnly) {
        q.setBold(false);
        q.setItalic(false);
        q.setUnderline(false);
        q.setStrikeOut(true);
    }
    // Measured at the device's dpi, so widths match the pixels drawn there.
    QImage dev(1, 1, QImage::Format_RGB32);
    const int dpm = static_cast<int>(std::lround(dpi / 0.0254));
    dev.setDotsPerMeterX(dpm);
    dev.setDotsPerMeterY(dpm);
    entries_.push_back(std::unique_ptr<Entry>(
        new Entry{f, strikeOnly, dpi, q, QFontMetrics(q, &dev), QFont(q, &dev), {}, {}}));
    return *entries_.back();
}

// Wraps the cache as a measuring function for layout code. It holds the cache by reference, so the
// cache must outlive the returned function.
TextMeasure deviceMeasure(PaintCache& fonts, int dpi) {
    return [&fonts, dpi](const TFont2& f, const QString& text) {
        PaintCache::Entry& e = fonts.get(f, dpi);
        return QSize(e.width(text), e.metrics.height());
    };
}

// Turns a day into its kind for colours and fonts. A leading '*' or '#' in the holiday text
// overrides the weekday and is removed from the text: "#Ostern" on a Sunday gives Feiertag, the
// mark set and the text "Ostern".
DayKind dayKind(const TTag& day) {
    DayKind k;
    // Shifts the Monday-based number to a Sunday-based one: Sunday 7 becomes 7 % 7 + 1 = 1, Monday
    // 1 becomes 2, Saturday 6 becomes 7.
    const int wd = weekdayMonday1(day.date) % 7 + 1; // Sunday 1 ... Saturday 7
    k.art = wd == 1 ? Tagesart::Sonntag : wd == 7 ? Tagesart::Samstag : Tagesart::Wochentag;
    k.text = day.feiertagstext;
    if (k.text.startsWith(u'*')) {
        k.text.remove(0, 1);
        k.art = Tagesart::Samstag;
    } else if (k.text.startsWith(u'#')) {
        k.text.remove(0, 1);
        k.art = Tagesart::Feiertag;
        k.holidayMark = true;
    }
    return k;
}

DayRowPainter::DayRowPainter(QPainter& painter, Kalender& kal, const GesamtDesign& design,
                             const WochentagFarben& farben, const PaintSettings& settings,
                             const KategorienListe& categories, const FilterState& filter,
                             InteractionState& state, PaintCache* fonts)
    : p_(painter), kal_(kal), figures_(RowLayoutCache::of(kal)), d_(design), farben_(farben), s_(settings),
      kat_(categories), filter_(filter), state_(state), fonts_(fonts) {
    // Without a shared cache the painter makes its own, which goes away with it. Passing one cache
    // to several painters keeps fonts and text pictures from being built anew.
    if (!fonts_) {
        ownFonts_ = std::make_unique<PaintCache>();
        fonts_ = ownFonts_.get();
    }
    if (p_.device()) dpi_ = p_.device()->logicalDpiY();
    current_ = verdana8();
}

// Colour for the current output mode: unchanged normally, passed through Farbe when grey is on.
QColor DayRowPainter::col(TColor c) const {
    if (!s_.grey) return raw(c);
    return raw(Farbe(fromQColor(raw(c)), true));
}

// Fills the rectangle with lines one pixel high, each with its own colour. The start colour is
// greyed first, so the whole run follows the grey setting. The line at r.bottom is included; for
// the month band the day's background then paints over that line.
void DayRowPainter::gradient(TColor c, const TRect& r, int darkening) {
    const TColor start = fromQColor(col(c));
    for (int y = r.top; y <= r.bottom; ++y)
        p_.fillRect(QRect(r.left, y, r.right - r.left, 1),
                    raw(gradientLineColor(start, darkening, y - r.top, r.top, r.bottom)));
}

// Only looks the font up, for measuring. The painter's font changes in setFont and useFont.
PaintCache::Entry& DayRowPainter::font(const TFont2& f, bool strikeOnly) {
    return fonts_->get(f, dpi_, strikeOnly);
}

void DayRowPainter::useFont(const TFont2& f, bool strikeOnly) { setFont(font(f, strikeOnly), f); }

// Keeps the painter's font, current_ and entry_ in step. drawText takes metrics and cached texts
// from entry_, so setting a font on the painter directly would draw with the wrong ones.
void DayRowPainter::setFont(PaintCache::Entry& e, const TFont2& f) {
    p_.setFont(e.qfont);
    current_ = f;
    entry_ = &e;
}

// Draws with (x, y) as the top left corner of the unturned text; a rotation turns the text about
// that point. Set font and pen first: without a font nothing is drawn, and the pen's colour
// selects the cached picture.
void DayRowPainter::drawText(int x, int y, const QString& text, int rotation) {
    if (!entry_) return;
    // Decorations are left to drawText; plain text comes laid out from the cache.
    const bool plain = !entry_->qfont.underline() && !entry_->qfont.strikeOut();
    // QPainter::drawText wants the baseline, while static texts and pictures are placed by their
    // top edge. Adding the ascent brings both ways to the same height.
    const int ascent = entry_->metrics.ascent();
    if (rotation != 0) {
        p_.save();
        // Moving the origin to the text's corner lets the rotation turn about it, which is why x
        // and y become 0 afterwards.
        p_.translate(x, y);
        p_.rotate(rotation);
        x = y = 0;
    }
    // Source-over is associative: a text laid on a transparent picture and blended once gives the
    // pixels of drawing the glyphs directly, at a fraction of the cost for texts shown again.
    if (plain && rotation == 0 && pictureText_)
        p_.drawImage(QPoint(x - PaintCache::Entry::kPad, y - PaintCache::Entry::kPad),
                     entry_->picture(text, p_.pen().color().rgba()));
    else if (plain) p_.drawStaticText(QPoint(x, y), entry_->text(text));
    else p_.drawText(QPoint(x, y + ascent), text);
    if (rotation != 0) p_.restore();
}

// Draws one element of the day, such as its number or name, where its settings anchor it inside
// area. extraX is added after anchoring, so callers can pass R to move an element clear of what
// already stands at the right. The font stays set afterwards, and paint() builds on that. Returns
// false for an invisible element.
bool DayRowPainter::EinzelelementTexten(const NDEinzelTagInfos& e, bool turned, const QString& text,
                                        int extraX, const TRect& area) {
    if (!e.B_Sichtbar) return false;
    PaintCache::Entry& f = font(e.F_Font);
    setFont(f, e.F_Font);
    const int w = f.width(text), h = f.metrics.height();
    const Pt a = anchorOf(e, area, w, h);
    const int rot = turned ? 90 : 0;
    // The shadow goes first so that the text covers it. With a width of 2 it lies 2 pixels to the
    // right and 2 below.
    if (e.I_SchattenBreite > 0) {
        p_.setPen(raw(e.C_SchattenFarbe));
        drawText(a.x + e.I_SchattenBreite + extraX, a.y + e.I_SchattenBreite, text, rot);
    }
    p_.setPen(raw(e.F_Font.color));
    drawText(a.x + extraX, a.y, text, rot);
    return true;
}

// Paints one row. The activity and list extension callbacks run before the early return, so they
// also fire for a row without a day or while busy. Painter state is saved and restored around the
// drawing, and the month strip callback comes after the restore.
void DayRowPainter::paint(const TRect& row, TTag* day, const RowInfo& info) {
    if (state_.noteActivity) state_.noteActivity();
    // Painting the last row asks for more days at the end, painting the first asks for more at the
    // front. In a list with a single row the end wins.
    if (info.control == RowControl::MainList && info.rowCount > 0 && state_.startListExtension) {
        if (info.rowIndex == info.rowCount - 1) state_.startListExtension(+1);
        else if (info.rowIndex == 0) state_.startListExtension(-1);
    }
    if (state_.busy > 0 || !day) return;
    // The first day painted becomes the current one if there is none yet. This has to come before
    // the lists, since selectedInList compares with currentDay.
    if (!state_.currentDay) {
        state_.currentDay = day;
        if (state_.currentDaySet) state_.currentDaySet(day);
    }
    // Text pictures only where they land pixel for pixel: not scaled, not on printers or vector files.
    const int devType = p_.device() ? p_.device()->devType() : QInternal::Image;
    pictureText_ =
        p_.deviceTransform().type() <= QTransform::TxTranslate &&
        (devType == QInternal::Image || devType == QInternal::Pixmap || devType == QInternal::Widget);
    rowTop_ = row.top;
    rowBottom_ = row.bottom;
    dayNo_ = wholeDay(day->date);
    // Must come before the first hit() of this row, as the hits are filed under the same day
    // number.
    if (hits_) hits_->beginRow(dayNo_);
    p_.save();
    p_.setRenderHint(QPainter::Antialiasing, false);
    p_.setBrush(Qt::NoBrush);
    p_.setBackgroundMode(Qt::TransparentMode);

    const GesamtDesign& d = d_;
    const NDTagGenerell& g = d.TagGenerell;
    const NDEinzelTagInfoListe& eti = d.EinzelTagInfos;
    const Ymd ymd = decodeDate(day->date);
    const int wd = weekdayMonday1(day->date) % 7 + 1;

    // Top edge of the day proper. The month band moves it down on the first of a month in the main
    // list, and the steps below count from y0 so that they stay out of the band.
    int y0 = row.top;
    if (info.control == RowControl::MainList && ymd.day == 1 && eti.ETI_MonatsUeberschrift.B_Sichtbar) {
        const TRect band{row.left, row.top, row.right, row.top + g.I_MonatsUeberschriftsBalkenHoehe};
        gradient(g.C_MonatsUeberschriftsBalken, band, 16);
        EinzelelementTexten(eti.ETI_MonatsUeberschrift, false, monthName(ymd.month), 0, band);
        EinzelelementTexten(eti.ETI_MonatsUeberschriftJahreszahl, false, QString::number(ymd.year), 0, band);
        y0 = band.bottom;
    }
    const TRect area = rowArea(row, y0);

    const DayKind kind = dayKind(*day);
    const TColor bg = farben_.farbe(kind.art, ymd.month);
    const bool marked = info.marked;
    const bool markedNoMove = marked && !state_.moveState;
    // A set sort tag gives a flat background, otherwise a gradient is drawn. The gradient is left
    // out for a marked row outside a move, because the marking below covers the full width anyway.
    if (s_.termineSortierenTag != 0) {
        p_.fillRect(QRect(row.left, y0, row.right - row.left, row.bottom - y0), col(bg));
    } else if (!marked || state_.moveState) {
        gradient(bg, area, 16);
    }

    // A day given in the state takes precedence over the calendar's clock.
    const int todayDay = state_.today ? *state_.today : wholeDay(kal_.clock().nowLocalDouble());
    const bool today = wholeDay(day->date) == todayDay;
    // The first 61 pixel columns run from S to E. For a marked day E is the marking colour, which
    // then fills the rest of the row. For today without marking E is the day's own background
    // darkened by 8, so the run blends into it.
    if (markedNoMove || today) {
        const TColor S = today ? fromQColor(col(g.C_HeutemarkierungHG)) : fromQColor(col(bg));
        TColor E = g.C_MarkierterTagHG;
        if (today && (!marked || state_.moveState)) E = darken(fromQColor(col(bg)), 8);
        for (int i = 0; i <= 60; ++i)
            p_.fillRect(QRect(row.left + i, y0, 1, row.bottom - y0), raw(markerColumnColor(S, E, i)));
        // Starts at column 60 and so paints over the last column of the run.
        if (marked)
            p_.fillRect(QRect(row.left + 60, y0, row.right - row.left - 60, row.bottom - y0),
                        col(g.C_MarkierterTagHG));
    }
    // The target of a move keeps its left 60 pixels, so day number and today's marking in that
    // strip are not covered by the target colour.
    if (state_.moveState && state_.moveTargetRow == info.rowIndex)
        p_.fillRect(QRect(row.left + 60, y0, row.right - row.left - 60, row.bottom - y0), col(kMoveTarget));

    TColor line = kLine;
    // Marking goes before Sunday: a marked Sunday gets the marked line.
    if (markedNoMove) line = kLineMarked;
    else if (wd == 1) line = kLineSunday;
    p_.fillRect(QRect(row.left, row.bottom - 1, row.right - row.left, 1), col(line));

    // Changes only the remembered font, not the painter's. It is the face that black8 below falls
    // back to when no element in between sets a font.
    current_.name = QStringLiteral("Verdana");

    // selectedTermin is an index into the day's entries and negative when none is selected, so a
    // marked day without a selected entry gets no frame.
    if (marked && day->selectedTermin >= 0) {
        p_.setPen(QPen(col(kFrame), 2));
        p_.drawRect(QRect(row.left + 1, y0, row.right - row.left - 2, row.bottom - y0 - 1));
        p_.setPen(QPen(col(kFrame), 1));
    }

    // Room taken at the right edge. It starts at 0; stripes, moon and day-of-year number change it
    // in turn, and what follows ends at row.right + R. With only the number shown, R is -17 and
    // the lists stop 17 pixels before the edge.
    int R = 0;
    stripes(*day, row, y0, R);

    // Monday only, like the week number. The year is cut to two digits with a leading zero: 2005
    // becomes "05".
    if (s_.showJahresZahlen && eti.ETI_WochenNummerJahr.B_Sichtbar && wd == 2)
        EinzelelementTexten(eti.ETI_WochenNummerJahr, true,
                            QStringLiteral("%1").arg(ymd.year % 100, 2, 10, QLatin1Char('0')), R, area);
    if (s_.showKWNummern && eti.ETI_WochenNummer.B_Sichtbar && wd == 2)
        EinzelelementTexten(eti.ETI_WochenNummer, false, QString::number(isoWeek(day->date)), R, area);

    if (eti.ETI_Mond.B_Sichtbar) moon(*day, row, y0, R);

    // The name functions take Monday as 1, unlike wd, where Sunday is 1. Do not exchange the two.
    const int isoDay = weekdayMonday1(day->date);
    const QString wdName = eti.B_WochentagLangOderKurz ? dayName(isoDay) : shortDayName(isoDay);
    const NDEinzelTagInfos *zahl = &eti.ETI_TageszahlMoFr, *name = &eti.ETI_WochentagMoFr;
    // A holiday marked with '#' takes the holiday elements even on a Saturday or Sunday. A day
    // marked with '*' has no holidayMark, so it keeps the elements of its real weekday although
    // its background is that of a Saturday.
    if (kind.holidayMark) {
        zahl = &eti.ETI_TageszahlFt;
        name = &eti.ETI_WochentagFt;
    } else if (wd == 1) {
        zahl = &eti.ETI_TageszahlSo;
        name = &eti.ETI_WochentagSo;
    } else if (wd == 7) {
        zahl = &eti.ETI_TageszahlSa;
        name = &eti.ETI_WochentagSa;
    }
    EinzelelementTexten(*zahl, false, QString::number(ymd.day), 0, area);
    EinzelelementTexten(*name, false, wdName, 0, area);
    if (s_.showMonatsnamen && eti.ETI_Monatsname.B_Sichtbar)
        EinzelelementTexten(eti.ETI_Monatsname, false,
                            eti.ETI_Monatsname.I_NurAndeuten == 1 ? shortMonthName(ymd.month)
                                                                  : monthName(ymd.month),
                            0, area);

    // Colour and size change; face and style stay as the last element left them.
    TFont2 black8 = current_;
    black8.size = 8;
    black8.color = 0;
    useFont(black8);
    p_.setPen(Qt::black);

    // The number needs the right edge still free. With R at 0 a drawn moon makes it -15, and the
    // number is left out.
    if (s_.showTagesnummern && eti.ETI_TagImJahrNummer.B_Sichtbar && R >= -1 &&
        eti.ETI_TagImJahrNummer.I_NurAndeuten == 1) {
        EinzelelementTexten(eti.ETI_TagImJahrNummer, false, QString::number(dayOfYear(day->date)), 0, area);
        R -= 17;
    }

    // Indent of the lists. With the bars shown their layout decides it; with the bars filtered out
    // 8 pixels remain for the bullets if either kind is on.
    int H = 0;
    if (filter_.ShowM) H = bars(*day, row, y0);
    else if (s_.entries.bulletNormal || s_.entries.bulletSpecial) H = 8;
    std::vector<TRect> beside; // what the lists' texts must not run into
    // The yearly dates share the room right of the bars with the appointments: at most its right half.
    const int textLeft = row.left + H + std::max(0, d_.TermineInfos.TI_NormaleTermine.I_randX);
    // Yearly dates are painted before the other lists, because the rectangles they return are what
    // the other lists' texts are cut against.
    if (filter_.ShowJ) beside = yearlyDates(*day, row, y0, R, textLeft);
    // The holiday texts are drawn only after the lists, so their places are worked out here in
    // advance and added to beside.
    holidayPlaces(*day, row, y0, R, kind.text, beside);
    lists(*day, row, y0, H, R, info, beside);

    // Holiday text; its abbreviated form keeps the face and size the earlier steps left.
    TFont2 plain = current_;
    plain.bold = plain.italic = plain.underlined = false;
    useFont(plain);
    p_.setPen(col(kAbbrevHoliday));
    if (!kind.text.isEmpty()) {
        const int mode = eti.ETI_BerechneteFeiertage.I_NurAndeuten;
        if (mode == 0) {
            EinzelelementTexten(eti.ETI_BerechneteFeiertage, false, kind.text, R,
                                {row.left, y0, row.right, y0});
        } else if (mode == 1 && kind.text.size() > 8) {
            // The short form keeps eight characters: "Christi Himmelfahrt" becomes "Christi …". It
            // is set against the right edge, 4 pixels before row.right + R.
            const QString t = kind.text.left(8) + QStringLiteral("…");
            const int w = font(plain).width(t);
            drawText(row.right + R - 4 - w, y0 - 1, t, 0);
        }
    }
    // Same condition as in holidayPlaces. If the two differed, the lists would leave room for
    // texts that are not drawn, or run into texts that are.
    if (eti.ETI_BerechneteFeiertage.I_NurAndeuten == 0)
        holidayEntries(*day, row, y0, R, !kind.text.isEmpty());

    if (day->notizfileavailable) drawNoteSymbol(p_, row.left + g.I_NotizsymbolX, y0 + g.I_NotizsymbolY);

    p_.restore();

    // The strip is refreshed once the first or the last visible row is painted: with topRow 10 and
    // 5 rows per page these are rows 10 and 14. A negative topRow turns this off.
    if (info.control == RowControl::MainList && state_.redrawMonthStrip && info.topRow >= 0 &&
        (info.rowIndex == info.topRow || info.rowIndex + 1 == info.topRow + info.rowsPerPage))
        state_.redrawMonthStrip();
}

// Draws the coloured stripes of the day. R is passed on to the layout, whose result the later
// steps use as their right edge.
void DayRowPainter::stripes(TTag& day, const TRect& row, int y0, int& R) {
    const NDMehrtaegigeTermineInfos& mti = d_.TermineInfos.MTI_Tagesfarben;
    const auto list = layoutStripes(figures_, day, filter_, mti, row, y0, R);
    for (const StripeGeom& s : list) {
        const bool sel = day.selectedTermin == s.index;
        p_.fillRect(QRect(s.rect.left, s.rect.top, s.rect.right - s.rect.left, s.rect.bottom - s.rect.top),
                    sel ? col(kSelectedFill) : col(static_cast<TColor>(s.entry->TFcolor)));
        // The hit keeps the entry's text with its line breaks, while the stripe shows it joined to
        // one line.
        hit(*s.entry, s.rect, s.entry->Text);
        if (s.drawText) {
            useFont(mti.F_Font);
            p_.setPen(col(mti.F_Font.color));
            // A stripe holds one turned line.
            drawText(s.rect.left, row.bottom - 1, oneLineText(s.entry->Text), -90);
        }
    }
}

// Draws the moon as a disc and moves R left by 15, but only when one is drawn. With row.right 500
// and R 0 the disc starts at 485. A phase outside 0 to 3 means no moon.
void DayRowPainter::moon(const TTag& day, const TRect& row, int y0, int& R) {
    const int phase = day.mondphase;
    if (phase < 0 || phase > 3 || !s_.moonPhaseShown(phase)) return;
    R -= 15;
    const int X = row.right + R, Y = y0 + 1;
    const QPen oldPen = p_.pen();
    const QRectF disc(X, Y, 12, 12); // pixels X ... X + 12, as the 13-pixel box
    p_.setPen(raw(kMoonOutline));
    p_.setBrush(raw(phase == kNeumond ? kMoonDark : kMoonLit));
    p_.drawEllipse(disc);
    if (phase == kLetztesViertel || phase == kErstesViertel) {
        // The flood fill of one half: the disc again, clipped to that half, outline kept grey.
        p_.save();
        // For the last quarter the right half turns dark, for the first quarter the left. Both
        // clips include the middle column X + 6, and the outline is drawn again with the pen that
        // is still set.
        if (phase == kLetztesViertel) p_.setClipRect(QRect(X + 6, Y, 8, 14));
        else p_.setClipRect(QRect(X, Y, 7, 14));
        p_.setBrush(raw(kMoonDark));
        p_.drawEllipse(disc);
        p_.restore();
        // Draws the straight edge between the halves, after the restore has lifted the clip.
        p_.fillRect(QRect(X + 6, Y, 1, 13), raw(kMoonDark));
    }
    p_.setPen(oldPen);
    // Rectangles drawn later, such as the check boxes, must stay hollow, so the moon's brush may
    // not remain.
    p_.setBrush(Qt::NoBrush);
}

// In the lists an entry counts as selected only on the current day, compared by address. Stripes,
// bars and holiday entries look at the day's index alone.
bool DayRowPainter::selectedInList(const TTag& day, int index) const {
    return state_.currentDay == &day && day.selectedTermin == index;
}

// Reports an entry's rectangle under the row's day number; without a collector it does nothing,
// and the drawing is the same.
void DayRowPainter::hit(const TTermin& t, const TRect& r, const QString& text) {
    if (hits_) hits_->add(dayNo_, &t, r, text);
}

// Plans and paints the yearly dates that pass the filter, with the text CalcAge makes for the
// row's year. Returns the rectangles drawn on, including the mark for hidden entries.
std::vector<TRect> DayRowPainter::yearlyDates(TTag& day, const TRect& row, int y0, int R, int textLeft) {
    const NDTermineInfos& p = d_.TermineInfos.TI_JaehrlicheTermine;
    std::vector<int> which;
    for (std::size_t i = 0; i < day.termine.size(); ++i)
        if (day.termine[i]->Typ == kJaehrlich && showThisT(filter_, *day.termine[i]))
            which.push_back(static_cast<int>(i));
    // Gives the list position of each date. An empty result means that none are to be painted,
    // whether there were none or the setting suppresses them.
    const auto idx = yearlyIndexes(static_cast<int>(which.size()), p.I_NurAndeuten);
    if (idx.empty()) return {};
    const int year = decodeDate(day.date).year;
    std::vector<PlannedEntry> planned;
    for (std::size_t n = 0; n < which.size(); ++n) {
        TTermin& t = *day.termine[static_cast<std::size_t>(which[n])];
        if (auto e = planEntry(p, selectedInList(day, which[n]), t, 0, idx[n], CalcAge(t.Text, year),
                               rowArea(row, y0)))
            planned.push_back(std::move(*e));
    }
    // The yearly dates take at most the right half of the room; the appointments go round them.
    const int left = std::max((row.left + row.right + R) / 2, (textLeft + row.right + R) / 2);
    // For a row from 0 to 400 with R 0 and textLeft 60, left is max(200, 230) = 230. The list of
    // neighbours is empty because no other text has been placed yet.
    return paintList(planned, row, y0, left, row.right + R, {});
}

// Paints this day's part of each multi-day bar and returns the indent the lists need to stand
// clear of them. The layout gets the width of the joined text, since that is what is drawn along
// the bar.
int DayRowPainter::bars(TTag& day, const TRect& row, int y0) {
    const NDMehrtaegigeTermineInfos& mti = d_.TermineInfos.MTI_MehrtaegigeTermine;
    PaintCache::Entry& f = font(mti.F_Font);
    const BarsLayout lay = layoutBars(kal_, figures_, day, filter_, mti, s_.entries, row, y0,
                                      [&f](const TTermin& t) { return f.width(oneLineText(t.Text)); });
    for (const BarGeom& b : lay.bars) {
        TTermin& t = *b.entry;
        const bool sel = day.selectedTermin == b.index;
        const QColor c = col(get_D_MT_Color(t, b.level));
        const QRect fill(b.bar.left, b.bar.top, b.bar.right - b.bar.left, b.bar.bottom - b.bar.top);
        // A selected bar is hatched in its own colour, so the category or level colour can still
        // be recognised.
        if (sel) p_.fillRect(fill, QBrush(c, Qt::DiagCrossPattern));
        else p_.fillRect(fill, c);
        const QColor outline = sel ? col(kSelectedFill) : col(kBarOutline);
        // The outline starts one pixel above y0, so the side lines reach into the line that
        // separates this day from the one before.
        const int x0 = b.bar.left, x1 = b.bar.right, top = y0 - 1, bottom = b.bar.bottom;
        p_.fillRect(QRect(x0, top, 1, bottom - top), outline);
        p_.fillRect(QRect(x1, top, 1, bottom - top), outline);
        // The top edge belongs to the first day and the bottom edge to the last, so the rows
        // between join into one continuous bar.
        if (b.firstDay) p_.fillRect(QRect(x0, top, x1 - x0, 1), outline);
        if (b.lastDay)
            p_.fillRect(QRect(x0, bottom - 2, x1 - x0, 1),
                        b.bottomBlack ? QColor(Qt::black) : col(kBarOutline));
        hit(t, b.hit, t.Text);
        if (mti.I_NurAndeuten == 0) {
            // A bar holds one turned line.
            const QString text = oneLineText(t.Text);
            // Each row shows its own part of a text that runs across the span's rows.
            p_.save();
            p_.setClipRect(QRect(row.left, row.top, row.right - row.left, row.bottom - row.top),
                           Qt::IntersectClip);
            setFont(f, mti.F_Font);
            p_.setPen(c);
            // Repeated drawing in the bar's colour makes the soft edges of the glyphs nearly
            // opaque: a pixel half covered reaches 1 - 0.5^5, about 97 percent. The readable text
            // then goes on top.
            for (int i = 0; i < 5; ++i) drawText(b.textAt.x, b.textAt.y, text, -90);
            QColor last = Qt::black;
            // The category's text colour replaces black only when the setting is on and the
            // category has one.
            if (s_.entries.modifyFontColor)
                if (const auto kc = categoryTextColor(t.k, kat_)) last = col(*kc);
            p_.setPen(last);
            drawText(b.textAt.x, b.textAt.y, text, -90);
            p_.restore();
        }
    }
    return lay.indent;
}

// Plans the normal, series and task entries that pass the filter, spreads them over columns behind
// the bars and paints them. which holds indexes into day.termine, and place runs parallel to
// which, not to the day's entries.
void DayRowPainter::lists(TTag& day, const TRect& row, int y0, int H, int R, const RowInfo& info,
                          const std::vector<TRect>& beside) {
    const NDTermineInfos& normal = d_.TermineInfos.TI_NormaleTermine;
    std::vector<int> which;
    for (std::size_t i = 0; i < day.termine.size(); ++i) {
        const TTermin& t = *day.termine[i];
        if ((t.Typ == kNormal || t.Typ == kSerie || t.Typ == kAufgabe) && showThisT(filter_, t))
            which.push_back(static_cast<int>(i));
    }
    const auto place = spreadColumns(static_cast<int>(which.size()), normal.I_AnzahlZeilenBzwSpalten,
                                     normal.I_HintereinanderOderUntereinander, H);
    std::vector<PlannedEntry> planned;
    planned.reserve(which.size());
    for (std::size_t n = 0; n < which.size(); ++n) {
        const int i = which[n];
        TTermin& t = *day.termine[static_cast<std::size_t>(i)];
        bool sel = selectedInList(day, i);
        // In the search list an entry also counts as selected when it is the one the search found,
        // identified by day and entry key.
        if (!sel && info.control == RowControl::SearchList && state_.searchFound)
            sel = state_.searchFound(wholeDay(day.date), kal_.entryKeyOf(&t));
        // Series entries have their own look but share the columns laid out for the normal ones.
        const NDTermineInfos& p = t.Typ == kSerie ? d_.TermineInfos.TI_Serientermine : normal;
        if (auto e = planEntry(p, sel, t, place[n].column, place[n].index, t.Text,
                               {row.left + place[n].indent, y0, row.right, row.bottom}))
            planned.push_back(std::move(*e));
    }
    paintList(planned, row, y0, row.left, row.right + R, beside);
}

// Collects the rectangles of holiday text and holiday entries without drawing. It has to use the
// same anchor area, R and layout as the drawing steps, otherwise the lists would avoid the wrong
// places.
void DayRowPainter::holidayPlaces(TTag& day, const TRect& row, int y0, int R, const QString& text,
                                  std::vector<TRect>& out) {
    const NDEinzelTagInfos& e = d_.EinzelTagInfos.ETI_BerechneteFeiertage;
    if (e.I_NurAndeuten != 0) return;
    PaintCache::Entry& f = font(e.F_Font);
    if (!text.isEmpty() && e.B_Sichtbar) {
        const int w = f.width(text), h = f.metrics.height();
        const Pt a = anchorOf(e, {row.left, y0, row.right, y0}, w, h);
        // R is added after anchoring, just as EinzelelementTexten does with its extraX.
        out.push_back({a.x + R, a.y, a.x + R + w, a.y + h});
    }
    const auto entries =
        layoutHolidayEntries(day, filter_, row, y0, R, !text.isEmpty(), [&f](const TTermin& t) {
            return QSize(f.width(oneLineText(t.Text)), f.metrics.height());
        });
    for (const HolidayEntryGeom& g : entries) out.push_back(g.hit);
}

// Draws the day's own holiday entries next to the computed holiday text. The flag tells the layout
// whether that text is present; holidayPlaces passes the same value.
void DayRowPainter::holidayEntries(TTag& day, const TRect& row, int y0, int R, bool hasHolidayText) {
    TFont2 base = d_.EinzelTagInfos.ETI_BerechneteFeiertage.F_Font;
    const auto fontFor = [&](const TTermin& t) {
        TFont2 f = base;
        // The layout hands over only the entry, so its index is found again by address to compare
        // it with the selection.
        const int i =
            static_cast<int>(std::find(day.termine.begin(), day.termine.end(), &t) - day.termine.begin());
        if (day.selectedTermin == i) f.underlined = true;
        return f;
    };
    const auto list = layoutHolidayEntries(day, filter_, row, y0, R, hasHolidayText, [&](const TTermin& t) {
        PaintCache::Entry& e = font(fontFor(t));
        return QSize(e.width(oneLineText(t.Text)), e.metrics.height());
    });
    // Holiday entries stand side by side on one line.
    for (const HolidayEntryGeom& h : list) {
        useFont(fontFor(*h.entry));
        p_.setPen(raw(base.color));
        drawText(h.textAt.x, h.textAt.y, oneLineText(h.entry->Text), 0);
        hit(*h.entry, h.hit, h.entry->Text);
    }
}

// Prepares one entry without drawing it: its lines, font and first position. Returns nothing if
// this kind is invisible. The result points to the entry, the settings and the cached font, so all
// three must outlive the plan.
std::optional<DayRowPainter::PlannedEntry> DayRowPainter::planEntry(const NDTermineInfos& p, bool selected,
                                                                    TTermin& t, int column, int index,
                                                                    const QString& text, const TRect& area) {
    if (!p.B_Sichtbar) return std::nullopt;
    PlannedEntry e;
    e.entry = &t;
    e.p = &p;
    e.selected = selected;
    // The time goes before the first line, the mark of an unsent entry after the last.
    if (listBreaksLines(p))
        e.full = listEntryText(t, textLines(text).join(u'\n'), p, s_.entries.serverUrlSet).split(u'\n');
    else e.full = {listEntryText(t, oneLineText(text), p, s_.entries.serverUrlSet)};
    // full stays as it is; lines is the version shown, which fitLines may join and cutToRoom may
    // shorten.
    e.lines = e.full;
    // The complete text for the hit, so that it is available even when the drawn lines are cut.
    e.whole = listEntryText(t, text, p, s_.entries.serverUrlSet, false);
    e.font2 = selected ? &p.F_FontMarkiert : &p.F_Font;
    e.font = &font(*e.font2, t.checked && s_.entries.erledigteDurchstreichen);
    e.column = column;
    e.index = index;
    // Right as long as each entry has one line; placeLines sets the real slot once line counts are
    // known.
    e.slot = index;
    e.area = area;
    e.g = layoutListEntry(p, t, column, index, e.textSize(), area);
    return e;
}

// As wide as the widest line, as high as all lines at the list's line distance.
QSize DayRowPainter::PlannedEntry::textSize() const {
    int w = 0;
    for (const QString& l : lines) w = std::max(w, font->width(l));
    return {
        w, textBlockHeight(static_cast<int>(lines.size()), p->I_AbstandZumNaechsten, font->metrics.height())};
}

// Works out the starting slot of each entry from the line counts of the others and lays all of
// them out again. Call it after any change to lines, otherwise slot and g describe the old state.
void DayRowPainter::placeLines(std::vector<PlannedEntry>& list) {
    std::vector<ColumnSlot> place;
    std::vector<int> lines;
    for (const PlannedEntry& e : list) {
        place.push_back({e.column, e.index, 0});
        lines.push_back(static_cast<int>(e.lines.size()));
    }
    const std::vector<int> starts = lineSlots(place, lines);
    for (std::size_t i = 0; i < list.size(); ++i) {
        PlannedEntry& e = list[i];
        e.slot = starts[i];
        e.g = layoutListEntry(*e.p, *e.entry, e.column, e.slot, e.textSize(), e.area);
    }
}

// Decides how many lines each entry may show. Showing more lines must not hide more entries than a
// list with one line each would; within that limit earlier entries are served first.
void DayRowPainter::fitLines(std::vector<PlannedEntry>& list, const TRect& area) {
    // Counts the entries that find no place with the present lines. It also places the list anew
    // as a side effect.
    const auto hidden = [&] {
        placeLines(list);
        std::vector<TRect> rects;
        rects.reserve(list.size());
        for (const PlannedEntry& e : list) rects.push_back(e.g.hit);
        return fitList(rects, area).hidden;
    };
    // Shows an entry in k lines by joining the rest into the last one. Of four lines with k = 2,
    // the first stays and lines two to four become the second. Nothing is dropped, and k at or
    // above the full count restores the original lines.
    const auto showLines = [](PlannedEntry& e, int k) {
        const auto n = static_cast<qsizetype>(k);
        if (n >= e.full.size()) {
            e.lines = e.full;
            return;
        }
        e.lines = e.full.first(n - 1);
        e.lines << e.full.sliced(n - 1).join(kLineJoin);
    };
    bool broken = false;
    for (const PlannedEntry& e : list) broken = broken || e.full.size() > 1;
    // Runs before the early return on purpose: even a list of single lines needs this first
    // placing.
    const int withAll = hidden();
    if (!broken || withAll == 0) return;
    for (PlannedEntry& e : list) showLines(e, 1);
    const int oneLineEach = hidden();
    // All lines cost no more entries than the shortest form, so they are put back. The placing
    // must be repeated, since the last count was made with one line each.
    if (withAll <= oneLineEach) {
        for (PlannedEntry& e : list) showLines(e, static_cast<int>(e.full.size()));
        placeLines(list);
        return;
    }
    // In list order, each entry takes as many of its lines as leave every other entry its place.
    for (PlannedEntry& e : list) {
        // Tries the most lines first: an entry with three tries 3, then 2, and stays at one if
        // both would hide more entries than oneLineEach.
        for (int k = static_cast<int>(e.full.size()); k > 1; --k) {
            showLines(e, k);
            if (hidden() <= oneLineEach) break;
            showLines(e, 1);
        }
    }
    // The last trial may have been taken back after it was placed, so the positions are set once
    // more.
    placeLines(list);
}

// Shortens the lines that are wider than the room up to the nearest neighbour. Lines that fit stay
// whole, even when another line of the same entry is cut.
void DayRowPainter::cutToRoom(PlannedEntry& e, int minLeft, int maxRight) {
    PaintCache::Entry& f = *e.font;
    const QSize size = e.textSize();
    const int room = listTextRoom(*e.p, *e.entry, e.column, e.slot, size, e.area, minLeft, maxRight);
    if (room >= size.width()) return;
    for (QString& line : e.lines) {
        const QString whole = line;
        int w = f.width(whole), target = room;
        // The cut is measured by the font metrics, the drawing by laid-out text; they may differ by a pixel.
        for (int i = 0; i < 3 && w > room; ++i) {
            // Each try aims lower by the excess, at least one pixel: with room 100 and a result of
            // 102 the next target is 98. After three tries the last result is taken.
            line = f.metrics.elidedText(whole, Qt::ElideRight, target);
            w = f.width(line);
            target -= std::max(1, w - room);
        }
    }
    // The new width moves what depends on it, such as the hit rectangle, so the geometry is
    // computed again before the entry is drawn.
    e.g = layoutListEntry(*e.p, *e.entry, e.column, e.slot, e.textSize(), e.area);
}

// Fits, cuts and draws a planned list between minLeft and maxRight, and marks how many entries
// found no place. Returns the rectangles covered, so that a list painted later can keep clear of
// them.
std::vector<TRect> DayRowPainter::paintList(std::vector<PlannedEntry>& list, const TRect& row, int y0,
                                            int minLeft, int maxRight, const std::vector<TRect>& beside) {
    std::vector<TRect> drawnAt;
    if (list.empty()) return drawnAt;
    fitLines(list, {row.left, y0, row.right, row.bottom});
    std::vector<TRect> rects;
    rects.reserve(list.size());
    for (const PlannedEntry& e : list) rects.push_back(e.g.hit);
    const ListFit fit = fitList(rects, {row.left, y0, row.right, row.bottom});
    // What stands beside an entry: the given rectangles and the other entries of the list (the next column,
    // the next entry side by side), where they start.
    std::vector<TRect> others = beside;
    // Each drawn entry counts as a neighbour only by a one-pixel strip at its left edge, because
    // its width may still be cut. Hidden entries take no room from the others.
    for (std::size_t i = 0; i < list.size(); ++i)
        if (fit.drawn[i])
            others.push_back(
                {list[i].g.at.x, list[i].g.at.y, list[i].g.at.x + 1, list[i].g.at.y + list[i].g.h});
    for (std::size_t i = 0; i < list.size(); ++i) {
        if (!fit.drawn[i]) continue;
        PlannedEntry& e = list[i];
        const TRect at{e.g.at.x, e.g.at.y, e.g.paintedRight, e.g.at.y + e.g.h};
        cutToRoom(e, minLeft, roomRight(at, maxRight, others));
        // Reported after the cut, so the rectangle matches what is drawn, but with the uncut text.
        hit(*e.entry, e.g.hit, e.whole);
        ListeEinzelelementTexten(e);
        drawnAt.push_back({e.g.at.x, e.g.at.y, e.g.paintedRight, e.g.at.y + e.g.h});
    }
    if (fit.hidden == 0) return drawnAt;
    // The mark takes the font of the list's first entry, in bold only. The list is not empty here
    // because of the return at the top.
    TFont2 f = list.front().p->F_Font;
    f.bold = true;
    f.underlined = f.italic = false;
    PaintCache::Entry& mf = font(f);
    const QString mark = moreMarkText(fit.hidden);
    const int w = mf.width(mark), h = mf.metrics.height();
    setFont(mf, f);
    p_.setPen(col(kBoxOutline));
    drawText(fit.markAt.x, fit.markAt.y, mark, 0);
    drawnAt.push_back({fit.markAt.x, fit.markAt.y, fit.markAt.x + w, fit.markAt.y + h});
    if (!hits_) return drawnAt;
    MoreHit more;
    more.day = dayNo_;
    // The clickable area reaches 2 pixels further to the sides and 1 further up and down than the
    // mark itself.
    more.rect = {fit.markAt.x - 2, fit.markAt.y - 1, fit.markAt.x + w + 2, fit.markAt.y + h + 1};
    for (std::size_t i = 0; i < list.size(); ++i)
        if (!fit.drawn[i]) {
            // hidden and texts are filled together, so the same index means the same entry in
            // both.
            more.hidden.push_back(list[i].entry);
            more.texts.push_back(list[i].whole);
        }
    hits_->addMore(std::move(more));
    return drawnAt;
}

// Draws one entry as planned: selection box, check box, shadow, text and link symbol. Positions
// come from e.g, so fitting and cutting must be finished before.
void DayRowPainter::ListeEinzelelementTexten(const PlannedEntry& e) {
    const NDTermineInfos& p = *e.p;
    const bool selected = e.selected;
    const TTermin& t = *e.entry;
    const TFont2& f2 = *e.font2;
    const bool done = t.checked;
    PaintCache::Entry& f = *e.font;
    const ListEntryGeom& g = e.g;
    const int step = p.I_AbstandZumNaechsten;
    // While the search window is open the box is left out; the selected font still applies.
    if (selected && !state_.searchWindowOpen) {
        // The height of "Tg", over every line of the text.
        const int th = textBlockHeight(static_cast<int>(e.lines.size()), step, f.metrics.height());
        p_.setPen(col(kBoxOutline));
        p_.setBrush(raw(kBoxFill));
        p_.drawRoundedRect(QRect(g.at.x - 2, g.at.y, g.w + 4, th), 4, 4);
        p_.setBrush(Qt::NoBrush);
    }
    // cb is the room the check box takes, 0 when the entry has none. It is also added to the
    // text's position.
    if (g.cb > 0) {
        const TRect b = g.checkBox();
        p_.setPen(col(kCheckOutline));
        p_.drawRect(QRect(b.left, b.top, b.right - b.left - 1, b.bottom - b.top - 1));
        if (t.checked) {
            p_.setPen(QPen(raw(kCheckMark), 2));
            const QPoint pts[3] = {
                {g.at.x + 2, g.at.y + 10}, {g.at.x + 5, g.at.y + 13}, {g.at.x + 9, g.at.y + 4}};
            p_.drawPolyline(pts, 3);
        }
        p_.setPen(QPen(col(kBarOutline), 1));
    }
    setFont(f, f2);
    // The colour is settled in steps, and the last one that applies wins: the entry's font, grey
    // for done, the list's normal font if there is a shadow, and finally the category's colour.
    QColor c = raw(f2.color);
    if (done && s_.entries.erledigteGrau) c = raw(kDoneText);
    if (p.I_SchattenBreite > 0) {
        const int sw = p.I_SchattenBreite;
        p_.setPen(done && s_.entries.erledigteGrau ? raw(kDoneText) : raw(p.C_SchattenFarbe));
        // The shadow follows the text line by line: with a distance of 14 the third line lies 28
        // pixels below the first.
        for (qsizetype i = 0; i < e.lines.size(); ++i)
            drawText(g.at.x + sw + g.cb, g.at.y + sw + static_cast<int>(i) * step, e.lines[i], 0);
        c = raw(p.F_Font.color);
    }
    if (s_.entries.modifyFontColor)
        if (const auto kc = categoryTextColor(t.k, kat_)) c = col(*kc);
    p_.setPen(c);
    const Pt ta = g.textAt();
    for (qsizetype i = 0; i < e.lines.size(); ++i)
        drawText(ta.x, ta.y + static_cast<int>(i) * step, e.lines[i], 0);
    if (!t.Links.isEmpty()) drawLinkSymbol(p_, g.linkAt().x, g.linkAt().y);
}

// Draws a small note pad, 12 pixels wide and 15 high, with (x, y) as its top left corner. Painter
// state is restored, so it can be called between other steps.
void drawNoteSymbol(QPainter& p, int x, int y) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing, false);
    p.fillRect(QRect(x, y + 2, 12, 13), QColor(0x80, 0x80, 0x80));     // outline
    p.fillRect(QRect(x + 1, y + 3, 10, 11), QColor(0xFF, 0xFB, 0xE0)); // sheet
    // Five short strokes, two pixels apart, start above the sheet and end on its first line, so
    // they seem to go through its edge.
    for (int i = 0; i < 5; ++i) p.fillRect(QRect(x + 1 + 2 * i, y, 1, 4), QColor(0x40, 0x40, 0x40)); // spiral
    for (int i = 0; i < 4; ++i)
        p.fillRect(QRect(x + 3, y + 6 + 2 * i, i == 3 ? 4 : 6, 1), QColor(0xA0, 0xA0, 0xA0));
    p.restore();
}

// Draws a white arrow pointing right on a blue square of 14 pixels, with (x, y) as its top left
// corner.
void drawLinkSymbol(QPainter& p, int x, int y) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing, false);
    p.fillRect(QRect(x, y, 14, 14), QColor(0x20, 0x60, 0xD0));
    p.fillRect(QRect(x + 3, y + 6, 6, 2), Qt::white);                                             // shaft
    // Four columns of 8, 6, 4 and 2 pixels, each starting one lower than the last, form a tip
    // centred on the two-pixel shaft.
    for (int i = 0; i < 4; ++i) p.fillRect(QRect(x + 7 + i, y + 3 + i, 1, 8 - 2 * i), Qt::white); // head
    p.restore();
}

} // namespace zf
