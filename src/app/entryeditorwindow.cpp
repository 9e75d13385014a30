/*
 * Shows the entry editor's form as a modal dialog with one page per kind of entry and a common
 * area for link and category. TerminEditor holds the data and the rules: runDialog() lets it
 * prepare the form, loadForm() copies the form into the controls, and done() copies it back
 * through storeForm() and lets the editor refuse an OK. While the dialog is open, key presses pass
 * through eventFilter() and dialogKey() to the editor, and showEditorState() and showTime() bring
 * its changes back to the controls. The flag syncing_ marks changes made by the program, so that
 * their signals are not taken for user input.
 */
#include "app/entryeditorwindow.h"

#include "app/dialogs.h"
#include "app/placement.h"
#include "core/datetime.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QColorDialog>
#include <QDateEdit>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QStackedWidget>
#include <QStylePainter>
#include <QStyledItemDelegate>
#include <QTimeEdit>
#include <QTimer>
#include <QVBoxLayout>

#include <array>
#include <climits>
#include <memory>
#include <utility>

namespace zf {

using namespace editor_text;

namespace {

// The value is a fraction of a day, the same scale storeForm() writes: 0.5 is 12:00 and 0.75 is
// 18:00.
QTime toTime(double fraction) {
    const TimeOfDay t = decodeTime(fraction);
    return QTime(t.hour, t.minute, t.second, t.msec);
}

// A click into a date or time field selects the whole part under the pointer (day, month, hours...), so
// that typing replaces it instead of squeezing digits in between.
class SelectSectionOnClick : public QObject {
public:
    explicit SelectSectionOnClick(QDateTimeEdit* edit) : QObject(edit), edit_(edit) {}

protected:
    bool eventFilter(QObject* watched, QEvent* e) override {
        // The selection waits for the next turn of the event loop, because the filter sees the
        // release before the field has dealt with it. With edit_ as the context, the call is
        // dropped if the field is destroyed in between.
        if (e->type() == QEvent::MouseButtonRelease)
            QTimer::singleShot(0, edit_,
                               [edit = edit_] { edit->setSelectedSection(edit->currentSection()); });
        return QObject::eventFilter(watched, e);
    }

private:
    QDateTimeEdit* edit_;
};

void selectSectionOnClick(QDateTimeEdit* edit) {
    // Mouse events arrive at the inner line edit, not at the date field around it, so the filter
    // has to sit there. The filter is a child of the date field and is deleted with it.
    if (auto* line = edit->findChild<QLineEdit*>()) line->installEventFilter(new SelectSectionOnClick(edit));
}

QDateEdit* dateEdit(const char* name, const QString& format) {
    auto* e = new QDateEdit;
    e->setObjectName(QString::fromLatin1(name));
    e->setDisplayFormat(format);
    // Qt's own lower limit for date fields lies in 1752; without the wider range an earlier date
    // would be clamped when it is loaded and written back changed.
    e->setDateRange(QDate(100, 1, 1), QDate(9999, 12, 31));
    e->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    selectSectionOnClick(e);
    return e;
}

// Does not install the click selection, unlike dateEdit(). The series time gets it from its page,
// while the appointment time takes its current section from the quick-entry model in showTime().
QTimeEdit* timeEdit(const char* name) {
    auto* e = new QTimeEdit;
    e->setObjectName(QString::fromLatin1(name));
    e->setDisplayFormat(QStringLiteral("HH:mm"));
    e->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    return e;
}

QLineEdit* lineEdit(const char* name) {
    auto* e = new QLineEdit;
    e->setObjectName(QString::fromLatin1(name));
    return e;
}

QComboBox* comboBox(const char* name, const QStringList& items) {
    auto* c = new QComboBox;
    c->setObjectName(QString::fromLatin1(name));
    c->addItems(items);
    return c;
}

// The range starts at 1, and the spin box clamps what is set outside it, so value() always lies
// between 1 and `max`.
QSpinBox* numberField(const char* name, int max, const QString& hint) {
    auto* s = new QSpinBox;
    s->setObjectName(QString::fromLatin1(name));
    s->setRange(1, max);
    s->setToolTip(hint);
    return s;
}

QCheckBox* checkBox(const char* name, const QString& text) {
    auto* c = new QCheckBox(text);
    c->setObjectName(QString::fromLatin1(name));
    return c;
}

// An index the box cannot show (a code from a newer file) stays as it was loaded.
int comboValue(const QComboBox* c, int loaded) { return c->currentIndex() >= 0 ? c->currentIndex() : loaded; }

// The counterpart of comboValue(): an index outside the list gives an empty selection instead of a
// wrong item. With 7 items, a loaded 9 is shown as -1, and comboValue() then returns the 9 again
// on storing.
void showCombo(QComboBox* c, int index) { c->setCurrentIndex(index >= 0 && index < c->count() ? index : -1); }

// Draws the rows of the open list with the same function that CategoryBox uses for the closed box,
// so both look alike. The row is the category's number and Qt::UserRole holds its colour, as
// CategoryBox::setCategories() stores them.
class CategoryItemDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        paintCategoryItem(*p, option.rect, index.row(), index.data(Qt::DisplayRole).toString(),
                          index.data(Qt::UserRole).toInt(), option.state.testFlag(QStyle::State_Selected));
    }
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        QSize s = QStyledItemDelegate::sizeHint(option, index);
        // The base class measures the name alone; the additions make room for the colour square
        // and the number painted in front of it.
        s.setHeight(std::max(s.height(), 18));
        s.setWidth(s.width() + 50);
        return s;
    }
};

