#pragma once
// The settings page "CalDAV", beside "Synchronisation": the server's address, user, password and calendar,
// "Einrichten", on/off with the interval, "Jetzt synchronisieren", and what the last sync gave. The work is
// the CalDAV controller's; the page refuses what it refuses (a folder that syncs with the own server).
#include <QWidget>

#include <functional>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;

namespace zf {

class CalDavController;
namespace caldav {
struct SyncResult;
}

struct CalDavPageHooks {
    std::function<void(const QString&)> message;
    std::function<bool(const QString&)> ask;
};

class CalDavPage : public QWidget {
public:
    CalDavPage(CalDavController& caldav, CalDavPageHooks hooks, QWidget* parent = nullptr);

    // The controls from the stored account.
    void refresh();

    QLineEdit* urlField() const { return url_; }
    QLineEdit* userField() const { return user_; }
    QLineEdit* passwordField() const { return password_; }
    QLineEdit* calendarField() const { return calendar_; }
    QCheckBox* activeBox() const { return active_; }
    QSpinBox* intervalBox() const { return interval_; }
    QPushButton* setUpButton() const { return setUp_; }
    QPushButton* syncButton() const { return syncNow_; }
    QPushButton* removeButton() const { return remove_; }
    QLabel* statusLabel() const { return status_; }

protected:
    void showEvent(QShowEvent* e) override;

private:
    void setUpCalendar();
    void switched(bool on);
    void intervalChanged(int minutes);
    void removeAccount();
    void showResult(const caldav::SyncResult& r);
    void showState();
    void message(const QString& text);

    CalDavController& caldav_;
    CalDavPageHooks hooks_;
    QLineEdit* url_;
    QLineEdit* user_;
    QLineEdit* password_;
    QLineEdit* calendar_;
    QCheckBox* active_;
    QSpinBox* interval_;
    QPushButton* setUp_;
    QPushButton* syncNow_;
    QPushButton* remove_;
    QLabel* calendarLabel_;
    QLabel* status_;
};

} // namespace zf
