#pragma once
// The settings page "Abonnements": the subscribed feeds with their last fetch and its result, adding one
// (address, name, category), removing one, "Jetzt abrufen" and the refresh interval. The work is the feed
// controller's; the page shows what it reports.
#include "storage/categories.h"

#include <QWidget>

#include <functional>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QTreeWidget;

namespace zf {

class FeedController;

struct FeedsPageHooks {
    std::function<void(const QString&)> message;
    std::function<bool(const QString&)> ask;
    // The category list for the choice of a new feed.
    std::function<KategorienListe()> categories;
};

class FeedsPage : public QWidget {
public:
    FeedsPage(FeedController& feeds, FeedsPageHooks hooks, QWidget* parent = nullptr);

    // The list as the data folder holds it now, and the category choice from `categories`.
    void refresh(const KategorienListe& categories);

    QTreeWidget* list() const { return list_; }
    QLineEdit* urlField() const { return url_; }
    QLineEdit* nameField() const { return name_; }
    QComboBox* categoryBox() const { return category_; }
    QSpinBox* intervalBox() const { return interval_; }
    QPushButton* addButton() const { return add_; }
    QPushButton* removeButton() const { return remove_; }
    QPushButton* refreshButton() const { return refreshNow_; }
    QLabel* statusLabel() const { return status_; }

protected:
    void showEvent(QShowEvent* e) override;

private:
    void fillList();
    void addFeed();
    void removeFeed();
    void refreshFeeds();
    void showBusy();

    FeedController& feeds_;
    FeedsPageHooks hooks_;
    QTreeWidget* list_;
    QLineEdit* url_;
    QLineEdit* name_;
    QComboBox* category_;
    QSpinBox* interval_;
    QPushButton* add_;
    QPushButton* remove_;
    QPushButton* refreshNow_;
    QLabel* status_;
};

} // namespace zf