// Keys that arrive at widgets of the dialog the user types into; their own child widgets get the keys
// through them.
bool isKeyControl(QWidget* w) {
    // The line edit inside a spin box or combo box is left out. Were it watched as well, one key
    // press could run through dialogKey() for the inner and again for the outer widget.
    if (qobject_cast<QAbstractSpinBox*>(w->parentWidget()) || qobject_cast<QComboBox*>(w->parentWidget()))
        return false;
    return qobject_cast<QLineEdit*>(w) || qobject_cast<QAbstractSpinBox*>(w) || qobject_cast<QComboBox*>(w) ||
           qobject_cast<QAbstractButton*>(w);
}

} // namespace

// ------------------------------------------------------------------------------------------ category box

void paintCategoryItem(QPainter& p, const QRect& item, int index, const QString& name, int colour,
                       bool selected) {
    const CategoryItemLayout l = categoryItemLayout(item, index, colour, selected);
    p.save();
    p.fillRect(item, toQColor(static_cast<TColor>(l.background)));
    p.fillRect(l.square, toQColor(static_cast<TColor>(l.squareColour)));
    // Corner points of a QRect are inclusive, so the number ends one pixel before the name: with
    // the number at x = 20 and the name at 40 it covers 20 to 39.
    const QRect numberRect(QPoint(l.numberX, item.top()), QPoint(l.nameX - 1, item.bottom()));
    p.setPen(toQColor(static_cast<TColor>(l.numberColour)));
    p.drawText(numberRect, Qt::AlignLeft | Qt::AlignVCenter, QString::number(index) + u'.');
    p.setPen(Qt::black);
    p.drawText(QRect(QPoint(l.nameX, item.top()), item.bottomRight()), Qt::AlignLeft | Qt::AlignVCenter,
               name);
    p.restore();
}

CategoryBox::CategoryBox(QWidget* parent) : QComboBox(parent) {
    setItemDelegate(new CategoryItemDelegate(this));
    setMinimumWidth(220);
}

void CategoryBox::setCategories(const KategorienListe& list) {
    // The position is kept, not the category: with index 5 selected, a list of three categories
    // gives four rows, 5 no longer fits and row 0 is chosen.
    const int keep = currentIndex();
    // clear() and the first addItem() move the current index; unblocked, these steps would reach
    // the handler in connectControls() as if the user had chosen a category.
    const QSignalBlocker block(this);
    clear();
    // Row 0 always stands for "no category", so the category at position n of the list is row n +
    // 1, and that row number is what the form stores.
    addItem(kNoCategory, 0);
    for (const Kategorie& k : list) addItem(k.name, k.color);
    setCurrentIndex(keep >= 0 && keep < count() ? keep : 0);
}

void CategoryBox::paintEvent(QPaintEvent*) {
    QStylePainter p(this);
    QStyleOptionComboBox opt;
    initStyleOption(&opt);
    // The style should draw just the frame and the arrow; text and icon are emptied because
    // paintCategoryItem() fills the edit field afterwards.
    opt.currentText.clear();
    opt.currentIcon = QIcon();
    p.drawComplexControl(QStyle::CC_ComboBox, opt);
    const int i = currentIndex();
    if (i < 0) return;
    const QRect field =
        style()->subControlRect(QStyle::CC_ComboBox, &opt, QStyle::SC_ComboBoxEditField, this);
    paintCategoryItem(p, field, i, itemText(i), itemData(i).toInt(), false);
}

// ------------------------------------------------------------------------------------------ colours

std::optional<int> chooseColourWith(CustomColors& custom, int start, const ColourChooser& chooser) {
    // An empty slot shows white, as a fresh chooser does; only slots the user changed are taken back, so an
    // untouched empty slot stays empty.
    std::array<QColor, CustomColors::kCount> shown;
    // QColorDialog keeps its custom colours once for the whole program, so the slots are loaded
    // before the chooser opens and read back after it. `shown` remembers what was put in, for the
    // comparison below.
    for (int i = 0; i < CustomColors::kCount; ++i) {
        const TColor c = custom.colors[static_cast<std::size_t>(i)];
        shown[static_cast<std::size_t>(i)] = c == CustomColors::kEmpty ? QColor(Qt::white) : toQColor(c);
        QColorDialog::setCustomColor(i, shown[static_cast<std::size_t>(i)]);
    }
    // Without a chooser nothing is asked and the result is empty, just as after a cancelled
    // choice.
    const std::optional<QColor> chosen =
        chooser ? chooser(toQColor(static_cast<TColor>(start))) : std::nullopt;
    // Runs before the result is looked at, so custom colours the user defined are kept even when
    // he cancels the choice.
    for (int i = 0; i < CustomColors::kCount; ++i) {
        const QColor now = QColorDialog::customColor(i);
        // Compares the RGB values, since two QColor objects can differ in their internal form and
        // still be the same colour.
        if (now.rgb() != shown[static_cast<std::size_t>(i)].rgb())
            custom.colors[static_cast<std::size_t>(i)] = fromQColor(now);
    }
    if (!chosen || !chosen->isValid()) return std::nullopt;
    return static_cast<int>(fromQColor(*chosen));
}

// ------------------------------------------------------------------------------------------ the dialog

