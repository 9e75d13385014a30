/*
 * Runs a calendar search in a modal dialog and lists the result days, painted as day rows. A timer
 * drives the search job one step at a time; when the job ends or is stopped, its results replace
 * the stored ones, and the list items and the set of found entries are rebuilt from them. The
 * list's delegate reads the day from an item's text, paints it and asks the window which entries
 * to mark. A search counts as running while the job pointer is set. Closing stores the settings
 * first and then reports a jump or a cancel.
 */
#include "app/searchwindow.h"

#include "app/placement.h"
#include "core/datetime.h"
#include "display/layout.h"

#include <QAction>
#include <QCheckBox>
#include <QClipboard>
#include <QGridLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QToolTip>
#include <QVBoxLayout>

namespace zf {

namespace {

constexpr int kDateColumn = 100;
constexpr int kMinWidth = 520, kMinHeight = 420;
const QColor kSelectedRow(0xFA, 0xFF, 0x9B); // 0x9BFFFA
const QColor kDateColour(0x00, 0x00, 0xFF);  // 0xFF0000

// The painter sets a current day when none is set; this one is never painted, so no row of the search list
// shows the day list's selection.
// Days before 1900 are negative: a product, not a shift.
long long foundKey(int day, int entryPosition) {
    // Each day gets its own block of 2^32 keys, so two pairs cannot collide while positions are
    // not negative: day 2, position 3 gives 8589934595, and day -1, position 5 gives -4294967291.
    // Filling the set and looking it up must both use this formula.
    return static_cast<long long>(day) * (1LL << 32) + entryPosition;
}

// The tag is a function-local static, so its address stays valid for any painter state that holds
// it.
TTag& noCurrentDay() {
    static TTag tag;
    return tag;
}

} // namespace

// Fills the background first, so a row without sources or with a day that is no calendar date
// still shows its selection. Callers that set kal and design must set the other four pointers too,
// because they are dereferenced after that check. The right edge is passed as left plus width,
// since QRect::right() is one less: a rectangle at 0 with width 500 gives a day row from 100 to
// 500.
void paintSearchRow(QPainter& p, const SearchRowSources& src, const QRect& rect, int day, bool selected,
                    int rowIndex, const std::function<bool(int, int)>& found, HitMap* hits,
                    PaintCache* cache) {
    p.fillRect(rect, selected ? kSelectedRow : QColor(Qt::white));
    if (!src.kal || !src.design || !isCalendarDate(day)) return;
    InteractionState st;
    st.currentDay = &noCurrentDay();
    st.today = wholeDay(src.kal->clock().nowLocalDouble());
    st.searchWindowOpen = true;
    st.searchFound = found;
    DayRowPainter painter(p, *src.kal, *src.design, *src.farben, *src.settings, *src.categories, *src.filter,
                          st, cache);
    painter.recordHits(hits);
    RowInfo info;
    info.control = RowControl::SearchList;
    info.rowIndex = rowIndex;
    // The date column keeps its 100 pixels: the row starts right of it and keeps its right edge.
    painter.paint(
        {rect.left() + kDateColumn, rect.top(), rect.left() + rect.width(), rect.top() + rect.height()},
        src.kal->getDay(day), info);
    p.save();
    QFont f(QStringLiteral("Verdana"));
    f.setPointSize(10);
    f.setBold(false);
    p.setFont(f);
    p.setPen(kDateColour);
    const QFontMetrics fm(f);
    // drawText takes the baseline, not the top, so the ascent is added after centring: in a row 40
    // high, a font 16 high starts 12 below the row's top.
    const int top = rect.top() + (rect.height() - fm.height()) / 2;
    // Shown as every other date the user reads: dd.mm.yyyy.
    p.drawText(rect.left() + 5, top + fm.ascent(), dateKey(day));
    p.restore();
}

// SucheC: one row per result day, its text the day number. It owns the hit map of what it painted.
class SearchResultList : public QListWidget {
public:
    SearchResultList(SearchWindow& form, SearchRowSources src, QWidget* parent);
    HitMap hits;
    PaintCache cache;
    SearchRowSources src;

protected:
    void paintEvent(QPaintEvent* e) override {
        // The map holds what is on screen now.
        hits.clear();
        // This call runs the delegate, which records the hits as it paints, so the clearing must
        // come before it.
        QListWidget::paintEvent(e);
    }
    bool viewportEvent(QEvent* e) override {
        // The delegate paints on the viewport, so the recorded hits and the event's position share
        // one coordinate system. Returning true keeps the base class from handling the tooltip.
        if (e->type() == QEvent::ToolTip) {
            const auto* h = static_cast<QHelpEvent*>(e);
            const EntryHit* hit = hits.entryAt(h->pos().x(), h->pos().y());
            if (hit && !hit->text.isEmpty()) QToolTip::showText(h->globalPos(), hit->text, viewport());
            else QToolTip::hideText();
            return true;
        }
        return QListWidget::viewportEvent(e);
    }
};

namespace {

// The item text is where both paint() and sizeHint() get the day, so the items must keep a plain
// number as text. The list is the QObject parent, which deletes the delegate, as setItemDelegate()
// takes no ownership.
class SearchRowDelegate : public QStyledItemDelegate {
public:
    SearchRowDelegate(SearchWindow& form, SearchResultList& list)
        : QStyledItemDelegate(&list), form_(form), list_(list) {}

