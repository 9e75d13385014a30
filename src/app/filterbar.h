#pragma once
// The main window's second tool bar: latching toggles for entries without category, categories 1 to 4,
// series, yearly dates and multi-day spans, and the button for the menu of the further categories. The
// buttons mirror a FilterState owned by the main window; every user change updates it, the stored toggles,
// and then asks the owner to refresh.
#include "display/filters.h"
#include "session/session.h"
#include "storage/categories.h"
#include "storage/settings.h"

#include <QToolBar>
#include <array>
#include <functional>

class QMenu;
class QToolButton;

namespace zf {

class FilterBar : public QToolBar {
public:
    FilterBar(FilterState& filter, SettingsRecord& settings, QWidget* parent = nullptr);
    explicit FilterBar(Session& session, QWidget* parent = nullptr)
        : FilterBar(session.filter(), session.settings(), parent) {}

    // After any change of the toggles or the menu: task lists, refill, repaint. The owner does nothing
    // until its window has been shown; the buttons have changed already.
    std::function<void()> onFilterChanged;
    // "Kategorienliste und -farben anpassen": the settings window on its category page.
    std::function<void()> onOpenCategorySettings;

    // The category list was loaded or applied: PopKat gets one item per category from the fifth on, checked
    // from the filter's marks (the owner sets those first), and the four category toggles take the colours of
    // categories 1 to 4 as far as they exist.
    void setCategories(const KategorienListe& list);
    // The buttons follow the filter again (after "^", the Ctrl keys, reading the settings): down states,
    // "●"/"◐" captions, menu check marks. Writes nothing.
    void refreshCaptions();
    // The fonts (with colour) of the series, yearly and multi-day toggles: ShowST_Font, ShowJ_Font,
    // ShowM_Font.
    void applyFonts();

    QToolButton* button(ShowToggle t) const { return buttons_[static_cast<std::size_t>(t)]; }
    QToolButton* mehrKat() const { return mehrKat_; }
    QMenu* popKat() const { return popKat_; }
    QMenu* popKatAdmin() const { return popKatAdmin_; }
    // Where MehrKat opens PopKat: 20 pixels into the button, below it.
    QPoint popKatPosition() const;

    // The handlers, also reachable without clicks.
    void toggleKind(ShowToggle t);
    void openMoreCategoriesMenu();
    void toggleMoreCategory(int item);
    void showAllMoreCategories();
    void hideAllMoreCategories();
    void openCategorySettings();

private:
    void changed();
    void storeMenuMarks();
    void rebuildPopKat();
    void adminMenuOn(QToolButton* b);

    FilterState& filter_;
    SettingsRecord& settings_;
    QStringList moreNames_;
    bool categoriesKnown_ = false;
    std::array<QToolButton*, 8> buttons_{};
    QToolButton* mehrKat_ = nullptr;
    QMenu* popKat_ = nullptr;
    QMenu* popKatAdmin_ = nullptr;
};

// Glyph of a toggle: "●"/"◐" for the category toggles by their state; fixed glyphs for the others.
QString filterToggleGlyph(ShowToggle t, bool isDown);

} // namespace zf
