/*
 * Builds the modal settings dialog and moves values between its widgets and its own copy of the
 * settings record. The page builders register most widgets in controls_ under their setting key,
 * so loadControls and storeControls can copy them in one loop that picks the conversion by widget
 * type; passwords, holiday lists and the category list are handled separately. Effects on the rest
 * of the program go through hooks, many of them optional. While filling_ is set, handlers treat
 * changes as the program's own and do not apply them. Both Ok and Escape end in done, which
 * stores, applies and writes the record.
 */
#include "app/settingswindow.h"

#include "app/dialogs.h"
#include "app/placement.h"
#include "display/wallpaper.h"
#include "storage/atomicfile.h"
#include "storage/backup.h"
#include "sync/protocol.h"
#include "sync/secrets.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QScrollArea>
#include <QSlider>
#include <QSpinBox>
#include <QTabBar>
#include <QTabWidget>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

#include <limits>

namespace zf {

// The page "Kategorien": one row of 18 pixels per category, the colour box, the number and the name; the
// default category in bold.
class CategoryListView : public QWidget {
public:
    // Painting and hit testing both derive from this height, so a row drawn at i * 18 is also the
    // row that a click there finds.
    static constexpr int kRowHeight = 18;

    // Strong focus is needed for the arrow keys to reach keyPressEvent. The minimum height of 8
    // rows is 144 pixels.
    explicit CategoryListView(QWidget* parent) : QWidget(parent) {
        setFocusPolicy(Qt::StrongFocus);
        setAutoFillBackground(false);
        setMinimumSize(260, 8 * kRowHeight);
    }
    // Keeps the pointer without owning it. Call it again whenever the number of rows changes,
    // because the minimum height follows the list: 12 categories need 216 pixels, while 3 or a
    // null model give the 144 of eight rows.
    void setModel(const KategorienVerwaltung* admin) {
        admin_ = admin;
        setMinimumHeight(std::max(8, admin_ ? static_cast<int>(admin_->list().size()) : 0) * kRowHeight);
        update();
    }
    // The view changes nothing itself; it reports to these callbacks, and the owner selects, edits
    // and repaints. Rows count from 0, and a callback left empty is skipped.
    std::function<void(int row)> onSelect;
    std::function<void(int row)> onColourClick;
    std::function<void(int row)> onDoubleClick;
    std::function<void(int step)> onKeyStep;

    // Returns -1 for a point outside the list. Negative y is refused first because integer
    // division rounds towards zero: -5 / 18 would give row 0. A y of 40 gives row 2, if there are
    // at least three categories.
    int rowAt(int y) const {
        if (!admin_ || y < 0) return -1;
        const int row = y / kRowHeight;
        return row < static_cast<int>(admin_->list().size()) ? row : -1;
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(rect(), Qt::white);
        if (!admin_) return;
        const auto& list = admin_->list();
        for (int i = 0; i < static_cast<int>(list.size()); ++i) {
            const QRect row(0, i * kRowHeight, width(), kRowHeight);
            if (i == admin_->selected()) p.fillRect(row, QColor(0xC0, 0xC0, 0xC0));
            // The colour number holds red in its lowest byte, then green, then blue, so 255 is
            // pure red.
            const int c = list[static_cast<std::size_t>(i)].color;
            // A QRect made from two corner points includes both, so the box covers x 4 to 19. In
            // row 0 it covers y 2 to 15, which leaves two pixels free above and below.
            p.fillRect(QRect(QPoint(4, row.top() + 2), QPoint(19, row.bottom() - 2)),
                       QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF));
            QFont f = font();
            // The default category counts from 1 and the loop from 0. A default of 0 therefore
            // matches no row and nothing is bold.
            f.setBold(i + 1 == admin_->defaultCategory());
            p.setFont(f);
            p.setPen(QColor(0x80, 0x80, 0x80));
            p.drawText(QRect(25, row.top(), 24, kRowHeight), Qt::AlignVCenter | Qt::AlignLeft,
                       QString::number(i + 1) + u'.');
            p.setPen(Qt::black);
            p.drawText(QRect(50, row.top(), width() - 52, kRowHeight), Qt::AlignVCenter | Qt::AlignLeft,
                       list[static_cast<std::size_t>(i)].name);
        }
    }
    // Selection happens on the press, so the row is already marked when the release or a double
    // click arrives.
    void mousePressEvent(QMouseEvent* e) override {
        const int row = rowAt(e->position().toPoint().y());
        if (row >= 0 && onSelect) onSelect(row);
    }
    // The limit of 20 takes in the colour box, which ends at x 19, and the margin to its left.
    // Only the place of the release is examined, not where the button went down.
    void mouseReleaseEvent(QMouseEvent* e) override {
        const int row = rowAt(e->position().toPoint().y());
        if (row >= 0 && e->button() == Qt::LeftButton && e->position().x() < 20 && onColourClick)
            onColourClick(row);
    }
    void mouseDoubleClickEvent(QMouseEvent* e) override {
        const int row = rowAt(e->position().toPoint().y());
        if (row >= 0 && onDoubleClick) onDoubleClick(row);
    }
    // Up and Down are consumed here as steps of -1 and 1. Other keys go to the base class, which
    // ignores them, so that they travel on to the dialog and its own key handling.
    void keyPressEvent(QKeyEvent* e) override {
        if ((e->key() == Qt::Key_Up || e->key() == Qt::Key_Down) && onKeyStep) {
            onKeyStep(e->key() == Qt::Key_Up ? -1 : 1);
            return;
        }
        QWidget::keyPressEvent(e);
    }

private:
    // Points to the object held by the window's categoryAdmin_. loadControls replaces that object
    // and calls setModel directly afterwards, with no painting in between; keep the two together.
    const KategorienVerwaltung* admin_ = nullptr;
};

namespace {

// The key must name a setting of Form3, since the result is dereferenced. The assertion reports a
// mistyped key during development.
const SettingDef& defOf(const char* key) {
    const SettingDef* d = findSetting(QStringLiteral("Form3"), QString::fromLatin1(key));
    Q_ASSERT(d);
    return *d;
}

// Searches the control table for the key. A key without an entry comes back as its own caption, so
// the widget still shows some text.
QString captionOf(const char* key) {
    for (const SettingControl& c : settingControls())
        if (qstrcmp(c.key, key) == 0) return QString::fromUtf8(c.caption);
    return QString::fromLatin1(key);
}

// The layout returned has no parent yet; the caller has to add it to another layout or set it on a
// widget, which then takes it over. Without the stretch at the end the widgets share the full
// width, as the slider and text field rows want.
QHBoxLayout* row(std::initializer_list<QWidget*> widgets, bool stretch = true) {
    auto* h = new QHBoxLayout;
    for (QWidget* w : widgets) h->addWidget(w);
    if (stretch) h->addStretch();
    return h;
}

// Every item whose state really changes emits itemChanged, so the handlers connected to the list
// run during this loop.
void setAllChecks(QListWidget* list, bool on) {
    for (int i = 0; i < list->count(); ++i) list->item(i)->setCheckState(on ? Qt::Checked : Qt::Unchecked);
}

// Entry i belongs to list row i. The holiday state is read and written by position, so the rows
// must stay in the order in which fillHolidayLists added them.
std::vector<bool> checks(const QListWidget* list) {
    std::vector<bool> out;
    out.reserve(static_cast<std::size_t>(list->count()));
    for (int i = 0; i < list->count(); ++i) out.push_back(list->item(i)->checkState() == Qt::Checked);
    return out;
}

} // namespace

