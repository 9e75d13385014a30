/*
 * Shows the stored CalDAV account in a form and turns clicks into calls on the controller. Calls
 * that finish at once return a Status, whose error goes to message(); the search and the sync
 * answer later through setUpDone and syncDone, which end in the status label. refresh() fills the
 * controls from the stored settings, and the handlers call it after the account has changed. The
 * enabled state of the buttons follows busy() and configured(), so a job in progress cannot be
 * started twice from here.
 */
#include "app/caldavpage.h"

#include "app/caldavcontroller.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QVBoxLayout>

namespace zf {

namespace {
// The stars stand for the stored password; it is never shown.
QString storedMark() { return QStringLiteral("**********"); }

} // namespace

// Builds the rows from top to bottom and then connects them. The two controller signals are
// connected for the page's whole life, so results of periodic syncs show up here too.
CalDavPage::CalDavPage(CalDavController& caldav, CalDavPageHooks hooks, QWidget* parent)
    : QWidget(parent), caldav_(caldav), hooks_(std::move(hooks)) {
    auto* v = new QVBoxLayout(this);
    v->addWidget(new QLabel(QStringLiteral("Synchronisation mit einem CalDAV-Kalender (Nextcloud, Radicale, "
                                           "Mailbox-Anbieter, ...):"),
                            this));
    auto* form = new QFormLayout;
    url_ = new QLineEdit(this);
    url_->setPlaceholderText(QStringLiteral("https://server.example/remote.php/dav/"));
    user_ = new QLineEdit(this);
    password_ = new QLineEdit(this);
    password_->setEchoMode(QLineEdit::Password);
    calendar_ = new QLineEdit(this);
    calendar_->setPlaceholderText(QStringLiteral("leer: der erste Kalender"));
    form->addRow(QStringLiteral("Server-Adresse:"), url_);
    form->addRow(QStringLiteral("Benutzername:"), user_);
    form->addRow(QStringLiteral("Passwort:"), password_);
    form->addRow(QStringLiteral("Kalender:"), calendar_);
    v->addLayout(form);
    setUp_ = new QPushButton(QStringLiteral("Einrichten"), this);
    remove_ = new QPushButton(QStringLiteral("Abmelden"), this);
    auto* setUpRow = new QHBoxLayout;
    setUpRow->addWidget(setUp_);
    setUpRow->addWidget(remove_);
    setUpRow->addStretch();
    v->addLayout(setUpRow);
    calendarLabel_ = new QLabel(this);
    v->addWidget(calendarLabel_);

    active_ = new QCheckBox(QStringLiteral("Automatische CalDAV-Synchronisation aktivieren"), this);
    interval_ = new QSpinBox(this);
    // One minute up to one day, 1440 minutes.
    interval_->setRange(1, 24 * 60);
    interval_->setSuffix(QStringLiteral(" Minuten"));
    auto* activeRow = new QHBoxLayout;
    activeRow->addWidget(active_);
    activeRow->addWidget(new QLabel(QStringLiteral("alle"), this));
    activeRow->addWidget(interval_);
    activeRow->addStretch();
    v->addLayout(activeRow);
    syncNow_ = new QPushButton(QStringLiteral("Jetzt synchronisieren"), this);
    auto* syncRow = new QHBoxLayout;
    syncRow->addWidget(syncNow_);
    syncRow->addStretch();
    v->addLayout(syncRow);
    status_ = new QLabel(this);
    status_->setWordWrap(true);
    v->addWidget(status_);
    v->addStretch();

    // In a dialog, push buttons are auto-default, and Enter in a field could press one of them;
    // here only a click should act.
    for (QPushButton* b : {setUp_, remove_, syncNow_}) b->setAutoDefault(false);
    connect(setUp_, &QPushButton::clicked, this, [this] { setUpCalendar(); });
    connect(remove_, &QPushButton::clicked, this, [this] { removeAccount(); });
    connect(syncNow_, &QPushButton::clicked, this, [this] {
        // A refused sync has already put its reason into the label through syncDone, so the
        // progress text is set only when a sync really started.
        if (caldav_.syncNow()) status_->setText(QStringLiteral("Synchronisiert …"));
        syncNow_->setEnabled(!caldav_.busy());
    });
    // Only the user's click: filling the controls sets the stored state as it is.
    connect(active_, &QCheckBox::clicked, this, [this](bool on) { switched(on); });
    // editingFinished comes on Enter or loss of focus, so half-typed numbers are not stored.
    connect(interval_, &QSpinBox::editingFinished, this, [this] { intervalChanged(interval_->value()); });
    connect(&caldav_, &CalDavController::setUpDone, this, [this](bool ok, const QString& text) {
        // setText also clears the modified flag, so refresh() no longer takes the field for a
        // newly typed password.
        if (ok) password_->setText(storedMark());
        refresh();
        // Set after refresh(), which would otherwise put the last sync's text over it.
        status_->setText(text);
    });
    connect(&caldav_, &CalDavController::syncDone, this,
            [this](const caldav::SyncResult& r) { showResult(r); });
}

// Reads the settings again each time the page appears, as they may have changed while it was
// hidden.
void CalDavPage::showEvent(QShowEvent* e) {
    QWidget::showEvent(e);
    refresh();
}

void CalDavPage::refresh() {
    auto s = caldav_.settings();
    // Setting the interval below emits no signals from the spin box while this lives.
    const QSignalBlocker quiet(interval_);
    if (!s) {
        status_->setText(s.error());
        return;
    }
    url_->setText(s->url);
    user_->setText(s->user);
    // A password the user has just typed is kept; otherwise the field shows the stars, or nothing
    // if the settings hold no password.
    if (!password_->isModified()) password_->setText(s->password.isEmpty() ? QString() : storedMark());
    password_->setModified(false);
    calendar_->setText(s->calendarName);
    // Without a configured account the box is off and locked, whatever the stored flag says.
    active_->setChecked(s->configured() && s->active);
    active_->setEnabled(s->configured());
    interval_->setValue(s->intervalMinutes);
    remove_->setEnabled(s->configured());
    syncNow_->setEnabled(s->configured() && !caldav_.busy());
    setUp_->setEnabled(!caldav_.busy());
    calendarLabel_->setText(s->configured()
                                ? QStringLiteral("Kalender: „%1“ (%2)").arg(s->calendarName, s->calendar)
                                : QStringLiteral("Kein CalDAV-Kalender eingerichtet."));
    showState();
}

void CalDavPage::showState() {
    // During a job the label keeps its progress text.
    if (caldav_.busy()) return;
    status_->setText(caldav_.lastSyncText());
}

// Asks for a refusal first, so that this reason comes as a message; what setUp itself finds wrong
// reaches the label through setUpDone.
void CalDavPage::setUpCalendar() {
    if (auto why = caldav_.refusal()) {
        message(*why);
        return;
    }
    QString password = password_->text();
    // The stars are no password; without a new one the stored one is asked for again.
    if (password == storedMark()) password.clear();
    // On false, setUp may already have reported through setUpDone, and the label must keep that
    // text. On true, the button stays off until the refresh() that follows setUpDone.
    if (caldav_.setUp(url_->text(), user_->text(), password, calendar_->text())) {
        status_->setText(QStringLiteral("Der Kalender wird gesucht …"));
        setUp_->setEnabled(false);
    }
}

// Passes the interval shown in the spin box along, so switching also stores it. If switching on is
// refused, the box goes back to off, matching what is stored.
void CalDavPage::switched(bool on) {
    if (const Status st = caldav_.setActive(on, interval_->value()); !st) {
        message(st.error());
        const QSignalBlocker quiet(active_);
        active_->setChecked(false);
    }
}

// Leaving the field without a change also ends here, so an equal value is dropped: with 15 stored,
// 15 does nothing, while 30 is saved and an active timer moves to 1800000 ms.
void CalDavPage::intervalChanged(int minutes) {
    auto s = caldav_.settings();
    if (!s || s->intervalMinutes == minutes) return;
    // Without a configured account this passes off, because setActive would refuse on and the
    // interval would not be saved.
    if (const Status st = caldav_.setActive(s->active && s->configured(), minutes); !st) message(st.error());
}

void CalDavPage::removeAccount() {
    const QString q =
        QStringLiteral("Die Verbindung zum CalDAV-Kalender aufheben? Die Termine bleiben hier.");
    // The ask hook, if set, answers in place of the dialog.
    const bool yes = hooks_.ask
                         ? hooks_.ask(q)
                         : QMessageBox::question(this, QStringLiteral("Zeitfalter"), q) == QMessageBox::Yes;
    if (!yes) return;
    if (const Status st = caldav_.remove(); !st) message(st.error());
    // refresh() keeps a typed password, so the field is emptied here first.
    password_->clear();
    refresh();
}

// Puts the summary or the error first and each message on a line of its own below, for failed
// syncs as well.
void CalDavPage::showResult(const caldav::SyncResult& r) {
    QString text = r.ok ? r.summary() : QStringLiteral("Fehler: ") + r.error;
    for (const QString& m : r.messages) text += u'\n' + m;
    status_->setText(text);
    // The controller has dropped its worker before syncDone, so the button comes back as long as
    // an account is configured.
    syncNow_->setEnabled(!caldav_.busy() && caldav_.configured());
}

// The hook takes the text if set, so no modal box opens then.
void CalDavPage::message(const QString& text) {
    if (hooks_.message) hooks_.message(text);
    else QMessageBox::information(this, QStringLiteral("Zeitfalter"), text);
}

} // namespace zf