    void paint(QPainter* p, const QStyleOptionViewItem& opt, const QModelIndex& index) const override {
        const int day = index.data(Qt::DisplayRole).toString().toInt();
        p->save();
        paintSearchRow(
            *p, list_.src, opt.rect, day, opt.state.testFlag(QStyle::State_Selected), index.row(),
            [this](int d, int pos) { return form_.found(d, pos); }, &list_.hits, &list_.cache);
        p->restore();
    }
    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex& index) const override {
        const int day = index.data(Qt::DisplayRole).toString().toInt();
        // The 20 pixels stay when a source is missing or the text is no calendar date. Otherwise
        // the day's own height is used, with the viewport height passed as at least 20, even while
        // the viewport has no height yet.
        int h = 20;
        if (list_.src.kal && list_.src.design && isCalendarDate(day))
            h = GetTagHoehe(*list_.src.kal, day, *list_.src.design, *list_.src.filter,
                            std::max(20, list_.viewport()->height()));
        return {list_.viewport()->width(), std::max(h, 1)};
    }

private:
    SearchWindow& form_;
    SearchResultList& list_;
};

} // namespace

// Heights differ from day to day, so uniform sizes are off and scrolling goes by pixels instead of
// whole rows.
SearchResultList::SearchResultList(SearchWindow& form, SearchRowSources s, QWidget* parent)
    : QListWidget(parent), src(s) {
    setObjectName(QStringLiteral("SucheC"));
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setUniformItemSizes(false);
    setItemDelegate(new SearchRowDelegate(form, *this));
}