// The builders need paths_ and hooks_ already set, because many buttons are enabled or disabled by
// whether their hook exists at this moment. loadControls comes last since it touches widgets from
// several pages.
SettingsWindow::SettingsWindow(Paths paths, const SettingsRecord& settings, KategorienListe categories,
                               SettingsWindowHooks hooks, QWidget* parent)
    : QDialog(parent), paths_(std::move(paths)), rec_(settings), categories_(std::move(categories)),
      hooks_(std::move(hooks)) {
    setWindowTitle(QStringLiteral("Einstellungen"));
    setModal(true);
    pages_ = new QTabWidget(this);
    buildDarstellung();
    buildStartEnde();
    buildDesktop();
    buildFeiertage();
    buildWecker();
    buildSync();
    buildWartung();
    buildKategorien();
    buildDebug();

    auto* ok = new QPushButton(QStringLiteral("Ok"), this);
    ok->setAutoDefault(false);
    connect(ok, &QPushButton::clicked, this, [this] { accept(); });
    buttons_.insert(QStringLiteral("Ok"), ok);
    auto* v = new QVBoxLayout(this);
    v->addWidget(pages_, 1);
    v->addLayout(row({ok}, false));
    // Item 1 of the layout is the button row added just before; inserting something ahead of it
    // would align the wrong item.
    v->itemAt(1)->layout()->setAlignment(Qt::AlignRight);
    // Push buttons in a QDialog are automatic default buttons, so Enter could press one of them.
    // Switching this off leaves Enter to keyPressEvent. The loop also reaches the buttons that
    // were not made by command.
    for (QPushButton* b : findChildren<QPushButton*>()) b->setAutoDefault(false);
    // Wide enough for all nine tabs where the screen allows.
    resizeWithinScreen(*this, std::max(900, pages_->tabBar()->sizeHint().width() + 48), 600);
    // Filling the controls here already creates categoryAdmin_, which storeControls dereferences.
    // record can therefore be called before the window has been shown.
    loadControls();
}

SettingsWindow::~SettingsWindow() = default;

// ---------------------------------------------------------------------------------------------- building

QWidget* SettingsWindow::addPage(SettingsPage page) {
    auto* scroll = new QScrollArea(pages_);
    // Resizable lets the page grow with the tab; scroll bars appear once the tab is smaller than
    // the page needs. The tab itself is the scroll area, while the inner widget is what the
    // builder receives.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* w = new QWidget(scroll);
    scroll->setWidget(w);
    insertTab(page, scroll);
    return w;
}

// Keeps the tabs in the order of settingsPageOrder whatever the order of the calls. With pages A
// and C present and an order of A, B, C, adding B passes A, stops at C and inserts at index 1.
void SettingsWindow::insertTab(SettingsPage page, QWidget* tab) {
    // After the last tab whose page comes before this one in the tab bar's order.
    const auto order = settingsPageOrder();
    // A page absent from the order gets the highest rank, the size of the list, and so lands
    // behind the pages that are in it.
    const auto rank = [&](SettingsPage p) {
        return std::find(order.begin(), order.end(), p) - order.begin();
    };
    int at = 0;
    while (at < static_cast<int>(tabPages_.size()) &&
           rank(tabPages_[static_cast<std::size_t>(at)]) < rank(page))
        ++at;
    // tabPages_ runs parallel to the tab bar: entry i names the page in tab i. Both have to be
    // changed at the same index, or pageIndex and currentPage give wrong answers.
    tabPages_.insert(tabPages_.begin() + at, page);
    // "&" would mark a shortcut letter in a tab caption.
    pages_->insertTab(at, tab, settingsPageCaption(page).replace(u'&', QStringLiteral("&&")));
}

// Adds a page whose content was built elsewhere. The scroll area takes ownership of the content.
// Its widgets are not registered here, so loadControls and storeControls do not see them.
void SettingsWindow::addProgramPage(SettingsPage page, QWidget* content) {
    auto* scroll = new QScrollArea(pages_);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    content->setParent(scroll);
    scroll->setWidget(content);
    insertTab(page, scroll);
    // The constructor's loop over the buttons ran before these existed, so they need the same
    // treatment for Enter.
    for (QPushButton* b : content->findChildren<QPushButton*>()) b->setAutoDefault(false);
    // Wide enough for the added tab too where the screen allows.
    resizeWithinScreen(*this, std::max(width(), pages_->tabBar()->sizeHint().width() + 48), height());
}

// Gives -1 for a page that has no tab; showSettings turns that into the first tab.
int SettingsWindow::pageIndex(SettingsPage page) const {
    const auto it = std::find(tabPages_.begin(), tabPages_.end(), page);
    return it == tabPages_.end() ? -1 : static_cast<int>(it - tabPages_.begin());
}

// With no current tab the index is -1, and the first page named in the code stands in for it.
SettingsPage SettingsWindow::currentPage() const {
    const int i = pages_->currentIndex();
    return i >= 0 && i < static_cast<int>(tabPages_.size()) ? tabPages_[static_cast<std::size_t>(i)]
                                                            : SettingsPage::Darstellung;
}

// The key serves three purposes: it finds the caption, it registers the box, and it is how
// loadControls and storeControls later find the setting.
QCheckBox* SettingsWindow::check(const char* key) {
    auto* b = new QCheckBox(captionOf(key), this);
    controls_.insert(QString::fromLatin1(key), b);
    return b;
}

// The spin box clamps what loadControls puts in. A stored number outside the range therefore
// appears as the nearest bound, and the next storeControls writes that bound back.
QSpinBox* SettingsWindow::number(const char* key) {
    auto* s = new QSpinBox(this);
    const SettingDef& d = defOf(key);
    // The stored ranges bound what the program can use; a spin box needs bounds it can show.
    s->setRange(std::max(d.minValue, -1000000000), std::min(d.maxValue, 1000000000));
    controls_.insert(QString::fromLatin1(key), s);
    return s;
}

QLineEdit* SettingsWindow::text(const char* key) {
    auto* e = new QLineEdit(this);
    controls_.insert(QString::fromLatin1(key), e);
    return e;
}

// The setting stores the index of the chosen item, so the order of the items is part of the stored
// format. Reordering them would change the meaning of existing settings.
QComboBox* SettingsWindow::choice(const char* key, const QStringList& items) {
    auto* c = new QComboBox(this);
    c->addItems(items);
    controls_.insert(QString::fromLatin1(key), c);
    return c;
}

// An empty function gives a disabled button, which is how a missing hook shows. The button is
// registered under the caption passed here; a later setText changes only what the user sees, and a
// second command with the same caption would take over the entry.
QPushButton* SettingsWindow::command(const QString& caption, const std::function<void()>& run) {
    auto* b = new QPushButton(caption, this);
    b->setAutoDefault(false);
    b->setEnabled(static_cast<bool>(run));
    if (run) connect(b, &QPushButton::clicked, this, run);
    buttons_.insert(caption, b);
    return b;
}

// Looks up the caption used at creation, not the text now shown. An unknown caption gives null.
QPushButton* SettingsWindow::button(const QString& caption) const { return buttons_.value(caption); }

void SettingsWindow::buildDarstellung() {
    QWidget* page = addPage(SettingsPage::Darstellung);
    auto* v = new QVBoxLayout(page);
    monthsSlider_ = new QSlider(Qt::Horizontal, this);
    monthsSlider_->setRange(1, 240);
    controls_.insert(QStringLiteral("AnzeigeMonate_Value"), monthsSlider_);
    monthsLabel_ = new QLabel(this);
    // While the slider is dragged only the label follows. Applying waits for the release, so that
    // the apply hook does not run for each step of the drag.
    connect(monthsSlider_, &QSlider::valueChanged, this,
            [this](int n) { monthsLabel_->setText(shownMonthsLabel(n)); });
    connect(monthsSlider_, &QSlider::sliderReleased, this, [this] { applyNow(); });
    // Keys and clicks on the groove move the slider without a release.
    connect(monthsSlider_, &QSlider::actionTriggered, this, [this](int action) {
        // The signal arrives before the slider has taken over its new value, so applying directly
        // would store the old one. The queued call runs after the value is set. Drag movements are
        // left out because the release handles them.
        if (action != QAbstractSlider::SliderMove)
            QMetaObject::invokeMethod(
                this, [this] { applyNow(); }, Qt::QueuedConnection);
    });
    v->addWidget(monthsLabel_);
    v->addLayout(row({new QLabel(QStringLiteral("wenig und schnell "), this), monthsSlider_,
                      new QLabel(QStringLiteral("viel aber langsamer"), this)},
                     false));
    QSpinBox* offset = number("HeuteYOffset_Value");
    // setValue in loadControls emits this signal as well; filling_ tells that case from the user's
    // change.
    connect(offset, &QSpinBox::valueChanged, this, [this] {
        if (!filling_) applyNow();
    });
    v->addLayout(row({new QLabel(QStringLiteral("Heute als"), this), offset,
                      new QLabel(QStringLiteral(". Tag von oben anzeigen"), this),
                      new QLabel(QStringLiteral("(99 = mit erstem Tag des Monats beginnen)"), this)}));
    for (const char* key : {"ShowMonatsnamen_Checked", "ShowTagesnummern_Checked", "ModifyFontColor_Checked",
                            "ShowKWNummern_Checked", "ShowJahresZahlen_Checked"}) {
        QCheckBox* b = check(key);
        connect(b, &QCheckBox::toggled, this, [this] {
            if (!filling_) applyNow();
        });
        v->addWidget(b);
    }
    for (const char* key : {"ErledigteTermineDurchstreichen_Checked", "ErledigteTermineGrau_Checked",
                            "ErledigteTermineAusblenden_Checked"}) {
        QCheckBox* b = check(key);
        connect(b, &QCheckBox::toggled, this, [this] {
            if (!filling_) applyNow();
        });
        v->addWidget(b);
    }
    v->addStretch();
}

