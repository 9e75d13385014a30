#pragma once
// The day-row painter: a value class over QPainter, so the list, the search list, the year overview,
// printing, the wallpaper and the command line all paint rows the same way on their own surfaces.
#include "core/calendarnames.h"
#include "display/design.h"
#include "display/filters.h"
#include "display/hitmap.h"
#include "display/rowentries.h"
#include "display/rowlayoutcache.h"
#include "storage/categories.h"

#include <QFont>
#include <QFontMetrics>
#include <QHash>
#include <QImage>
#include <QStaticText>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

class QPainter;

namespace zf {

class Kalender;
class TTag;
struct SettingsRecord;

// The settings a row paint reads.
struct PaintSettings {
    EntrySettings entries;
    int termineSortierenTag = 0;   // TermineSortieren_Tag: not 0 gives flat backgrounds
    bool showJahresZahlen = true;  // ShowJahresZahlen_Checked
    bool showKWNummern = true;     // ShowKWNummern_Checked
    bool showMonatsnamen = false;  // ShowMonatsnamen_Checked
    bool showTagesnummern = false; // ShowTagesnummern_Checked
    QString andereSpezielleTage = QStringLiteral("00000000"); // AndereSpezielleTageLabel_Hint
    bool grey = false;                                        // grey mode of printing

    static PaintSettings from(const SettingsRecord& s);
    // The moon phase's special-day flag (fifth to eighth character).
    bool moonPhaseShown(int phase) const;
};

enum class RowControl { MainList, SearchList, YearOverview };

// What the painter reads of the interaction and the callbacks for its side effects; empty callbacks do
// nothing, so surfaces without a list can use the painter as well.
struct InteractionState {
    TTag* currentDay = nullptr; // set by the painter when none is set yet
    std::optional<int> today;   // day of the today marker; empty: the calendar's clock
    bool moveState = false;
    int moveTargetRow = -1;
    int busy = 0; // above 0: rows are left unpainted
    bool searchWindowOpen = false;
    // Search result list: whether the search found the entry (day number, position in the entry list).
    std::function<bool(int day, int entryPosition)> searchFound;
    std::function<void()> noteActivity;
    std::function<void(TTag*)> currentDaySet;
    std::function<void(int direction)> startListExtension;
    std::function<void()> redrawMonthStrip;
};

// Where the row sits in its list.
struct RowInfo {
    RowControl control = RowControl::MainList;
    int rowIndex = 0;
    int rowCount = 0; // -1 or 0: no list-extension trigger
    bool marked = false;
    int topRow = -1;     // the list's top row, -1 unknown
    int rowsPerPage = 0; // list height / default row height
};

// What painting can keep between rows of one kind of surface: fonts made once per design font and dpi,
// laid-out texts and their pictures.
class PaintCache {
public:
    struct Entry {
        TFont2 font;
        bool strikeOnly = false;
        int dpi = 96;
        QFont qfont;
        QFontMetrics metrics;
        QFont deviceFont; // resolved at dpi
        // Laid-out texts, so a text shown again is not shaped again.
        QHash<QString, QStaticText> texts;
        const QStaticText& text(const QString& s);
        // The text drawn once in a colour on a transparent picture, kPad pixels around it.
        static constexpr int kPad = 4;
        QHash<QString, QImage> pictures; // key: colour + text
        const QImage& picture(const QString& s, QRgb colour);
        int width(const QString& s) { return qRound(text(s).size().width()); }
    };
    Entry& get(const TFont2& f, int dpi, bool strikeOnly = false);

private:
    std::vector<std::unique_ptr<Entry>> entries_;
};

// Text size in a design font at a dpi, as the painter measures it.
TextMeasure deviceMeasure(PaintCache& fonts, int dpi);

// Kind of day with the holiday marks removed from the text.
struct DayKind {
    Tagesart art = Tagesart::Wochentag;
    bool holidayMark = false; // "#"
    QString text;             // holiday text without mark
};
DayKind dayKind(const TTag& day);

class DayRowPainter {
public:
    DayRowPainter(QPainter& painter, Kalender& kal, const GesamtDesign& design, const WochentagFarben& farben,
                  const PaintSettings& settings, const KategorienListe& categories, const FilterState& filter,
                  InteractionState& state, PaintCache* fonts = nullptr);

    // Paints the row of `day` into (left, top, right, bottom).
    void paint(const TRect& row, TTag* day, const RowInfo& info);
    // Where the hits of the painted entries go: the map of the surface being painted; none records nothing.
    void recordHits(HitMap* hits) { hits_ = hits; }