EntryEditorWindow::EntryEditorWindow(TerminEditor& editor, QWidget* parent)
    : QDialog(parent), editor_(editor) {
    setObjectName(QStringLiteral("TerminForm"));
    setWindowTitle(kDefaultCaption);
    setModal(true);

    heading_ = new QLabel;
    heading_->setObjectName(QStringLiteral("heading"));
    QFont f = heading_->font();
    f.setBold(true);
    f.setPointSizeF(f.pointSizeF() * 1.3);
    heading_->setFont(f);

    // The page tabs are hidden: the page number alone picks the page.
    pages_ = new QStackedWidget;
    pages_->setObjectName(QStringLiteral("pages"));
    // The order must match the values of EditorPage: loadForm() casts the form's page to an index,
    // and the loop below casts the index back for the page's name.
    pages_->addWidget(buildYearlyPage());
    pages_->addWidget(buildSeriesPage());
    pages_->addWidget(buildTaskPage());
    pages_->addWidget(buildAppointmentPage());
    pages_->addWidget(buildMultiDayPage());
    for (int i = 0; i < pages_->count(); ++i)
        pages_->widget(i)->setAccessibleName(pageName(static_cast<EditorPage>(i)));

    auto* top = new QVBoxLayout(this);
    top->addWidget(heading_);
    top->addWidget(pages_, 1);
    top->addWidget(buildCommonArea());
    scrollWhereScreenIsSmall(*this);

    // Both calls need the finished controls. watchKeys() searches the child widgets that exist
    // now; a field added after it would miss the dialog's keys until it is registered too.
    connectControls();
    watchKeys();
    resize(560, 430);
}

QWidget* EntryEditorWindow::buildYearlyPage() {
    auto* page = new QWidget;
    auto* form = new QFormLayout(page);
    // The year stays in the value but is not shown.
    dateinput_ = dateEdit("dateinput", QStringLiteral("dd.MM"));
    textinput_ = lineEdit("textinput");
    form->addRow(QStringLiteral("Datum:"), dateinput_);
    form->addRow(QStringLiteral("Termin"), textinput_);
    // Nothing else tells how a birth year turns into the age shown in the calendar.
    auto* ageHint = new QLabel(QStringLiteral("[1990] im Text zeigt das Alter, z. B. Anna [1990]"));
    ageHint->setObjectName(QStringLiteral("yearlyAgeHint"));
    ageHint->setBuddy(textinput_);
    form->addRow(QString(), ageHint);
    return page;
}

QWidget* EntryEditorWindow::buildSeriesPage() {
    auto* page = new QWidget;
    auto* grid = new QGridLayout(page);
    st_RadioGroup1_ = new QButtonGroup(page);
    st_RadioGroup1_->setObjectName(QStringLiteral("st_RadioGroup1"));
    // The button's id is its position in ruleChoiceItems() and is stored as the form's choice. The
    // rows of controls built below use the same numbers, so items and rows have to be changed
    // together.
    for (int i = 0; i < ruleChoiceItems().size(); ++i) {
        auto* r = new QRadioButton(ruleChoiceItems().at(i));
        r->setObjectName(QStringLiteral("st_RadioGroup1_%1").arg(i));
        st_RadioGroup1_->addButton(r, i);
        grid->addWidget(r, i, 0);
    }
    st_alleTageZahl_ =
        numberField("st_alleTageZahl", kSeriesNumberMax, QStringLiteral("Anzahl der Tage bzw. Wochen"));
    st_TageWochen_ = comboBox("st_TageWochen", tageWochenItems());
    st_JederAnz_ = numberField("st_JederAnz", kSeriesNumberMax, QStringLiteral("Anzahl"));
    st_jederWochentag_ = comboBox("st_jederWochentag", wochentagItems());
    st_imMonate_ = comboBox("st_imMonate", imMonateItems());
    // The ordinal counted from the month's end has no upper bound.
    st_AmLetztenZahl_ = numberField("st_AmLetztenZahl", INT_MAX, QStringLiteral("Anzahl"));
    st_AmLetztenTag_ = comboBox("st_AmLetztenTag", wochentagItems());
    st_AmLetztenIm_ = comboBox("st_AmLetztenIm", imMonateItems());
    st_EveryWochentag_ = comboBox("st_EveryWochentag", everyWochentagItems());

    // Places the widgets in column 1, beside the radio button of the same row; the stretch at the
    // end keeps them together at the left.
    auto row = [&](int r, std::initializer_list<QWidget*> widgets) {
        auto* h = new QHBoxLayout;
        for (QWidget* w : widgets) h->addWidget(w);
        h->addStretch(1);
        grid->addLayout(h, r, 1);
    };
    row(0, {st_alleTageZahl_, st_TageWochen_});
    row(1, {st_JederAnz_, new QLabel(QStringLiteral(".")), st_jederWochentag_, st_imMonate_});
    row(2, {st_AmLetztenZahl_, new QLabel(QStringLiteral(". letzten")), st_AmLetztenTag_, st_AmLetztenIm_});
    row(3, {st_EveryWochentag_});

    st_startdate_ = dateEdit("st_startdate", QStringLiteral("dd.MM.yyyy"));
    st_startdate_->setToolTip(QStringLiteral("Datum des ersten Termins."));
    st_mitEnde_ = checkBox("st_mitEnde", QStringLiteral("Ende"));
    st_mitEnde_->setToolTip(QStringLiteral("Ist der Serientermin zeitlich begrenzt?"));
    st_enddate_ = dateEdit("st_enddate", QStringLiteral("dd.MM.yyyy"));
    st_enddate_->setToolTip(QStringLiteral("Datum, bis zu welchem die Termine angezeigt werden sollen."));
    st_Zeit_ = timeEdit("st_Zeit");
    selectSectionOnClick(st_Zeit_);
    st_STermin_ = lineEdit("st_STermin");
    st_STException_ = lineEdit("st_STException");

    auto* dates = new QHBoxLayout;
    dates->addWidget(new QLabel(QStringLiteral("Start")));
    dates->addWidget(st_startdate_);
    dates->addSpacing(12);
    dates->addWidget(st_mitEnde_);
    dates->addWidget(st_enddate_);
    dates->addStretch(1);
    grid->addLayout(dates, 4, 0, 1, 2);
    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Uhrzeit:"), st_Zeit_);
    form->addRow(QStringLiteral("Termin:"), st_STermin_);
    form->addRow(QStringLiteral("Ausnahmen:"), st_STException_);
    grid->addLayout(form, 5, 0, 1, 2);
    grid->setRowStretch(6, 1);
    return page;
}

