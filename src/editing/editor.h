#pragma once
// The entry editor without its window: the dialog's fields as plain data, its keys, the quick entries, and
// the operations that fill the dialog from an entry and write it back, delete entries and create new ones.
// The window shows `form()`, forwards keys and characters, runs the modal parts (dialog, colour chooser,
// input window, questions) and carries out the returned effects.
#include "core/kalender.h"
#include "editing/deletion.h"
#include "editing/quicktime.h"
#include "session/session.h"
#include "storage/categories.h"
#include "storage/settings.h"

#include <QRect>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <span>

namespace zf {

// The page numbers of the dialog.
enum class EditorPage { Jaehrlich = 0, Serie = 1, Aufgabe = 2, Termin = 3, Mehrtaegig = 4 };

namespace editor_text {
inline const QString kDefaultCaption = QStringLiteral("Termin bearbeiten...");
inline const QString kNewAppointment = QStringLiteral("Neuen Termin anlegen...");
inline const QString kNewYearly = QStringLiteral("Neuen jährlichen Termin anlegen...");
inline const QString kNewSeries = QStringLiteral("Neuen Serientermin Termin anlegen...");
inline const QString kNewDayColour = QStringLiteral("Neue Tagesfarbe anlegen...");
inline const QString kNewTask = QStringLiteral("Neue Aufgabe erstellen...");
inline const QString kChangeCaption = QStringLiteral("Termin ändern");
inline const QString kChangePrompt = QStringLiteral("Termin:");
inline const QString kHolidayCaption = QStringLiteral("Neuer Feiertag");
inline const QString kHolidayPrompt = QStringLiteral("Bezeichnung");
inline const QString kNeedTwoDays =
    QStringLiteral("Markieren Sie bitte mindestens zwei Tage um einen mehrtägigen Termin anlegen zu können");
// The colour chooser's caption before the dialog: what the colour is for.
inline const QString kSpanColourCaption = QStringLiteral("Farbe des mehrtägigen Termins wählen");
inline const QString kDayColourCaption = QStringLiteral("Farbe der Tagesfarbe wählen");
inline const QString kDayColourNeedsText = QStringLiteral("Eine Tagesfarbe braucht einen Text.");
inline const QString kLinkChooserTitle = QStringLiteral("Datei wählen...");
inline const QString kNoCategory = QStringLiteral("Keine Kategorie");
inline const QString kCategoryHint = QStringLiteral("(Strg.+1,2,3... Bild hoch/runter,  §,$,%,&&)");
inline const QString kCategoryHintHint =
    QStringLiteral("Diese Möglichkeiten gibt es, per Tastatur schnell die Kategorie zu setzen");
inline const QString kNoList = QStringLiteral("(keine)");
inline const QString kTaskExplanation = QStringLiteral(
    "Die Aufgaben können in Listen organisiert werden. \nNutzen Sie eine Liste z.B. als Einkaufsliste, oder "
    "als "
    "Liste der noch zu schauenden Filme usw. Um eine neue Liste zu erstellen kann einfach eine entsprechende "
    "Aufgabe mit Angabe der Liste angelegt werden.\nIm Zeitfalter-Fenster können die Aufgaben dann "
    "entsprechend "
    "der Listen gefiltert werden.");
} // namespace editor_text

// Tab text and heading of a page; page 4 is headed "Tagesfarbe" for a day colour.
QString pageName(EditorPage p);
QString pageHeading(EditorPage p, bool dayColour = false);

// Items of the series rule combo boxes, in index order.
const QStringList& tageWochenItems();     // st_TageWochen
const QStringList& wochentagItems();      // st_jederWochentag, st_AmLetztenTag
const QStringList& imMonateItems();       // st_imMonate, st_AmLetztenIm
const QStringList& everyWochentagItems(); // st_EveryWochentag
const QStringList& ruleChoiceItems();     // st_RadioGroup1

// The number fields of the series page take whole numbers in their range only.
inline constexpr int kSeriesNumberMax = 99999;
std::optional<int> acceptSeriesNumber(const QString& text, int choice);

// The controls of the series page. Dates are whole days, the time a day fraction.
struct SeriesControls {
    int choice = 0;         // st_RadioGroup1
    int alleTageZahl = 1;   // st_alleTageZahl
    int tageWochen = 0;     // st_TageWochen
    int jederAnz = 1;       // st_JederAnz
    int jederWochentag = 0; // st_jederWochentag
    int imMonate = 0;       // st_imMonate
    int amLetztenZahl = 1;  // st_AmLetztenZahl
    int amLetztenTag = 0;   // st_AmLetztenTag
    int amLetztenIm = 0;    // st_AmLetztenIm
    int everyWochentag = 0; // st_EveryWochentag
    double startdate = 0;   // st_startdate
    bool mitEnde = false;   // st_mitEnde
    double enddate = 0;     // st_enddate
    double zeit = 0;        // st_Zeit
    QString sTermin;        // st_STermin
    QString exception;      // st_STException
    friend bool operator==(const SeriesControls&, const SeriesControls&) = default;
};

// Every field of the dialog. Controls keep their values between uses, as the dialog lives for the whole run.
struct TerminFormData {
    QString caption = editor_text::kDefaultCaption;
    EditorPage page = EditorPage::Termin;
    bool dayColour = false; // page 4 headed "Tagesfarbe"

