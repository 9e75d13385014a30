#include "app/daylistview.h"

#include "app/hints.h"
#include "core/kalender.h"
#include "core/textlines.h"

#include <QCoreApplication>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QToolTip>

#include <algorithm>

namespace zf {

DayListView::DayListView(QWidget* parent) : QAbstractScrollArea(parent) {
    setFocusPolicy(Qt::StrongFocus);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Right drags are measured while no button is down as well.
    viewport()->setMouseTracking(true);
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    clock_.start();
}

void DayListView::setInteraction(DayListInteraction* ia) {
    if (ia_ && ia_ != ia) ia_->setHitMap(nullptr);
    ia_ = ia;
    hits_.clear();
    if (ia_) ia_->setHitMap(&hits_);
    rowsChanged();
    syncFromInteraction();
}

void DayListView::rowsChanged() {
    // A row may grow to what its entries need, but no taller than the list shows at once.
    if (src_.measure) src_.measure->maxRowHeight = viewport()->height();
    heights_.assign(static_cast<std::size_t>(rowCount()), -1);
    updateScrollBar();
    viewport()->update();
}

void DayListView::updateScrollBar() {
    syncing_ = true;
    QScrollBar* bar = verticalScrollBar();
    bar->setRange(0, std::max(0, rowCount() - 1));
    bar->setSingleStep(1);
    const int shown = std::max(1, rowAt(viewport()->height() - 1) - top_);
    bar->setPageStep(shown);
    bar->setValue(top_);
    syncing_ = false;
}

void DayListView::syncFromInteraction(bool reveal) {
    if (!ia_) return;
    if (static_cast<int>(heights_.size()) != rowCount())
        heights_.assign(static_cast<std::size_t>(rowCount()), -1);
    top_ = std::clamp(ia_->topRow(), 0, std::max(0, rowCount() - 1));
    // The placing commands ask for a top row by a count of rows; tall rows above the chosen one would push
    // it out of sight, so the top row follows from the heights here, the one place that knows them.
    if (reveal && ia_->currentRow() >= 0 && ia_->currentRow() < rowCount()) {
        top_ = topToShow(ia_->currentRow());
        ia_->setTopRow(top_);
    }
    if (ia_->currentRow() >= 0 && anchor_ < 0) anchor_ = ia_->currentRow();
    updateScrollBar();
    viewport()->update();
}

int DayListView::rowHeight(int row) {
    if (row < 0 || row >= static_cast<int>(heights_.size())) return 0;
    int& h = heights_[static_cast<std::size_t>(row)];
    if (h < 0)
        h = std::max(1,
                     CMeasureItem(*src_.kal, ia_->range(), row, *src_.design, *src_.filter, *src_.measure));
    return h;
}

int DayListView::rowAt(int y) {
    if (!ia_ || !src_.kal) return -1;
    if (y < 0) {
        int acc = 0;
        for (int r = top_ - 1; r >= 0; --r) {
            acc -= rowHeight(r);
            if (y >= acc) return r;
        }
        return -1;
    }
    int acc = 0;
    for (int r = top_; r < rowCount(); ++r) {
        acc += rowHeight(r);
        if (y < acc) return r;
    }
    return -1;
}

std::optional<QRect> DayListView::rowRect(int row) {
    if (!ia_ || row < top_ || row >= rowCount()) return std::nullopt;
    int y = 0;
    for (int r = top_; r < row; ++r) {
        y += rowHeight(r);
        if (y >= viewport()->height()) return std::nullopt;
    }
    return QRect(0, y, viewport()->width(), rowHeight(row));
}

void DayListView::paintEvent(QPaintEvent*) {
    QPainter p(viewport());
    const QRect area = viewport()->rect();
    if (!ia_ || !src_.kal || !src_.design) {
        p.fillRect(area, Qt::white);
        return;
    }
    Kalender& kal = *src_.kal;
    InteractionState st;
    st.currentDay = ia_->currentDay();
    st.today = wholeDay(kal.clock().nowLocalDouble());
    st.moveState = ia_->moving();
    st.moveTargetRow = ia_->moveTargetRow();
    st.startListExtension = [this](int direction) {
        if (onListExtension) onListExtension(direction);
    };
    st.redrawMonthStrip = [this] {
        if (onRedrawMonthStrip) onRedrawMonthStrip();
    };
    DayRowPainter painter(p, kal, *src_.design, *src_.farben, *src_.settings, *src_.categories, *src_.filter,
                          st, &cache_);
    // The map holds what is on screen now, nothing of earlier paints.
    hits_.clear();
    painter.recordHits(&hits_);
    const std::vector<int>& marked = ia_->markedRows();
    const int perPage =
        src_.measure->defaultRowHeight > 0 ? area.height() / src_.measure->defaultRowHeight : 0;
    int y = 0;
    for (int r = top_; r < rowCount() && y < area.height(); ++r) {
        const int h = rowHeight(r);
        RowInfo info;
        info.rowIndex = r;
        info.rowCount = rowCount();
        info.marked = std::binary_search(marked.begin(), marked.end(), r);
        info.topRow = top_;
        info.rowsPerPage = perPage;
        painter.paint({0, y, area.width(), y + h}, kal.getDay(ia_->dateOfRow(r)), info);
        y += h;
    }
    if (y < area.height()) p.fillRect(QRect(0, y, area.width(), area.height() - y), Qt::white);
    p.end();
    if (++paints_ == 1 && onFirstPaint) onFirstPaint();
}

void DayListView::resizeEvent(QResizeEvent* e) {
    QAbstractScrollArea::resizeEvent(e);
    if (src_.measure && src_.measure->maxRowHeight != viewport()->height()) rowsChanged();
    else updateScrollBar();
}

QString DayListView::toolTipAt(const QPoint& pos) const {
    if (const EntryHit* h = hits_.entryAt(pos.x(), pos.y())) return h->text;
    for (const MoreHit& m : hits_.marks())
        if (HitMap::inside(m.rect, pos.x(), pos.y())) {
            // One line per hidden entry, so that the lines of one text do not read as further entries.
            QStringList lines;
            for (const QString& t : m.texts) lines << oneLineText(t);
            return lines.join(u'\n');
        }
    return {};
}

bool DayListView::viewportEvent(QEvent* e) {
    if (e->type() == QEvent::ToolTip) {
        const auto* help = static_cast<QHelpEvent*>(e);
        const QString text = toolTipAt(help->pos());
        if (text.isEmpty()) QToolTip::hideText();
        else QToolTip::showText(help->globalPos(), text, viewport(), {}, kHintShowMs);
        return true;
    }
    return QAbstractScrollArea::viewportEvent(e);
}

void DayListView::showHiddenEntries(int day, int x, int y) {
    const MoreHit* more = hits_.moreAt(day, x, y);
    if (!ia_ || !src_.kal || !more) return;
    if (!hiddenMenu_) {
        hiddenMenu_ = new QMenu(this);
        hiddenMenu_->setObjectName(QStringLiteral("hiddenEntries"));
    }
    hiddenMenu_->clear();
    for (std::size_t i = 0; i < more->hidden.size(); ++i) {
        const TTermin* entry = more->hidden[i];
        QAction* a = hiddenMenu_->addAction(more->texts[i]);
        // Looked up when chosen: the list may have been refilled while the menu was open.
        QObject::connect(a, &QAction::triggered, this, [this, entry] {
            if (ia_ && src_.kal) emitEffects(ia_->editEntry(src_.kal->indexOf(entry)));
        });
    }
    hiddenMenu_->popup(viewport()->mapToGlobal(QPoint(x, y)));
}

void DayListView::scrollContentsBy(int, int) {
    if (syncing_ || !ia_) return;
    setTop(verticalScrollBar()->value());
}

void DayListView::setTop(int top) {
    if (!ia_) return;
    top = std::clamp(top, 0, std::max(0, rowCount() - 1));
    const bool changed = top != top_;
    top_ = top;
    // The interaction keeps the top row for the refill; its selection handling runs as for any list change.
    emitEffects(ia_->setListState(ia_->markedRows(), ia_->currentRow(), top_));
    if (changed) updateScrollBar();
    viewport()->update();
}

int DayListView::topToShow(int row) {
    return topToReveal(top_, row, viewport()->height(), [this](int r) { return rowHeight(r); });
}

PointerEvent DayListView::pointer(const QMouseEvent* e, int row) {
    PointerEvent pe;
    const QPoint pos = e->position().toPoint();
    pe.x = pos.x();
    pe.y = pos.y();
    pe.row = row;
    pe.button = e->button() == Qt::RightButton    ? Button::Right
                : e->button() == Qt::MiddleButton ? Button::Middle
                                                  : Button::Left;
    pe.modifiers = e->modifiers();
    // Zero stands for "no press" in the interaction.
    pe.tick = clock_.elapsed() + 1;
    if (ia_->currentRow() >= 0)
        if (auto r = rowRect(ia_->currentRow())) pe.currentRowTop = r->top();
    return pe;
}

void DayListView::emitEffects(const Effects& fx) {
    if (onEffects && !fx.empty()) onEffects(fx);
}

void DayListView::mousePressEvent(QMouseEvent* e) {
    if (!ia_) return;
    const int row = rowAt(e->position().toPoint().y());
    Effects fx;
    // The list applies its own marking before the press handler runs.
    if (e->button() == Qt::LeftButton && row >= 0) {
        fx = ia_->clickRow(row, e->modifiers());
        if (!(e->modifiers() & Qt::ShiftModifier)) anchor_ = row;
    }
    const Effects more = ia_->press(pointer(e, row));
    fx.insert(fx.end(), more.begin(), more.end());
    emitEffects(fx);
}

void DayListView::mouseMoveEvent(QMouseEvent* e) {
    if (!ia_) return;
    emitEffects(ia_->move(pointer(e, rowAt(e->position().toPoint().y()))));
}

void DayListView::mouseReleaseEvent(QMouseEvent* e) {
    if (!ia_) return;
    emitEffects(ia_->release(pointer(e, rowAt(e->position().toPoint().y()))));
}

void DayListView::mouseDoubleClickEvent(QMouseEvent* e) {
    if (!ia_) return;
    // Qt sends the second press of a double click as this event: it is a press, then the double click.
    const int row = rowAt(e->position().toPoint().y());
    Effects fx;
    if (e->button() == Qt::LeftButton && row >= 0) fx = ia_->clickRow(row, e->modifiers());
    const PointerEvent pe = pointer(e, row);
    Effects more = ia_->press(pe);
    fx.insert(fx.end(), more.begin(), more.end());
    if (e->button() == Qt::LeftButton) {
        more = ia_->doubleClick(pe);
        fx.insert(fx.end(), more.begin(), more.end());
    }
    emitEffects(fx);
}

void DayListView::keyPressEvent(QKeyEvent* e) {
    // Keys select only entries that have room in their row: a paint still pending (an entry was just
    // added) records where they lie first.
    QCoreApplication::sendPostedEvents(window(), QEvent::UpdateRequest);
    if (onKey) onKey(e->key(), e->modifiers());
    else if (!navigate(e->key(), e->modifiers())) QAbstractScrollArea::keyPressEvent(e);
}

int DayListView::pageFrom(int row, int direction) {
    // By the visible height in pixels, not by a count of rows: rows differ in height, and the rows shown
    // from the current top say nothing about the rows a page further on.
    const int page = std::max(1, viewport()->height());
    int r = row, travelled = 0;
    if (direction > 0) {
        while (r + 1 < rowCount() && travelled + rowHeight(r) <= page) travelled += rowHeight(r++);
    } else {
        while (r > 0 && travelled + rowHeight(r - 1) <= page) travelled += rowHeight(--r);
    }
    // A row taller than the page still moves one row on.
    return r == row ? row + direction : r;
}

bool DayListView::navigate(int key, Qt::KeyboardModifiers mods) {
    if (!ia_ || rowCount() == 0) return false;
    const int current = std::max(0, ia_->currentRow());
    int target;
    switch (key) {
    case Qt::Key_Down: target = current + 1; break;
    case Qt::Key_Up: target = current - 1; break;
    case Qt::Key_PageDown: target = pageFrom(current, +1); break;
    case Qt::Key_PageUp: target = pageFrom(current, -1); break;
    case Qt::Key_Home: target = 0; break;
    case Qt::Key_End: target = rowCount() - 1; break;
    default: return false;
    }
    target = std::clamp(target, 0, rowCount() - 1);
    std::vector<int> marked;
    if (mods & Qt::ShiftModifier) {
        const int a = anchor_ >= 0 ? anchor_ : current;
        for (int r = std::min(a, target); r <= std::max(a, target); ++r) marked.push_back(r);
    } else {
        marked.push_back(target);
        anchor_ = target;
    }
    // The current row must be set before the top row can be chosen to show it.
    Effects fx = ia_->setListState(marked, target, top_);
    top_ = topToShow(target);
    const Effects more = ia_->setListState(marked, target, top_);
    fx.insert(fx.end(), more.begin(), more.end());
    updateScrollBar();
    viewport()->update();
    emitEffects(fx);
    return true;
}

} // namespace zf