void SettingsWindow::buildStartEnde() {
    QWidget* page = addPage(SettingsPage::StartEnde);
    auto* v = new QVBoxLayout(page);
    // Not registered in controls_, because this state is not part of the settings record. It is
    // queried and changed through the hooks, and onShow refreshes it.
    autostart_ = new QCheckBox(QStringLiteral("Autostart aktivieren"), this);
    autostart_->setEnabled(static_cast<bool>(hooks_.setAutostart));
    // clicked is emitted for the user's action and not for setChecked, so correcting the box below
    // does not come back here.
    connect(autostart_, &QCheckBox::clicked, this, [this](bool on) {
        if (!hooks_.setAutostart) return;
        if (const Status st = hooks_.setAutostart(on); !st) {
            message(st.error());
            const QSignalBlocker block(autostart_);
            // After a failure the box shows the state the hook reports, or, without such a hook,
            // the state before the click.
            autostart_->setChecked(hooks_.autostartOn ? hooks_.autostartOn() : !on);
        }
    });
    v->addWidget(autostart_);
    v->addWidget(check("startminimized_Checked"));
    v->addWidget(check("MinimizeOnClose_Checked"));
    QCheckBox* mouse = check("DoMouseRestore_Checked");
    v->addLayout(row({mouse, choice("welcherRand_ItemIndex", mouseEdgeNames()),
                      new QLabel(QStringLiteral("Rand öffnen"), this)}));
    for (const char* key :
         {"Meldung_Checked", "ShowBallon_Checked", "sound_Checked", "NurEinmalTermineZeigen_Checked"})
        v->addWidget(check(key));
    daysAhead_ = new QSlider(Qt::Horizontal, this);
    daysAhead_->setRange(0, 14);
    daysAhead_->setTickPosition(QSlider::TicksBelow);
    // The slider registers under a key ending in Position, and the generic loops treat it as a
    // plain number.
    controls_.insert(QStringLiteral("AnzTageErinnern_Position"), daysAhead_);
    daysAheadLabel_ = new QLabel(this);
    connect(daysAhead_, &QSlider::valueChanged, this,
            [this](int n) { daysAheadLabel_->setText(daysAheadLabel(n)); });
    v->addLayout(row({daysAhead_, daysAheadLabel_}));
    QCheckBox* hide = check("HideMode_Checked");
    QCheckBox* silent = check("SilentMode_Checked");
    QCheckBox* always = check("SilentModeAlwaysClose_Checked");
    // The two modes exclude each other, but both may be off. Switching one on switches the other
    // off; the other's handler then runs with on == false and changes nothing back, so the two do
    // not call each other endlessly.
    connect(hide, &QCheckBox::toggled, this, [this, silent](bool on) {
        if (on) silent->setChecked(false);
        refreshStartEnde();
    });
    connect(silent, &QCheckBox::toggled, this, [this, hide](bool on) {
        if (on) hide->setChecked(false);
        refreshStartEnde();
    });
    v->addWidget(hide);
    v->addWidget(silent);
    // The indentation shows that this box depends on the one above it; refreshStartEnde enables it
    // only while that one is checked.
    auto* indent = new QHBoxLayout;
    indent->addSpacing(24);
    indent->addWidget(always);
    indent->addStretch();
    v->addLayout(indent);
    v->addStretch();
}

void SettingsWindow::buildDesktop() {
    QWidget* page = addPage(SettingsPage::Desktophintergrund);
    auto* v = new QVBoxLayout(page);
    QCheckBox* active = check("DHGonMinimizing_Checked");
    // Only the user's switching off is reported. Switching on needs no call here, and filling the
    // controls is excluded by filling_.
    connect(active, &QCheckBox::toggled, this, [this](bool checked) {
        if (!filling_ && !checked) wallpaperSwitchedOff();
    });
    v->addWidget(active);
    auto* place = new QHBoxLayout;
    for (const char* key : {"DHGPosiX_Value", "DHGPosiY_Value", "DHGBreite_Value"}) {
        place->addWidget(new QLabel(captionOf(key), this));
        place->addWidget(number(key));
    }
    place->addStretch();
    v->addLayout(place);
    auto* form = new QFormLayout;
    form->setFieldGrowthPolicy(QFormLayout::FieldsStayAtSizeHint);
    form->addRow(captionOf("DHGDays_Value"), number("DHGDays_Value"));
    form->addRow(captionOf("DHGAlpha_Value"), number("DHGAlpha_Value"));
    v->addLayout(form);
    v->addWidget(check("DHGVerlaufX_Checked"));
    v->addWidget(check("DHGVerlaufY_Checked"));
    v->addLayout(row({new QLabel(QStringLiteral("Heute als"), this), number("HeuteYOffsetDHG_Value"),
                      new QLabel(QStringLiteral(". Tag von oben anzeigen"), this)}));

    auto* onClose = new QGroupBox(QStringLiteral("Beim Beenden von Zeitfalter:"), this);
    auto* ov = new QVBoxLayout(onClose);
    auto* keep = new QRadioButton(captionOf("DHGonClose_Checked"), onClose);
    auto* clear = new QRadioButton(captionOf("DHGClearOnClose_Checked"), onClose);
    // Both values are stored; the file may hold both off.
    keep->setAutoExclusive(false);
    clear->setAutoExclusive(false);
    // These handlers replace the automatic exclusion: checking one button clears the other, and a
    // click on a checked button clears it, which leaves both off.
    connect(keep, &QRadioButton::toggled, this, [clear](bool on) {
        if (on) clear->setChecked(false);
    });
    connect(clear, &QRadioButton::toggled, this, [keep](bool on) {
        if (on) keep->setChecked(false);
    });
    controls_.insert(QStringLiteral("DHGonClose_Checked"), keep);
    controls_.insert(QStringLiteral("DHGClearOnClose_Checked"), clear);
    ov->addWidget(keep);
    ov->addWidget(clear);
    v->addWidget(onClose);

    auto* boxes = new QGridLayout;
    int r = 0;
    // Each array is one line of the grid: the key of its check box, then those of its three number
    // fields.
    for (const auto& [on, x, y, b] :
         {std::array<const char*, 4>{"TodoOnDHG_Checked", "DHGNotizenPosiX_Value", "DHGNotizenPosiY_Value",
                                     "DHGNotizenPosiB_Value"},
          std::array<const char*, 4>{"AufgabenOnDHG_Checked", "DHGAufgabenPosiX_Value",
                                     "DHGAufgabenPosiY_Value", "DHGAufgabenPosiB_Value"}}) {
        boxes->addWidget(check(on), r, 0);
        // Column 0 holds the check box, and the three pairs of label and field take columns 1 to
        // 6. Column 7 stays empty and absorbs the spare width.
        int c = 1;
        for (const char* key : {x, y, b}) {
            boxes->addWidget(new QLabel(captionOf(key), this), r, c++);
            boxes->addWidget(number(key), r, c++);
        }
        ++r;
    }
    boxes->setColumnStretch(7, 1);
    v->addLayout(boxes);
    v->addLayout(row({new QLabel(captionOf("DHGAufgabenListeSelection_Text"), this),
                      text("DHGAufgabenListeSelection_Text"), number("DHGAufgabenListenProZeile_Value"),
                      new QLabel(QStringLiteral("pro Zeile, y-Abstand:"), this),
                      number("DHGAufgabenListenYAbstand_Value")}));
    templatePreview_ = new QLabel(this);
    templatePreview_->setFixedSize(160, 100);
    templatePreview_->setFrameShape(QFrame::Box);
    // The thumbnail is stretched to the fixed 160 by 100 frame, whatever its own proportions.
    templatePreview_->setScaledContents(true);
    // A QLabel has no signal for a double click, so the window watches its events in eventFilter.
    templatePreview_->installEventFilter(this);
    // Stays empty without the hook, and command then disables the button.
    std::function<void()> preview;
    if (hooks_.wallpaperPreview)
        preview = [this] {
            // The picture follows the page as it stands.
            applyNow();
            hooks_.wallpaperPreview();
            // The preview made a new thumbnail of the template.
            loadTemplatePreview();
        };
    v->addLayout(row({templatePreview_, command(QStringLiteral("Vorschau"), preview),
                      command(QStringLiteral("Vorlage ändern..."), [this] { changeTemplate(); })}));
    v->addStretch();
}