QWidget* EntryEditorWindow::buildTaskPage() {
    auto* page = new QWidget;
    auto* form = new QFormLayout(page);
    a_due_ = checkBox("a_due", QStringLiteral("Fälligkeitsdatum:"));
    a_date_ = dateEdit("a_date", QStringLiteral("dd.MM.yyyy"));
    auto* due = new QHBoxLayout;
    due->addWidget(a_due_);
    due->addWidget(new QLabel(QStringLiteral("(Strg.+f)")));
    due->addWidget(a_date_);
    due->addStretch(1);
    form->addRow(due);
    a_text_ = lineEdit("a_text");
    form->addRow(QStringLiteral("Aufgabe:"), a_text_);
    a_checked_ = checkBox("a_checked", QStringLiteral("erledigt"));
    form->addRow(QString(), a_checked_);
    CBListe_ = comboBox("CBListe", {});
    CBListe_->setEditable(true);
    // The list name may be typed freely, but Enter does not add it to the items. storeForm() reads
    // the text of the field, so a name that is not in the list is still stored.
    CBListe_->setInsertPolicy(QComboBox::NoInsert);
    CBListe_->setEditText(kNoList);
    form->addRow(QStringLiteral("Liste:"), CBListe_);
    auto* explanation = new QLabel(kTaskExplanation);
    explanation->setObjectName(QStringLiteral("a_explanation"));
    explanation->setWordWrap(true);
    form->addRow(explanation);
    return page;
}

QWidget* EntryEditorWindow::buildAppointmentPage() {
    auto* page = new QWidget;
    auto* form = new QFormLayout(page);
    T_date_ = dateEdit("T_date", QStringLiteral("dd.MM.yyyy"));
    t_time_ = timeEdit("t_time");
    t_text_ = lineEdit("t_text");
    t_checkable_ = checkBox("t_checkable", QStringLiteral("mit Checkbox 'erledigt' [Strg.+Leertaste]"));
    t_checked_ = checkBox("t_checked", QStringLiteral("erledigt"));
    form->addRow(QStringLiteral("Datum:"), T_date_);
    form->addRow(QStringLiteral("Uhrzeit:"), t_time_);
    form->addRow(QStringLiteral("Termin:"), t_text_);
    form->addRow(QString(), t_checkable_);
    form->addRow(QString(), t_checked_);
    return page;
}

QWidget* EntryEditorWindow::buildMultiDayPage() {
    auto* page = new QWidget;
    auto* form = new QFormLayout(page);
    mt_startdate_ = dateEdit("mt_startdate", QStringLiteral("dd.MM.yyyy"));
    mt_enddate_ = dateEdit("mt_enddate", QStringLiteral("dd.MM.yyyy"));
    mt_text_ = lineEdit("mt_text");
    form->addRow(QStringLiteral("von:"), mt_startdate_);
    form->addRow(QStringLiteral("bis:"), mt_enddate_);
    form->addRow(QStringLiteral("Termin:"), mt_text_);
    return page;
}

QWidget* EntryEditorWindow::buildCommonArea() {
    auto* area = new QWidget;
    auto* grid = new QGridLayout(area);
    grid->setContentsMargins(0, 0, 0, 0);
    DocumentLinkEdit_ = lineEdit("DocumentLinkEdit");
    BtnLaden_ = new QPushButton(QStringLiteral("Laden..."));
    BtnLaden_->setObjectName(QStringLiteral("BtnLaden"));
    grid->addWidget(new QLabel(QStringLiteral("Datei / Internetlink")), 0, 0);
    grid->addWidget(DocumentLinkEdit_, 0, 1);
    grid->addWidget(BtnLaden_, 0, 2);

    CBKat_ = new CategoryBox;
    CBKat_->setObjectName(QStringLiteral("CBKat"));
    // Fills in the row for "no category" at once, so that index 0 exists even before the window's
    // setCategories() is called.
    CBKat_->setCategories({});
    // The label shows the text as it is: the doubled "&&" stands for one "&".
    auto* hint = new QLabel(QString(kCategoryHint).replace(QStringLiteral("&&"), QStringLiteral("&")));
    hint->setObjectName(QStringLiteral("KatHint"));
    hint->setTextFormat(Qt::PlainText);
    hint->setToolTip(kCategoryHintHint);
    grid->addWidget(new QLabel(QStringLiteral("Kategorie")), 1, 0);
    grid->addWidget(CBKat_, 1, 1);
    grid->addWidget(hint, 2, 1);

    BtnOK_ = new QPushButton(QStringLiteral("OK"));
    BtnOK_->setObjectName(QStringLiteral("BtnOK"));
    BtnOK_->setDefault(true);
    BtnAbbrechen_ = new QPushButton(QStringLiteral("Abbrechen"));
    BtnAbbrechen_->setObjectName(QStringLiteral("BtnAbbrechen"));
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(BtnOK_);
    buttons->addWidget(BtnAbbrechen_);
    grid->addLayout(buttons, 3, 0, 1, 3);
    return area;
}

