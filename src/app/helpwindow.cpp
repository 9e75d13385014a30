/*
 * Runs the help dialog, with an editable personal page kept by help_ and a list of shortcuts from
 * shortcutRows(). The constructor fills both once, and later openings show the same widgets again.
 * Typing only marks help_ as edited; closing goes through done(), which saves the text and copies
 * tab and placement to the settings before the dialog hides. The first showEvent applies the
 * stored tab and placement.
 */
#include "app/helpwindow.h"

#include "app/dialogs.h"
#include "app/placement.h"

#include <QHeaderView>
#include <QPlainTextEdit>
#include <QTabWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace zf {

HelpWindow::HelpWindow(QString dataDir, SettingsRecord& settings, DialogHooks hooks, QWidget* parent)
    : QDialog(parent), settings_(&settings), hooks_(std::move(hooks)), help_(std::move(dataDir)) {
    setObjectName(QStringLiteral("Form6"));
    setWindowTitle(QStringLiteral("Zeitfalter - Hilfe"));
    resize(620, 480);

    PageControl1_ = new QTabWidget(this);
    PageControl1_->setObjectName(QStringLiteral("PageControl1"));

    // Created without a parent; addTab takes ownership, as it does for the shortcut list.
    MeineHilfe_ = new QPlainTextEdit;
    MeineHilfe_->setObjectName(QStringLiteral("MeineHilfe"));
    MeineHilfe_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    PageControl1_->addTab(MeineHilfe_, notes_text::kHelpPage);

    shortcuts_ = new QTreeWidget;
    shortcuts_->setObjectName(QStringLiteral("Tastenkuerzel"));
    shortcuts_->setColumnCount(2);
    shortcuts_->setHeaderLabels({QStringLiteral("Taste"), QStringLiteral("Funktion")});
    shortcuts_->setRootIsDecorated(false);
    shortcuts_->setSelectionMode(QAbstractItemView::NoSelection);
    PageControl1_->addTab(shortcuts_, notes_text::kShortcutPage);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(PageControl1_);

    connect(MeineHilfe_, &QPlainTextEdit::textChanged, this, [this] {
        if (!loading_) help_.edited();
    });
    setUp();
}

void HelpWindow::setUp() {
    const PadLoad l = help_.load();
    // setPlainText emits textChanged, and without this flag loading would count as an edit.
    loading_ = true;
    MeineHilfe_->setPlainText(l.text);
    loading_ = false;
    // A page whose file could not be read is shown but never saved over it.
    MeineHilfe_->setReadOnly(!help_.loaded());
    // Runs inside the constructor, so the message appears before the window does.
    if (!l.message.isEmpty()) message(l.message);

    QTreeWidgetItem* group = nullptr;
    for (const ShortcutRow& r : shortcutRows()) {
        // A heading starts whenever the group name changes, so rows of one group must be adjacent:
        // A, A, B gives two headings, A, B, A gives three.
        if (!group || group->text(0) != r.group) {
            group = new QTreeWidgetItem(shortcuts_, {r.group});
            QFont f = group->font(0);
            f.setBold(true);
            group->setFont(0, f);
            group->setFirstColumnSpanned(true);
        }
        new QTreeWidgetItem(group, {r.keys, r.description});
    }
    // Expanded first, so that the width of column 0 takes the key names in the child rows into
    // account.
    shortcuts_->expandAll();
    shortcuts_->resizeColumnToContents(0);
}

void HelpWindow::OpenHilfe(bool wait) {
    if (wait) {
        setWindowModality(Qt::ApplicationModal);
        exec();
    } else {
        show();
        // The window may already be open behind others; show() alone would not bring it forward.
        raise();
        activateWindow();
    }
}

void HelpWindow::showEvent(QShowEvent* e) {
    if (!placed_) {
        placed_ = true;
        const Form6Settings& s = settings_->Form6;
        if (s.Placement.hasSize()) resizeWithinScreen(*this, s.Placement.Width, s.Placement.Height);
        if (s.Placement.hasPosition()) move(s.Placement.Left, s.Placement.Top);
        const int page = s.PageControl1_TabIndex;
        // With two tabs, 0 and 1 are taken as stored; -1 or 2 falls back to the first tab.
        PageControl1_->setCurrentIndex(page >= 0 && page < PageControl1_->count() ? page : 0);
    }
    QDialog::showEvent(e);
}

void HelpWindow::done(int r) {
    // Before QDialog::done, which hides the window and emits finished: position and size are read
    // while it is still shown, and listeners find the settings filled.
    onClose();
    QDialog::done(r);
}

void HelpWindow::onClose() {
    // A page that cannot be written keeps its text and flag in the window, which lives for the run, and is
    // tried again at the next close.
    if (auto st = help_.save(MeineHilfe_->toPlainText()); !st) message(st.error());
    Form6Settings& s = settings_->Form6;
    s.PageControl1_TabIndex = PageControl1_->currentIndex();
    s.Placement.Left = x();
    s.Placement.Top = y();
    s.Placement.Width = width();
    s.Placement.Height = height();
    s.Placement.WindowState = WindowPlacement::kNormal;
    // The record is complete by now, so the hook can write the section as it stands. Without a
    // hook the values stay in the record.
    if (hooks_.writeSettings) hooks_.writeSettings(SettingsSection::Form6);
}

void HelpWindow::message(const QString& text) { showMessage(this, hooks_.message, text); }

} // namespace zf
