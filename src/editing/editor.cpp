/*
 * Holds the rules of the entry editor apart from its widgets: a form in memory is filled from an
 * entry, altered by keys and typing, and written back on OK. An edit runs beginEdit, the dialog,
 * closed and finishEdit, in the order TerminAendern keeps. A new entry starts in one of the new...
 * methods, which leave newKind_ and, for some kinds, pending_ behind; runNew shows the dialog or
 * input box and lets finishNew or finishNewInput turn them into a calendar entry. Results come
 * back as EditEffects, flags for the caller to act on.
 */
#include "editing/editor.h"

#include "core/calendarnames.h"

#include <algorithm>
#include <utility>

namespace zf {

namespace {

// One-line fields: a pasted line end means nothing there (exception tokens follow one another directly).
QString oneLine(QString s) {
    s.remove(u'\r');
    s.remove(u'\n');
    return s;
}

} // namespace

using namespace editor_text;

QString pageName(EditorPage p) {
    switch (p) {
    case EditorPage::Jaehrlich: return QStringLiteral("jährlicher Termin");
    case EditorPage::Serie: return QStringLiteral("Serientermin");
    case EditorPage::Aufgabe: return QStringLiteral("Aufgabe");
    case EditorPage::Termin: return QStringLiteral("Termin");
    case EditorPage::Mehrtaegig: return QStringLiteral("Mehrtägiger Termin");
    }
    return {};
}

QString pageHeading(EditorPage p, bool dayColour) {
    switch (p) {
    case EditorPage::Jaehrlich: return QStringLiteral("Jährlicher Termin");
    case EditorPage::Mehrtaegig: return dayColour ? QStringLiteral("Tagesfarbe") : pageName(p);
    default: return pageName(p);
    }
}

const QStringList& tageWochenItems() {
    static const QStringList l{QStringLiteral("Tage"), QStringLiteral("Wochen"), QStringLiteral("Monate")};
    return l;
}

const QStringList& wochentagItems() {
    static const QStringList l = [] {
        // The leading item puts dayName(1) at index 1, so index and day number agree.
        // everyWochentagItems has no such item and starts with dayName(1) at index 0.
        QStringList items{QStringLiteral("Tag")};
        for (int d = 1; d <= 7; ++d) items << dayName(d);
        return items;
    }();
    return l;
}

const QStringList& imMonateItems() {
    static const QStringList l = [] {
        // The item for no particular month takes index 0, so indexes 1 to 12 equal the month
        // number.
        QStringList items{QStringLiteral("im Monat")};
        for (int m = 1; m <= 12; ++m) items << QStringLiteral("im ") + monthName(m);
        return items;
    }();
    return l;
}

const QStringList& everyWochentagItems() {
    static const QStringList l = [] {
        QStringList items;
        for (int d = 1; d <= 7; ++d) items << dayName(d);
        // These two follow the seven days and so sit at indexes 7 and 8.
        return items << QStringLiteral("Werktag: Mo-Fr") << QStringLiteral("Wochenende: Sa+So");
    }();
    return l;
}

const QStringList& ruleChoiceItems() {
    // The two items "am" differ only in their position, 1 and 2, so the text alone cannot tell
    // which was chosen.
    static const QStringList l{QStringLiteral("alle"), QStringLiteral("am"), QStringLiteral("am"),
                               QStringLiteral("jeden")};
    return l;
}

std::optional<int> acceptSeriesNumber(const QString& text, int choice) {
    bool ok = false;
    const int n = text.trimmed().toInt(&ok);
    // toInt also fails on empty text, on trailing letters and on numbers too large for an int, so
    // these are refused just like 0 and negative numbers.
    if (!ok || n < 1) return std::nullopt;
    // Only the ordinal counted from the month's end has no upper bound.
    if (choice != 2 && n > kSeriesNumberMax) return std::nullopt;
    return n;
}

CategoryItemLayout categoryItemLayout(const QRect& item, int index, int colour, bool selected) {
    CategoryItemLayout l;
    l.background = selected ? 0xC0C0C0 : 0xFFFFFF;
    // A QRect made from two points includes both corners: from left + 4 to left + 20 the square is
    // 17 pixels wide and ends before the number at left + 25.
    l.square = QRect(QPoint(item.left() + 4, item.top() + 2), QPoint(item.left() + 20, item.bottom() - 2));
    l.squareColour = index == 0 ? 0 : colour;
    l.numberX = item.left() + 25;
    l.nameX = item.left() + 50;
    return l;
}

TerminEditor::TerminEditor(Kalender& kal, SettingsRecord& settings) : kal_(kal), settings_(settings) {}

void TerminEditor::setCategories(const KategorienListe& list) {
    // Item 0 stands for no category, hence one more than the list holds: ten categories allow the
    // values 0 to 10. A selection that a shorter list no longer has falls back to 0.
    form_.categoryItems = static_cast<int>(list.size()) + 1;
    if (form_.category >= form_.categoryItems) form_.category = 0;
}

void TerminEditor::showCategory(int k) {
    // A number without an item is ignored, so key can pass on its digit unchecked: with five
    // categories, Ctrl+8 leaves the selection as it is.
    if (k >= 0 && k < form_.categoryItems) form_.category = k;
}

void TerminEditor::defaultCategoryToBox() {
    const int k = defaultCategory();
    // A default of 0 keeps the current selection, where showCategory(0) would clear it.
    if (k > 0) showCategory(k);
}

// ------------------------------------------------------------------------------------------ dialog keys

EditorFocus TerminEditor::show() {
    switch (form_.page) {
    case EditorPage::Jaehrlich: return EditorFocus::textinput;
    case EditorPage::Serie: return EditorFocus::st_STermin;
    case EditorPage::Aufgabe: return EditorFocus::a_text;
    case EditorPage::Mehrtaegig: return EditorFocus::mt_text;
    case EditorPage::Termin:
        // An appointment that has text is opened for changing that text. Without text the time
        // goes to 0:00, replacing what beginEdit loaded, and the time field is made ready for its
        // first character before it gets the focus.
        if (!form_.t_text.isEmpty()) return EditorFocus::t_text;
        form_.t_time.setTime(0, 0);
        timeFieldFocused();
        return EditorFocus::t_time;
    }
    return EditorFocus::None;
}

// Tries the dialog's keys in a fixed order and changes the form directly. The result, the field to
// focus and whether the key was used up go back to the caller; a key that matches nothing returns
// an unchanged outcome.
EditorKeyOutcome TerminEditor::key(int qtKey, Qt::KeyboardModifiers mods, bool rightAltHeld) {
    EditorKeyOutcome out;
    const bool ctrl = mods.testFlag(Qt::ControlModifier);
    if (qtKey == Qt::Key_Escape) {
        out.result = EditorResult::Cancel;
        return out;
    }
    if (qtKey == Qt::Key_Return || qtKey == Qt::Key_Enter) {
        out.result = EditorResult::Ok;
        // Both forms of Enter mean OK, but only Ctrl+Enter is reported as used up.
        out.consumed = ctrl;
        return out;
    }
    // Windows reports AltGr as Ctrl+Alt, so without the right Alt test a character typed with
    // AltGr could be taken for a category key.
    if (ctrl && !rightAltHeld) {
        // Stays -1 when the key names no category. The circumflex gives 0, the digits 1 to 9 give
        // themselves and the digit 0 gives 10.
        int k = -1;
        if (qtKey == Qt::Key_AsciiCircum || qtKey == Qt::Key_Dead_Circumflex) k = 0;
        else if (qtKey >= Qt::Key_1 && qtKey <= Qt::Key_9) k = qtKey - Qt::Key_0;
        else if (qtKey == Qt::Key_0) k = 10;
        // The category keys go no further: a date or number field would take the digit, and a combo box or
        // date field would step its own value with the page keys.
        if (k >= 0) {
            showCategory(k);
            out.consumed = true;
            return out;
        }
    }
    if (qtKey == Qt::Key_PageDown) {
        // Stops at the last item instead of wrapping round: with eleven items, category 10 stays
        // 10. Page up stops at 0 in the same way.
        if (form_.category + 1 < form_.categoryItems) ++form_.category;
        out.consumed = true;
        return out;
    }
    if (qtKey == Qt::Key_PageUp) {
        if (form_.category > 0) --form_.category;
        out.consumed = true;
        return out;
    }
    if (ctrl && qtKey == Qt::Key_F) {
        // Used up on whichever page is open, but only a task has a due date to switch on and jump
        // to.
        out.consumed = true;
        if (form_.page == EditorPage::Aufgabe) {
            form_.a_due = true;
            out.focus = EditorFocus::a_date;
        }
        return out;
    }
    if (ctrl && qtKey == Qt::Key_Space) {
        form_.t_checkable = !form_.t_checkable;
        out.consumed = true;
    }
    return out;
}

// Copies the field's text into the form and treats a text of exactly one character as a possible
// category prefix. If it is one, the category is selected and the form's text emptied; true tells
// the caller that the form no longer matches what was typed. Longer text is just stored, even if
// it begins with a prefix.
bool TerminEditor::textChanged(PrefixField field, const QString& text) {
    QString& f = field == PrefixField::t_text ? form_.t_text : form_.mt_text;
    f = text;
    if (text.size() != 1) return false;
    const int k = prefixCategory(text.at(0));
    if (k == 0) return false;
    showCategory(k);
    f.clear();
    return true;
}

void TerminEditor::timeFieldFocused() {
    // Both have to start afresh together: quick_ interprets each character and t_time receives
    // those it passes on.
    quick_.focusIn();
    form_.t_time.focusIn();
}

QuickTimeAction TerminEditor::timeFieldTyped(QChar ch, DialogClosing closing) {
    // quick_ alone decides what the character means, and the lines below carry out its answer.
    // Midnight is set after typing and moving right, so it wins over both. A text to prepend goes
    // in front of what t_text already holds.
    QuickTimeAction a = quick_.typed(ch, closing);
    if (a.toTimeField) form_.t_time.type(ch);
    if (a.rightArrow) form_.t_time.right();
    if (a.midnight) form_.t_time.setTime(0, 0);
    if (a.category >= 0) showCategory(a.category);
    if (!a.prepend.isEmpty()) form_.t_text = a.prepend + form_.t_text;
    return a;
}

void TerminEditor::linkChosen(const std::optional<QString>& path) {
    // No value leaves the link alone, while an empty path clears it.
    if (path) form_.link = *path;
}

TerminEditor::OkRefusal TerminEditor::refuseOk() const {
    // Only a new day colour is held back for lack of text. A new appointment or span without text
    // passes here and is dropped later by finishNew.
    if (newKind_ == NewKind::DayColour && pending_ && form_.mt_text.isEmpty())
        return {kDayColourNeedsText, EditorFocus::mt_text};
    return {};
}

// The drivers call this after OK and Cancel alike, so the flag is remembered even from a cancelled
// dialog. newAppointment starts from it.
void TerminEditor::closed() { settings_.TerminForm.t_checkable_Tag = form_.t_checkable ? 1 : 0; }

// ------------------------------------------------------------------------------------------ series controls

void TerminEditor::loadSTTermin(const TTermin& e) {
    SeriesControls& s = form_.st;
    // STconfi packs the rule into one number, the choice in the thousands and its details below:
    // 1312 is choice 1 with jederWochentag 3 and imMonate 12. setSTTermin packs it the same way,
    // so both must change together.
    s.choice = e.STconfi / 1000;
    const int l = e.STconfi % 1000;
    switch (s.choice) {
    case 0:
        s.alleTageZahl = e.STconfiNumber;
        s.tageWochen = l;
        break;
    case 1:
        s.jederAnz = e.STconfiNumber;
        s.jederWochentag = l / 100;
        s.imMonate = l % 100;
        break;
    case 2:
        s.amLetztenZahl = e.STconfiNumber;
        s.amLetztenTag = l / 100;
        s.amLetztenIm = l % 100;
        break;
    // This rule has no count and uses the whole remainder: 3007 gives 7.
    case 3: s.everyWochentag = l; break;
    default: break;
    }
    s.startdate = wholeDay(e.DatumZeit);
    s.enddate = wholeDay(e.DatumZeitEnde);
    s.zeit = timeFraction(e.DatumZeit);
    s.mitEnde = e.checkable;
    s.sTermin = e.Text;
    s.exception = e.STException;
}

void TerminEditor::setSTTermin(TTermin& e) const {
    const SeriesControls& s = form_.st;
    e.k = form_.category;
    // Day and time share one number: day 45000 and fraction 0.75 become 45000.75, which
    // loadSTTermin takes apart again.
    e.DatumZeit = wholeDay(s.startdate) + s.zeit;
    e.DatumZeitEnde = wholeDay(s.enddate);
    e.checkable = s.mitEnde;
    e.Text = s.sTermin;
    e.STException = oneLine(s.exception);
    e.Links = oneLine(form_.link);
    // The switch adds the details to the thousands: choice 1 with 3 and 12 gives 1000 + 300 + 12 =
    // 1312. The month part has to stay below 100, or it would run into the weekday.
    e.STconfi = s.choice * 1000;
    switch (s.choice) {
    case 0:
        e.STconfiNumber = s.alleTageZahl;
        e.STconfi += s.tageWochen;
        break;
    case 1:
        e.STconfiNumber = s.jederAnz;
        e.STconfi += s.jederWochentag * 100 + s.imMonate;
        break;
    case 2:
        e.STconfiNumber = s.amLetztenZahl;
        e.STconfi += s.amLetztenTag * 100 + s.amLetztenIm;
        break;
    // No count is written for this rule; STconfiNumber keeps the value it had.
    case 3: e.STconfi += s.everyWochentag; break;
    default: break;
    }
}

void TerminEditor::resetSeriesControls(std::optional<double> day) {
    SeriesControls& s = form_.st;
    form_.page = EditorPage::Serie;
    s.choice = 0;
    // The counts start at 1, the smallest number acceptSeriesNumber lets through.
    s.alleTageZahl = s.jederAnz = s.amLetztenZahl = 1;
    s.tageWochen = 0;
    s.jederWochentag = 0;
    s.imMonate = 0;
    const double now = kal_.clock().nowLocalDouble();
    s.startdate = wholeDay(day ? *day : now);
    s.enddate = wholeDay(now);
    s.mitEnde = false;
    s.sTermin.clear();
    s.exception.clear();
}

// ------------------------------------------------------------------------------------------ edit

void TerminEditor::fillTaskLists() {
    // Built anew on each call: every list name of a living task once, in the order they are met. A
    // list whose last task was deleted therefore drops out.
    form_.CBListeItems.clear();
    for (const auto& t : kal_.termine())
        if (t->Typ == kAufgabe && !t->isDeleted() && !t->Liste.isEmpty() &&
            !form_.CBListeItems.contains(t->Liste))
            form_.CBListeItems.append(t->Liste);
}

// Fills the form from the entry and tells the caller what to show: a message, an input box or the
// dialog. The entry itself is not changed here; that waits for finishEdit or finishInput.
EditRequest TerminEditor::beginEdit(TTermin& e, const QString& title) {
    EditRequest r;
    if (kal_.isReadOnly(e)) {
        r.show = EditRequest::Show::Message;
        // The shared text begins with a space, which is cut off for the message. Returning here
        // leaves the form untouched.
        r.message = readOnlyEntryText(e).trimmed();
        return r;
    }
    form_.caption = title;
    form_.link = e.Links;
    showCategory(e.k);
    switch (e.Typ) {
    case kNormal:
        form_.page = EditorPage::Termin;
        form_.T_date = wholeDay(e.DatumZeit);
        form_.t_time.setFraction(timeFraction(e.DatumZeit));
        form_.t_text = e.Text;
        form_.t_checked = e.checked;
        form_.t_checkable = e.checkable;
        break;
    case kJaehrlich:
        form_.page = EditorPage::Jaehrlich;
        form_.dateinput = wholeDay(e.DatumZeit);
        form_.textinput = e.Text;
        break;
    case kMehrtaegig:
    case kTagesfarbe:
        form_.page = EditorPage::Mehrtaegig;
        // Spans and day colours share one page; this flag tells them apart.
        form_.dayColour = e.Typ == kTagesfarbe;
        form_.mt_startdate = wholeDay(e.DatumZeit);
        form_.mt_enddate = wholeDay(e.DatumZeitEnde);
        form_.mt_text = e.Text;
        r.colourChooser = true;
        r.colour = e.TFcolor;
        r.colourCaption = e.Typ == kTagesfarbe ? kDayColourCaption : kSpanColourCaption;
        break;
    case kSerie:
        // loadSTTermin fills only the controls of the stored rule. The reset before it keeps
        // counts from an earlier series from showing up under the other rules.
        resetSeriesControls(std::nullopt);
        loadSTTermin(e);
        form_.page = EditorPage::Serie;
        break;
    case kAufgabe:
        form_.page = EditorPage::Aufgabe;
        form_.a_date = wholeDay(e.DatumZeit);
        form_.a_text = e.Text;
        form_.a_due = e.checkable;
        form_.a_checked = e.checked;
        fillTaskLists();
        form_.CBListeText = e.Liste;
        break;
    default:
        // Kinds without a page, holidays among them, can only have their text changed.
        r.show = EditRequest::Show::InputBox;
        r.inputCaption = kChangeCaption;
        r.inputPrompt = kChangePrompt;
        r.inputValue = e.Text;
        break;
    }
    return r;
}

// Writes the form back into the entry according to its kind, not the page shown, and reports what
// has to be refreshed. finishNew uses it too, for entries that are not in the calendar yet.
EditEffects TerminEditor::finishEdit(TTermin& e, bool ok) {
    EditEffects ef;
    ef.confirmed = ok;
    const bool spanKind = e.Typ == kMehrtaegig || e.Typ == kTagesfarbe;
    if (!ok) {
        // Cancel leaves the entry's fields alone, yet for yearly entries, series, tasks and kinds
        // without a page the day index is still cleared.
        if (e.Typ != kNormal && !spanKind) kal_.clearDays();
        return ef;
    }
    switch (e.Typ) {
    case kNormal:
        e.DatumZeit = wholeDay(form_.T_date) + form_.t_time.fraction();
        e.k = form_.category;
        e.Text = form_.t_text;
        e.checkable = form_.t_checkable;
        e.checked = form_.t_checked;
        e.Links = oneLine(form_.link);
        ef.clearSelectedEntry = ef.refill = ef.repaint = ef.alarmRefresh = true;
        break;
    case kJaehrlich:
        e.DatumZeit = wholeDay(form_.dateinput);
        e.Text = form_.textinput;
        e.k = form_.category;
        break;
    case kMehrtaegig:
    case kTagesfarbe:
        e.DatumZeit = wholeDay(form_.mt_startdate);
        // An end before the start is raised to the start, so a span covers at least one day: start
        // 100 and end 98 are stored as 100 to 100.
        e.DatumZeitEnde = std::max<double>(wholeDay(form_.mt_enddate), e.DatumZeit);
        e.k = form_.category;
        e.Text = form_.mt_text;
        e.Links = oneLine(form_.link);
        ef.clearSelectedEntry = ef.refill = ef.repaint = ef.alarmRefresh = true;
        break;
    case kSerie:
        setSTTermin(e);
        ef.repaint = ef.alarmRefresh = true;
        break;
    case kAufgabe:
        e.k = form_.category;
        e.DatumZeit = wholeDay(form_.a_date);
        e.Text = form_.a_text;
        e.checkable = form_.a_due;
        e.checked = form_.a_checked;
        e.Links = oneLine(form_.link);
        e.Liste = form_.CBListeText;
        ef.taskListsRefresh = ef.alarmRefresh = true;
        break;
    default:
        // Other kinds have no page; their edit goes through finishInput.
        ef.confirmed = false;
        return ef;
    }
    e.changed(kal_.clock());
    ef.dataChanged = true;
    // The day index was built with the old values, so it has to go after a confirmed edit.
    kal_.clearDays();
    return ef;
}

EditEffects TerminEditor::finishInput(TTermin& e, bool ok, const QString& value) {
    EditEffects ef;
    ef.confirmed = ok;
    if (ok) {
        e.Text = value;
        e.changed(kal_.clock());
        ef.dataChanged = ef.alarmRefresh = true;
    }
    // Cleared after Cancel too, although only OK replaces the text.
    kal_.clearDays();
    return ef;
}

// Runs a whole edit through the callbacks in ui and returns whether it was confirmed. Callbacks
// may be empty: a missing input or runDialog counts as Cancel, a missing message is skipped.
// effects may be null.
bool TerminEditor::TerminAendern(TTermin& e, const QString& title, const EditorUi& ui, EditEffects* effects) {
    const EditRequest r = beginEdit(e, title);
    EditEffects ef;
    if (r.show == EditRequest::Show::Message) {
        if (ui.message) ui.message(r.message);
    } else if (r.show == EditRequest::Show::InputBox) {
        const std::optional<QString> v =
            ui.input ? ui.input(r.inputCaption, r.inputPrompt, r.inputValue) : std::nullopt;
        ef = finishInput(e, v.has_value(), v.value_or(QString()));
    } else {
        // The colour is asked for before the dialog opens and goes in through colourChosen;
        // finishEdit does not write it.
        if (r.colourChooser && ui.chooseColour)
            if (const std::optional<int> c = ui.chooseColour(r.colour, r.colourCaption)) colourChosen(e, *c);
        const bool ok = ui.runDialog && ui.runDialog();
        closed();
        ef = finishEdit(e, ok);
    }
    ef.moveStateOff = r.moveStateOff;
    if (effects) *effects = ef;
    return ef.confirmed;
}

// Takes the request a new... method returned and brings it to an end. Each path finishes in
// finishNew or finishNewInput, even when nothing was shown, so newKind_ is back at None
// afterwards.
EditEffects TerminEditor::runNew(const EditRequest& r, const EditorUi& ui) {
    switch (r.show) {
    case EditRequest::Show::Message:
        if (ui.message) ui.message(r.message);
        return finishNew(false);
    case EditRequest::Show::Nothing: return finishNew(false);
    case EditRequest::Show::InputBox: {
        const std::optional<QString> v =
            ui.input ? ui.input(r.inputCaption, r.inputPrompt, r.inputValue) : std::nullopt;
        return finishNewInput(v.has_value(), v.value_or(QString()));
    }
    case EditRequest::Show::Dialog: break;
    }
    // The colour goes straight into the waiting entry, so there must be one.
    if (r.colourChooser && ui.chooseColour && pending())
        if (const std::optional<int> c = ui.chooseColour(r.colour, r.colourCaption))
            colourChosen(*pending(), *c);
    const bool ok = ui.runDialog && ui.runDialog();
    closed();
    EditEffects ef = finishNew(ok);
    ef.moveStateOff = r.moveStateOff;
    return ef;
}

// ------------------------------------------------------------------------------------------ delete

EditEffects TerminEditor::TerminLoeschen(TTermin& e, std::optional<double> day,
                                         const std::function<DeleteChoice(const DeleteQuestion&)>& ask) {
    // ask is called unchecked and must hold a function, unlike the callbacks in EditorUi.
    return answerDelete(e, day, ask(TerminLoeschen(e, day)));
}

DeleteQuestion TerminEditor::TerminLoeschen(const TTermin& e, std::optional<double> day) const {
    return deleteQuestion(e, day);
}

EditEffects TerminEditor::answerDelete(TTermin& e, std::optional<double> day, DeleteChoice answer) {
    const DeleteOutcome o = applyDeleteAnswer(kal_, e, day, answer);
    EditEffects ef;
    ef.confirmed = ef.dataChanged = o.confirmed;
    ef.taskListsRefresh = o.taskListsRefresh;
    ef.emptyTaskLists = o.emptyTaskLists;
    return ef;
}

// ------------------------------------------------------------------------------------------ new entries

EditRequest TerminEditor::newAppointment(double currentDay, std::span<const double> marked) {
    // Two or more marked days make this a span. A single marked day counts as little as none:
    // currentDay decides.
    if (marked.size() >= 2) return newMultiDay(marked);
    // The entry waits in pending_, outside the calendar, until finishNew appends it; after Cancel
    // it is simply dropped.
    pending_ = kal_.newTermin();
    pending_->Typ = kNormal;
    pending_->DatumZeit = wholeDay(currentDay);
    pending_->k = defaultCategory();
    pending_->checkable = settings_.TerminForm.t_checkable_Tag == 1;
    newKind_ = NewKind::Appointment;
    pendingDay_ = wholeDay(currentDay);
    return beginEdit(*pending_, kNewAppointment);
}

// Shared by spans and day colours. days must not be empty, since front() needs an element; both
// callers check that first.
EditRequest TerminEditor::marked(std::span<const double> days, NewKind kind) {
    // The unbroken run of marked rows from the first one; rows are consecutive dates.
    const int first = wholeDay(days.front());
    int last = first;
    // A gap or a repeated day ends the run: 100, 101, 103 gives 100 to 101.
    for (std::size_t n = 1; n < days.size() && wholeDay(days[n]) == last + 1; ++n) last = wholeDay(days[n]);
    pending_ = kal_.newTermin();
    pending_->Typ = kind == NewKind::DayColour ? kTagesfarbe : kMehrtaegig;
    pending_->DatumZeit = first;
    pending_->DatumZeitEnde = std::max(first, last);
    pending_->k = defaultCategory();
    newKind_ = kind;
    pendingDay_ = first;
    return beginEdit(*pending_, kind == NewKind::DayColour ? kNewDayColour : kNewAppointment);
}

EditRequest TerminEditor::newMultiDay(std::span<const double> days) {
    if (days.size() < 2) {
        EditRequest r;
        r.show = EditRequest::Show::Message;
        r.moveStateOff = false;
        r.message = kNeedTwoDays;
        return r;
    }
    return marked(days, NewKind::MultiDay);
}

EditRequest TerminEditor::newDayColour(std::span<const double> days) {
    if (days.empty()) {
        EditRequest r;
        // One day is enough for a colour, where a span needs two. With none marked nothing
        // appears, and runNew closes the request as not confirmed.
        r.show = EditRequest::Show::Nothing;
        r.moveStateOff = false;
        return r;
    }
    return marked(days, NewKind::DayColour);
}

EditRequest TerminEditor::newYearly(std::optional<double> menuDay) {
    // A yearly entry lives only in the form until OK. Dropping a waiting entry keeps pending()
    // from offering one that belongs to another command.
    pending_.reset();
    form_.dateinput = wholeDay(menuDay ? *menuDay : kal_.clock().nowLocalDouble());
    form_.textinput.clear();
    return newOnPage(EditorPage::Jaehrlich, kNewYearly, NewKind::Yearly);
}

EditRequest TerminEditor::newSeries(double currentDay) {
    pending_.reset();
    resetSeriesControls(currentDay);
    form_.link.clear();
    return newOnPage(EditorPage::Serie, kNewSeries, NewKind::Series);
}

EditRequest TerminEditor::newOnPage(EditorPage page, const QString& caption, NewKind kind) {
    defaultCategoryToBox();
    form_.page = page;
    form_.caption = caption;
    newKind_ = kind;
    EditRequest r;
    r.moveStateOff = false;
    return r;
}

EditRequest TerminEditor::newHoliday(double currentDay) {
    pending_.reset();
    newKind_ = NewKind::Holiday;
    // The input box supplies only the text, so the day is kept here for finishNewInput.
    pendingDay_ = wholeDay(currentDay);
    EditRequest r;
    r.show = EditRequest::Show::InputBox;
    r.moveStateOff = false;
    r.inputCaption = kHolidayCaption;
    r.inputPrompt = kHolidayPrompt;
    return r;
}

EditRequest TerminEditor::newTask(double currentDay, int chooserIndex, const QString& chooserText) {
    pending_ = kal_.newTermin();
    pending_->Typ = kAufgabe;
    pending_->DatumZeit = wholeDay(currentDay);
    pending_->k = defaultCategory();
    // The first three chooser items are views, not lists.
    if (chooserIndex >= 3) pending_->Liste = chooserText;
    newKind_ = NewKind::Task;
    pendingDay_ = wholeDay(currentDay);
    // beginEdit copies Liste into the form, so a list picked in the chooser comes up already
    // filled in.
    return beginEdit(*pending_, kNewTask);
}

EditEffects TerminEditor::finishNew(bool ok) {
    EditEffects ef;
    // Taking the kind out first makes a second call find None and add nothing.
    const NewKind kind = std::exchange(newKind_, NewKind::None);
    std::optional<TTermin> t = std::move(pending_);
    // A moved-from optional still holds a value; only the reset makes pending_ empty.
    pending_.reset();

    switch (kind) {
    case NewKind::Appointment:
    case NewKind::MultiDay:
    case NewKind::DayColour:
    case NewKind::Task: {
        if (!t) return ef;
        // The form has to be copied into the entry before its text is tested below. The returned
        // effects are dropped, since a new entry sets flags of its own.
        if (ok) finishEdit(*t, true);
        // An entry without text is not kept, even after OK.
        const bool keep = ok && !t->Text.isEmpty();
        if (kind == NewKind::Task) {
            // The chooser and the lists are refreshed and the store saved whatever the result.
            ef.fillTaskChooser = ef.taskListsRefresh = ef.dataChanged = ef.focusDayList = true;
            if (keep) {
                ef.added = &kal_.append(std::move(*t));
                ef.confirmed = ef.refill = true;
            }
            return ef;
        }
        if (!keep) return ef;
        // append returns the stored entry, which added points to; t has been moved from and must
        // not be read again.
        ef.added = &kal_.append(std::move(*t));
        // A new span or day colour changes how the others stack, so those values are computed
        // again; an appointment has no part in them.
        if (kind != NewKind::Appointment) kal_.resetWorkingValues();
        kal_.clearDays();
        ef.confirmed = ef.refill = ef.taskListsRefresh = ef.dataChanged = true;
        ef.retakeCurrentDay = kind == NewKind::Appointment;
        ef.focusDayList = kind == NewKind::MultiDay;
        return ef;
    }
    case NewKind::Yearly: {
        // Text is required here, whereas a series below is added on OK alone.
        if (!ok || form_.textinput.isEmpty()) return ef;
        TTermin n = kal_.newTermin();
        n.Typ = kJaehrlich;
        n.DatumZeit = wholeDay(form_.dateinput);
        n.Text = form_.textinput;
        n.k = form_.category;
        ef.added = &kal_.append(std::move(n));
        kal_.clearDays();
        ef.confirmed = ef.rebuildYearlyList = ef.refillIfCalendarVisible = ef.dataChanged = true;
        return ef;
    }
    case NewKind::Series: {
        if (!ok) return ef;
        TTermin n = kal_.newTermin();
        n.Typ = kSerie;
        setSTTermin(n);
        ef.added = &kal_.append(std::move(n));
        kal_.clearDays();
        ef.confirmed = ef.dataChanged = ef.refill = true;
        return ef;
    }
    case NewKind::Holiday:
    case NewKind::None: break;
    }
    return ef;
}

EditEffects TerminEditor::finishNewInput(bool ok, const QString& value) {
    EditEffects ef;
    // The exchange runs before ok is tested, so the kind is cleared after Cancel as well. Any kind
    // but a holiday adds nothing here.
    if (std::exchange(newKind_, NewKind::None) != NewKind::Holiday || !ok) return ef;
    TTermin n = kal_.newTermin();
    n.Typ = kFeiertag;
    n.DatumZeit = pendingDay_;
    n.Text = value;
    n.k = defaultCategory();
    ef.added = &kal_.append(std::move(n));
    ef.confirmed = ef.refill = ef.dataChanged = true;
    return ef;
}

} // namespace zf