void EntryEditorWindow::connectControls() {
    connect(BtnOK_, &QPushButton::clicked, this, &QDialog::accept);
    connect(BtnAbbrechen_, &QPushButton::clicked, this, &QDialog::reject);
    connect(BtnLaden_, &QPushButton::clicked, this, [this] { chooseLinkFile(); });
    // The fields the editor reads while the dialog is shown follow their controls at once.
    connect(CBKat_, &QComboBox::currentIndexChanged, this, [this](int i) {
        // The index is -1 while nothing is selected; the form then keeps its last category.
        // syncing_ holds off changes that come from the form itself.
        if (!syncing_ && i >= 0) editor_.form().category = i;
    });
    connect(t_checkable_, &QCheckBox::toggled, this, [this](bool on) {
        if (!syncing_) editor_.form().t_checkable = on;
    });
    connect(a_due_, &QCheckBox::toggled, this, [this](bool on) {
        if (!syncing_) editor_.form().a_due = on;
    });
    connect(t_text_, &QLineEdit::textChanged, this,
            [this](const QString& s) { prefixTyped(PrefixField::t_text, t_text_, s); });
    connect(mt_text_, &QLineEdit::textChanged, this,
            [this](const QString& s) { prefixTyped(PrefixField::mt_text, mt_text_, s); });
    // Arrow keys and the wheel change the time through the field itself.
    connect(t_time_, &QTimeEdit::timeChanged, this, [this](const QTime& t) {
        if (!syncing_) editor_.form().t_time.setTime(t.hour(), t.minute());
    });
    // Follows changes only: toggled is not sent when the same state is set again, so loadForm()
    // sets the end date's state itself.
    connect(st_mitEnde_, &QCheckBox::toggled, st_enddate_, &QWidget::setEnabled);
}

// Registers each key control twice over: the filter delivers its events, and keyControls_ lets
// eventFilter() tell these widgets from others it may be asked about.
void EntryEditorWindow::watchKeys() {
    for (QWidget* w : findChildren<QWidget*>()) {
        if (!isKeyControl(w)) continue;
        w->installEventFilter(this);
        keyControls_.insert(w);
    }
}

void EntryEditorWindow::setCategories(const KategorienListe& list) {
    // The editor takes the list first, because the row selected below is read from its form after
    // that.
    editor_.setCategories(list);
    // The earlier value is restored at the end instead of plain false, so that a guarded step
    // inside another one does not lift the outer guard too soon.
    const bool was = std::exchange(syncing_, true);
    CBKat_->setCategories(list);
    CBKat_->setCurrentIndex(editor_.form().category);
    syncing_ = was;
}

// Maps the editor's name for a field to its widget; None gives a null pointer, which
// focusControl() ignores.
QWidget* EntryEditorWindow::control(EditorFocus f) const {
    switch (f) {
    case EditorFocus::textinput: return textinput_;
    case EditorFocus::st_STermin: return st_STermin_;
    case EditorFocus::a_text: return a_text_;
    case EditorFocus::a_date: return a_date_;
    case EditorFocus::t_text: return t_text_;
    case EditorFocus::t_time: return t_time_;
    case EditorFocus::mt_text: return mt_text_;
    case EditorFocus::None: break;
    }
    return nullptr;
}

// ------------------------------------------------------------------------------------------ form <->
// controls

void EntryEditorWindow::loadForm() {
    const TerminFormData& fm = editor_.form();
    // Setting the controls sends the same signals as typing. Unguarded, a text could be taken for
    // a category prefix, or a half-loaded state could be written back into the form being read.
    const bool was = std::exchange(syncing_, true);
    setWindowTitle(fm.caption);
    heading_->setText(fm.heading());
    pages_->setCurrentIndex(static_cast<int>(fm.page));

    dateinput_->setDate(toDate(fm.dateinput));
    textinput_->setText(fm.textinput);

    const SeriesControls& s = fm.st;
    if (QAbstractButton* b = st_RadioGroup1_->button(s.choice)) {
        b->setChecked(true);
    } else {
        // No button fits the loaded choice, so none may stay checked. An exclusive group does not
        // let its checked button be cleared, hence the group is opened for the loop. storeForm()
        // then finds checkedId() at -1 and leaves the loaded choice alone.
        st_RadioGroup1_->setExclusive(false);
        for (QAbstractButton* r : st_RadioGroup1_->buttons()) r->setChecked(false);
        st_RadioGroup1_->setExclusive(true);
    }
    st_alleTageZahl_->setValue(s.alleTageZahl);
    showCombo(st_TageWochen_, s.tageWochen);
    st_JederAnz_->setValue(s.jederAnz);
    showCombo(st_jederWochentag_, s.jederWochentag);
    showCombo(st_imMonate_, s.imMonate);
    st_AmLetztenZahl_->setValue(s.amLetztenZahl);
    showCombo(st_AmLetztenTag_, s.amLetztenTag);
    showCombo(st_AmLetztenIm_, s.amLetztenIm);
    showCombo(st_EveryWochentag_, s.everyWochentag);
    st_startdate_->setDate(toDate(s.startdate));
    st_mitEnde_->setChecked(s.mitEnde);
    st_enddate_->setEnabled(s.mitEnde);
    st_enddate_->setDate(toDate(s.enddate));
    st_Zeit_->setTime(toTime(s.zeit));
    // Keeps the exact fraction, because the field shows hours and minutes only; storeForm() needs
    // it to tell whether the user changed the time.
    loadedZeit_ = s.zeit;
    st_STermin_->setText(s.sTermin);
    st_STException_->setText(s.exception);

    a_due_->setChecked(fm.a_due);
    a_date_->setDate(toDate(fm.a_date));
    a_text_->setText(fm.a_text);
    a_checked_->setChecked(fm.a_checked);
    CBListe_->clear();
    CBListe_->addItems(fm.CBListeItems);
    // Has to follow clear() and addItems(), which can change the text of the field themselves.
    CBListe_->setEditText(fm.CBListeText);

    T_date_->setDate(toDate(fm.T_date));
    t_text_->setText(fm.t_text);
    t_checkable_->setChecked(fm.t_checkable);
    t_checked_->setChecked(fm.t_checked);

    mt_startdate_->setDate(toDate(fm.mt_startdate));
    mt_enddate_->setDate(toDate(fm.mt_enddate));
    mt_text_->setText(fm.mt_text);

    DocumentLinkEdit_->setText(fm.link);
    CBKat_->setCurrentIndex(fm.category < CBKat_->count() ? fm.category : 0);
    syncing_ = was;
    // The time comes from the form's time model, not from a plain value; the call also selects the
    // section where the quick entry stands.
    showTime();
}

