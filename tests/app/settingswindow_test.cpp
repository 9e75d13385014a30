// The settings window: every control round-trips through the settings file, the keys and the rules between
// controls, the holiday choice and the category page.
#include "app/settingswindow.h"
#include "app_support.h"
#include "storage/hextext.h"
#include "storage/ini.h"
#include "sync/protocol.h"
#include "sync/secrets.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace zf;

namespace {

// Drives a real settings window through its controls and checks what comes out of its hooks. Each
// test gets fresh temporary data and program directories, and the fixture's default hooks record
// applied records, messages and write requests instead of acting on them. A test first adds the
// hooks it needs, then calls window(), which passes them to the constructor, and then works the
// controls and closes with accept() or reject(). Some tests feed the last applied record into a
// second window, to see what the next opening would show.
class SettingsWindowTest : public ::testing::Test {
protected:
    // The application object comes first because Qt widgets cannot be created without one. Both
    // paths end in a slash since file names are appended to them directly, and mkpath runs before
    // the copying because QFile::copy does not create directories.
    void SetUp() override {
        apptest::ensureApp();
        ASSERT_TRUE(tmp.isValid());
        paths.data = tmp.path() + "/D/";
        paths.program = tmp.path() + "/P/";
        QDir().mkpath(paths.data);
        QDir().mkpath(paths.program);
        // The shipped holiday files go into the temporary data directory, so tests can choose real
        // countries and add files of their own without touching the shipped ones.
        for (const QString& f : QDir(QStringLiteral(ZF_SHIPPED_DATA_DIR)).entryList({"*.hol"}, QDir::Files))
            QFile::copy(QStringLiteral(ZF_SHIPPED_DATA_DIR "/") + f, paths.data + f);
        hooks.apply = [this](const SettingsRecord& r) { applied.push_back(r); };
        // An empty Status reports success. The hook only counts, so a test can tell a write
        // request from an apply.
        hooks.write = [this]() -> Status {
            ++writes;
            return {};
        };
        hooks.message = [this](const QString& m) { messages << m; };
    }

    // Each call builds a separate window from the given record, or from default settings without
    // one. Hooks are passed on here, so a test sets its own before the call.
    std::unique_ptr<SettingsWindow> window(const SettingsRecord& rec = {}) {
        return std::make_unique<SettingsWindow>(paths, rec, defaultCategories(), hooks);
    }

