/*
 * Turns pointer events, keys and menu commands on the day list into state changes and a list of
 * effects that the caller carries out. The state is the rows with their marks, the current row,
 * the current day and the running mouse move, keyboard move or duplicate mode; the selected entry
 * is an index stored on the day itself. When the row changes, selectionChanged brings the current
 * day into line and drops the old selection. After a change to the entries, refill rebuilds the
 * rows, so a day pointer taken earlier must be fetched again with currentDay. Edits and deletions
 * run in two halves: a request goes out as an effect, and editFinished or answerDelete continues
 * from the remembered origin.
 */
#include "editing/interaction.h"

#include "core/calendarnames.h"
#include "editing/deletion.h"

#include <algorithm>
#include <cstdlib>

namespace zf {

namespace {

// Longest gap, in the ticks of the pointer events, between the last press and a double click for
// that press position to still count.
constexpr qint64 kDoubleClickWindow = 400;
constexpr qint64 kRightGestureWindow = 1000;
// Width of the active strip at each end of an entry's rectangle: the done box on the left, the
// link on the right.
constexpr int kGrip = 12;

bool inside(const TRect& r, int x, int y) { return HitMap::inside(r, x, y); }

// The list takes the rows and shows the current row whole: a command placed it there.
constexpr effect::SyncList kReveal{.reveal = true};

effect::RunCommand runCommand(Command c, double date) { return {.command = c, .date = date}; }

// One save per command is enough, even when two steps each ask for it.
void dataChanged(Effects& out) {
    for (const Effect& e : out)
        if (std::holds_alternative<effect::DataChanged>(e)) return;
    out.push_back(effect::DataChanged{});
}

// Joins the effects of a sub-step to those of the caller in their order. DataChanged goes through
// dataChanged, so one already in `out` is not repeated.
void append(Effects& out, Effects more) {
    for (Effect& e : more) {
        if (std::holds_alternative<effect::DataChanged>(e)) dataChanged(out);
        else out.push_back(std::move(e));
    }
}

// True means that the day may be dereferenced and its termine indexed with selectedTermin. A null
// day, -1 and an index beyond a shortened list all give false.
bool validSelection(const TTag* day) {
    return day && day->selectedTermin >= 0 && day->selectedTermin < static_cast<int>(day->termine.size());
}

} // namespace

// Fills the row texts with no earlier top or current row to find again. The current day is set
// later, by the first selectionChanged with a valid row.
DayListInteraction::DayListInteraction(Kalender& kal, DayRange range, InteractionConfig config)
    : kal_(kal), range_(range), config_(std::move(config)) {
    rows_ = fillRows(range_, {}, {}).rows;
}

// Fetched from the calendar on every call, because refill and clearDays may replace the days. Null
// until a row has become current.
TTag* DayListInteraction::currentDay() { return hasCurrentDay_ ? kal_.getDay(currentDate_) : nullptr; }

std::vector<double> DayListInteraction::markedDates() const {
    std::vector<double> out;
    out.reserve(marked_.size());
    for (int r : marked_) out.push_back(dateOfRow(r));
    return out;
}

int DayListInteraction::selectedTermin() {
    TTag* day = currentDay();
    return day ? day->selectedTermin : -1;
}

// Brings the remembered rows back into the list after it changed. A negative current_ means no
// current row and is left alone; with no rows at all, current_ becomes -1 and top_ 0.
void DayListInteraction::clampRows() {
    const int n = rowCount();
    top_ = std::clamp(top_, 0, std::max(0, n - 1));
    if (current_ >= n) current_ = n - 1;
    std::erase_if(marked_, [n](int r) { return r < 0 || r >= n; });
}

// Changes the marks and the row, but not the current day: each caller follows with
// selectionChanged.
void DayListInteraction::markOnly(int row) {
    marked_.assign(1, row);
    current_ = row;
}

// Takes over the state that the list itself reports, so no SyncList goes back. The marks are
// sorted and made unique because clickRow and extendList insert with upper_bound, which needs
// sorted rows.
Effects DayListInteraction::setListState(std::vector<int> marked, int current, int top) {
    std::sort(marked.begin(), marked.end());
    marked.erase(std::unique(marked.begin(), marked.end()), marked.end());
    marked_ = std::move(marked);
    current_ = current;
    top_ = top;
    clampRows();
    return selectionChanged();
}

// Shift replaces the marks by the run from the current row to the clicked one, which then becomes
// the start of the next run: with row 5 current, Shift on 8 marks 5 to 8, and Shift on 6 after
// that marks 6 to 8. Ctrl flips one mark, and the row becomes current even when its mark was taken
// away.
Effects DayListInteraction::clickRow(int row, Qt::KeyboardModifiers mods) {
    if (row < 0 || row >= rowCount()) return {};
    if (mods & Qt::ShiftModifier) {
        const int anchor = current_ >= 0 ? current_ : row;
        marked_.clear();
        for (int r = std::min(anchor, row); r <= std::max(anchor, row); ++r) marked_.push_back(r);
    } else if (mods & Qt::ControlModifier) {
        auto it = std::find(marked_.begin(), marked_.end(), row);
        if (it != marked_.end()) marked_.erase(it);
        else marked_.insert(std::upper_bound(marked_.begin(), marked_.end(), row), row);
    } else {
        marked_.assign(1, row);
    }
    current_ = row;
    Effects out{effect::SyncList{}};
    append(out, selectionChanged());
    return out;
}

// Makes the day of the current row the current day. Without a valid row the old current day stays.
// If the date is the same, the selected entry survives and just the date panel and month strip are
// sent, so calling this again after a refill does no harm to the selection.
Effects DayListInteraction::selectionChanged() {
    lastActivity_ = kal_.clock().nowUtc().toMSecsSinceEpoch();
    Effects out;
    if (current_ < 0 || current_ >= rowCount()) return out;
    const int d = dateOfRow(current_);
    if (!hasCurrentDay_ || d != currentDate_) {
        // Both the day left and the day entered lose their selection; otherwise coming back to a
        // day would show an old one.
        if (hasCurrentDay_) kal_.getDay(currentDate_)->selectedTermin = -1;
        entryMenuTarget_ = -1;
        hasCurrentDay_ = true;
        currentDate_ = d;
        kal_.getDay(d)->selectedTermin = -1;
        out.push_back(effect::Repaint{});
    }
    out.push_back(effect::DatePanel{datePanelText(d)});
    out.push_back(effect::MonthStrip{static_cast<double>(d)});
    return out;
}

// Tells whether the key commands may stop at this entry: its filter must show it and, once the day
// is painted, it must have found room in the row.
bool DayListInteraction::isVisible(const TTermin& t) const {
    if (!isShown(t)) return false;
    // A row not painted on the served surface (yet) hides nothing that its filter shows.
    if (!hits_ || !hasCurrentDay_ || !hits_->painted(currentDate_)) return true;
    return hits_->find(currentDate_, &t) != nullptr;
}

// Null when there is no hit map, no current day or no painted rectangle for the entry. The result
// points into the hit that was found, so use it at once and don't store it.
const TRect* DayListInteraction::rectOf(const TTermin* t) const {
    if (!hits_ || !hasCurrentDay_) return nullptr;
    const EntryHit* h = hits_->find(currentDate_, t);
    return h ? &h->rect : nullptr;
}

// Searches the current day only, so a point on another day's entry gives -1. Where rectangles
// overlap, the first in termine order wins.
int DayListInteraction::hitFirst(int x, int y) {
    TTag* day = currentDay();
    if (!day) return -1;
    for (std::size_t i = 0; i < day->termine.size(); ++i)
        if (const TRect* r = rectOf(day->termine[i]); r && inside(*r, x, y)) return static_cast<int>(i);
    return -1;
}

// Accepts -1 for no entry and doesn't check the index. The menu target is cleared because menuEdit
// and menuDelete prefer it to the selection.
void DayListInteraction::select(int termin, Effects& out) {
    if (TTag* day = currentDay()) day->selectedTermin = termin;
    entryMenuTarget_ = -1;
    out.push_back(effect::Repaint{});
}

// Leaves the selection as it is, and returns no effects, when the current day has no shown entry
// with this TUID.
Effects DayListInteraction::selectEntry(const QString& tuid) {
    Effects out;
    TTag* day = currentDay();
    if (!day) return out;
    for (std::size_t i = 0; i < day->termine.size(); ++i)
        if (day->termine[i]->TUID == tuid && isShown(*day->termine[i])) {
            select(static_cast<int>(i), out);
            break;
        }
    return out;
}

void DayListInteraction::toggleChecked(TTermin& t, Effects& out) {
    t.checked = !t.checked;
    t.changed(kal_.clock());
    out.push_back(effect::TaskListsRefresh{});
    dataChanged(out);
    out.push_back(effect::Repaint{});
}

// The right button selects the entry under the pointer and asks for its menu, then moves to the
// pressed row. The left button selects an entry on the first press and starts a move on a press on
// the entry already selected. The press position is kept for doubleClick, and the right button's
// tick and position for the gesture in move and release.
Effects DayListInteraction::press(const PointerEvent& e) {
    Effects out;
    lastPressTick_ = e.tick;
    lastPressX_ = e.x;
    lastPressY_ = e.y;
    TTag* day = currentDay();
    if (e.button == Button::Right) {
        rightPressTick_ = e.tick;
        rightPressX_ = e.x;
        rightPressY_ = e.y;
        rightPressHit_ = false;
        // This press has already asked for the entry menu; rightPressHit_ keeps release from
        // asking for a second one.
        if (const int h = hitFirst(e.x, e.y); h >= 0) {
            rightPressHit_ = true;
            select(h, out);
            out.push_back(effect::OpenEntryMenu{e.x + 50, e.y + 75, std::nullopt});
        }
        // Two or more marked rows survive a right press, so that contextMenuRequest can offer the
        // day menu for all of them.
        if (marked_.size() <= 1 && e.row >= 0 && e.row < rowCount()) {
            markOnly(e.row);
            out.push_back(effect::SyncList{});
            append(out, selectionChanged());
            out.push_back(effect::FocusList{});
        }
        return out;
    }
    if (e.button != Button::Left) return out;
    if (!day) return out;
    bool hit = false;
    for (std::size_t i = 0; i < day->termine.size(); ++i) {
        TTermin* t = day->termine[i];
        const TRect* hitRect = rectOf(t);
        if (!hitRect || !inside(*hitRect, e.x, e.y)) continue;
        const TRect& r = *hitRect;
        hit = true;
        // The strip at the right end is left out so that a link can still be clicked on a selected
        // entry. With right = 200, x up to 187 starts a move, while 189 to 199 is the link zone of
        // an entry without a shifted box.
        if (e.x < r.right - kGrip && day->selectedTermin == static_cast<int>(i) && !kal_.isReadOnly(*t)) {
            movedEntry_ = kal_.indexOf(t);
            movedText_ = t->Text;
            moveStart_ = e.row;
            // The day is remembered separately because a keyboard move changes the current day on
            // its way, and applyMove needs the one the entry came from.
            moveSourceDate_ = currentDate_;
            moving_ = true;
            moveByKeyboard_ = false;
            out.push_back(effect::DragCursor{});
            return out;
        }
        select(static_cast<int>(i), out);
        // A series with a done box keeps its box at the right end, so its link zone sits further left.
        const int end = t->Typ == kSerie && t->checkable ? r.right - 20 : r.right;
        if (!t->Links.isEmpty() && end - kGrip < e.x && e.x < end) out.push_back(effect::OpenUrl{t->Links});
        // Reached when the press did not start a move, so a press on the box of an entry that is
        // selected and movable drags it instead of toggling it.
        if (t->checkable && r.left < e.x && e.x < r.left + kGrip) toggleChecked(*t, out);
    }
    // A press beside the entries drops the selection. The mark for entries that found no room is
    // tested here, as it belongs to no single entry.
    if (!hit) {
        day->selectedTermin = -1;
        out.push_back(effect::Repaint{});
        if (hits_ && hits_->moreAt(currentDate_, e.x, e.y)) {
            out.push_back(effect::ShowHiddenEntries{currentDate_, e.x, e.y});
        }
    }
    return out;
}

// Every edit request passes through here. The origin waits in pendingEdit_ until editFinished,
// which decides by it what to reset; a running move ends because the dialog takes over.
effect::EditEntry DayListInteraction::editEffect(int index, EditOrigin origin) {
    moving_ = false;
    pendingEdit_ = origin;
    return {index, QStringLiteral("Termin ändern..."), static_cast<double>(currentDate_)};
}

// Takes an index into the calendar, not into the day. It counts as an edit by key, so editFinished
// clears the selection without a refill.
Effects DayListInteraction::editEntry(int index) {
    Effects out;
    if (index < 0 || index >= kal_.count() || !hasCurrentDay_) return out;
    out.push_back(editEffect(index, EditOrigin::Key));
    return out;
}

// Follows both drags. The right one records its distance, horizontal plus vertical, as long as the
// gesture window is open; a tick of 0 means that no right press is pending.
Effects DayListInteraction::move(const PointerEvent& e) {
    Effects out;
    if (rightPressTick_ != 0 && e.tick - rightPressTick_ < kRightGestureWindow)
        rightDrag_ = std::abs(e.x - rightPressX_) + std::abs(e.y - rightPressY_);
    if (moving_ && !moveByKeyboard_) {
        // -1 stands for a pointer outside the rows. The list is repainted when the target row
        // changes, while the hint follows every movement.
        const int target = e.row >= 0 && e.row < rowCount() ? e.row : -1;
        if (target != moveTarget_) {
            moveTarget_ = target;
            out.push_back(effect::Repaint{});
        }
        out.push_back(effect::ShowHint{e.x + 10, e.y, movedText_});
        out.push_back(effect::DragCursor{});
    }
    return out;
}

// Ends what press began. The right button yields the year overview, a menu or nothing; the left
// button drops a moved entry and then tests the note symbol.
Effects DayListInteraction::release(const PointerEvent& e) {
    Effects out{effect::HideHint{}};
    if (e.button == Button::Right) {
        const int dx = e.x - rightPressX_;
        // A quick, nearly level stroke to the right: 101 to 499 across, less than 70 up or down,
        // in under 1000 ticks. A stroke of 150 across and 20 down after 600 ticks opens the
        // overview. With 80 down it fails, and if move recorded that distance, 230, the day menu
        // is held back too.
        const bool overview = rightPressTick_ != 0 && e.tick - rightPressTick_ < kRightGestureWindow &&
                              100 < dx && dx < 500 && std::abs(e.y - rightPressY_) < 70;
        if (overview) out.push_back(effect::OpenYearOverview{});
        // The menu request comes before the reset, so that a long right drag suppresses the day menu.
        else if (!rightPressHit_) append(out, contextMenuRequest());
        rightPressTick_ = 0;
        rightDrag_ = 0;
        rightPressHit_ = false;
        return out;
    }
    if (e.button != Button::Left) return out;
    if (moving_) {
        moving_ = false;
        moveTarget_ = -1;
        out.push_back(effect::NormalCursor{});
        // A drop on the starting row just repaints, and one outside the rows leaves the entry
        // where it was.
        const int target = e.row >= 0 && e.row < rowCount() ? e.row : -1;
        if (target == moveStart_) out.push_back(effect::Repaint{});
        else if (target >= 0) applyMove(target, false, out);
    }
    moving_ = false;
    out.push_back(effect::NormalCursor{});
    // Taken after the drop, since applyMove may have rebuilt the days.
    TTag* day = currentDay();
    const int nx = config_.noteSymbolX, ny = config_.noteSymbolY;
    if (day && day->notizfileavailable && current_ >= 0 && e.currentRowTop) {
        const int top = *e.currentRowTop;
        // The hit area of the note symbol, relative to the top of the current row. With
        // noteSymbolX = 10, x from 10 to 22 counts; with noteSymbolY = 2 and the row at 100, y
        // from 103 to 116.
        if (nx - 1 < e.x && e.x < nx + 13 && top + ny < e.y && e.y < top + ny + 15) {
            out.push_back(effect::OpenDayNote{static_cast<double>(currentDate_)});
        }
    }
    return out;
}

// Cancels the move that the second press may have started, then acts on the entry: it copies in
// duplicate mode, otherwise edits the selected entry or asks for a new appointment.
Effects DayListInteraction::doubleClick(const PointerEvent& e) {
    Effects out;
    moving_ = false;
    moveTarget_ = -1;
    out.push_back(effect::NormalCursor{});
    if (e.tick - lastPressTick_ < kDoubleClickWindow) {
        // Uses the place of the last press, not that of this event, so the entry pressed is the
        // one that opens.
        if (const int h = hitFirst(lastPressX_, lastPressY_); h >= 0) select(h, out);
    }
    TTag* day = currentDay();
    if (!day) return out;
    if (duplicate_) {
        // The source is kept as an index and the mode lasts over several double clicks, so the
        // index is checked against the list each time.
        if (duplicateSource_ < 0 || duplicateSource_ >= kal_.count()) return out;
        const TTermin& src = kal_.at(duplicateSource_);
        TTermin copy = kal_.newTermin();
        copy.Typ = kNormal;
        // The target day plus the source's time of day: a source at 45990.75 (18:00) copied to day
        // 46000 gives 46000.75. `src` refers to an entry in the calendar, so all fields are read
        // before append changes the list.
        copy.DatumZeit = currentDate_ + timeFraction(src.DatumZeit);
        copy.k = src.k;
        copy.Text = src.Text;
        copy.Links = src.Links;
        copy.checkable = src.checkable;
        copy.checked = src.checked;
        kal_.append(std::move(copy)); // the Days are rebuilt, the copy among them
        append(out, selectionChanged());
        dataChanged(out);
        append(out, refill());
        return out;
    }
    // A read-only entry ends here with a notice; without this return the double click would go on
    // to open the editor.
    if (validSelection(day) && refuseReadOnlyEntry(day, day->selectedTermin, out)) return out;
    if (validSelection(day)) {
        out.push_back(editEffect(kal_.indexOf(day->termine[static_cast<std::size_t>(day->selectedTermin)]),
                                 EditOrigin::DoubleClick));
        return out;
    }
    out.push_back(effect::NewAppointment{static_cast<double>(currentDate_)});
    return out;
}

// Serves both the right button and the menu key. A valid selection gives the entry menu whatever
// the drag distance; the limit of 100 applies to the day menu alone.
Effects DayListInteraction::contextMenuRequest() {
    Effects out;
    TTag* day = currentDay();
    if (validSelection(day)) {
        // An entry not painted here gives the corner of an empty rectangle.
        const TRect* hitRect = rectOf(day->termine[static_cast<std::size_t>(day->selectedTermin)]);
        const TRect r = hitRect ? *hitRect : TRect{};
        out.push_back(effect::OpenEntryMenu{r.right + 45, r.top + 90,
                                            hitRect ? std::optional<TRect>(r) : std::nullopt});
        return out;
    }
    if (rightDrag_ > 100) return out;
    // Remembered beyond the menu: Ctrl+Insert in listKey goes by the value of the last day menu
    // request.
    dayMenuSingleItems_ = marked_.size() < 2;
    out.push_back(effect::OpenDayMenu{dayMenuSingleItems_});
    return out;
}

// Puts the moved entry on the target row's day. Both ways of moving end here, and the index is
// checked because the entry list may have changed since the move began.
void DayListInteraction::applyMove(int targetRow, bool byKeyboard, Effects& out) {
    if (movedEntry_ < 0 || movedEntry_ >= kal_.count()) {
        movedEntry_ = -1;
        return;
    }
    TTermin& t = kal_.at(movedEntry_);
    const int newDay = dateOfRow(targetRow);
    const QString oldText = dotDateText(moveSourceDate_);
    const QString newText = dotDateText(newDay);
    // A series keeps its rule and records the move as a pair of exceptions. Moving one occurrence
    // from day A to B adds "-A+B". Moving it on to C by mouse turns that into "-A+C"; by keyboard
    // it becomes "-A+B-B+C".
    if (t.Typ == kSerie) {
        const QString moved = QLatin1Char('+') + oldText;
        // By mouse an occurrence that was moved here before is moved on instead of gaining a second token.
        if (!byKeyboard && t.STException.contains(moved, Qt::CaseInsensitive))
            t.STException.replace(moved, QLatin1Char('+') + newText, Qt::CaseInsensitive);
        else t.STException += QLatin1Char('-') + oldText + QLatin1Char('+') + newText;
    } else {
        // Only the day is replaced; the time of day, the fraction, stays.
        t.DatumZeit = newDay + timeFraction(t.DatumZeit);
    }
    t.changed(kal_.clock());
    dataChanged(out);
    movedEntry_ = -1;
    // The selection must go before the days are cleared, as it is stored on the day. The entry has
    // left this day, so the index would otherwise point to a neighbour.
    if (!byKeyboard)
        if (TTag* day = currentDay()) day->selectedTermin = -1;
    kal_.clearDays();
    out.push_back(effect::TaskListsRefresh{});
    append(out, refill());
}

// Rebuilds the days and the rows. The texts of the top and current rows are handed over to be
// found again, and fromList keeps the places found. Without it the old row numbers are restored,
// so the list stays at the same position even if the dates under it changed.
Effects DayListInteraction::refill(bool fromList) {
    kal_.refill();
    const int rememberedTop = top_;
    const int rememberedCurrent = current_;
    // QStringList::value gives an empty string for a row number out of range, so a current_ of -1
    // needs no check here.
    const RowFill f = fillRows(range_, rows_.value(top_), rows_.value(current_));
    rows_ = f.rows;
    if (f.topIndex >= 0) top_ = f.topIndex;
    if (f.selectedIndex >= 0) current_ = f.selectedIndex;
    if (!fromList) {
        if (rememberedCurrent >= 0) current_ = rememberedCurrent;
        top_ = rememberedTop;
    }
    clampRows();
    Effects out{effect::Refilled{}, effect::SyncList{}};
    append(out, selectionChanged());
    out.push_back(effect::Repaint{});
    return out;
}

// Needs a valid selection, which listKey has checked; the day is used without a test. The list's
// caret has not moved yet, so moveStart_ is the old row and moveTarget_ the one the caret is about
// to reach.
void DayListInteraction::startKeyboardMove(int direction, Effects& out) {
    TTag* day = currentDay();
    const TTermin* t = day->termine[static_cast<std::size_t>(day->selectedTermin)];
    movedEntry_ = kal_.indexOf(t);
    movedText_ = t->Text;
    moveStart_ = current_;
    moveSourceDate_ = currentDate_;
    moving_ = true;
    moveByKeyboard_ = true;
    moveTarget_ = current_ + direction;
    out.push_back(effect::Repaint{});
}

// Goes through the visible entries of the day and then to the next row, which starts without a
// selection. In a day with two visible entries the first two calls select 0 and 1, the third moves
// down a row. On the last row the selection is merely dropped.
void DayListInteraction::stepForward(Effects& out) {
    TTag* day = currentDay();
    if (day) {
        const int n = static_cast<int>(day->termine.size());
        for (int i = std::max(day->selectedTermin + 1, 0); i < n; ++i) {
            if (isVisible(*day->termine[static_cast<std::size_t>(i)])) {
                select(i, out);
                return;
            }
        }
        day->selectedTermin = -1;
    }
    entryMenuTarget_ = -1;
    if (current_ + 1 < rowCount()) {
        markOnly(current_ + 1);
        out.push_back(kReveal);
        append(out, selectionChanged());
    }
    out.push_back(effect::Repaint{});
}

// The way back, but not a mirror of stepForward: without a selection it does nothing, and from the
// first visible entry it moves to the row above with nothing selected there.
void DayListInteraction::stepBack(Effects& out) {
    TTag* day = currentDay();
    if (!validSelection(day)) return;
    for (int i = day->selectedTermin - 1; i >= 0; --i) {
        if (isVisible(*day->termine[static_cast<std::size_t>(i)])) {
            select(i, out);
            return;
        }
    }
    day->selectedTermin = -1;
    entryMenuTarget_ = -1;
    if (current_ > 0) {
        markOnly(current_ - 1);
        out.push_back(kReveal);
        append(out, selectionChanged());
    }
    out.push_back(effect::Repaint{});
}

// First half of a deletion: it stores what answerDelete will need and sends the question. A date
// of 0 means that no day goes with the question, and selected = -1 that the entry was not chosen
// in the day.
void DayListInteraction::askDelete(int entry, int selected, double date, DeleteOrigin origin, Effects& out) {
    if (selected >= 0 && refuseReadOnlyEntry(currentDay(), selected, out)) return;
    if (entry < 0 || entry >= kal_.count()) return;
    const TTermin& t = kal_.at(entry);
    pendingDelete_ = PendingDelete{entry, selected, date, origin};
    const DeleteQuestion q = deleteQuestion(t, date != 0 ? std::optional<double>(date) : std::nullopt);
    out.push_back(effect::AskDelete{entry, date, q.text, q.buttons == DeleteButtons::JaAbbrechenAlle});
}

Effects DayListInteraction::answerDelete(DeleteChoice answer) {
    Effects out;
    if (!pendingDelete_) return out;
    // Copied and cleared first, so that a second answer to the same question finds nothing to do.
    const PendingDelete p = *pendingDelete_;
    pendingDelete_.reset();
    if (p.entry >= kal_.count()) return out;
    const std::optional<double> onDay = p.date != 0 ? std::optional<double>(p.date) : std::nullopt;
    const DeleteOutcome o = applyDeleteAnswer(kal_, kal_.at(p.entry), onDay, answer);
    if (o.confirmed) dataChanged(out);
    if (o.taskListsRefresh) out.push_back(effect::TaskListsRefresh{});
    // A menu target is not tied to the current day, so the day and its selection are not set again
    // as they are below.
    if (p.origin == DeleteOrigin::MenuTarget) {
        // From a task list the entry may be on screen in the day list as well: it goes there at once too.
        entryMenuTarget_ = -1;
        if (o.confirmed) {
            kal_.clearDays();
            append(out, refill());
        }
        return out;
    }
    if (p.origin == DeleteOrigin::Key) {
        kal_.clearDays();
        dataChanged(out);
    }
    entryMenuTarget_ = -1;
    append(out, refill());
    hasCurrentDay_ = true;
    currentDate_ = wholeDay(p.date);
    TTag* day = kal_.getDay(currentDate_);
    const int n = static_cast<int>(day->termine.size());
    // Set after refill, whose selectionChanged may have cleared it. The same index now holds the
    // entry that followed: deleting entry 1 of three leaves 1 selected, deleting entry 2 selects
    // 1, and an emptied day gives -1.
    day->selectedTermin = p.selected >= 0 && p.selected < n ? p.selected : n - 1;
    out.push_back(effect::Repaint{});
    return out;
}

// Second half of an edit, steered by the origin that editEffect stored. A double click clears the
// selection and refills; a double click or key then returns to the given day with nothing
// selected; an edit from the menu leaves day and selection alone.
Effects DayListInteraction::editFinished(double date) {
    Effects out;
    moving_ = false;
    if (pendingEdit_ == EditOrigin::DoubleClick) {
        if (TTag* day = currentDay()) day->selectedTermin = -1;
        append(out, refill());
    }
    if (pendingEdit_ != EditOrigin::Menu) {
        hasCurrentDay_ = true;
        currentDate_ = wholeDay(date);
        kal_.getDay(currentDate_)->selectedTermin = -1;
        entryMenuTarget_ = -1;
        out.push_back(effect::Repaint{});
    }
    return out;
}

Effects DayListInteraction::dayNoteClosed() {
    kal_.clearDays();
    return refill();
}

// Handles a key while the list has the focus. consumed = false leaves the key to the list, which
// then moves its own caret; several cases below rely on that.
KeyOutcome DayListInteraction::listKey(int key, Qt::KeyboardModifiers mods) {
    KeyOutcome out;
    Effects& fxs = out.effects;
    const bool ctrl = mods & Qt::ControlModifier;
    const ListKey k = listKeyFor(key, mods);
    // During a move any key without Ctrl ends it. Enter drops the entry on the current row if that
    // is not the starting row; everything else, Enter on the starting row included, cancels.
    if (moving_ && !ctrl) {
        moving_ = false;
        moveTarget_ = -1;
        if (k == ListKey::Enter && current_ != moveStart_) {
            if (current_ >= 0) applyMove(current_, true, fxs);
        } else {
            movedEntry_ = -1;
            fxs.push_back(effect::Repaint{});
        }
        out.consumed = true;
        return out;
    }
    const bool ctrlUpDown = k == ListKey::CtrlDown || k == ListKey::CtrlUp;
    const int dir = k == ListKey::CtrlDown ? 1 : -1;
    TTag* day = currentDay();
    // A selection the row no longer has room for (the list got smaller) counts as none.
    const bool hasSel =
        validSelection(day) && isVisible(*day->termine[static_cast<std::size_t>(day->selectedTermin)]);
    if (ctrlUpDown) {
        // During a keyboard move the caret goes on to the target row; stepping the selection would strand the
        // drop on a row other than the painted target, so the stepping rules are skipped here.
        if (moving_ && moveByKeyboard_) {
            // The painted target runs one step ahead of current_, since the list moves the caret
            // after this returns. The drop itself goes by current_.
            const int target = current_ + dir;
            if (target != moveTarget_) {
                moveTarget_ = target;
                fxs.push_back(effect::Repaint{});
            }
        } else if (!moving_ && hasSel) {
            if (refuseReadOnlyEntry(day, day->selectedTermin, fxs)) {
                out.consumed = true;
                return out;
            }
            startKeyboardMove(dir, fxs);
        } else {
            return out;
        }
        fxs.push_back(effect::ShowHintAtRow{current_, 70, 5, movedText_});
        // Deliberately not consumed: the list must still take its caret to the target row.
        return out;
    }
    out.consumed = true;
    switch (k) {
    case ListKey::Right: stepForward(fxs); break;
    case ListKey::Down:
        // Without a visible selection the arrow belongs to the list and moves the row; Up works
        // the same way.
        if (hasSel) stepForward(fxs);
        else out.consumed = false;
        break;
    case ListKey::Left: stepBack(fxs); break;
    case ListKey::Up:
        if (hasSel) stepBack(fxs);
        else out.consumed = false;
        break;
    case ListKey::CtrlEnter:
    case ListKey::Insert:
        if (day) fxs.push_back(effect::NewAppointment{static_cast<double>(currentDate_)});
        break;
    case ListKey::Enter:
        if (hasSel && refuseReadOnlyEntry(day, day->selectedTermin, fxs)) break;
        if (hasSel) {
            fxs.push_back(editEffect(
                kal_.indexOf(day->termine[static_cast<std::size_t>(day->selectedTermin)]), EditOrigin::Key));
        } else if (day && !day->termine.empty()) {
            // Enter on a day without a visible selection picks the first visible entry, so a
            // second Enter edits it. If no entry is visible, `first` stays -1 and nothing is
            // selected.
            int first = -1;
            for (std::size_t i = 0; i < day->termine.size() && first < 0; ++i)
                if (isVisible(*day->termine[i])) first = static_cast<int>(i);
            select(first, fxs);
        }
        break;
    case ListKey::CtrlSpace:
        if (day) fxs.push_back(effect::OpenDayNote{static_cast<double>(currentDate_)});
        break;
    case ListKey::Space:
        if (hasSel) {
            TTermin& t = *day->termine[static_cast<std::size_t>(day->selectedTermin)];
            if (t.checkable) t.checked = !t.checked;
            // Marked changed even without a done box, as the key has always done.
            t.changed(kal_.clock());
            dataChanged(fxs);
            fxs.push_back(effect::TaskListsRefresh{});
            fxs.push_back(effect::Repaint{});
        } else if (day) {
            // Without a selection, Space acts when exactly one entry of the day has a done box;
            // with two the choice would be ambiguous.
            TTermin* only = nullptr;
            int count = 0;
            for (TTermin* t : day->termine)
                if (t->checkable) {
                    only = t;
                    ++count;
                }
            if (count == 1) {
                only->checked = !only->checked;
                only->changed(kal_.clock());
                dataChanged(fxs);
                fxs.push_back(effect::TaskListsRefresh{});
                fxs.push_back(effect::Repaint{});
            }
        }
        break;
    case ListKey::Delete: {
        if (!day) break;
        // Delete without a visible selection takes the first visible entry, and the question shows
        // which one it is about. A day with nothing visible asks nothing.
        if (!hasSel) {
            int first = -1;
            for (std::size_t i = 0; i < day->termine.size() && first < 0; ++i)
                if (isVisible(*day->termine[i])) first = static_cast<int>(i);
            if (first < 0) break;
            day->selectedTermin = first;
        }
        entryMenuTarget_ = -1;
        const int i = day->selectedTermin;
        askDelete(kal_.indexOf(day->termine[static_cast<std::size_t>(i)]), i, currentDate_, DeleteOrigin::Key,
                  fxs);
        break;
    }
    case ListKey::CtrlInsert:
        if (day && dayMenuSingleItems_) {
            fxs.push_back(runCommand(Command::NewYearly, currentDate_));
        }
        break;
    case ListKey::CtrlS: break; // "Termine sortieren" is always disabled
    case ListKey::CtrlD:
    case ListKey::CtrlT:
    case ListKey::CtrlJ:
    case ListKey::CtrlE:
    // The result is dereferenced unchecked, so dayMenuShortcut must yield a command for each of
    // the five keys listed here.
    case ListKey::CtrlC: fxs.push_back(runCommand(*dayMenuShortcut(k), currentDate_)); break;
    case ListKey::ContextMenu: append(fxs, contextMenuRequest()); break;
    default: out.consumed = false; break;
    }
    return out;
}

// Undoes one thing per key press, in this order: a running move, duplicate mode, the selection if
// the list has the focus, and at last the window itself. Leaving duplicate mode also puts today's
// text back in the label that held the notice.
void DayListInteraction::escape(bool listHasFocus, KeyOutcome& out) {
    if (moving_) {
        moving_ = false;
        moveTarget_ = -1;
        movedEntry_ = -1;
        out.effects.push_back(effect::Repaint{});
        out.consumed = true;
        return;
    }
    if (duplicate_) {
        duplicate_ = false;
        out.effects.push_back(effect::TodayLabel{todayLabelText(toDouble(kal_.clock().today())), 0xFFFFFF});
        return;
    }
    TTag* day = currentDay();
    if (listHasFocus && validSelection(day)) {
        day->selectedTermin = -1;
        entryMenuTarget_ = -1;
        out.effects.push_back(effect::Repaint{});
        out.consumed = true;
        return;
    }
    out.effects.push_back(effect::CloseWindow{});
    out.consumed = true;
}

// Handles the keys of the whole window. A key without a binding still counts as activity but is
// not consumed. Commands not handled here go to the caller with the current date and the binding's
// argument.
KeyOutcome DayListInteraction::mainKey(int key, Qt::KeyboardModifiers mods, bool listHasFocus) {
    lastActivity_ = kal_.clock().nowUtc().toMSecsSinceEpoch();
    KeyOutcome out;
    const auto b = mainKeyFor(key, mods);
    if (!b) return out;
    out.consumed = b->consumed;
    switch (b->command) {
    case Command::Today: out.effects = today(); break;
    case Command::Escape: escape(listHasFocus, out); break;
    case Command::YearOverview: out.effects.push_back(effect::OpenYearOverview{}); break;
    // Marks every row but leaves the current one as it is, so the current day and its selection
    // survive.
    case Command::MarkAll:
        marked_.clear();
        for (int r = 0; r < rowCount(); ++r) marked_.push_back(r);
        out.effects.push_back(effect::SyncList{});
        append(out.effects, selectionChanged());
        break;
    default: {
        effect::RunCommand e = runCommand(b->command, currentDate_);
        e.arg = b->arg;
        out.effects.push_back(e);
        break;
    }
    }
    return out;
}

Effects DayListInteraction::today() {
    Effects out;
    // With shift 0 the base date stands on row halfRange, which is the row marked below; a shifted
    // list must be refilled first.
    if (range_.shift != 0) {
        range_.shift = 0;
        append(out, refill());
    }
    out.push_back(effect::ActivateCalendarPage{});
    const int half = range_.halfRange;
    markOnly(half);
    const int v = config_.heuteYOffset;
    // 99 puts the first day of the month at the top.
    const int h = v == 99 ? 99 - kal_.clock().today().day() : 0;
    // heuteYOffset counts from 1: 1 puts the row at the top, 6 leaves five rows above it. With 99
    // on the 15th, h is 84 and top_ = half - 98 + 84 = half - 14, the row of the 1st.
    top_ = half - (v - 1) + h;
    clampRows();
    out.push_back(kReveal);
    append(out, selectionChanged());
    out.push_back(effect::FocusList{});
    return out;
}

// Makes `day` current with `t` rows above it. A day outside the list, or on its first row, shifts
// the range so that it lands on row halfRange. Near the start of the list clampRows stops the top
// at row 0, so fewer rows may stand above.
Effects DayListInteraction::showDate(int day, int t) {
    Effects out;
    const int first = range_.rowDay(0);
    const int last = range_.rowDay(rowCount() - 1);
    if (first < day && day <= last) {
        markOnly(range_.rowOf(day));
    } else {
        range_.shift = day - wholeDay(range_.baseDate);
        append(out, refill());
        markOnly(range_.halfRange);
    }
    top_ = current_ - t;
    clampRows();
    out.push_back(kReveal);
    append(out, selectionChanged());
    out.push_back(effect::FocusList{});
    return out;
}

// Inside the list this is showDate with the configured offset. Otherwise the range is shifted to
// put the day on row halfRange; top_ is not computed, and kReveal has the list bring the row into
// view.
Effects DayListInteraction::jumpToDate(int day) {
    const int first = range_.rowDay(0);
    const int last = range_.rowDay(rowCount() - 1);
    if (first < day && day <= last) return showDate(day, config_.heuteYOffset - 1);
    Effects out;
    range_.shift = day - wholeDay(range_.baseDate);
    append(out, refill());
    current_ = range_.halfRange;
    out.push_back(kReveal);
    append(out, selectionChanged());
    return out;
}

// Slides the range 50 days back or 37 days on while the same dates stay marked and current. Going
// back, old row 10 becomes 60; going on, row 40 becomes 3, and row 20 would be -17 and is dropped.
Effects DayListInteraction::extendList(int direction) {
    const int c = current_;
    const int t = top_;
    // Growing at the top shifts every remembered row down by the added days.
    const int rowDelta = direction < 0 ? 50 : -37;
    range_.shift += direction < 0 ? -50 : 37;
    // Called with true because the old row numbers now stand for other dates; restoring them would
    // make selectionChanged switch to a different day and lose the selection.
    Effects out = refill(true);
    for (int& r : marked_) r += rowDelta;
    if (c >= 0) {
        current_ = c + rowDelta;
        if (current_ < 0 || current_ >= rowCount()) current_ = -1;
        else if (std::find(marked_.begin(), marked_.end(), current_) == marked_.end())
            marked_.insert(std::upper_bound(marked_.begin(), marked_.end(), current_), current_);
    }
    top_ = t + rowDelta;
    clampRows();
    out.push_back(effect::SyncList{});
    append(out, selectionChanged());
    return out;
}

// True means refused, with the notice already added, and the caller must stop. False also comes
// back for a missing day or an index out of range, so it doesn't prove that there is an entry.
bool DayListInteraction::refuseReadOnlyEntry(const TTag* day, int selected, Effects& out) const {
    if (!day || selected < 0 || selected >= static_cast<int>(day->termine.size())) return false;
    const TTermin* t = day->termine[static_cast<std::size_t>(selected)];
    if (!kal_.isReadOnly(*t)) return false;
    out.push_back(effect::TodayLabel{readOnlyEntryText(*t), 0x00FFFF});
    return true;
}

// Needs a selected entry of type kNormal. doubleClick does the copying, and the mode lasts until
// this is called again or Escape ends it.
Effects DayListInteraction::toggleDuplicate() {
    Effects out;
    TTag* day = currentDay();
    if (!validSelection(day)) return out;
    const TTermin* t = day->termine[static_cast<std::size_t>(day->selectedTermin)];
    if (t->Typ != kNormal) return out;
    duplicateSource_ = kal_.indexOf(t);
    duplicate_ = !duplicate_;
    out.push_back(effect::TodayLabel{QStringLiteral(" Zieltage doppelklicken. Danach ESC!"), 0x00FFFF});
    return out;
}

Effects DayListInteraction::menuEdit() {
    Effects out;
    int index = entryMenuTarget_;
    // A menu target takes precedence; the selection of the current day is the fallback.
    if (index < 0) {
        TTag* day = currentDay();
        if (!validSelection(day)) return out;
        if (refuseReadOnlyEntry(day, day->selectedTermin, out)) return out;
        index = kal_.indexOf(day->termine[static_cast<std::size_t>(day->selectedTermin)]);
    }
    if (index < 0 || index >= kal_.count()) return out;
    out.push_back(editEffect(index, EditOrigin::Menu));
    return out;
}

Effects DayListInteraction::menuDelete() {
    Effects out;
    if (entryMenuTarget_ >= 0) {
        // No selected index and date 0: the question is put without a day, and answerDelete takes
        // its menu target branch.
        askDelete(entryMenuTarget_, -1, 0, DeleteOrigin::MenuTarget, out);
        return out;
    }
    TTag* day = currentDay();
    if (!validSelection(day)) return out;
    const int i = day->selectedTermin;
    askDelete(kal_.indexOf(day->termine[static_cast<std::size_t>(i)]), i, currentDate_, DeleteOrigin::Menu,
              out);
    return out;
}

// A press on the date panel steps the date: x from 66 on changes the year, smaller values the
// month, and 65 between them does nothing. Left adds the step, right subtracts it. On another page
// the press just brings the calendar back.
Effects DayListInteraction::datePanelPress(int x, Button button, int step, bool calendarPageActive) {
    Effects out;
    if (!calendarPageActive) {
        out.push_back(effect::ActivateCalendarPage{});
        return out;
    }
    if (current_ < 0 || x == 65 || (button != Button::Left && button != Button::Right)) return out;
    const int delta = button == Button::Left ? step : -step;
    const Ymd d = decodeDate(dateOfRow(current_));
    int year = d.year, month = d.month;
    if (x >= 66) {
        year += delta;
    } else {
        // Steps other than 1 never come from a control; wrapping fully keeps the date valid for them too.
        const int m = month - 1 + delta;
        // Integer division rounds towards zero, so negative months need their own formula. January
        // minus 1 gives m = -1: the year changes by -(12 / 12) = -1 and the month becomes 12.
        // December plus 1 gives m = 12, January of the next year.
        year += m >= 0 ? m / 12 : -((11 - m) / 12);
        month = (m % 12 + 12) % 12 + 1;
    }
    // February always has 28 days here.
    static constexpr int kLengths[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // Keeps the date valid: 31 January plus one month is 28 February. The next step starts from
    // there and gives 28 March, not the 31st.
    const int day = std::min(d.day, kLengths[month - 1]);
    const int target = wholeDay(toDouble(QDate(year, month, day)));
    out.push_back(runCommand(Command::SetGoToDate, target));
    append(out, showDate(target, 5));
    return out;
}

// One item per 30 days on both sides of the base date, whatever the list's shift: a halfRange of
// 365 gives a = 12 and 25 items. The year is added to January alone, and firstDay is what
// chooseMonth takes.
std::vector<DayListInteraction::MonthItem> DayListInteraction::monthMenuItems() const {
    std::vector<MonthItem> items;
    const int a = range_.halfRange / 30;
    const QDate today = kal_.clock().today();
    for (int k = -a; k <= a; ++k) {
        const Ymd d = decodeDate(wholeDay(range_.baseDate) + 30 * k);
        MonthItem item;
        item.caption = monthName(d.month);
        if (d.month == 1) item.caption += QStringLiteral("  ") + QString::number(d.year);
        item.checked = d.year == today.year() && d.month == today.month();
        item.firstDay = wholeDay(toDouble(QDate(d.year, d.month, 1)));
        items.push_back(item);
    }
    return items;
}

Effects DayListInteraction::chooseMonth(int firstDay) {
    Effects out;
    // Found by its row text; a first day outside the shifted range finds nothing.
    const int row = static_cast<int>(rows_.indexOf(DayRange::rowText(firstDay)));
    if (row < 0) return out;
    out.push_back(effect::ActivateCalendarPage{});
    markOnly(row);
    // Places the row as today() does without its special case: an offset of 4 leaves three rows
    // above the first of the month.
    top_ = row - (config_.heuteYOffset - 1);
    clampRows();
    out.push_back(kReveal);
    append(out, selectionChanged());
    out.push_back(effect::FocusList{});
    return out;
}

// Pads with zeros, so 7 March 2024 reads "07.03±2024±". A ± stands behind the month and behind the
// year, the two parts that datePanelPress steps.
QString DayListInteraction::datePanelText(double date) {
    const Ymd d = decodeDate(date);
    return QStringLiteral("%1.%2±%3±")
        .arg(d.day, 2, 10, QLatin1Char('0'))
        .arg(d.month, 2, 10, QLatin1Char('0'))
        .arg(d.year, 4, 10, QLatin1Char('0'));
}

} // namespace zf