void SettingsWindow::buildFeiertage() {
    QWidget* page = addPage(SettingsPage::Feiertage);
    auto* grid = new QGridLayout(page);
    grid->addWidget(new QLabel(QStringLiteral("Gesetzliche Feiertage für"), this), 0, 0);
    // The four lists of this page are not in controls_. fillHolidayLists fills them, and
    // storeControls reads them by row and check state.
    countries_ = new QListWidget(this);
    regions_ = new QListWidget(this);
    grid->addWidget(countries_, 1, 0);
    grid->addWidget(regions_, 1, 1);
    // The regions depend on the country, so a new country refills the second list before the
    // holidays are marked. A new region only needs the marking.
    connect(countries_, &QListWidget::currentRowChanged, this, [this] {
        if (!filling_) countryChanged();
    });
    connect(regions_, &QListWidget::currentRowChanged, this, [this] {
        if (!filling_) markHolidays();
    });

    grid->addWidget(new QLabel(QStringLiteral("Andere spezielle Tage"), this), 2, 0);
    specialDays_ = new QListWidget(this);
    optionalDays_ = new QListWidget(this);
    grid->addWidget(specialDays_, 3, 0);
    grid->addWidget(optionalDays_, 3, 1);
    // itemChanged also fires while fillHolidayLists sets flags and check marks, hence the check of
    // filling_.
    for (QListWidget* list : {specialDays_, optionalDays_})
        connect(list, &QListWidget::itemChanged, this, [this] {
            if (!filling_) markHolidays();
        });
    // The click handlers capture the list pointer by value, because the parameter of this helper
    // is gone by the time a button is pressed.
    auto allNone = [this](QListWidget* list) {
        auto* all = new QPushButton(QStringLiteral("alle"), this);
        auto* none = new QPushButton(QStringLiteral("keine"), this);
        connect(all, &QPushButton::clicked, this, [this, list] {
            // Changed items have already triggered markHolidays through itemChanged; the call
            // after the loop also covers a click that changed no box.
            setAllChecks(list, true);
            markHolidays();
        });
        connect(none, &QPushButton::clicked, this, [this, list] {
            setAllChecks(list, false);
            markHolidays();
        });
        return row({all, none});
    };
    grid->addLayout(allNone(specialDays_), 4, 0);
    grid->addLayout(allNone(optionalDays_), 4, 1);
}

void SettingsWindow::buildWecker() {
    QWidget* page = addPage(SettingsPage::Wecker);
    auto* v = new QVBoxLayout(page);
    v->addLayout(row({number("WeckerMinuten_Value"), new QLabel(captionOf("WeckerMinuten_Value"), this)}));
    v->addWidget(new QLabel(QStringLiteral("Den Wecker für die folgenden Terminarten nutzen:"), this));
    auto* toggles = new QHBoxLayout;
    for (const char* key :
         {"ShowN_Down", "ShowR_Down", "ShowG_Down", "ShowB_Down", "ShowY_Down", "ShowST_Down"}) {
        auto* t = new QToolButton(this);
        t->setCheckable(true);
        t->setToolButtonStyle(Qt::ToolButtonTextOnly);
        // refreshAlarmToggles touches all six buttons by key without a null check. It must not run
        // before this loop has registered them all, and nothing toggles a button earlier.
        connect(t, &QToolButton::toggled, this, [this] { refreshAlarmToggles(); });
        controls_.insert(QString::fromLatin1(key), t);
        toggles->addWidget(t);
    }
    toggles->addStretch();
    v->addLayout(toggles);
    for (const char* key :
         {"WeckerZumGenauenTermin_Checked", "KlingelbisKlick_Checked", "DoAkustikBeepPCSpeaker_Checked"})
        v->addWidget(check(key));
    v->addStretch();
}

void SettingsWindow::buildSync() {
    QWidget* page = addPage(SettingsPage::Synchronisation);
    auto* v = new QVBoxLayout(page);
    auto* form = new QFormLayout;
    form->addRow(captionOf("ServerURL_Text"), text("ServerURL_Text"));
    form->addRow(captionOf("Benutzername_Text"), text("Benutzername_Text"));
    // The password fields stay out of controls_, so storeControls does not copy their text, typed
    // or stars, into the record. Only setPassword stores them.
    accountPassword_ = new QLineEdit(this);
    dataPassword_ = new QLineEdit(this);
    for (QLineEdit* e : {accountPassword_, dataPassword_}) e->setEchoMode(QLineEdit::Password);
    // These captions remain the lookup keys after loadControls and setPassword have changed the
    // visible text to "setzen" or "ändern".
    auto* accountButton = command(QStringLiteral("Benutzerpasswort setzen"),
                                  [this] { setPassword(SecretKind::Account, accountPassword_); });
    auto* dataButton = command(QStringLiteral("Datenpasswort setzen"),
                               [this] { setPassword(SecretKind::Data, dataPassword_); });
    auto* accountRow = new QWidget(this);
    accountRow->setLayout(row({accountPassword_, accountButton}, false));
    accountRow->layout()->setContentsMargins(0, 0, 0, 0);
    auto* dataRow = new QWidget(this);
    dataRow->setLayout(row({dataPassword_, dataButton}, false));
    dataRow->layout()->setContentsMargins(0, 0, 0, 0);
    form->addRow(QStringLiteral("Benutzerpasswort:"), accountRow);
    form->addRow(QStringLiteral("Datenverschlüsselungspasswort:"), dataRow);
    form->addRow(captionOf("SyncServer_Text"), text("SyncServer_Text"));
    v->addLayout(form);
    v->addWidget(check("useSSL_Checked"));
    auto* active = new QCheckBox(
        QStringLiteral("Automatische Internet-Synchronisation für gleichzeitige Benutzung aktivieren"), this);
    controls_.insert(QStringLiteral("SynchronisationAktiv_Checked"), active);
    // Only the user's click is checked: filling the controls sets the stored state as it is.
    connect(active, &QCheckBox::clicked, this, &SettingsWindow::syncSwitched);
    v->addWidget(active);
    v->addLayout(row({command(QStringLiteral("Neues Konto anlegen"),
                              [this] {
                                  // The address is built from the record, so the server name and
                                  // the SSL choice as they now stand on the page must be stored
                                  // first.
                                  storeControls();
                                  openUrl(accountCreationUrl(rec_.Form3.SyncServer_Text.trimmed(),
                                                             rec_.Form3.useSSL_Checked));
                              }),
                      command(QStringLiteral("Konto verwalten"), [this] { manageAccount(); }),
                      command(QStringLiteral("OnlineHilfe"), [this] { openOnlineHelp(); })}));
    v->addStretch();
}

void SettingsWindow::setPassword(SecretKind kind, QLineEdit* field) {
    const QString typed = field->text();
    // The stars stand for the stored password; pressing the button on them changes nothing.
    if (typed == QStringLiteral("**********")) return;
    // The password goes into the same record, so the other fields are brought up to date first,
    // and the hook sees the page as it stands.
    storeControls();
    if (hooks_.storePassword) {
        hooks_.storePassword(kind, typed, rec_.Form3);
    } else {
        SecretStore(nullptr, paths_.settingsFile()).store(rec_.Form3, kind, typed);
    }
    // Read back from the record instead of judged by the typed text: if nothing is stored
    // afterwards, the field is emptied and the button reads "setzen" again.
    const bool set = !storedValue(rec_.Form3, kind).isEmpty();
    field->setText(set ? QStringLiteral("**********") : QString());
    if (kind == SecretKind::Account)
        button(QStringLiteral("Benutzerpasswort setzen"))
            ->setText(set ? QStringLiteral("ändern") : QStringLiteral("setzen"));
    if (kind == SecretKind::Data)
        button(QStringLiteral("Datenpasswort setzen"))
            ->setText(set ? QStringLiteral("ändern") : QStringLiteral("setzen"));
}