    QTemporaryDir tmp;
    Paths paths;
    SettingsWindowHooks hooks;
    // One entry per call of the apply hook, the newest last. back() needs at least one entry, so
    // something must have been applied before it is read.
    std::vector<SettingsRecord> applied;
    QStringList messages;
    int writes = 0;
};

// A literal with its NUL bytes, without the terminating one.
template <std::size_t N> QByteArray bytesOf(const char (&text)[N]) {
    // N counts the terminating NUL: "a\0b" has N = 4 and gives 3 bytes. The length is passed
    // explicitly because QByteArray would otherwise stop at the first NUL inside the text.
    return QByteArray(text, static_cast<qsizetype>(N - 1));
}

// The record after it went through the file: what the next start reads.
SettingsRecord throughFile(const SettingsRecord& rec) {
    // The record is turned into text and parsed again, so quoting and number formats are covered
    // as well as the key names. The target starts from defaults: a key lost on the way shows up as
    // the default, which differs from the value the test set.
    IniDocument doc;
    writeSettingsSection(doc, SettingsSection::Form3, rec);
    SettingsRecord back;
    readSettingsSection(IniDocument::parse(doc.toText()), SettingsSection::Form3, back);
    return back;
}

// Sets a control to a value other than the default; returns the text the key should then hold.
QString changeControl(QWidget* w) {
    // Catches check boxes and tool buttons alike, since both derive from QAbstractButton. Like the
    // other branches, it reads the value back from the control, so the expected text is what the
    // control accepted.
    if (auto* b = qobject_cast<QAbstractButton*>(w)) {
        b->setChecked(!b->isChecked());
        return b->isChecked() ? QStringLiteral("TRUE") : QStringLiteral("FALSE");
    }
    if (auto* s = qobject_cast<QSpinBox*>(w)) {
        // Goes to the minimum, or one above it if the box is already there: a box at its minimum
        // of 0 becomes 1.
        s->setValue(s->value() == s->minimum() ? s->minimum() + 1 : s->minimum());
        return QString::number(s->value());
    }
    if (auto* sl = qobject_cast<QSlider*>(w)) {
        sl->setValue(sl->value() == sl->maximum() ? sl->minimum() : sl->maximum());
        return QString::number(sl->value());
    }
    if (auto* e = qobject_cast<QLineEdit*>(w)) {
        // Appending keeps the text non-empty even for an empty field, which the caller requires,
        // and the umlaut also exercises the encoding of the file.
        e->setText(e->text() + QStringLiteral("ä1"));
        return e->text();
    }
    if (auto* c = qobject_cast<QComboBox*>(w)) {
        // Wraps at the end: with 3 entries, index 2 goes to 0. The box needs at least one entry,
        // because the remainder by zero is undefined, and at least two for the index to change.
        c->setCurrentIndex((c->currentIndex() + 1) % c->count());
        return QString::number(c->currentIndex());
    }
    // A control of any other type yields an empty text, which the round-trip test rejects. A new
    // kind of control therefore needs its own branch here.
    return {};
}

// Walks the table of controls and gives each a window of its own with default settings, so rules
// between controls cannot carry one change over into the next check. Clearing the applied records
// makes sure the compared one comes from this window.
TEST_F(SettingsWindowTest, EveryControlRoundTripsThroughTheSettingsFile) {
    for (const SettingControl& c : settingControls()) {
        const QString key = QString::fromLatin1(c.key);
        const SettingDef* def = findSetting(QStringLiteral("Form3"), key);
        ASSERT_NE(def, nullptr) << c.key;
        applied.clear();
        auto w = window();
        QWidget* control = w->control(key);
        ASSERT_NE(control, nullptr) << c.key;
        const QString expected = changeControl(control);
        ASSERT_FALSE(expected.isEmpty()) << c.key;
        w->accept();
        ASSERT_FALSE(applied.empty()) << c.key;
        EXPECT_EQ(settingText(*def, throughFile(applied.back())), expected) << c.key;
    }
}

TEST_F(SettingsWindowTest, ClosingAppliesOnceThenWritesAndStoresThePage) {
    auto w = window();
    w->showSettings(SettingsPage::Wartung, false);
    w->reject(); // Esc writes as Ok does
    EXPECT_EQ(applied.size(), 1u);
    EXPECT_EQ(writes, 1);
    EXPECT_EQ(applied.back().Form3.JvPageControl1_TabIndex, static_cast<int>(SettingsPage::Wartung));
    auto again = window(applied.back());
    // Without a requested page the window falls back to the tab index stored in the record, which
    // the first window wrote when it closed.
    again->showSettings(std::nullopt, false);
    EXPECT_EQ(again->pages()->currentIndex(), static_cast<int>(SettingsPage::Wartung));
    again->reject();
}

TEST_F(SettingsWindowTest, EnterClosesExceptOnTheCategoryPage) {
    auto w = window();
    w->showSettings(SettingsPage::Kategorien, false);
    // The key goes to the window itself. The same window is used for both presses, so only the
    // change of page can explain the different result.
    QTest::keyClick(w.get(), Qt::Key_Return);
    EXPECT_TRUE(w->isVisible());
    w->pages()->setCurrentIndex(static_cast<int>(SettingsPage::Darstellung));
    QTest::keyClick(w.get(), Qt::Key_Return);
    EXPECT_FALSE(w->isVisible());
}

TEST_F(SettingsWindowTest, FunctionKeysOpenHelpAndFolders) {
    QStringList opened;
    int help = 0;
    // The list keeps the order of the calls, so the comparison below also ties F9 to the program
    // directory and F10 to the data directory.
    hooks.openFolder = [&](const QString& f) { opened << f; };
    hooks.openHelp = [&] { ++help; };
    auto w = window();
    w->showSettings(SettingsPage::Darstellung, false);
    QTest::keyClick(w.get(), Qt::Key_F1);
    QTest::keyClick(w.get(), Qt::Key_F9);
    QTest::keyClick(w.get(), Qt::Key_F10);
    EXPECT_EQ(help, 1);
    EXPECT_EQ(opened, (QStringList{paths.program, paths.data}));
    EXPECT_EQ(w->dataDirField()->text(), paths.data);
    w->reject();
}

TEST_F(SettingsWindowTest, HideAndQuitWithoutEntriesExcludeEachOther) {
    auto w = window();
    auto* hide = static_cast<QCheckBox*>(w->control("HideMode_Checked"));
    auto* silent = static_cast<QCheckBox*>(w->control("SilentMode_Checked"));
    auto* always = static_cast<QCheckBox*>(w->control("SilentModeAlwaysClose_Checked"));
    // Checking either box clears the other, and the always-close box is enabled only while the
    // silent box is checked. setChecked emits toggled but not clicked, so the rule has to respond
    // to the change of state and not just to a mouse click.
    hide->setChecked(true);
    EXPECT_FALSE(always->isEnabled());
    silent->setChecked(true);
    EXPECT_FALSE(hide->isChecked());
    EXPECT_TRUE(always->isEnabled());
    hide->setChecked(true);
    EXPECT_FALSE(silent->isChecked());
    EXPECT_FALSE(always->isEnabled());
}

TEST_F(SettingsWindowTest, LabelsFollowTheirValues) {
    auto w = window();
    w->monthsSlider()->setValue(24);
    EXPECT_EQ(w->monthsLabel()->text(), "Anzeigebereich: 24 Monate");
    auto* ahead = static_cast<QSlider*>(w->control("AnzTageErinnern_Position"));
    // The values 1 and 3 cover the singular and the plural wording. The window is not shown in
    // this test, so the labels must follow the value change alone.
    ahead->setValue(1);
    EXPECT_EQ(w->daysAheadText()->text(), "1 Tag im Voraus anzeigen");
    ahead->setValue(3);
    EXPECT_EQ(w->daysAheadText()->text(), "3 Tage im Voraus anzeigen");
    EXPECT_TRUE(applied.empty()); // neither takes effect before release or close
}

TEST_F(SettingsWindowTest, DisplayControlsTakeEffectAtOnce) {
    auto w = window();
    w->showSettings(SettingsPage::Darstellung, false);
    // The week numbers are on by default, so one click turns them off. The exact counts here and
    // below make sure that one change leads to one apply.
    static_cast<QCheckBox*>(w->control("ShowKWNummern_Checked"))->click();
    ASSERT_EQ(applied.size(), 1u);
    EXPECT_FALSE(applied.back().Form3.ShowKWNummern_Checked);
    static_cast<QSpinBox*>(w->control("HeuteYOffset_Value"))->setValue(5);
    ASSERT_EQ(applied.size(), 2u);
    EXPECT_EQ(applied.back().Form3.HeuteYOffset_Value, 5);
    // The range follows the slider's release, not every step of the drag.
    w->monthsSlider()->setSliderDown(true);
    // While the slider is held down the new value stays pending and the count remains 2.
    // setSliderDown(false) then emits sliderReleased, which brings the third apply with the value
    // 30.
    w->monthsSlider()->setValue(30);
    EXPECT_EQ(applied.size(), 2u);
    w->monthsSlider()->setSliderDown(false);
    ASSERT_EQ(applied.size(), 3u);
    EXPECT_EQ(applied.back().Form3.AnzeigeMonate_Value, 30);
    w->reject();
}

TEST_F(SettingsWindowTest, ChoosingCountryAndStateSetsTheMarkerAndTheirPositions) {
    auto w = window();
    w->showSettings(SettingsPage::Feiertage, false);
    // Filling the lists when the page is shown must not count as a change by the user; the marker
    // is set only once a country is chosen.
    EXPECT_FALSE(w->holidaysChanged());
    QListWidget* countries = w->countryList();
    ASSERT_EQ(countries->item(0)->text(), noHolidaysItem());
    const auto found = countries->findItems(QStringLiteral("Deutschland"), Qt::MatchExactly);
    ASSERT_EQ(found.size(), 1);
    countries->setCurrentItem(found[0]);
    EXPECT_TRUE(w->holidaysChanged());
    ASSERT_GT(w->regionList()->count(), 1);
    // Choosing a country refills the list of states and selects its first row, so there is a valid
    // position even if the user picks no state.
    EXPECT_EQ(w->regionList()->currentRow(), 0);
    const auto bayern = w->regionList()->findItems(QStringLiteral("Bayern"), Qt::MatchExactly);
    ASSERT_EQ(bayern.size(), 1);
    w->regionList()->setCurrentItem(bayern[0]);
    w->specialDayList()->item(0)->setCheckState(Qt::Checked);
    w->accept();
    const Form3Settings& f = applied.back().Form3;
    EXPECT_EQ(f.FeiertagLand_Tag, countries->row(found[0]));
    EXPECT_EQ(f.FeiertagBundesland_Tag, w->regionList()->row(bayern[0]));
    // One digit per special day in list order: checking the first item alone gives a 1 followed by
    // seven zeros.
    EXPECT_EQ(f.AndereSpezielleTageLabel_Hint, "10000000");
    // The settings hold row numbers, not names. Resolving them against the same data directory
    // must lead back to the file of the chosen country, so the order of the list and that of the
    // lookup have to agree.
    const HolidayState st = holidayStateFromSettings(f, settingsWindowBeforeRead(paths.data), paths.data);
    EXPECT_EQ(st.holidays.countryFile, "Deutschland.hol");
}

TEST_F(SettingsWindowTest, ACountryFileWithFiveColumnsOffersNoStates) {
    auto writeHol = [&](const QString& name, const QByteArray& bytes) {
        QFile f(paths.data + name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    };
    // Cells end with NUL, rows with 0x01.
    writeHol("Fuenf.hol", bytesOf("Name\0Datum\0Wochentag\0Versatz\0Hinweis\x01Neujahr\0"
                                  "01.01\0"
                                  "0\0"
                                  "0\0\x01"));
    // The literal is split after a NUL that is followed by a digit, because \001 would be read as
    // a single octal escape. The first five columns are fixed and each further header names a
    // state, so the sixth, Nord, is the one state offered.
    writeHol("Sechs.hol", bytesOf("Name\0Datum\0Wochentag\0Versatz\0Hinweis\0Nord\x01Neujahr\0"
                                  "01.01\0"
                                  "0\0"
                                  "0\0\0#\x01"));
    // Both files are written before the window is built, so that they can appear in its list of
    // countries.
    auto w = window();
    w->showSettings(SettingsPage::Feiertage, false);
    for (const auto& [country, states] : {std::pair{"Fuenf", 0}, std::pair{"Sechs", 1}}) {
        const auto found = w->countryList()->findItems(QString::fromLatin1(country), Qt::MatchExactly);
        ASSERT_EQ(found.size(), 1) << country;
        w->countryList()->setCurrentItem(found[0]);
        EXPECT_EQ(w->regionList()->count(), states) << country;
    }
    w->reject();
}

TEST_F(SettingsWindowTest, AllAndNoneOnTheSpecialDays) {
    auto w = window();
    w->showSettings(SettingsPage::Feiertage, false);
    QPushButton* all = nullptr;
    // Searches all buttons below the window, at any depth, and takes the first whose caption
    // matches exactly.
    for (QPushButton* b : w->findChildren<QPushButton*>())
        if (b->text() == "alle") {
            all = b;
            break;
        }
    ASSERT_NE(all, nullptr);
    all->click();
    EXPECT_TRUE(w->holidaysChanged());
    w->accept();
    EXPECT_EQ(applied.back().Form3.AndereSpezielleTageLabel_Hint, "11111111");
}

TEST_F(SettingsWindowTest, CategoryPageChangesReachTheProgramOnlyWhenApplied) {
    std::vector<KategorienListe> published;
    hooks.applyCategories = [&](const KategorienListe& l) -> Status {
        published.push_back(l);
        return {};
    };
    // Answers only the question for a new category's name; any other title gets no value.
    hooks.askText = [](const QString& title, const QString&, const QString&) -> std::optional<QString> {
        return title == "Neue Kategorie" ? std::optional<QString>(QStringLiteral("Sport")) : std::nullopt;
    };
    auto w = window();
    w->showSettings(SettingsPage::Kategorien, false);
    w->button("hinzufügen")->click();
    // Adding alters only the page's own list. The program's list is published by the button that
    // takes over the changes, pressed further down.
    EXPECT_TRUE(published.empty());
    const int n = static_cast<int>(w->categoryAdmin().list().size());
    EXPECT_EQ(w->categoryAdmin().list().back().name, "Sport");
    EXPECT_EQ(w->categoryAdmin().selected(), n - 1);
    w->button("Als Standard für neue Termine setzen")->click();
    w->button("Änderungen übernehmen")->click();
    ASSERT_EQ(published.size(), 1u);
    EXPECT_EQ(published[0].back().name, "Sport");
    w->accept();
    // The new category is last, at index n - 1, yet the key holds n: the stored default is one
    // higher than the list index.
    EXPECT_EQ(applied.back().Form3.LBKat_Tag, n);
}

TEST_F(SettingsWindowTest, AlarmTogglesShowTheCategoriesAndTheirState) {
    SettingsRecord rec;
    rec.Form3.ShowR_Down = false;
    auto w = window(rec);
    w->showSettings(SettingsPage::Wecker, false);
    auto* r = static_cast<QToolButton*>(w->control("ShowR_Down"));
    // The symbol before the name shows the state: the half-filled circle stands for off and the
    // full one for on. The name comes from the category list, so the caption depends on both.
    EXPECT_EQ(r->text(), QString::fromUtf8("◐ ") + defaultCategories()[0].name);
    r->click();
    EXPECT_EQ(r->text(), QString::fromUtf8("● ") + defaultCategories()[0].name);
    w->reject();
}

TEST_F(SettingsWindowTest, PasswordButtonsKeepThePasswordsOnlyEnciphered) {
    SettingsRecord rec;
    rec.Form3.ProxyPasswort_Text = "C3D4";
    std::vector<std::pair<SecretKind, QString>> handed;
    // Notes the clear text it is handed, then lets the secret store put the password into the
    // settings record it was given. The first list shows how often the window hands a password
    // over, the record shows what is kept.
    hooks.storePassword = [&](SecretKind kind, const QString& clear, Form3Settings& s) {
        handed.emplace_back(kind, clear);
        SecretStore(nullptr, paths.settingsFile()).store(s, kind, clear);
    };
    auto w = window(rec);
    w->showSettings(SettingsPage::Synchronisation, false);
    // The text passed to button() is a lookup name, not the caption: the same name still finds the
    // button after its caption has changed.
    EXPECT_EQ(w->button("Benutzerpasswort setzen")->text(), "setzen");
    w->accountPasswordField()->setText("Konto-Geheim");
    w->button("Benutzerpasswort setzen")->click();
    EXPECT_EQ(w->accountPasswordField()->text(), "**********");
    EXPECT_EQ(w->button("Benutzerpasswort setzen")->text(), QString::fromUtf8("ändern"));
    // Pressing the button on the stars changes nothing.
    w->button("Benutzerpasswort setzen")->click();
    w->dataPasswordField()->setText("Daten-Geheim");
    w->button("Datenpasswort setzen")->click();
    // The proxy password is kept when the window closes; untouched, its stored value stays.
    w->accept();
    // Only the account and the data password were handed over. The press on the stars and the
    // untouched proxy field add nothing.
    ASSERT_EQ(handed.size(), 2u);
    EXPECT_EQ(handed[0], std::make_pair(SecretKind::Account, QStringLiteral("Konto-Geheim")));
    const Form3Settings& s = applied.back().Form3;
    EXPECT_EQ(s.ProxyPasswort_Text, "C3D4");
    const Passwords p = SecretStore(nullptr, paths.settingsFile()).load(s);
    EXPECT_EQ(p.account, QStringLiteral("Konto-Geheim"));
    EXPECT_EQ(p.data, QStringLiteral("Daten-Geheim"));
    // The stored text must not contain the plain hex form of the password's beginning, which rules
    // out mere hex encoding.
    EXPECT_FALSE(s.Benutzerpasswort_Hint.contains(StrToHexString(QStringLiteral("Konto"))));

    auto again = window(applied.back());
    again->showSettings(SettingsPage::Debug, false);
    again->proxyPasswordField()->setText("Proxy-Geheim");
    // setText clears the field's modified flag, so it is set by hand to imitate typing. That flag
    // lets closing tell a new proxy password from an untouched field, since no button is pressed
    // for this one.
    again->proxyPasswordField()->setModified(true);
    again->accept();
    EXPECT_EQ(handed.back(), std::make_pair(SecretKind::Proxy, QStringLiteral("Proxy-Geheim")));
    EXPECT_EQ(SecretStore(nullptr, paths.settingsFile()).load(applied.back().Form3).proxy,
              QStringLiteral("Proxy-Geheim"));
}

TEST_F(SettingsWindowTest, SynchronisationNeedsACompleteAccount) {
    auto w = window();
    w->showSettings(SettingsPage::Synchronisation, false);
    auto* active = static_cast<QCheckBox*>(w->control("SynchronisationAktiv_Checked"));
    active->click();
    EXPECT_FALSE(active->isChecked());
    EXPECT_EQ(
        messages,
        QStringList{QString::fromUtf8(
            "Bitte zuerst einen Kalender zur Synchronisation anlegen und unten entsprechend eintragen.")});
    static_cast<QLineEdit*>(w->control("ServerURL_Text"))->setText("KEY1");
    static_cast<QLineEdit*>(w->control("Benutzername_Text"))->setText("anna");
    w->accountPasswordField()->setText("a");
    w->button("Benutzerpasswort setzen")->click();
    // Key, user name and account password are there, but the data password is still absent, so the
    // box springs back and a second message appears. After the data password is set, the third
    // click holds, which leaves the count at 2.
    active->click();
    EXPECT_FALSE(active->isChecked());
    w->dataPasswordField()->setText("d");
    w->button("Datenpasswort setzen")->click();
    active->click();
    EXPECT_TRUE(active->isChecked());
    EXPECT_EQ(messages.size(), 2);
    w->accept();
    EXPECT_TRUE(applied.back().Form3.SynchronisationAktiv_Checked);
}

TEST_F(SettingsWindowTest, AccountPagesOpenInTheBrowser) {
    QList<QUrl> opened;
    hooks.openUrl = [&](const QUrl& u) { opened << u; };
    auto w = window();
    w->showSettings(SettingsPage::Synchronisation, false);
    w->button("Konto verwalten")->click();
    EXPECT_EQ(messages, QStringList{QString::fromUtf8("Es wurde noch kein Konto eingerichtet, daher kann die "
                                                      "Verwaltungsseite nicht aufgerufen werden.")});
    EXPECT_TRUE(opened.isEmpty());
    w->button("Neues Konto anlegen")->click();
    // value() returns an empty address when the list is too short, so a page that did not open
    // fails the comparison instead of reading past the end.
    EXPECT_EQ(opened.value(0), QUrl("https://sync.zeitfalter.de/ZefOnline/"));
    static_cast<QLineEdit*>(w->control("ServerURL_Text"))->setText("KEY1");
    w->button("Konto verwalten")->click();
    // With a key entered, the management page opens and a message is shown as well; the key
    // becomes the last part of the address.
    EXPECT_EQ(messages.value(1), managementPageText());
    EXPECT_EQ(opened.value(1), QUrl("https://sync.zeitfalter.de/ZefOnline/KEY1"));
    // Without TLS, as for a server on this machine, both pages are plain http.
    static_cast<QLineEdit*>(w->control("SyncServer_Text"))->setText("127.0.0.1:8080");
    static_cast<QCheckBox*>(w->control("useSSL_Checked"))->setChecked(false);
    w->button("Konto verwalten")->click();
    EXPECT_EQ(opened.value(2), QUrl("http://127.0.0.1:8080/ZefOnline/KEY1"));
    w->button("Neues Konto anlegen")->click();
    EXPECT_EQ(opened.value(3), QUrl("http://127.0.0.1:8080/ZefOnline/"));
    w->reject();
}

// "OnlineHilfe": the configured server's help page, else the installed one; a host that is no plain name
// opens nothing.
TEST_F(SettingsWindowTest, OnlineHelpOpensTheServersPageOrTheInstalledOne) {
    QList<QUrl> opened;
    hooks.openUrl = [&](const QUrl& u) { opened << u; };
    auto w = window();
    w->showSettings(SettingsPage::Synchronisation, false);
    auto* host = static_cast<QLineEdit*>(w->control("SyncServer_Text"));
    auto* tls = static_cast<QCheckBox*>(w->control("useSSL_Checked"));
    // Switching TLS off gives plain http for the loopback address, while the other host with TLS
    // off still gets https. A host with a path in it and an empty host are both refused with a
    // message.
    struct Case {
        const char* host;
        bool tls;
        QUrl url; // empty: nothing opens, a message says why
    } cases[] = {
        {"sync.zeitfalter.de", true, QUrl("https://sync.zeitfalter.de/OnlineHilfe/")},
        {"127.0.0.1:8080", false, QUrl("http://127.0.0.1:8080/OnlineHilfe/")},
        {"sync.example.org:8443", false, QUrl("https://sync.example.org:8443/OnlineHilfe/")},
        {"sync.example.org/ZefOnline/../x", true, QUrl()},
        {"", true, QUrl()},
    };
    for (const Case& c : cases) {
        // Both lists are emptied for each case, because the checks below count only what this one
        // click caused.
        opened.clear();
        messages.clear();
        host->setText(QString::fromUtf8(c.host));
        tls->setChecked(c.tls);
        w->button("OnlineHilfe")->click();
        if (c.url.isEmpty()) {
            EXPECT_TRUE(opened.isEmpty()) << c.host;
            EXPECT_EQ(messages.size(), 1) << c.host;
        } else {
            EXPECT_EQ(opened, QList<QUrl>{c.url}) << c.host;
            EXPECT_TRUE(messages.isEmpty()) << c.host;
        }
    }
    // Installed beside the program's other files: without a server that page opens.
    QFile page(paths.program + kOnlineHelpFile);
    ASSERT_TRUE(page.open(QIODevice::WriteOnly));
    page.close();
    // An empty host was refused in the table above. Now that the help file exists, the same input
    // opens the local page; the file may be empty, as only its address is compared.
    host->clear();
    opened.clear();
    w->button("OnlineHilfe")->click();
    EXPECT_EQ(opened, QList<QUrl>{QUrl::fromLocalFile(paths.program + kOnlineHelpFile)});
    w->reject();
}

TEST_F(SettingsWindowTest, ResetOfTheSynchronisationAsksFirst) {
    int resets = 0;
    bool answer = false;
    QStringList questions;
    // The answer is captured by reference, so the test can decline first and agree later with the
    // same window. Declining must neither reset anything nor show a message, which the single
    // message at the end confirms.
    hooks.ask = [&](const QString& q) {
        questions << q;
        return answer;
    };
    hooks.resetSyncInformation = [&]() -> Status {
        ++resets;
        return {};
    };
    auto w = window();
    w->showSettings(SettingsPage::Debug, false);
    QPushButton* reset = w->button(
        QString::fromUtf8("Synchronisations-Informationen für alle Termine und Aufgaben zurücksetzen."));
    ASSERT_TRUE(reset && reset->isEnabled());
    reset->click();
    EXPECT_EQ(questions, QStringList{resetQuestionText()});
    EXPECT_EQ(resets, 0);
    answer = true;
    reset->click();
    EXPECT_EQ(resets, 1);
    EXPECT_EQ(messages,
              QStringList{QString::fromUtf8("OK, Synchronisations-Information der Termine und Aufgaben "
                                            "angepasst.")});
    w->appendServerLog("Antwort");
    EXPECT_TRUE(w->serverLog()->toPlainText().contains("Antwort"));
    w->reject();
}

TEST_F(SettingsWindowTest, ShowingReadsTheAutostartStateAndWritesNothing) {
    int switched = 0;
    // The box takes its state from this hook when the page is shown. Setting it that way must not
    // pass for a click, or the switching hook would run and the counter would leave 0.
    hooks.autostartOn = [] { return true; };
    hooks.setAutostart = [&](bool) -> Status {
        ++switched;
        return {};
    };
    auto w = window();
    w->showSettings(SettingsPage::StartEnde, false);
    EXPECT_TRUE(w->autostartBox()->isChecked());
    EXPECT_EQ(switched, 0);
    EXPECT_TRUE(applied.empty());
    EXPECT_EQ(writes, 0);
    w->reject();
    EXPECT_EQ(switched, 0);
}

TEST_F(SettingsWindowTest, AutostartSwitchesThroughItsHookAndShowsItsFailure) {
    bool on = false;
    hooks.autostartOn = [&] { return on; };
    hooks.setAutostart = [&](bool want) -> Status {
        // Only switching on fails, so the state stays off. The box, checked by the click, has to
        // return to unchecked, and the error's text reaches the user as a message.
        if (want) return Error{QStringLiteral("Der Autostart-Ordner kann nicht beschrieben werden.")};
        on = want;
        return {};
    };
    auto w = window();
    w->showSettings(SettingsPage::StartEnde, false);
    EXPECT_FALSE(w->autostartBox()->isChecked());
    w->autostartBox()->click();
    EXPECT_FALSE(w->autostartBox()->isChecked());
    EXPECT_EQ(messages, QStringList{"Der Autostart-Ordner kann nicht beschrieben werden."});
    w->reject();
}

} // namespace

TEST_F(SettingsWindowTest, WallpaperPageCommands) {
    int previews = 0, offs = 0;
    SettingsRecord seen;
    hooks.wallpaperPreview = [&] {
        ++previews;
        // Reads the newest applied record, so the window must apply the page before it calls this
        // hook.
        seen = applied.back();
        // As the real preview does when it finds no template: it makes one, thumbnail included.
        QImage small(100, 80, QImage::Format_RGB32);
        small.fill(Qt::blue);
        QDir().mkpath(paths.userDir());
        small.save(paths.userDir() + "hg_small.bmp", "bmp");
    };
    hooks.wallpaperOff = [&] { ++offs; };
    const QString jpg = tmp.filePath(QStringLiteral("vorlage.jpg"));
    QImage picture(40, 30, QImage::Format_RGB32);
    picture.fill(Qt::red);
    ASSERT_TRUE(picture.save(jpg, "jpg"));
    hooks.chooseTemplatePicture = [&] { return jpg; };
    hooks.screenSize = [] { return QSize(64, 48); };
    SettingsRecord rec;
    // Starts switched on, so that clearing the box later is a real change. Merely showing the page
    // must not take the wallpaper away.
    rec.Form3.DHGonMinimizing_Checked = true;
    auto w = window(rec);
    w->showSettings(SettingsPage::Desktophintergrund, false);
    EXPECT_EQ(offs, 0);

    static_cast<QSpinBox*>(w->control("DHGAlpha_Value"))->setValue(40);
    w->button("Vorschau")->click();
    EXPECT_EQ(previews, 1);
    // The picture is made with the page as it stands.
    EXPECT_EQ(seen.Form3.DHGAlpha_Value, 40);
    // The thumbnail did not exist when the page was shown; it is the one the hook just saved, so
    // the window has to load it after the preview returns.
    EXPECT_FALSE(w->templatePreview()->pixmap().isNull());

    w->button("Vorlage ändern...")->click();
    // The 40 x 30 picture is saved at the reported screen size of 64 x 48. A file that cannot be
    // read gives a null image of size 0 x 0, so this also proves that the file was written.
    EXPECT_EQ(QImage(paths.userDir() + "hg.bmp").size(), QSize(64, 48));
    EXPECT_EQ(QImage(paths.userDir() + "hg_small.bmp").size(), QSize(100, 80));
    EXPECT_FALSE(w->templatePreview()->pixmap().isNull());

    static_cast<QCheckBox*>(w->control("DHGonMinimizing_Checked"))->setChecked(false);
    EXPECT_EQ(offs, 1);
    w->reject();
}