void EntryEditorWindow::storeForm() {
    TerminFormData& fm = editor_.form();
    // Typed text in the number and date fields counts even before it was committed.
    for (QAbstractSpinBox* s : findChildren<QAbstractSpinBox*>()) s->interpretText();

    fm.dateinput = toDouble(dateinput_->date());
    fm.textinput = textinput_->text();

    SeriesControls& s = fm.st;
    // With no button checked the id is -1, and the choice that was loaded remains.
    if (st_RadioGroup1_->checkedId() >= 0) s.choice = st_RadioGroup1_->checkedId();
    s.alleTageZahl = st_alleTageZahl_->value();
    s.tageWochen = comboValue(st_TageWochen_, s.tageWochen);
    s.jederAnz = st_JederAnz_->value();
    s.jederWochentag = comboValue(st_jederWochentag_, s.jederWochentag);
    s.imMonate = comboValue(st_imMonate_, s.imMonate);
    s.amLetztenZahl = st_AmLetztenZahl_->value();
    s.amLetztenTag = comboValue(st_AmLetztenTag_, s.amLetztenTag);
    s.amLetztenIm = comboValue(st_AmLetztenIm_, s.amLetztenIm);
    s.everyWochentag = comboValue(st_EveryWochentag_, s.everyWochentag);
    s.startdate = toDouble(st_startdate_->date());
    s.mitEnde = st_mitEnde_->isChecked();
    s.enddate = toDouble(st_enddate_->date());
    // The stored fraction is replaced only if hour or minute differ, so seconds survive an
    // untouched field: 10:30:15 is 37815 / 86400, shows as 10:30 and stays as it was. Changed to
    // 10:45 it becomes 645 / 1440. A negative loaded value has no time to compare with, so the
    // field's time is always written.
    const QTime shown = toTime(loadedZeit_ < 0 ? 0 : loadedZeit_);
    const QTime zeit = st_Zeit_->time();
    if (loadedZeit_ < 0 || zeit.hour() != shown.hour() || zeit.minute() != shown.minute())
        s.zeit = (zeit.hour() * 60 + zeit.minute()) / 1440.0;
    s.sTermin = st_STermin_->text();
    s.exception = st_STException_->text();

    fm.a_due = a_due_->isChecked();
    fm.a_date = toDouble(a_date_->date());
    fm.a_text = a_text_->text();
    fm.a_checked = a_checked_->isChecked();
    fm.CBListeText = CBListe_->currentText();

    fm.T_date = toDouble(T_date_->date());
    fm.t_text = t_text_->text();
    fm.t_checkable = t_checkable_->isChecked();
    fm.t_checked = t_checked_->isChecked();
    // t_time: the form's time model is kept current while the dialog is shown.

    fm.mt_startdate = toDouble(mt_startdate_->date());
    fm.mt_enddate = toDouble(mt_enddate_->date());
    fm.mt_text = mt_text_->text();

    fm.link = DocumentLinkEdit_->text();
    if (CBKat_->currentIndex() >= 0) fm.category = CBKat_->currentIndex();
}

// Shows the fields that the editor's key and prefix rules may have changed: the category and the
// two check boxes. The other controls are left alone, since they can hold input that storeForm()
// has not copied yet.
void EntryEditorWindow::showEditorState() {
    const TerminFormData& fm = editor_.form();
    const bool was = std::exchange(syncing_, true);
    if (fm.category < CBKat_->count()) CBKat_->setCurrentIndex(fm.category);
    t_checkable_->setChecked(fm.t_checkable);
    a_due_->setChecked(fm.a_due);
    syncing_ = was;
}

void EntryEditorWindow::showTime() {
    const TimeFieldModel& m = editor_.form().t_time;
    const bool was = std::exchange(syncing_, true);
    // setTime() sends timeChanged; under the guard it does not go back into the model it came from
    // and disturb a quick entry in progress.
    t_time_->setTime(QTime(m.hour(), m.minute()));
    t_time_->setCurrentSection(m.section() == 0 ? QDateTimeEdit::HourSection : QDateTimeEdit::MinuteSection);
    syncing_ = was;
}

void EntryEditorWindow::setTextGuarded(QLineEdit* edit, const QString& text) {
    const bool was = std::exchange(syncing_, true);
    edit->setText(text);
    syncing_ = was;
}

void EntryEditorWindow::prefixTyped(PrefixField field, QLineEdit* edit, const QString& text) {
    // Only what the user types picks a category; an entry whose text is "$" loads as it is.
    if (syncing_) return;
    // True means that the text was used up as a category prefix. The field is then emptied under
    // the guard, so that this change does not come back here, and the new category is shown.
    if (!editor_.textChanged(field, text)) return;
    setTextGuarded(edit, QString());
    showEditorState();
}

void EntryEditorWindow::focusControl(EditorFocus f, bool selectAll) {
    QWidget* w = control(f);
    if (!w) return;
    w->setFocus(Qt::OtherFocusReason);
    if (!selectAll) return;
    // Only line edits get their text selected; the time and date fields just receive the focus.
    if (auto* e = qobject_cast<QLineEdit*>(w)) e->selectAll();
}