// Runs after the box has already changed, so a refusal has to uncheck it. setChecked emits no
// clicked signal and does not lead back here. Switching off needs no check.
void SettingsWindow::syncSwitched(bool on) {
    if (!on) return;
    // A text from the hook is the reason for refusing and is shown as it is. Without the hook
    // there is no objection.
    if (auto why = hooks_.otherSyncSetUp ? hooks_.otherSyncSetUp() : std::nullopt) {
        message(*why);
        qobject_cast<QCheckBox*>(control(QStringLiteral("SynchronisationAktiv_Checked")))->setChecked(false);
        return;
    }
    auto* key = qobject_cast<QLineEdit*>(control(QStringLiteral("ServerURL_Text")));
    auto* user = qobject_cast<QLineEdit*>(control(QStringLiteral("Benutzername_Text")));
    // For the passwords only presence counts, so the stars of a stored password pass just as typed
    // text does. The fields are read directly, not through the record.
    if (syncAccountComplete(key->text(), user->text(), !accountPassword_->text().isEmpty(),
                            !dataPassword_->text().isEmpty()))
        return;
    message(accountIncompleteText());
    qobject_cast<QCheckBox*>(control(QStringLiteral("SynchronisationAktiv_Checked")))->setChecked(false);
}

void SettingsWindow::openUrl(const QUrl& url) {
    if (hooks_.openUrl) hooks_.openUrl(url);
    else QDesktopServices::openUrl(url);
}

// Uses the server name as typed and has three outcomes: no name opens the local help file, a valid
// name opens the server's page, and an invalid one gives a message without opening anything.
void SettingsWindow::openOnlineHelp() {
    storeControls();
    const QString host = rec_.Form3.SyncServer_Text.trimmed();
    if (host.isEmpty()) {
        // No server to ask: the page installed with the program.
        const QString page = QDir(paths_.program).filePath(kOnlineHelpFile);
        if (QFileInfo(page).isFile()) openUrl(QUrl::fromLocalFile(page));
        else message(QStringLiteral("Die Hilfe zur Synchronisation wurde nicht gefunden: %1").arg(page));
        return;
    }
    if (const std::optional<QUrl> url = onlineHelpUrl(host, rec_.Form3.useSSL_Checked)) {
        openUrl(*url);
        return;
    }
    message(QStringLiteral("Der Server „%1“ ist kein gültiger Name (Name oder Name:Port). Die Hilfeseite "
                           "kann nicht geöffnet werden.")
                .arg(host));
}

void SettingsWindow::manageAccount() {
    storeControls();
    // Trimming makes a field of blanks count as empty, and then no page is opened.
    const QString key = rec_.Form3.ServerURL_Text.trimmed();
    if (key.isEmpty()) {
        message(noAccountText());
        return;
    }
    message(managementPageText());
    openUrl(accountManagementUrl(rec_.Form3.SyncServer_Text.trimmed(), key, rec_.Form3.useSSL_Checked));
}

void SettingsWindow::resetSync() {
    if (!ask(resetQuestionText())) return;
    // The hook is called without a test. buildDebug keeps the button disabled when it is missing,
    // so any new caller must check it first.
    if (const Status st = hooks_.resetSyncInformation(); !st) {
        message(st.error());
        return;
    }
    message(resetDoneText());
}

// Appended as plain text, so markup in a server's answer is shown literally and not rendered.
void SettingsWindow::appendServerLog(const QString& text) { serverLog_->appendPlainText(text); }

void SettingsWindow::buildWartung() {
    QWidget* page = addPage(SettingsPage::Wartung);
    auto* v = new QVBoxLayout(page);

    auto* del = new QGroupBox(QStringLiteral("Termine löschen"), this);
    auto* dv = new QVBoxLayout(del);
    QSpinBox* age = number("DelTermineAlter_Value");
    std::function<void()> deleteOld;
    if (hooks_.deleteOld)
        deleteOld = [this] {
            // The command reads the age from the settings: the field's value takes effect first.
            applyNow();
            hooks_.deleteOld();
        };
    dv->addLayout(row({new QLabel(captionOf("DelTermineAlter_Value"), this), age,
                       new QLabel(QStringLiteral("Monate sind"), this),
                       command(QStringLiteral("Löschen"), deleteOld)}));
    // Registered under a caption of its own because "Löschen" is already taken by the button
    // above; only the visible text is then made the same.
    QPushButton* all = command(QStringLiteral("Alle löschen"), hooks_.deleteAll);
    all->setText(QStringLiteral("Löschen"));
    dv->addLayout(row({new QLabel(QStringLiteral("Alle Daten des Kalenders "), this), all}));
    v->addWidget(del);

    auto* backups = new QGroupBox(QStringLiteral("Automatische Sicherungen"), this);
    auto* bg = new QGridLayout(backups);
    bg->addWidget(check("AutoBackupActive_Checked"), 0, 0);
    bg->addLayout(row({new QLabel(QStringLiteral("Alle"), this), number("AutoBackupEveryXDays_Value"),
                       new QLabel(QStringLiteral("Tage"), this)}),
                  0, 1);
    lastBackup_ = new QLabel(this);
    bg->addWidget(new QLabel(QStringLiteral("Letzte Sicherung:"), this), 1, 0);
    bg->addWidget(lastBackup_, 1, 1);
    bg->addWidget(new QLabel(captionOf("autobackupPath_Text"), this), 2, 0);
    QLineEdit* folder = text("autobackupPath_Text");
    std::function<void()> openBackups;
    // The folder is resolved at the moment of the click from the field's current text, even if
    // that has not been stored yet.
    if (hooks_.openFolder)
        openBackups = [this, folder] {
            hooks_.openFolder(resolveBackupFolder(folder->text(), paths_.data, paths_.program));
        };
    bg->addLayout(row({folder, command(QStringLiteral("Ändern"), [this] { backupFolderMenu(); }),
                       command(QStringLiteral("Sicherungsordner öffnen"), openBackups)},
                      false),
                  2, 1);
    v->addWidget(backups);

    // The hooks are handed over directly, so each button is disabled if its hook is empty.
    v->addLayout(row({command(QStringLiteral("Als ZIP-Archiv sichern..."), hooks_.manualBackup),
                      command(QStringLiteral("Wiederherstellen..."), hooks_.openRestore),
                      command(QStringLiteral("Daten aus Zeitfalter 5 übernehmen"), hooks_.migrate)}));

    auto* folders = new QFormLayout;
    dataDirField_ = new QLineEdit(this);
    programDirField_ = new QLineEdit(this);
    for (QLineEdit* e : {dataDirField_, programDirField_}) e->setReadOnly(true);
    // The field's text is read at the click, not here: the two folder fields are still empty now
    // and are filled by onShow.
    auto open = [this](QLineEdit* field) {
        return hooks_.openFolder ? std::function<void()>([this, field] { hooks_.openFolder(field->text()); })
                                 : std::function<void()>();
    };
    auto* dataRow = new QWidget(this);
    dataRow->setLayout(
        row({dataDirField_, command(QStringLiteral("Datenordner öffnen"), open(dataDirField_))}, false));
    dataRow->layout()->setContentsMargins(0, 0, 0, 0);
    auto* progRow = new QWidget(this);
    progRow->setLayout(row(
        {programDirField_, command(QStringLiteral("Programmordner öffnen"), open(programDirField_))}, false));
    progRow->layout()->setContentsMargins(0, 0, 0, 0);
    folders->addRow(QStringLiteral("Datenverzeichnis:"), dataRow);
    folders->addRow(QStringLiteral("Programmverzeichnis:"), progRow);
    v->addLayout(folders);
    v->addStretch();
}

