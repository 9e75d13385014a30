/*
 * Lets the user add, remove and refresh calendar subscriptions by turning button clicks into calls
 * on the FeedController. The controller answers through its subscribed and feedsReloaded signals;
 * both handlers may write the status line, then rebuild the list from feeds_.feeds() and set the
 * button states. The page keeps no copy of the feeds: a removal takes the name straight from the
 * selected row. fillList has to run before showBusy, because the remove button depends on the
 * number of rows.
 */
#include "app/feedspage.h"

#include "app/feedcontroller.h"
#include "feeds/fetch.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSpinBox>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace zf {

FeedsPage::FeedsPage(FeedController& feeds, FeedsPageHooks hooks, QWidget* parent)
    : QWidget(parent), feeds_(feeds), hooks_(std::move(hooks)) {
    auto* v = new QVBoxLayout(this);
    v->addWidget(new QLabel(QStringLiteral("Abonnierte Kalender (nur lesbar):"), this));
    list_ = new QTreeWidget(this);
    list_->setHeaderLabels({QStringLiteral("Name"), QStringLiteral("Adresse"), QStringLiteral("Kategorie"),
                            QStringLiteral("Letzter Abruf"), QStringLiteral("Ergebnis")});
    list_->setRootIsDecorated(false);
    list_->setSelectionMode(QAbstractItemView::SingleSelection);
    list_->header()->setStretchLastSection(true);
    v->addWidget(list_, 1);

    remove_ = new QPushButton(QStringLiteral("Entfernen"), this);
    refreshNow_ = new QPushButton(QStringLiteral("Jetzt abrufen"), this);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(remove_);
    buttons->addWidget(refreshNow_);
    buttons->addStretch();
    buttons->addWidget(new QLabel(QStringLiteral("Abrufen alle"), this));
    interval_ = new QSpinBox(this);
    // The range is set before valueChanged is connected, so a value that Qt moves into the range
    // here does not reach the controller as a new interval.
    interval_->setRange(kFeedIntervalMinHours, kFeedIntervalMaxHours);
    interval_->setSuffix(QStringLiteral(" Stunden"));
    buttons->addWidget(interval_);
    v->addLayout(buttons);

    auto* form = new QFormLayout;
    url_ = new QLineEdit(this);
    url_->setPlaceholderText(QStringLiteral("https://… oder webcal://…"));
    name_ = new QLineEdit(this);
    category_ = new QComboBox(this);
    form->addRow(QStringLiteral("Adresse:"), url_);
    form->addRow(QStringLiteral("Name:"), name_);
    form->addRow(QStringLiteral("Kategorie:"), category_);
    v->addWidget(new QLabel(QStringLiteral("Neues Abonnement:"), this));
    v->addLayout(form);
    add_ = new QPushButton(QStringLiteral("Hinzufügen"), this);
    auto* addRow = new QHBoxLayout;
    addRow->addWidget(add_);
    addRow->addStretch();
    v->addLayout(addRow);
    status_ = new QLabel(this);
    status_->setWordWrap(true);
    v->addWidget(status_);

    // In a dialog an auto-default button can be pressed by Enter; with this off, Enter in the
    // address or name field does not trigger one of these three.
    for (QPushButton* b : {add_, remove_, refreshNow_}) b->setAutoDefault(false);
    connect(add_, &QPushButton::clicked, this, [this] { addFeed(); });
    connect(remove_, &QPushButton::clicked, this, [this] { removeFeed(); });
    connect(refreshNow_, &QPushButton::clicked, this, [this] { refreshFeeds(); });
    connect(interval_, &QSpinBox::valueChanged, this, [this](int hours) {
        // Nothing is sent when the controller already holds this value.
        if (hours == feeds_.intervalHours()) return;
        if (const Status st = feeds_.setIntervalHours(hours); !st && hooks_.message)
            hooks_.message(st.error());
    });
    connect(&feeds_, &FeedController::subscribed, this, [this](bool ok, const QString& text) {
        status_->setText(text);
        // The fields are cleared only on success, so after a failure the user can correct what was
        // typed.
        if (ok) {
            url_->clear();
            name_->clear();
        }
        // Comes after the status text on purpose: if the feeds cannot be read, that error replaces
        // it.
        fillList();
        showBusy();
    });
    connect(&feeds_, &FeedController::feedsReloaded, this,
            [this](const QStringList& results, const QString&) {
                // An empty result list leaves the previous status text standing; otherwise each
                // result gets its own line.
                if (!results.isEmpty()) status_->setText(results.join(u'\n'));
                fillList();
                showBusy();
            });
}