void EntryEditorWindow::chooseLinkFile() {
    // The chooser opens in the folder of the present link if that names an existing file; for a
    // web address or an empty field the start folder stays empty.
    const QFileInfo current(DocumentLinkEdit_->text());
    const QString start = current.exists() ? current.absolutePath() : QString();
    std::optional<QString> chosen;
    if (fileChooser_) {
        chosen = fileChooser_(start);
    } else {
        const QString f = QFileDialog::getOpenFileName(this, kLinkChooserTitle, start);
        if (!f.isEmpty()) chosen = QFileInfo(f).absoluteFilePath();
    }
    // The field is refilled from the form two steps below. Text typed since loading must be in the
    // form first, or it would be replaced by the older link whenever linkChosen() changes nothing.
    editor_.form().link = DocumentLinkEdit_->text();
    editor_.linkChosen(chosen);
    DocumentLinkEdit_->setText(editor_.form().link);
}

// ------------------------------------------------------------------------------------------ keys

bool EntryEditorWindow::wantsKey(const QKeyEvent* e) {
    // Names the keys to be claimed before shortcuts get them: Escape, Enter and the page keys with
    // or without modifiers, the others with Ctrl. The circumflex is listed twice because on many
    // keyboards, the German one among them, it is a dead key with its own code.
    const bool ctrl = e->modifiers().testFlag(Qt::ControlModifier);
    switch (e->key()) {
    case Qt::Key_Escape:
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown: return true;
    case Qt::Key_F:
    case Qt::Key_Space:
    case Qt::Key_AsciiCircum:
    case Qt::Key_Dead_Circumflex: return ctrl;
    default: return ctrl && e->key() >= Qt::Key_0 && e->key() <= Qt::Key_9;
    }
}

bool EntryEditorWindow::eventFilter(QObject* obj, QEvent* ev) {
    auto* w = qobject_cast<QWidget*>(obj);
    if (!w || !keyControls_.contains(w)) return QDialog::eventFilter(obj, ev);
    switch (ev->type()) {
    case QEvent::FocusIn: {
        // A new visit of the time field starts the quick entry again; getting the window back does not.
        const Qt::FocusReason r = static_cast<QFocusEvent*>(ev)->reason();
        if (w == t_time_ && r != Qt::ActiveWindowFocusReason && r != Qt::PopupFocusReason) {
            editor_.timeFieldFocused();
            showTime();
        }
        break;
    }
    case QEvent::ShortcutOverride:
        // The dialog's own keys are never shortcuts of another window.
        if (wantsKey(static_cast<QKeyEvent*>(ev))) {
            // Accepting the override makes Qt deliver the key as a normal KeyPress, which then
            // takes the path through dialogKey().
            ev->accept();
            return true;
        }
        break;
    case QEvent::KeyPress: {
        // An open list, such as that of a combo box, keeps its keys; Escape must close the list
        // and not the dialog.
        if (QApplication::activePopupWidget()) break;
        auto* ke = static_cast<QKeyEvent*>(ev);
        // A key belongs to the control with the focus; one sent to another control goes there instead.
        QWidget* f = focusWidget();
        // The copy sent to the focused control passes this filter again, now with w equal to f, so
        // the detour is taken once and ends in dialogKey(). The original is reported as handled
        // and does not act a second time.
        if (f && f != w && keyControls_.contains(f) && f->isVisible()) {
            const std::unique_ptr<QEvent> copy(ke->clone());
            QCoreApplication::sendEvent(f, copy.get());
            return true;
        }
        // True keeps the key from the control; false lets the control handle it as usual.
        return dialogKey(ke, w);
    }
    default: break;
    }
    return QDialog::eventFilter(obj, ev);
}

void EntryEditorWindow::keyPressEvent(QKeyEvent* e) {
    // Keys sent to the dialog itself, and keys its controls left alone (the rules give the same result
    // twice).
    if (dialogKey(e, this)) return;
    QDialog::keyPressEvent(e);
}

bool EntryEditorWindow::dialogKey(QKeyEvent* e, QWidget* target) {
    const Qt::KeyboardModifiers mods = e->modifiers();
    const bool plainEnter =
        (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) && !mods.testFlag(Qt::ControlModifier);
    // Enter on a focused button other than OK presses that button.
    if (plainEnter && target != BtnOK_ && qobject_cast<QPushButton*>(target)) return false;
    // AltGr arrives as Alt (or a group switch) beside Ctrl; its combinations are characters, not commands.
    const bool rightAlt = mods.testFlag(Qt::AltModifier) || mods.testFlag(Qt::GroupSwitchModifier);
    // The editor's rules come first for each target. Their result is dealt with in a fixed order:
    // closing, moving the focus, swallowing the key; what is still left goes to the quick entry if
    // the time field is the target.
    const EditorKeyOutcome out = editor_.key(e->key(), mods, rightAlt);
    showEditorState();
    if (out.result == EditorResult::Ok) {
        // Set before accept(), because done() puts it back to None when the editor refuses the OK.
        closing_ = DialogClosing::Ok;
        accept();
        return true;
    }
    if (out.result == EditorResult::Cancel) {
        closing_ = DialogClosing::Cancel;
        reject();
        return true;
    }
    if (out.focus != EditorFocus::None) focusControl(out.focus, false);
    if (out.consumed) return true;
    if (target == t_time_) return timeFieldKey(e);
    return false;
}