void SettingsWindow::buildKategorien() {
    QWidget* page = addPage(SettingsPage::Kategorien);
    auto* h = new QHBoxLayout(page);
    auto* left = new QVBoxLayout;
    left->addWidget(new QLabel(QStringLiteral("Liste der Kategorien:"), this));
    categoryView_ = new CategoryListView(this);
    left->addWidget(categoryView_, 1);
    h->addLayout(left, 1);
    auto* cmds = new QVBoxLayout;
    // The commands change only the working copy in categoryAdmin_. The list in categories_ changes
    // when "Änderungen übernehmen" is pressed; filling the controls again discards edits not yet
    // taken over.
    cmds->addWidget(command(QStringLiteral("hinzufügen"), [this] { addCategory(); }));
    cmds->addWidget(
        command(QStringLiteral("löschen"), [this] { categoryCommand([](auto& a) { return a.remove(); }); }));
    cmds->addWidget(command(QStringLiteral("nach oben"),
                            [this] { categoryCommand([](auto& a) { return a.moveUp(); }); }));
    cmds->addWidget(command(QStringLiteral("nach unten"),
                            [this] { categoryCommand([](auto& a) { return a.moveDown(); }); }));
    cmds->addWidget(command(QStringLiteral("Titel ändern"), [this] { renameCategory(); }));
    cmds->addWidget(command(QStringLiteral("Farbe ändern"), [this] { colourCategory(); }));
    cmds->addWidget(command(QStringLiteral("Als Standard für neue Termine setzen"),
                            [this] { categoryCommand([](auto& a) { return a.setDefault(); }); }));
    cmds->addWidget(command(QStringLiteral("Standard zurücksetzen"), [this] {
        // resetDefault yields no result to pass on, so the lambda returns true to fit the
        // signature of categoryCommand.
        categoryCommand([](auto& a) {
            a.resetDefault();
            return true;
        });
    }));
    cmds->addSpacing(12);
    cmds->addWidget(command(QStringLiteral("Änderungen übernehmen"), [this] { applyCategoryList(); }));
    cmds->addStretch();
    h->addLayout(cmds);

    // The callbacks go through categoryAdmin_ each time and keep no pointer of their own, because
    // loadControls replaces the object behind it.
    categoryView_->onSelect = [this](int row) {
        categoryAdmin_->select(row);
        categoryView_->update();
    };
    // colourCategory works on the selected row, so the clicked row has to be selected first. The
    // double click does the same before renaming.
    categoryView_->onColourClick = [this](int row) {
        categoryAdmin_->select(row);
        colourCategory();
    };
    categoryView_->onDoubleClick = [this](int row) {
        categoryAdmin_->select(row);
        renameCategory();
    };
    categoryView_->onKeyStep = [this](int step) {
        const int n = static_cast<int>(categoryAdmin_->list().size());
        // std::clamp needs an upper bound no lower than the lower one, which an empty list would
        // break with -1.
        if (n == 0) return;
        // The selection stops at the ends and does not wrap: with three categories, Down on row 2
        // gives 3, clamped back to 2.
        categoryAdmin_->select(std::clamp(categoryAdmin_->selected() + step, 0, n - 1));
        categoryView_->update();
    };
}

void SettingsWindow::buildDebug() {
    QWidget* page = addPage(SettingsPage::Debug);
    auto* v = new QVBoxLayout(page);
    v->addWidget(new QLabel(QStringLiteral("Letzte Server Antwort"), this));
    serverLog_ = new QPlainTextEdit(this);
    serverLog_->setReadOnly(true);
    v->addWidget(serverLog_, 1);
    v->addWidget(check("LogServer_Checked"));
    v->addWidget(check("ActivateProxy_Checked"));
    auto* form = new QFormLayout;
    form->addRow(captionOf("ProxyServer_Text"), text("ProxyServer_Text"));
    form->addRow(captionOf("ProxyPort_Text"), text("ProxyPort_Text"));
    form->addRow(captionOf("ProxyUsername_Text"), text("ProxyUsername_Text"));
    // This password has no button of its own. done stores it when the window closes, provided the
    // user has edited it.
    proxyPassword_ = new QLineEdit(this);
    proxyPassword_->setEchoMode(QLineEdit::Password);
    form->addRow(QStringLiteral("Passwort:"), proxyPassword_);
    v->addLayout(form);
    QPushButton* reset =
        command(QStringLiteral("Synchronisations-Informationen für alle Termine und Aufgaben zurücksetzen."),
                [this] { resetSync(); });
    // command received a non-empty function and enabled the button, so the missing hook must be
    // considered separately here.
    reset->setEnabled(static_cast<bool>(hooks_.resetSyncInformation));
    v->addWidget(reset);
}

// ---------------------------------------------------------------------------------------------- values

void SettingsWindow::loadControls() {
    // Setting the widgets emits their signals. If a handler stored the page now, widgets not yet
    // filled would overwrite the record with their old contents.
    filling_ = true;
    for (auto it = controls_.cbegin(); it != controls_.cend(); ++it) {
        const SettingDef* d = findSetting(QStringLiteral("Form3"), it.key());
        // A control whose key is no setting of Form3 is left as it is; storeControls skips it in
        // the same way.
        if (!d) continue;
        const QString value = settingText(*d, rec_);
        QWidget* w = it.value();
        // The casts select the conversion: check boxes, radio buttons and tool buttons are all
        // QAbstractButton. Text that cannot be parsed counts as false or 0, and spin boxes and
        // sliders then clamp the number to their range.
        if (auto* b = qobject_cast<QAbstractButton*>(w))
            b->setChecked(parseSettingBool(value).value_or(false));
        else if (auto* s = qobject_cast<QSpinBox*>(w)) s->setValue(parseSettingInt(value).value_or(0));
        else if (auto* sl = qobject_cast<QSlider*>(w)) sl->setValue(parseSettingInt(value).value_or(0));
        else if (auto* e = qobject_cast<QLineEdit*>(w)) e->setText(value);
        else if (auto* c = qobject_cast<QComboBox*>(w))
            c->setCurrentIndex(parseSettingInt(value).value_or(0));
    }
    // The labels are set explicitly because valueChanged is not emitted when the loaded value
    // equals the one already there.
    monthsLabel_->setText(shownMonthsLabel(monthsSlider_->value()));
    daysAheadLabel_->setText(daysAheadLabel(daysAhead_->value()));
    lastBackup_->setText(rec_.Form3.AutoBackupLastBackup_Caption);
    const QString stars = QStringLiteral("**********");
    // Only whether a password is stored matters here. The fixed ten stars show neither the
    // password nor its length.
    accountPassword_->setText(rec_.Form3.Benutzerpasswort_Hint.isEmpty() ? QString() : stars);
    dataPassword_->setText(rec_.Form3.Datenpasswort_Hint.isEmpty() ? QString() : stars);
    // setText also clears the modified flag, so done does not mistake the stars for a typed
    // password.
    proxyPassword_->setText(rec_.Form3.ProxyPasswort_Text.isEmpty() ? QString() : stars);
    button(QStringLiteral("Benutzerpasswort setzen"))
        ->setText(rec_.Form3.Benutzerpasswort_Hint.isEmpty() ? QStringLiteral("setzen")
                                                             : QStringLiteral("ändern"));
    button(QStringLiteral("Datenpasswort setzen"))
        ->setText(rec_.Form3.Datenpasswort_Hint.isEmpty() ? QStringLiteral("setzen")
                                                          : QStringLiteral("ändern"));
    fillHolidayLists();
    // A new working copy starts from the last applied list. The view must get the new pointer at
    // once, since the old object is destroyed here.
    categoryAdmin_ = std::make_unique<KategorienVerwaltung>(categories_, rec_.Form3.LBKat_Tag);
    categoryView_->setModel(categoryAdmin_.get());
    filling_ = false;
    // The enabling and the captions depend on several widgets together, so they are settled once
    // all of them have their final values.
    refreshStartEnde();
    refreshAlarmToggles();
}

// The reverse of loadControls, with the same choice by widget type. It changes only the record in
// memory; applying and writing are separate steps. Password fields are not included.
void SettingsWindow::storeControls() {
    for (auto it = controls_.cbegin(); it != controls_.cend(); ++it) {
        const SettingDef* d = findSetting(QStringLiteral("Form3"), it.key());
        if (!d) continue;
        QWidget* w = it.value();
        QString value;
        if (auto* b = qobject_cast<QAbstractButton*>(w))
            value = b->isChecked() ? QStringLiteral("TRUE") : QStringLiteral("FALSE");
        else if (auto* s = qobject_cast<QSpinBox*>(w)) value = QString::number(s->value());
        else if (auto* sl = qobject_cast<QSlider*>(w)) value = QString::number(sl->value());
        else if (auto* e = qobject_cast<QLineEdit*>(w)) value = e->text();
        else if (auto* c = qobject_cast<QComboBox*>(w)) value = QString::number(c->currentIndex());
        setSettingText(*d, rec_, value);
    }
    // Stores the number of the page, not the position of its tab, so the value stays valid when
    // other tabs are inserted before it.
    rec_.Form3.JvPageControl1_TabIndex = static_cast<int>(currentPage());
    rec_.Form3.LBKat_Tag = categoryAdmin_->defaultCategory();
    // The holiday lists have no keys of their own, so their state is collected here and handed
    // over with the record. A list without a current row gives -1.
    SettingsWindowWriteState st;
    st.specialDays = checks(specialDays_);
    st.optionalDays = checks(optionalDays_);
    st.countryIndex = countries_->currentRow();
    st.regionIndex = regions_->currentRow();
    settingsWindowBeforeWrite(rec_.Form3, st, {}, {});
}