    // Places a day element; returns false when it is not visible.
    bool EinzelelementTexten(const NDEinzelTagInfos& e, bool turned, const QString& text, int extraX,
                             const TRect& area);

private:
    QColor col(TColor c) const; // through the grey filter
    void gradient(TColor c, const TRect& r, int darkening);
    void drawText(int x, int y, const QString& text, int rotation); // top left at (x, y)
    PaintCache::Entry& font(const TFont2& f, bool strikeOnly = false);
    void useFont(const TFont2& f, bool strikeOnly = false);
    void setFont(PaintCache::Entry& e, const TFont2& f);

    void stripes(TTag& day, const TRect& row, int y0, int& R);
    void moon(const TTag& day, const TRect& row, int y0, int& R);
    // Where the yearly dates were drawn; the lists of the row keep clear of them.
    std::vector<TRect> yearlyDates(TTag& day, const TRect& row, int y0, int R, int textLeft);
    int bars(TTag& day, const TRect& row, int y0);
    void lists(TTag& day, const TRect& row, int y0, int H, int R, const RowInfo& info,
               const std::vector<TRect>& beside);
    void holidayEntries(TTag& day, const TRect& row, int y0, int R, bool hasHolidayText);
    // Where the holiday text and the holiday entries will stand (they are drawn after the lists).
    void holidayPlaces(TTag& day, const TRect& row, int y0, int R, const QString& text,
                       std::vector<TRect>& out);
    // An entry of a list, placed but not yet drawn: a row first learns which of its entries fit.
    struct PlannedEntry {
        TTermin* entry = nullptr;
        const NDTermineInfos* p = nullptr;
        bool selected = false;
        QStringList full;  // the lines of the text with time and marks, as the list shows them
        QStringList lines; // as drawn: full, or fewer where the row has no room, the rest joined
        QString whole;     // the whole text, for the tool tip
        const TFont2* font2 = nullptr;
        PaintCache::Entry* font = nullptr;
        int column = 0, index = 0;
        int slot = 0; // the line of the column on which the entry starts
        TRect area;
        ListEntryGeom g;
        QSize textSize() const; // of all lines
    };
    std::optional<PlannedEntry> planEntry(const NDTermineInfos& p, bool selected, TTermin& t, int column,
                                          int index, const QString& text, const TRect& area);
    // Draws the entries that fit in the row, each text cut to the room it has between minLeft and maxRight
    // and before whatever stands beside it, and a "+N" mark for the others. Returns what it drew where.
    std::vector<TRect> paintList(std::vector<PlannedEntry>& list, const TRect& row, int y0, int minLeft,
                                 int maxRight, const std::vector<TRect>& beside);
    void cutToRoom(PlannedEntry& e, int minLeft, int maxRight);
    // Lays the list out with the lines each entry shows now.
    static void placeLines(std::vector<PlannedEntry>& list);
    // Gives the entries their lines as far as the row has room for them: a line break never pushes an
    // entry out of the row. Where an entry gets fewer lines than it has, its last line joins the rest.
    static void fitLines(std::vector<PlannedEntry>& list, const TRect& area);
    void ListeEinzelelementTexten(const PlannedEntry& e);
    bool selectedInList(const TTag& day, int index) const;
    void hit(const TTermin& t, const TRect& r, const QString& text);

    QPainter& p_;
    Kalender& kal_;
    RowLayoutCache& figures_; // the calendar's, shared by every surface that paints it
    const GesamtDesign& d_;
    WochentagFarben farben_; // a copy: small, and often made on the spot by the caller
    const PaintSettings& s_;
    const KategorienListe& kat_;
    const FilterState& filter_;
    InteractionState& state_;
    std::unique_ptr<PaintCache> ownFonts_;
    PaintCache* fonts_;
    int dpi_ = 96;
    TFont2 current_;                     // the surface's font between the steps
    PaintCache::Entry* entry_ = nullptr; // of the surface's font
    int rowTop_ = 0, rowBottom_ = 0;
    HitMap* hits_ = nullptr;
    int dayNo_ = 0; // of the row being painted
    bool pictureText_ = false;
};

// The 12 x 15 day-note picture and the 14 x 14 link symbol, drawn at their top left corner.
void drawNoteSymbol(QPainter& p, int x, int y);
void drawLinkSymbol(QPainter& p, int x, int y);

} // namespace zf