bool EntryEditorWindow::timeFieldKey(QKeyEvent* e) {
    const Qt::KeyboardModifiers mods = e->modifiers();
    QString chars;
    if (e->key() == Qt::Key_Backspace) {
        // Backspace is handed on as a character, so that the quick entry handles it in the same
        // loop as the digits.
        chars = QStringLiteral("\b");
    } else if (!mods.testFlag(Qt::ControlModifier) && !mods.testFlag(Qt::MetaModifier)) {
        const QString typed = e->text();
        for (QChar ch : typed)
            if (ch.isPrint()) chars += ch;
    }
    if (!chars.isEmpty()) {
        // One key event can carry several characters. They are fed one at a time, and time, check
        // boxes and category are refreshed after each, since any of them may end the time entry
        // and move on to the text.
        for (qsizetype i = 0; i < chars.size(); ++i) {
            const QuickTimeAction a = editor_.timeFieldTyped(chars.at(i), closing_);
            showTime();
            showEditorState();
            if (!a.prepend.isEmpty()) setTextGuarded(t_text_, editor_.form().t_text);
            if (a.focusText) {
                t_text_->setFocus(Qt::OtherFocusReason);
                // Moving the cursor to the end without a selection makes insert() append; a
                // selected text would be replaced. Example: if the second of four characters moves
                // the focus, mid(2) puts the last two into the text.
                t_text_->deselect();
                t_text_->end(false);
                // The rest of the characters of this key belong to the text.
                if (i + 1 < chars.size()) t_text_->insert(chars.mid(i + 1));
                break;
            }
        }
        // Reached also when the model ignored the characters: the QTimeEdit must not interpret
        // them a second time on its own.
        return true;
    }
    switch (e->key()) {
    case Qt::Key_Right:
    case Qt::Key_End:
        // With just two sections, End is the same step as Right, and Home the same as Left. The
        // model moves first and showTime() then selects its section in the field.
        editor_.form().t_time.right();
        showTime();
        return true;
    case Qt::Key_Left:
    case Qt::Key_Home:
        editor_.form().t_time.left();
        showTime();
        return true;
    case Qt::Key_Delete: return true; // the field holds a time at all times
    // Keys such as Up and Down are left to the field itself; its timeChanged signal carries the
    // new time into the model.
    default: return false;
    }
}

// ------------------------------------------------------------------------------------------ modal steps

bool EntryEditorWindow::runDialog() {
    closing_ = DialogClosing::None;
    // Has to precede loadForm(), which shows what the editor has put into the form, and it also
    // names the field that gets the focus.
    const EditorFocus f = editor_.show();
    loadForm();
    focusControl(f, true);
    // exec() below does not return until the dialog closes, so the hook is queued to run from its
    // event loop. Visibility is checked after processEvents(), because those events may already
    // have closed the dialog.
    if (onShown_)
        QTimer::singleShot(0, this, [this] {
            // The activation arrives as an event of its own; the hook works on the active dialog.
            if (!isActiveWindow()) QCoreApplication::processEvents();
            if (isVisible() && onShown_) onShown_();
        });
    return exec() == QDialog::Accepted;
}

void EntryEditorWindow::showEvent(QShowEvent* e) {
    QDialog::showEvent(e);
    // A modal dialog takes the keyboard at once, also where no window manager activates it.
    activateWindow();
}

void EntryEditorWindow::done(int r) {
    // OK, Cancel and the closing keys all end here. The controls are read first, because
    // refuseOk() judges the form and not the widgets.
    storeForm();
    if (r == QDialog::Accepted) {
        // Closing would drop what the user typed; he is told why and stays in the dialog.
        if (const TerminEditor::OkRefusal refusal = editor_.refuseOk(); !refusal.message.isEmpty()) {
            closing_ = DialogClosing::None;
            showMessage(this, messageHook_, refusal.message);
            focusControl(refusal.focus, false);
            // Returning without calling QDialog::done() keeps the dialog open and its exec()
            // running, with the focus on the field the editor named.
            return;
        }
    }
    QDialog::done(r);
}

std::optional<int> EntryEditorWindow::chooseColour(int start, const QString& caption) {
    // A chooser set from outside takes the place of the colour dialog. Either way
    // chooseColourWith() loads and saves the custom colours in colours_, which must be set before
    // this call.
    ColourChooser chooser = colourChooser_;
    if (!chooser) {
        chooser = [this, caption](const QColor& initial) -> std::optional<QColor> {
            QColorDialog dlg(initial, parentWidget());
            if (!caption.isEmpty()) dlg.setWindowTitle(caption);
            if (dlg.exec() != QDialog::Accepted) return std::nullopt;
            return dlg.selectedColor();
        };
    }
    return chooseColourWith(*colours_, start, chooser);
}

std::optional<QString> EntryEditorWindow::input(const QString& caption, const QString& prompt,
                                                const QString& value) {
    QInputDialog dlg(parentWidget());
    dlg.setObjectName(QStringLiteral("InputWindow"));
    dlg.setInputMode(QInputDialog::TextInput);
    dlg.setWindowTitle(caption);
    dlg.setLabelText(prompt);
    dlg.setTextValue(value);
    dlg.setOkButtonText(QStringLiteral("OK"));
    dlg.setCancelButtonText(QStringLiteral("Abbrechen"));
    // Cancelling gives no value, while OK on an empty field gives an empty string; callers can
    // tell the two apart.
    if (dlg.exec() != QDialog::Accepted) return std::nullopt;
    return dlg.textValue();
}

void EntryEditorWindow::message(const QString& text) { showMessage(parentWidget(), text); }

// Gives the editor its way back to this window. The functions capture `this`, so the window must
// outlive each copy of the result that may still be called.
EditorUi EntryEditorWindow::ui() {
    EditorUi u;
    u.runDialog = [this] { return runDialog(); };
    u.chooseColour = [this](int start, const QString& caption) { return chooseColour(start, caption); };
    u.input = [this](const QString& c, const QString& p, const QString& v) { return input(c, p, v); };
    u.message = [this](const QString& m) { message(m); };
    return u;
}

} // namespace zf
