#pragma once
// The main window's day list: one row per date of the range, scrolled by whole rows as the owner-drawn list
// of the original did. Heights are asked for lazily, only for the rows that are laid out; every row is
// painted by DayRowPainter. Pointer and key events go to the interaction state machine; the effects go back
// to the window, which performs them.
#include "display/design.h"
#include "display/filters.h"
#include "display/layout.h"
#include "display/paint.h"
#include "editing/interaction.h"
#include "storage/categories.h"

#include <QAbstractScrollArea>
#include <QElapsedTimer>
#include <QMenu>
#include <QRect>

#include <functional>
#include <optional>
#include <vector>

namespace zf {

class DayListView : public QAbstractScrollArea {
public:
    // What painting and measuring read; owned by the window.
    struct Sources {
        Kalender* kal = nullptr;
        const GesamtDesign* design = nullptr;
        const WochentagFarben* farben = nullptr;
        const PaintSettings* settings = nullptr;
        const KategorienListe* categories = nullptr;
        const FilterState* filter = nullptr;
        RowMeasure* measure = nullptr;
    };

    explicit DayListView(QWidget* parent = nullptr);

    void setSources(const Sources& s) { src_ = s; }
    void setInteraction(DayListInteraction* ia);
    DayListInteraction* interaction() const { return ia_; }

    // Effects to perform, in order.
    std::function<void(const Effects&)> onEffects;
    // A key press on the list; the window runs its own keys first and calls navigate() when nobody took it.
    std::function<void(int key, Qt::KeyboardModifiers mods)> onKey;
    // The painting reached the first or last row (-1 top, +1 bottom).
    std::function<void(int direction)> onListExtension;
    std::function<void()> onFirstPaint;
    // Painting reached a row that the month strip marks.
    std::function<void()> onRedrawMonthStrip;

    // The rows were rebuilt: heights are measured again.
    void rowsChanged();
    // Top row and marking from the interaction; reveal: the current row is then scrolled into full view.
    void syncFromInteraction(bool reveal = false);
    // The list's usual keyboard navigation (arrows, pages, Home, End, with Shift extending the marking).
    bool navigate(int key, Qt::KeyboardModifiers mods);

    int topRow() const { return top_; }
    // Row under a point in viewport pixels; -1 outside the rows.
    int rowAt(int y);
    // Rectangle of a visible row in viewport pixels.
    std::optional<QRect> rowRect(int row);
    int rowHeight(int row);
    int paintCount() const { return paints_; }
    // Where the entries of the last paint lie; the interaction hit-tests against it.
    const HitMap& hits() const { return hits_; }
    // The tool tip at a viewport point: the whole text of the entry there (its painted text may be cut), or
    // the texts behind a "+N" mark; empty elsewhere.
    QString toolTipAt(const QPoint& pos) const;
    // Offers the entries behind the "+N" mark at (x, y) of `day`'s row; the one chosen opens in the editor.
    void showHiddenEntries(int day, int x, int y);
    QMenu* hiddenEntriesMenu() const { return hiddenMenu_; }

protected:
    void paintEvent(QPaintEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void scrollContentsBy(int dx, int dy) override;
    bool viewportEvent(QEvent* e) override;

private:
    int rowCount() const { return ia_ ? ia_->rowCount() : 0; }
    PointerEvent pointer(const QMouseEvent* e, int row);
    void emitEffects(const Effects& fx);
    void setTop(int top);
    // The top row that shows `row` completely.
    int topToShow(int row);
    // The row a page (the visible height) away from `row`, in the direction given (+1 down, -1 up).
    int pageFrom(int row, int direction);
    void updateScrollBar();

    Sources src_;
    DayListInteraction* ia_ = nullptr;
    std::vector<int> heights_; // -1: not measured yet
    PaintCache cache_;
    HitMap hits_;
    QMenu* hiddenMenu_ = nullptr;
    QElapsedTimer clock_;
    int top_ = 0;
    int anchor_ = -1; // where a Shift selection starts
    int paints_ = 0;
    bool syncing_ = false;
};

} // namespace zf