// Not const, because it first reads the widgets into the record. The reference points to the
// member itself, so later changes in the window show through it.
const SettingsRecord& SettingsWindow::record() {
    storeControls();
    return rec_;
}

void SettingsWindow::applyNow() {
    // Guards callers that do not test filling_ themselves, so a half-filled page is not stored.
    if (filling_) return;
    storeControls();
    if (hooks_.apply) hooks_.apply(rec_);
}

// Until loadControls runs, the widgets still hold the earlier values; a storeControls in between
// would write them over the record given here.
void SettingsWindow::setProgramState(const SettingsRecord& settings, const KategorienListe& categories) {
    // The next show fills the controls from it.
    rec_ = settings;
    categories_ = categories;
}

void SettingsWindow::fillHolidayLists() {
    // The earlier value is restored at the end instead of false, because loadControls calls this
    // while it is still filling.
    const bool wasFilling = filling_;
    filling_ = true;
    // The choices are read again from the data folder on each call, so the lists and the check
    // marks below come from the same reading.
    choices_ = settingsWindowBeforeRead(paths_.data);
    const HolidayState st = holidayStateFromSettings(rec_.Form3, choices_, paths_.data);
    countries_->clear();
    countries_->addItems(choices_.countries);
    countries_->setCurrentRow(st.countryIndex);
    regions_->clear();
    regions_->addItems(st.regions);
    regions_->setCurrentRow(st.regionIndex);
    specialDays_->clear();
    const QStringList names = specialDayNames();
    for (int i = 0; i < names.size(); ++i) {
        auto* item = new QListWidgetItem(names[i], specialDays_);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        // The state is indexed by position and must hold an entry for each name. The optional days
        // below follow the same rule.
        item->setCheckState(st.specialDays[static_cast<std::size_t>(i)] ? Qt::Checked : Qt::Unchecked);
    }
    optionalDays_->clear();
    for (int i = 0; i < choices_.optionalDays.size(); ++i) {
        auto* item = new QListWidgetItem(choices_.optionalDays[i], optionalDays_);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(st.optionalDays[static_cast<std::size_t>(i)] ? Qt::Checked : Qt::Unchecked);
    }
    filling_ = wasFilling;
}

// Clearing and refilling the regions changes their current row several times. filling_ silences
// those signals, and one markHolidays at the end replaces them.
void SettingsWindow::countryChanged() {
    const bool wasFilling = filling_;
    filling_ = true;
    regions_->clear();
    const int row = countries_->currentRow();
    // Without a selected country the row is -1 and the region list stays empty.
    if (row >= 0) regions_->addItems(holidayRegionList(paths_.data, countries_->item(row)->text()));
    if (regions_->count() > 0) regions_->setCurrentRow(0);
    filling_ = wasFilling;
    markHolidays();
}

// Only the enabling changes; the dependent box keeps its check mark while it is disabled.
void SettingsWindow::refreshStartEnde() {
    if (auto* always = controls_.value(QStringLiteral("SilentModeAlwaysClose_Checked")))
        always->setEnabled(
            static_cast<QCheckBox*>(controls_.value(QStringLiteral("SilentMode_Checked")))->isChecked());
}

void SettingsWindow::refreshAlarmToggles() {
    static const char* const keys[] = {"ShowN_Down", "ShowR_Down", "ShowG_Down",
                                       "ShowB_Down", "ShowY_Down", "ShowST_Down"};
    // The position in the array is also the category number: 0 means no category, 1 to 4 are
    // looked up in the list, and 5 stands for the series. The order of the keys must therefore not
    // change.
    for (int i = 0; i < 6; ++i) {
        auto* t = static_cast<QToolButton*>(controls_.value(QString::fromLatin1(keys[i])));
        QString caption;
        QColor colour = palette().color(QPalette::ButtonText);
        if (i == 0) caption = QStringLiteral("ohne Kategorie");
        else if (i == 5) caption = QStringLiteral("Serientermine");
        else if (const Kategorie* k = categoryOf(categories_, i)) {
            caption = k->name;
            // Same byte order as in the category view: 33023 gives red 255, green 128 and blue 0.
            colour = QColor(k->color & 0xFF, (k->color >> 8) & 0xFF, (k->color >> 16) & 0xFF);
        } else {
            caption = QStringLiteral("Kategorie %1").arg(i);
        }
        t->setText(alarmToggleMark(t->isChecked()) + u' ' + caption);
        QPalette p = t->palette();
        p.setColor(QPalette::ButtonText, colour);
        t->setPalette(p);
    }
}

// ---------------------------------------------------------------------------------------------- showing

void SettingsWindow::onShow() {
    // The flag is reset at the start of each showing and again in done.
    holidayChanged_ = false;
    dataDirField_->setText(paths_.data);
    programDirField_->setText(paths_.program);
    loadTemplatePreview();
    // Asked anew at each showing, because the box is not filled from the record.
    if (hooks_.autostartOn) {
        const QSignalBlocker block(autostart_);
        autostart_->setChecked(hooks_.autostartOn());
    }
    refreshStartEnde();
    refreshAlarmToggles();
}

// Fills the controls from the record, restores size and place, selects the page, then shows the
// window. With wait it returns after the window has closed, otherwise at once; the window is modal
// either way.
void SettingsWindow::showSettings(std::optional<SettingsPage> page, bool wait) {
    loadControls();
    // The stored placement is used at the first showing only. After that the window object keeps
    // the size and place it had.
    if (const WindowPlacement& pl = rec_.Form3.Placement; pl.hasSize() && !placed_) {
        resizeWithinScreen(*this, pl.Width, pl.Height);
        if (pl.hasPosition()) moveWithinScreens(*this, pl.Left, pl.Top);
    }
    placed_ = true;
    // A page asked for by the caller takes precedence over the one stored at the last visit.
    const int stored = page ? static_cast<int>(*page) : rec_.Form3.JvPageControl1_TabIndex;
    const int tab =
        stored >= 0 && stored < kSettingsPageCount ? pageIndex(static_cast<SettingsPage>(stored)) : -1;
    // A number outside the known pages, or a page without a tab, gives -1 and therefore the first
    // tab.
    pages_->setCurrentIndex(std::max(tab, 0));
    onShow();
    if (wait) exec();
    else open();
}

// accept and reject both come through here, so Escape keeps the changes just as Ok does. The
// record is completed first, with controls, password and placement; then it is applied and
// written.
void SettingsWindow::done(int r) {
    storeControls();
    // The proxy password is kept like the others, when the window closes; the stars stand for the stored one.
    if (proxyPassword_->isModified() && proxyPassword_->text() != QStringLiteral("**********")) {
        if (hooks_.storePassword) hooks_.storePassword(SecretKind::Proxy, proxyPassword_->text(), rec_.Form3);
        else
            SecretStore(nullptr, paths_.settingsFile())
                .store(rec_.Form3, SecretKind::Proxy, proxyPassword_->text());
        // The window object can be shown again, so the flag is cleared to keep the same text from
        // being stored a second time.
        proxyPassword_->setModified(false);
    }
    // In Qt x and y include the window frame, while width and height leave it out.
    rec_.Form3.Placement.Left = x();
    rec_.Form3.Placement.Top = y();
    rec_.Form3.Placement.Width = width();
    rec_.Form3.Placement.Height = height();
    if (hooks_.apply) hooks_.apply(rec_);
    // A failed write is reported, but the window closes all the same; the settings have already
    // been applied.
    if (hooks_.write)
        if (const Status st = hooks_.write(); !st) message(st.error());
    holidayChanged_ = false;
    QDialog::done(r);
}