SearchWindow::SearchWindow(DisplaySession& display, SearchHooks hooks, QWidget* parent)
    : QDialog(parent), display_(&display), hooks_(std::move(hooks)) {
    using namespace search_text;
    setObjectName(QStringLiteral("Form12"));
    setWindowTitle(kCaption);
    setMinimumSize(kMinWidth, kMinHeight);
    resize(720, 600);

    Session& s = display.session();
    const Form12Settings& f = s.settings().Form12;

    auto* label = new QLabel(kSuchenNach, this);
    SuchText = new QLineEdit(this);
    SuchText->setObjectName(QStringLiteral("SuchText"));
    label->setBuddy(SuchText);

    auto check = [this](const QString& text, const char* name, bool on) {
        auto* c = new QCheckBox(text, this);
        c->setObjectName(QString::fromLatin1(name));
        c->setChecked(on);
        return c;
    };
    ST = check(kTermine, "ST", f.ST_Checked);
    SMT = check(kMehrtaegige, "SMT", f.SMT_Checked);
    SJT = check(kJaehrliche, "SJT", f.SJT_Checked);
    SST = check(kSerientermine, "SST", f.SST_Checked);
    SFT = check(kFeiertage, "SFT", f.SFT_Checked);
    STN = check(kTagesnotizen, "STN", f.STN_Checked);
    SUppercase = check(kUppercase, "SUppercase", f.SUppercase_Checked);
    auto* group = new QGroupBox(kSuchenIn, this);
    auto* g = new QGridLayout(group);
    g->addWidget(ST, 0, 0);
    g->addWidget(SMT, 0, 1);
    g->addWidget(SJT, 0, 2);
    g->addWidget(SST, 1, 0);
    g->addWidget(SFT, 1, 1);
    g->addWidget(STN, 1, 2);

    SuchKnopf = new QPushButton(kOk, this);
    SuchKnopf->setObjectName(QStringLiteral("SuchKnopf"));
    SuchKnopf->setDefault(true);
    BtnAbbrechen = new QPushButton(kAbbrechen, this);
    BtnAbbrechen->setObjectName(QStringLiteral("BtnAbbrechen"));
    BtnAbbrechen->setAutoDefault(false);

    auto* countCaption = new QLabel(kErgebnisse, this);
    AnzTreffer = new QLabel(QStringLiteral("0"), this);
    AnzTreffer->setObjectName(QStringLiteral("AnzTreffer"));

    // These are addresses inside the session and the display, not copies: a value changed in place
    // shows at the next paint, and the objects must outlive the list.
    SearchRowSources src{&s.kalender(),
                         &display.designs().haupt,
                         &display.designs().farben,
                         &display.paintSettings(),
                         &s.categories(),
                         &s.filter()};
    SucheC = new SearchResultList(*this, src, this);
    // The text after the tab only displays the shortcut; the action has none set, and
    // eventFilter() handles the key.
    auto* copy = new QAction(kCopyMenu + QStringLiteral("\tStrg+C"), SucheC);
    SucheC->addAction(copy);
    SucheC->setContextMenuPolicy(Qt::ActionsContextMenu);
    connect(copy, &QAction::triggered, this, [this] { copySelectedDays(); });

    auto* top = new QHBoxLayout;
    top->addWidget(label);
    top->addWidget(SuchText, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(SUppercase);
    buttons->addStretch(1);
    buttons->addWidget(BtnAbbrechen);
    buttons->addWidget(SuchKnopf);
    auto* count = new QHBoxLayout;
    count->addWidget(countCaption);
    count->addWidget(AnzTreffer, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(group);
    layout->addLayout(buttons);
    layout->addLayout(count);
    layout->addWidget(SucheC, 1);
    scrollWhereScreenIsSmall(*this);

    stepTimer_ = new QTimer(this);
    // With interval 0 the timer fires once pending events are handled, so the window can repaint
    // and take a stop click between two steps.
    stepTimer_->setInterval(0);
    connect(stepTimer_, &QTimer::timeout, this, [this] { searchStep(); });
    connect(SuchKnopf, &QPushButton::clicked, this, [this] { startOrStopSearch(); });
    connect(BtnAbbrechen, &QPushButton::clicked, this, [this] { reject(); });
    connect(SucheC, &QListWidget::itemDoubleClicked, this,
            [this](QListWidgetItem* item) { choose(SucheC->row(item)); });
    connect(this, &QDialog::finished, this, [this](int result) { onClose(result); });

    // The viewport is watched beside the list because events can be sent to either. The dialog
    // itself is watched for keys that other controls, such as a check box, leave unhandled.
    for (QObject* o : {static_cast<QObject*>(SuchText), static_cast<QObject*>(SucheC),
                       static_cast<QObject*>(SucheC->viewport()), static_cast<QObject*>(this)})
        o->installEventFilter(this);
}

SearchWindow::~SearchWindow() = default;

QListWidget* SearchWindow::resultList() const { return SucheC; }
const HitMap& SearchWindow::hits() const { return SucheC->hits; }

QCheckBox* SearchWindow::box(const char* name) const {
    return findChild<QCheckBox*>(QString::fromLatin1(name));
}

void SearchWindow::SucheStarten(bool continued, bool wait) {
    chosen_ = -1;
    if (continued && hasResults()) {
        SucheC->setFocus();
    } else {
        // Must run before the job is dropped: it restores the button text only while a job exists,
        // and the stop caption would otherwise remain.
        stopSearch();
        job_.reset();
        results_.clear();
        found_.clear();
        SucheC->clear();
        AnzTreffer->setText(QStringLiteral("0"));
        focusSearchText();
    }
    setWindowModality(Qt::ApplicationModal);
    if (wait) exec();
    else show();
}

void SearchWindow::showEvent(QShowEvent* e) {
    applyPlacement();
    QDialog::showEvent(e);
    if (SucheC->count() > 0 && hasResults() && !SuchText->hasFocus()) SucheC->setFocus();
}

void SearchWindow::applyPlacement() {
    // The stored placement is applied at the first showing only; later openings keep the place the
    // window had.
    if (placed_) return;
    placed_ = true;
    const WindowPlacement& p = display_->session().settings().Form12.Placement;
    if (p.hasSize()) resizeWithinScreen(*this, std::max(p.Width, kMinWidth), std::max(p.Height, kMinHeight));
    if (p.hasPosition()) moveWithinScreens(*this, p.Left, p.Top);
}

void SearchWindow::focusSearchText() {
    SuchText->setFocus();
    SuchText->selectAll();
}

SearchOptions SearchWindow::options() const {
    SearchOptions o;
    o.appointments = ST->isChecked();
    o.multiDay = SMT->isChecked();
    o.yearly = SJT->isChecked();
    o.series = SST->isChecked();
    o.holidays = SFT->isChecked();
    o.notes = STN->isChecked();
    o.matchCase = SUppercase->isChecked();
    return o;
}

void SearchWindow::startOrStopSearch() {
    if (searching()) {
        stopSearch();
        showResults(true);
        return;
    }
    startSearch();
}

void SearchWindow::startSearch() {
    Session& s = display_->session();
    const SearchOptions o = options();
    results_.clear();
    found_.clear();
    SucheC->clear();
    // Text and options are read once here, so changing the controls during a run does not affect
    // it. Note files are listed only when notes are searched.
    job_ = std::make_unique<SearchJob>(s.kalender(), SuchText->text(), o,
                                       o.notes ? noteFiles(s.dataDir()) : std::vector<NoteFile>{});
    SuchKnopf->setText(search_text::kStop);
    AnzTreffer->setText(search_text::kRunning.arg(0));
    stepTimer_->start();
}

void SearchWindow::searchStep() {
    if (!job_) {
        stepTimer_->stop();
        return;
    }
    // True means the job has finished. showResults() then releases it, so the progress line below
    // must not be reached.
    if (job_->step()) {
        stepTimer_->stop();
        showResults(false);
        return;
    }
    AnzTreffer->setText(search_text::kRunning.arg(job_->percent()));
}

void SearchWindow::finishSearch() {
    if (!job_) return;
    job_->runToEnd();
    stepTimer_->stop();
    showResults(false);
}

// Halts the steps but keeps the job, so searching() stays true until the caller takes the results
// with showResults() or resets the job.
void SearchWindow::stopSearch() {
    stepTimer_->stop();
    if (!job_) return;
    SuchKnopf->setText(search_text::kOk);
}

void SearchWindow::showResults(bool stopped) {
    if (job_) {
        results_ = job_->results();
        job_.reset();
    }
    SuchKnopf->setText(search_text::kOk);
    found_.clear();
    for (const SearchHit& h : results_)
        for (int i : h.entries) found_.insert(foundKey(h.day, i));
    SucheC->clear();
    // One item per hit in the same order makes a row number a valid index into results_, which
    // choose() and onClose() rely on. Sorting the items alone would make a row jump to another
    // day.
    for (const SearchHit& h : results_) SucheC->addItem(DayRange::rowText(h.day));
    QString count = resultCountText(static_cast<int>(results_.size()), display_->session().filter());
    if (stopped) count += search_text::kStopped;
    AnzTreffer->setText(count);
    if (results_.empty()) {
        focusSearchText();
        return;
    }
    SucheC->setFocus();
    SucheC->setCurrentRow(SucheC->count() - 1);
}

bool SearchWindow::found(int day, int entryPosition) const {
    return found_.count(foundKey(day, entryPosition)) > 0;
}

int SearchWindow::dayOfRow(int row) const {
    const QListWidgetItem* item = SucheC->item(row);
    return item ? item->text().toInt() : -1;
}

void SearchWindow::choose(int row) {
    // Without a current row the index is -1 and ends here. While a search runs results_ is empty,
    // so nothing can be chosen.
    if (row < 0 || row >= static_cast<int>(results_.size())) return;
    // Has to be set before done(), which emits finished and so runs onClose() before it returns.
    chosen_ = row;
    done(QDialog::Accepted);
}

void SearchWindow::copySelectedDays() {
    std::vector<int> days;
    // Walking the rows keeps the list order, which selectedItems() does not promise.
    for (int r = 0; r < SucheC->count(); ++r)
        if (SucheC->item(r)->isSelected()) days.push_back(dayOfRow(r));
    if (days.empty()) return;
    const QString text = resultDaysText(display_->session().kalender(), days);
    if (hooks_.copyText) hooks_.copyText(text);
    else if (QClipboard* c = QGuiApplication::clipboard()) c->setText(text);
}

bool SearchWindow::eventFilter(QObject* watched, QEvent* e) {
    if (e->type() == QEvent::KeyPress && isVisible()) {
        const auto* k = static_cast<QKeyEvent*>(e);
        const bool ctrl = k->modifiers() & Qt::ControlModifier;
        const bool inList = watched == SucheC || watched == SucheC->viewport();
        const bool enter = k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter;
        if (k->key() == Qt::Key_Escape) {
            reject();
            return true;
        }
        if (k->key() == Qt::Key_F3 || (ctrl && k->key() == Qt::Key_F)) {
            focusSearchText();
            return true;
        }
        // If the key went on to the dialog, it would also click the default button, and the search
        // just started would be stopped again.
        if (enter && watched == SuchText) {
            startOrStopSearch();
            return true;
        }
        if (inList && enter) {
            choose(SucheC->currentRow());
            return true;
        }
        if (inList && ctrl && k->key() == Qt::Key_A) {
            SucheC->selectAll();
            return true;
        }
        // The list view's own copy would put the current item's text, a bare day number, on the
        // clipboard.
        if (inList && ctrl && k->key() == Qt::Key_C) {
            copySelectedDays();
            return true;
        }
    }
    return QDialog::eventFilter(watched, e);
}

void SearchWindow::onClose(int result) {
    // Closing during a run keeps the hits found so far, so a later continued opening can still
    // show them.
    if (searching()) {
        stopSearch();
        showResults(true);
    }
    Session& s = display_->session();
    Form12Settings& f = s.settings().Form12;
    options().store(f);
    f.Placement.Left = x();
    f.Placement.Top = y();
    f.Placement.Width = width();
    f.Placement.Height = height();
    f.Placement.WindowState = WindowPlacement::kNormal;
    if (hooks_.writeSettings) hooks_.writeSettings(SettingsSection::Form12);
    else (void)s.writeSettings(SettingsSection::Form12);
    if (result == QDialog::Accepted && chosen_ >= 0 && chosen_ < static_cast<int>(results_.size())) {
        const SearchHit& h = results_[static_cast<std::size_t>(chosen_)];
        // Reset before the hook runs, so a choice is used only once.
        chosen_ = -1;
        if (hooks_.jumpToDay) hooks_.jumpToDay(h.day, h.foundTuid);
        return;
    }
    if (hooks_.cancelled) hooks_.cancelled();
}

} // namespace zf