void FeedsPage::showEvent(QShowEvent* e) {
    QWidget::showEvent(e);
    // Runs at each show, so category changes made meanwhile appear. Without the hook the box
    // offers just "Keine Kategorie".
    refresh(hooks_.categories ? hooks_.categories() : KategorienListe{});
}

void FeedsPage::refresh(const KategorienListe& categories) {
    // Read before clear(), which resets the index. The position is kept, not the name.
    const int chosen = category_->currentIndex();
    category_->clear();
    // Entry 0 stands for no category, so the index equals the one-based category number that
    // addFeed hands to subscribe.
    category_->addItem(QStringLiteral("Keine Kategorie"));
    for (std::size_t i = 0; i < categories.size(); ++i)
        category_->addItem(QStringLiteral("%1. %2").arg(i + 1).arg(categories[i].name));
    // With index 5 chosen and three categories left, the box has four entries and index 3 is
    // taken. The -1 of a still empty box becomes 0. The fixed first entry keeps the upper bound at
    // 0 or more, as std::clamp requires.
    category_->setCurrentIndex(std::clamp(chosen, 0, category_->count() - 1));
    // Showing the stored interval must not write one: setValue clamps to the range, and a clamped
    // value would otherwise go back to the controller.
    const QSignalBlocker quiet(interval_);
    interval_->setValue(feeds_.intervalHours());
    fillList();
    showBusy();
}

void FeedsPage::fillList() {
    list_->clear();
    auto feeds = feeds_.feeds();
    // The list is already cleared here, so after an error it stays empty and showBusy disables the
    // remove button.
    if (!feeds) {
        status_->setText(feeds.error());
        return;
    }
    for (const Abonnement& f : *feeds) {
        const QString when = f.letzterAbruf.isValid()
                                 ? f.letzterAbruf.toLocalTime().toString(QStringLiteral("dd.MM.yyyy HH:mm"))
                                 : QStringLiteral("nie");
        // The texts follow the header labels. removeFeed relies on the name being column 0, and
        // the error colour below on the result being column 4.
        auto* item = new QTreeWidgetItem(
            list_, {f.name, f.url, f.kategorie > 0 ? QString::number(f.kategorie) : QStringLiteral("–"), when,
                    f.ergebnis});
        if (!f.ok) item->setForeground(4, QColor(0xb0, 0x20, 0x20));
    }
    // Each rebuild selects the first row, so a filled list has a current item for removeFeed; an
    // earlier selection is not kept.
    if (list_->topLevelItemCount() > 0) list_->setCurrentItem(list_->topLevelItem(0));
}

// Adding and refreshing are blocked separately: a running subscription leaves "Jetzt abrufen"
// enabled, and a running refresh leaves "Hinzufügen" enabled.
void FeedsPage::showBusy() {
    const bool busy = feeds_.subscribing();
    add_->setEnabled(!busy);
    refreshNow_->setEnabled(!feeds_.refreshing());
    remove_->setEnabled(list_->topLevelItemCount() > 0);
}

void FeedsPage::addFeed() {
    const QString url = url_->text().trimmed();
    const QString name = name_->text().trimmed();
    // Said here at once; the library says the same again when it refuses.
    if (auto u = feedUrl(url); !u) {
        status_->setText(u.error());
        return;
    }
    if (auto why = feedNameProblem(name)) {
        status_->setText(*why);
        return;
    }
    // On false the status line and the fields stay as they are. On true the fields stay filled
    // too, until the subscribed signal reports success.
    if (!feeds_.subscribe(url, name, category_->currentIndex())) return;
    status_->setText(QStringLiteral("„%1“ wird abgerufen …").arg(name));
    showBusy();
}

void FeedsPage::removeFeed() {
    const QTreeWidgetItem* item = list_->currentItem();
    if (!item) return;
    // Copied before the question is asked: the message box runs its own event loop, and a
    // feedsReloaded arriving in it rebuilds the list and deletes the item.
    const QString name = item->text(0);
    const QString question = QStringLiteral("Das Abonnement „%1“ mit seinen Terminen entfernen?").arg(name);
    // The hook replaces the message box. Closing the box without "Yes" counts as no.
    const bool yes =
        hooks_.ask ? hooks_.ask(question)
                   : QMessageBox::question(this, QStringLiteral("Zeitfalter"), question) == QMessageBox::Yes;
    if (!yes) return;
    if (const Status st = feeds_.unsubscribe(name); !st) {
        status_->setText(st.error());
        return;
    }
    status_->setText(QStringLiteral("Abonnement „%1“ entfernt.").arg(name));
}

void FeedsPage::refreshFeeds() {
    feeds_.refreshNow();
    status_->setText(QStringLiteral("Die Abonnements werden abgerufen …"));
    // Called after refreshNow(), so that the button follows what refreshing() reports from then
    // on.
    showBusy();
}

} // namespace zf