    // page 0
    double dateinput = 0;
    QString textinput;
    // page 1
    SeriesControls st;
    // page 2
    bool a_due = false;
    double a_date = 0;
    QString a_text;
    bool a_checked = false;
    QStringList CBListeItems;
    QString CBListeText = editor_text::kNoList;
    // page 3
    double T_date = 0;
    TimeFieldModel t_time;
    QString t_text;
    bool t_checkable = false;
    bool t_checked = false;
    // page 4
    double mt_startdate = 0;
    double mt_enddate = 0;
    QString mt_text;
    // common area
    QString link;     // DocumentLinkEdit
    int category = 0; // CBKat item index
    int categoryItems = 1;

    QString heading() const { return pageHeading(page, dayColour); }
};

enum class EditorResult { None, Ok, Cancel };

// Where the keyboard focus goes.
enum class EditorFocus { None, textinput, st_STermin, a_text, a_date, t_text, t_time, mt_text };

struct EditorKeyOutcome {
    bool consumed = false;
    EditorResult result = EditorResult::None;
    EditorFocus focus = EditorFocus::None;
};

// The text fields whose first character may pick a category.
enum class PrefixField { t_text, mt_text };

// What the caller shows for an edit or a new entry.
struct EditRequest {
    enum class Show { Dialog, InputBox, Message, Nothing };
    Show show = Show::Dialog;
    bool moveStateOff = true;   // the move state of the day list ends, normal pointer
    bool colourChooser = false; // before the dialog, starting with `colour`
    int colour = 0;
    QString colourCaption;
    QString inputCaption, inputPrompt, inputValue;
    QString message;
};

// What the caller does after an operation, in this order where it applies. The day index and the stacking
// values of the entries have already been reset on the calendar where the operation requires it; a Day the
// caller still holds is then gone and must be taken again.
struct EditEffects {
    bool confirmed = false;
    bool moveStateOff = false;       // the day list's move state ends, normal pointer
    TTermin* added = nullptr;        // appended to the entry list; belongs to the current day's termine too
    bool clearSelectedEntry = false; // current day's selected entry := -1
    bool dataChanged = false;        // DataHasChanged
    bool refill = false;
    bool repaint = false;
    bool alarmRefresh = false;
    bool emptyTaskLists = false;
    bool taskListsRefresh = false;
    bool fillTaskChooser = false;
    bool retakeCurrentDay = false;  // getDay of its date, no selected entry, entry menu target -1
    bool rebuildYearlyList = false; // when that page is visible
    bool refillIfCalendarVisible = false;
    bool focusDayList = false;
};

// The modal steps the window supplies, so that a whole command runs as one call.
struct EditorUi {
    // Shows the dialog as the form says; true on OK. The window reads the form back before returning.
    std::function<bool()> runDialog;
    // The colour chooser with its caption, starting with a colour; nullopt when cancelled.
    std::function<std::optional<int>(int, const QString&)> chooseColour;
    // A one-line input window: caption, prompt, value; nullopt when cancelled.
    std::function<std::optional<QString>(const QString&, const QString&, const QString&)> input;
    std::function<void(const QString&)> message;
};

// Geometry of one item of the category box (x relative to the item's left edge).
struct CategoryItemLayout {
    int background = 0xFFFFFF; // 0x00BBGGRR
    QRect square;              // filled with the category's colour
    int squareColour = 0;
    int numberX = 0; // "n." in grey
    int numberColour = 0x808080;
    int nameX = 0; // the name in black
};
CategoryItemLayout categoryItemLayout(const QRect& item, int index, int colour, bool selected);

class TerminEditor {
public:
    TerminEditor(Kalender& kal, SettingsRecord& settings);
    explicit TerminEditor(Session& session) : TerminEditor(session.kalender(), session.settings()) {}

