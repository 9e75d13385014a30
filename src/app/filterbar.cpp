/*
 * Keeps a row of toggle buttons and a popup menu in step with a FilterState held by reference. A
 * user action changes the filter first; changed() then copies the toggles to the settings, redraws
 * the buttons and check marks from the filter and calls onFilterChanged. Actions on the further
 * categories also store their marks before that. setCategories builds the popup menu, whose item
 * positions are indexes into filter_.mehrKat, and has to run before marks can be stored.
 */
#include "app/filterbar.h"

#include "display/farben.h"

#include <QAction>
#include <QMenu>
#include <QToolButton>
#include <algorithm>
#include <iterator>

namespace zf {

namespace {

// Left-to-right order on the bar. buttons_ is indexed by the enum value instead, so the order can
// change freely, but a toggle missing here would leave button(t) null.
constexpr ShowToggle kOrder[] = {ShowToggle::N, ShowToggle::R,  ShowToggle::G, ShowToggle::B,
                                 ShowToggle::Y, ShowToggle::ST, ShowToggle::J, ShowToggle::M};
// The position is the category index: list[0] colours the first toggle here, list[3] the last.
constexpr ShowToggle kCategoryToggles[] = {ShowToggle::R, ShowToggle::G, ShowToggle::B, ShowToggle::Y};

QString toggleName(ShowToggle t) {
    switch (t) {
    case ShowToggle::N: return QStringLiteral("ShowN");
    case ShowToggle::R: return QStringLiteral("ShowR");
    case ShowToggle::G: return QStringLiteral("ShowG");
    case ShowToggle::B: return QStringLiteral("ShowB");
    case ShowToggle::Y: return QStringLiteral("ShowY");
    case ShowToggle::ST: return QStringLiteral("ShowST");
    case ShowToggle::J: return QStringLiteral("ShowJ");
    case ShowToggle::M: return QStringLiteral("ShowM");
    }
    return {};
}

bool isCategoryToggle(ShowToggle t) {
    return t == ShowToggle::R || t == ShowToggle::G || t == ShowToggle::B || t == ShowToggle::Y;
}

// Sets both text roles, so the colour holds whichever of the two the style draws with.
void setTextColour(QToolButton* b, const QColor& c) {
    QPalette pal = b->palette();
    pal.setColor(QPalette::ButtonText, c);
    pal.setColor(QPalette::WindowText, c);
    b->setPalette(pal);
}

QFont toQFont(const FontSetting& f) {
    QFont font(f.Name);
    // Qt does not accept point sizes of 0 or less, so a stored 0 becomes 1, while 9 stays 9.
    font.setPointSize(std::max(1, f.Size));
    font.setBold(f.bold());
    font.setItalic(f.italic());
    font.setUnderline(f.underline());
    font.setStrikeOut(f.strikeOut());
    return font;
}

} // namespace

QString filterToggleGlyph(ShowToggle t, bool isDown) {
    switch (t) {
    case ShowToggle::N: return QStringLiteral("■");
    case ShowToggle::ST: return QStringLiteral("↻");
    case ShowToggle::J: return QStringLiteral("★");
    case ShowToggle::M: return QStringLiteral("↔");
    // The category toggles end up here; their glyph is the one that depends on isDown.
    default: return farbigeBoppelCaption(isDown);
    }
}

FilterBar::FilterBar(FilterState& filter, SettingsRecord& settings, QWidget* parent)
    : QToolBar(parent), filter_(filter), settings_(settings) {
    setObjectName(QStringLiteral("ToolBar2"));
    setMovable(false);

    popKat_ = new QMenu(this);
    popKat_->setObjectName(QStringLiteral("PopKat"));
    popKatAdmin_ = new QMenu(this);
    popKatAdmin_->setObjectName(QStringLiteral("PopKatAdmin"));
    connect(popKatAdmin_->addAction(QStringLiteral("Kategorienliste und -farben anpassen")),
            &QAction::triggered, this, [this] { openCategorySettings(); });
    connect(popKatAdmin_->addAction(QStringLiteral("Alle weiteren Kategorien einblenden")),
            &QAction::triggered, this, [this] { showAllMoreCategories(); });
    connect(popKatAdmin_->addAction(QStringLiteral("Alle weiteren Kategorien ausblenden")),
            &QAction::triggered, this, [this] { hideAllMoreCategories(); });

    for (const ShowToggle t : kOrder) {
        auto* b = new QToolButton(this);
        b->setObjectName(toggleName(t));
        b->setCheckable(true);
        b->setAutoRaise(true);
        b->setToolTip(showToggleHint(t));
        // A provisional glyph; refreshCaptions at the end of the constructor sets the real state.
        b->setText(filterToggleGlyph(t, true));
        // clicked, not toggled: setChecked in refreshCaptions emits toggled as well, which would
        // run the handler again.
        connect(b, &QToolButton::clicked, this, [this, t] { toggleKind(t); });
        buttons_[static_cast<std::size_t>(t)] = b;
        addWidget(b);
        if (isCategoryToggle(t)) adminMenuOn(b);
        // Y is the last category toggle in kOrder, so the button for the further categories sits
        // right behind the four.
        if (t == ShowToggle::Y) {
            mehrKat_ = new QToolButton(this);
            mehrKat_->setObjectName(QStringLiteral("MehrKat"));
            mehrKat_->setAutoRaise(true);
            mehrKat_->setText(QStringLiteral("⇩"));
            mehrKat_->setToolTip(QStringLiteral("Zeigt die weiteren Kategorien an"));
            connect(mehrKat_, &QToolButton::clicked, this, [this] { openMoreCategoriesMenu(); });
            adminMenuOn(mehrKat_);
            addWidget(mehrKat_);
        }
    }
    applyFonts();
    refreshCaptions();
}

void FilterBar::adminMenuOn(QToolButton* b) {
    // With this policy a right click emits customContextMenuRequested instead of opening a default
    // menu. The position comes in the button's coordinates, hence mapToGlobal.
    b->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(b, &QWidget::customContextMenuRequested, this,
            [this, b](const QPoint& pos) { popKatAdmin_->popup(b->mapToGlobal(pos)); });
}

void FilterBar::setCategories(const KategorienListe& list) {
    categoriesKnown_ = true;
    moreNames_.clear();
    // With six categories, list[4] and list[5] become menu items 0 and 1.
    for (std::size_t i = kToolbarCategories; i < list.size(); ++i) moreNames_ << list[i].name;
    // A menu of another length than the marks would leave items without a mark; new items start checked.
    setKategorienAnzahl(filter_, static_cast<int>(list.size()));
    // Stops at the shorter of the two lists: with two categories the first two toggles are
    // recoloured and the others keep their colour.
    for (std::size_t i = 0; i < std::size(kCategoryToggles) && i < list.size(); ++i)
        setTextColour(button(kCategoryToggles[i]), toQColor(static_cast<TColor>(list[i].color)));
    rebuildPopKat();
}

// Indexes mehrKat without a range check, so the marks must already have been sized to the category
// list, as setCategories does just before.
void FilterBar::rebuildPopKat() {
    popKat_->clear();
    for (int i = 0; i < moreNames_.size(); ++i) {
        QAction* a = popKat_->addAction(moreNames_[i]);
        a->setCheckable(true);
        a->setChecked(filter_.mehrKat[static_cast<std::size_t>(i)]);
        // triggered is not emitted by setChecked, so refreshCaptions can set the marks without
        // coming back here. The captured position stays right because the menu is rebuilt with
        // each new list.
        connect(a, &QAction::triggered, this, [this, i] { toggleMoreCategory(i); });
    }
}

void FilterBar::refreshCaptions() {
    for (const ShowToggle t : kOrder) {
        QToolButton* b = button(t);
        const bool isDown = filter_.down(t);
        b->setChecked(isDown);
        b->setText(filterToggleGlyph(t, isDown));
    }
    const QList<QAction*> items = popKat_->actions();
    for (int i = 0; i < items.size(); ++i) {
        const auto at = static_cast<std::size_t>(i);
        // The owner can change the filter between two calls of setCategories, so there may be
        // fewer marks than items; an item without a mark is shown unchecked.
        items[i]->setChecked(at < filter_.mehrKat.size() && filter_.mehrKat[at]);
    }
}

// Needs the buttons to exist, so the constructor calls it after its loop. The category toggles are
// left out, as setCategories gives them their colour.
void FilterBar::applyFonts() {
    const Form1Settings& f = settings_.Form1;
    const std::pair<ShowToggle, const FontSetting*> fonts[] = {
        {ShowToggle::ST, &f.ShowST_Font}, {ShowToggle::J, &f.ShowJ_Font}, {ShowToggle::M, &f.ShowM_Font}};
    for (const auto& [t, font] : fonts) {
        button(t)->setFont(toQFont(*font));
        setTextColour(button(t), toQColor(static_cast<TColor>(font->Color)));
    }
}

QPoint FilterBar::popKatPosition() const { return mehrKat_->mapToGlobal(QPoint(20, mehrKat_->height())); }

// The callback comes last, so the owner finds settings and buttons already up to date.
void FilterBar::changed() {
    filter_.storeToggles(settings_.Form1);
    refreshCaptions();
    if (onFilterChanged) onFilterChanged();
}

void FilterBar::storeMenuMarks() {
    // Before the categories are known the marks are empty and would wipe the stored ones.
    if (categoriesKnown_) settings_.Form1.MehrKat_Hint = moreCategoryHint(filter_.mehrKat);
}

void FilterBar::toggleKind(ShowToggle t) {
    // Qt has flipped the button already; the filter decides, so a button out of step shows the truth again.
    toggleShow(filter_, t);
    changed();
}

// popup() returns at once; the choice arrives later through the action's triggered signal.
void FilterBar::openMoreCategoriesMenu() { popKat_->popup(popKatPosition()); }

// item counts from 0 among the further categories, so 0 is the fifth category. The marks are
// stored before changed(), so that onFilterChanged sees them in the settings too; the two methods
// below keep the same order.
void FilterBar::toggleMoreCategory(int item) {
    toggleMehrKat(filter_, item);
    storeMenuMarks();
    changed();
}

void FilterBar::showAllMoreCategories() {
    alleWeiterenKategorienEinblenden(filter_);
    storeMenuMarks();
    changed();
}

void FilterBar::hideAllMoreCategories() {
    alleWeiterenKategorienAusblenden(filter_);
    storeMenuMarks();
    changed();
}

void FilterBar::openCategorySettings() {
    if (onOpenCategorySettings) onOpenCategorySettings();
}

} // namespace zf