// Receives the keys that the focused widget did not use. A shortcut whose hook is missing is still
// consumed.
void SettingsWindow::keyPressEvent(QKeyEvent* e) {
    switch (e->key()) {
    case Qt::Key_F1:
        if (hooks_.openHelp) hooks_.openHelp();
        return;
    case Qt::Key_F9:
        if (hooks_.openFolder) hooks_.openFolder(paths_.program);
        return;
    case Qt::Key_F10:
        if (hooks_.openFolder) hooks_.openFolder(paths_.data);
        return;
    // reject ends in done, which stores and writes the settings.
    case Qt::Key_Escape: reject(); return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // Whether Enter closes the window depends on the page. In both cases the key stops here
        // and does not reach the dialog's default handling.
        if (enterCloses(static_cast<int>(currentPage()))) accept();
        return;
    default: QDialog::keyPressEvent(e);
    }
}

// ---------------------------------------------------------------------------------------------- categories

void SettingsWindow::categoryCommand(const std::function<bool(KategorienVerwaltung&)>& change) {
    // The result of the change is not used. The view is refreshed in any case, through setModel
    // and not just a repaint, because the number of rows may differ.
    change(*categoryAdmin_);
    categoryView_->setModel(categoryAdmin_.get());
}

void SettingsWindow::addCategory() {
    std::optional<QString> name;
    if (hooks_.askText)
        name = hooks_.askText(QStringLiteral("Neue Kategorie"), QStringLiteral("Titel:"), QString());
    else {
        bool ok = false;
        const QString t = QInputDialog::getText(this, QStringLiteral("Neue Kategorie"),
                                                QStringLiteral("Titel:"), QLineEdit::Normal, QString(), &ok);
        if (ok) name = t;
    }
    // An absent name means the user cancelled. An empty title confirmed with Ok is a value and
    // goes on to add.
    if (!name) return;
    categoryCommand([&](KategorienVerwaltung& a) {
        a.add(*name);
        return true;
    });
}

void SettingsWindow::renameCategory() {
    // Without a selection the index is negative and must not be used to read the list below.
    if (categoryAdmin_->selected() < 0) return;
    const QString current = categoryAdmin_->list()[static_cast<std::size_t>(categoryAdmin_->selected())].name;
    std::optional<QString> name;
    if (hooks_.askText)
        name = hooks_.askText(QStringLiteral("Kategorie"), QStringLiteral("Neuer Titel:"), current);
    else {
        bool ok = false;
        const QString t =
            QInputDialog::getText(this, QStringLiteral("Kategorie"), QStringLiteral("Neuer Titel:"),
                                  QLineEdit::Normal, current, &ok);
        if (ok) name = t;
    }
    if (!name) return;
    categoryCommand([&](KategorienVerwaltung& a) { return a.rename(*name); });
}

void SettingsWindow::colourCategory() {
    if (categoryAdmin_->selected() < 0) return;
    const int start = categoryAdmin_->selectedColor();
    std::optional<int> colour;
    if (hooks_.chooseColour) colour = hooks_.chooseColour(start);
    else {
        const QColor c =
            QColorDialog::getColor(QColor(start & 0xFF, (start >> 8) & 0xFF, (start >> 16) & 0xFF), this);
        // Packs the channels with red lowest: red 255, green 128 and blue 0 give 255 + 128 * 256 =
        // 33023. A cancelled dialog returns an invalid colour and leaves the value unset.
        if (c.isValid()) colour = c.red() | (c.green() << 8) | (c.blue() << 16);
    }
    if (!colour) return;
    categoryCommand([&](KategorienVerwaltung& a) { return a.setColor(*colour); });
}

void SettingsWindow::applyCategoryList() {
    // Both the list and the default come from this one result, so the number of the default
    // matches the list it is handed over with.
    const KategorienVerwaltung::Applied applied = categoryAdmin_->apply();
    rec_.Form3.LBKat_Tag = applied.defaultCategory;
    if (hooks_.applyCategories)
        if (const Status st = hooks_.applyCategories(applied.list); !st) {
            message(st.error());
            return;
        }
    // Reached only if the hook reported no error, or if there is none. After a failure the earlier
    // list stays in force, and the working copy remains for another try.
    categories_ = applied.list;
    refreshAlarmToggles();
}

// ---------------------------------------------------------------------------------------------- maintenance

void SettingsWindow::backupFolderMenu() {
    // The cast relies on buildWartung having registered a line edit under this key.
    auto* field = static_cast<QLineEdit*>(controls_.value(QStringLiteral("autobackupPath_Text")));
    QMenu menu(this);
    QAction* choose = menu.addAction(QStringLiteral("Ordner öffnen..."));
    QAction* dataItem = menu.addAction(
        QStringLiteral("Ordner, in dem die Daten und Einstellungsdateien liegen +\\Sicherungen"));
    QAction* appItem = menu.addAction(
        QStringLiteral("Ordner, in dem Zeitfalter installiert ist (Programmverzeichnis) +\\Sicherungen"));
    // The menu opens at the lower left corner of the button. If it is dismissed, the result is
    // null and none of the branches below matches.
    QAction* picked = menu.exec(
        button(QStringLiteral("Ändern"))->mapToGlobal(QPoint(0, button(QStringLiteral("Ändern"))->height())));
    // The placeholder is kept as text in the setting and is resolved only when the folder is
    // needed, so the path follows the data or program folder.
    if (picked == dataItem) field->setText(QStringLiteral("$data$\\Sicherungen"));
    else if (picked == appItem) field->setText(QStringLiteral("$app$\\Sicherungen"));
    else if (picked == choose) {
        const QString current = resolveBackupFolder(field->text(), paths_.data, paths_.program);
        // The dialog starts in the folder now set, if it exists. The field may hold a placeholder,
        // so it has to be resolved first.
        const QString dir = QFileDialog::getExistingDirectory(
            this, QStringLiteral("Ordner auswählen"), QFileInfo(current).isDir() ? current : QString());
        // Cancelling gives an empty name and leaves the field alone. Only the field changes here;
        // the next storeControls takes it into the record.
        if (!dir.isEmpty() && QFileInfo(dir).isDir()) field->setText(dir);
    }
}

// ---------------------------------------------------------------------------------------------- wallpaper

void SettingsWindow::loadTemplatePreview() {
    // The two parts are joined without a separator, so one of them has to bring it.
    const QString hgSmall = paths_.userDir() + wallpaper_text::kThumbnailFile;
    if (QFileInfo::exists(hgSmall)) templatePreview_->setPixmap(QPixmap(hgSmall));
    else templatePreview_->clear();
}

void SettingsWindow::wallpaperSwitchedOff() {
    if (hooks_.wallpaperOff) hooks_.wallpaperOff();
}

// Takes a picture, has the template made from it for the screen's size, and then reloads the
// thumbnail. If the picture cannot be used, the message appears and the preview stays as it was.
void SettingsWindow::changeTemplate() {
    QString picture;
    if (hooks_.chooseTemplatePicture) picture = hooks_.chooseTemplatePicture();
    else
        picture = QFileDialog::getOpenFileName(this, QStringLiteral("Vorlage ändern..."), QString(),
                                               QStringLiteral("JPEG-Bilder (*.jpg *.jpeg *.JPG *.JPEG)"));
    if (picture.isEmpty()) return;
    // Used when there is neither a hook nor a primary screen.
    QSize screen(1920, 1080);
    if (hooks_.screenSize) screen = hooks_.screenSize();
    else if (QScreen* s = QGuiApplication::primaryScreen()) screen = s->size() * s->devicePixelRatio();
    // The folder has to exist before chooseTemplate works in it.
    makePrivateFolders(paths_.userDir());
    if (const Status st = chooseTemplate(picture, paths_.userDir(), screen); !st) {
        message(st.error());
        return;
    }
    loadTemplatePreview();
}

bool SettingsWindow::eventFilter(QObject* watched, QEvent* e) {
    if (watched == templatePreview_ && e->type() == QEvent::MouseButtonDblClick) {
        changeTemplate();
        // Returning true ends the handling of the double click. Other events of the label go
        // through the base class unchanged.
        return true;
    }
    return QDialog::eventFilter(watched, e);
}

void SettingsWindow::message(const QString& text) { showMessage(this, hooks_.message, text); }

bool SettingsWindow::ask(const QString& question) { return askYesNo(this, hooks_.ask, question); }

} // namespace zf