    TerminFormData& form() { return form_; }
    const TerminFormData& form() const { return form_; }

    // The category box: "Keine Kategorie", then the categories in order.
    void setCategories(const KategorienListe& list);

    // ---- the dialog while it is shown
    // Prepares the page for showing and says which control gets the focus (with all its text selected).
    EditorFocus show();
    EditorKeyOutcome key(int qtKey, Qt::KeyboardModifiers mods, bool rightAltHeld = false);
    // A text field changed to `text`; true when it held one prefix character that became the category
    // (the field is then empty).
    bool textChanged(PrefixField field, const QString& text);
    void timeFieldFocused();
    // A character typed into the time field; applied to the form, the rest is for the window.
    QuickTimeAction timeFieldTyped(QChar ch, DialogClosing closing = DialogClosing::None);
    // "Laden...": the chosen file replaces the link; a cancelled chooser keeps it.
    void linkChosen(const std::optional<QString>& path);
    // The dialog closes (any result): t_checkable is remembered.
    void closed();
    // Why OK may not close the dialog as the form stands, with the control to go back to; empty when it
    // may. A new day colour without text would be dropped, so the user is told and keeps the dialog.
    struct OkRefusal {
        QString message;
        EditorFocus focus = EditorFocus::None;
    };
    OkRefusal refuseOk() const;

    // ---- series controls
    void loadSTTermin(const TTermin& e);
    void setSTTermin(TTermin& e) const;
    void resetSeriesControls(std::optional<double> day);

    // ---- TerminAendern: fill, let the caller show, then apply
    EditRequest beginEdit(TTermin& e, const QString& title);
    // Kinds 2 and 5: a colour from the chooser is stored at once, whatever the dialog's result.
    void colourChosen(TTermin& e, int colour) { e.TFcolor = colour; }
    EditEffects finishEdit(TTermin& e, bool ok);
    // Holidays and unknown kinds: the one-line input window's result.
    EditEffects finishInput(TTermin& e, bool ok, const QString& value);

    // The whole TerminAendern: true when the entry was changed.
    bool TerminAendern(TTermin& e, const QString& title, const EditorUi& ui, EditEffects* effects = nullptr);
    // Shows a prepared request and finishes the pending new entry.
    EditEffects runNew(const EditRequest& r, const EditorUi& ui);

    // ---- TerminLoeschen: the question, then the answer
    DeleteQuestion TerminLoeschen(const TTermin& e, std::optional<double> day) const;
    EditEffects answerDelete(TTermin& e, std::optional<double> day, DeleteChoice answer);
    EditEffects TerminLoeschen(TTermin& e, std::optional<double> day,
                               const std::function<DeleteChoice(const DeleteQuestion&)>& ask);

    // ---- new entries: each prepares a pending entry (or only the form), the caller shows the request and
    // reports the result through finishNew / finishNewInput.
    // `marked`: dates of the marked rows in row order.
    EditRequest newAppointment(double currentDay, std::span<const double> marked);
    EditRequest newMultiDay(std::span<const double> marked);
    EditRequest newDayColour(std::span<const double> marked);
    // `menuDay`: the current day when the command comes from the day menu; otherwise today.
    EditRequest newYearly(std::optional<double> menuDay = std::nullopt);
    EditRequest newSeries(double currentDay);
    EditRequest newHoliday(double currentDay);
    // `chooserIndex`/`chooserText`: the task-list chooser; items from index 3 on are named lists.
    EditRequest newTask(double currentDay, int chooserIndex, const QString& chooserText);
    TTermin* pending() { return pending_ ? &*pending_ : nullptr; }
    EditEffects finishNew(bool ok);
    EditEffects finishNewInput(bool ok, const QString& value);

private:
    enum class NewKind { None, Appointment, MultiDay, DayColour, Yearly, Series, Holiday, Task };
    int defaultCategory() const { return settings_.Form3.LBKat_Tag; }
    // Default category into the box when it is > 0 and an item; otherwise the box keeps its item.
    void defaultCategoryToBox();
    void showCategory(int k);
    void fillTaskLists();
    EditRequest marked(std::span<const double> days, NewKind kind);
    // A new entry filled in on the form alone (yearly date, series): the page shows without a pending entry.
    EditRequest newOnPage(EditorPage page, const QString& caption, NewKind kind);

    Kalender& kal_;
    SettingsRecord& settings_;
    TerminFormData form_;
    QuickTimeEntry quick_;
    std::optional<TTermin> pending_;
    NewKind newKind_ = NewKind::None;
    double pendingDay_ = 0;
};

} // namespace zf
