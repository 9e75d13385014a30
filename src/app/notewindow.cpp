/*
 * Edits the note of one day as plain text in a modal dialog. OpenTagesNotiz loads the text through
 * session_ and shows the window; a key filter on the window and its controls turns key presses
 * into closing, saving or selecting. Closing runs through saveAndClose, discardAndClose or reject,
 * which settle the text with session_ before the QDialog base ends the dialog. The finished signal
 * then brings them together in onClose, which stores the placement and reports the day.
 */
#include "app/notewindow.h"

#include "app/dialogs.h"
#include "app/placement.h"
#include "app/printwindow.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextCursor>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace zf {

namespace {
constexpr int kMinWidth = 420, kMinHeight = 200;
} // namespace

// session_ is built from the member dataDir_, since the parameter has already been moved from;
// dataDir_ must therefore stay declared before session_. The settings are kept as a pointer and
// must outlive the window.
NoteWindow::NoteWindow(QString dataDir, NoteFileList& notes, SettingsRecord& settings, DialogHooks hooks,
                       QWidget* parent)
    : QDialog(parent), dataDir_(std::move(dataDir)), settings_(&settings), hooks_(std::move(hooks)),
      session_(dataDir_, notes) {
    setObjectName(QStringLiteral("Form7"));
    setMinimumSize(kMinWidth, kMinHeight);
    resize(kMinWidth + 80, kMinHeight + 160);

    Memo1 = new QPlainTextEdit(this);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Memo1->document()->setDocumentMargin(5);

    auto button = [this](const QString& caption, const QString& hint, const char* name) {
        auto* b = new QPushButton(caption, this);
        b->setObjectName(QString::fromLatin1(name));
        b->setToolTip(hint);
        // Enter belongs to the text; the window's keys decide what closes it.
        b->setAutoDefault(false);
        return b;
    };
    BtnLoeschen = button(notes_text::kLoeschen, notes_text::kLoeschenHint, "BtnLoeschen");
    BtnDrucken = button(notes_text::kDrucken, notes_text::kDruckenHint, "BtnDrucken");
    BtnAbbrechen = button(notes_text::kAbbrechen, notes_text::kAbbrechenHint, "BtnAbbrechen");
    BtnOk = button(notes_text::kOk, notes_text::kOkHint, "BtnOk");

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(BtnLoeschen);
    buttons->addWidget(BtnDrucken);
    buttons->addStretch(1);
    buttons->addWidget(BtnAbbrechen);
    buttons->addWidget(BtnOk);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Memo1, 1);
    layout->addLayout(buttons);

    connect(BtnLoeschen, &QPushButton::clicked, this, [this] { clearAndSave(); });
    connect(BtnAbbrechen, &QPushButton::clicked, this, [this] { discardAndClose(); });
    connect(BtnOk, &QPushButton::clicked, this, [this] { saveAndClose(); });
    connect(BtnDrucken, &QPushButton::clicked, this,
            [this] { printNoteWithDialog(this, windowTitle(), Memo1->toPlainText(), printerSetup); });
    connect(Memo1, &QPlainTextEdit::textChanged, this, [this] { noteEdited(); });
    // Accepting and rejecting both emit finished, so the closing work needs no call in the
    // separate paths.
    connect(this, &QDialog::finished, this, [this] { onClose(); });

    // The window sees every key first, whichever control has the focus.
    for (QWidget* w : {static_cast<QWidget*>(Memo1), Memo1->viewport(), static_cast<QWidget*>(BtnLoeschen),
                       static_cast<QWidget*>(BtnDrucken), static_cast<QWidget*>(BtnAbbrechen),
                       static_cast<QWidget*>(BtnOk), static_cast<QWidget*>(this)})
        w->installEventFilter(this);
}

// Returns false, with the window left unshown, when the note cannot be opened. With wait, it
// returns only after the dialog has closed; otherwise right after showing it.
bool NoteWindow::OpenTagesNotiz(double date, bool wait) {
    auto text = session_.open(date);
    if (!text) {
        message(text.error());
        return false;
    }
    // clear and setPlainText emit textChanged like typing does; the flag keeps noteEdited from
    // counting the load as an edit.
    loading_ = true;
    Memo1->clear();
    Memo1->setPlainText(*text);
    loading_ = false;
    setWindowTitle(session_.caption());
    setWindowModality(Qt::ApplicationModal);
    if (wait) {
        exec();
    } else {
        show();
    }
    return true;
}

void NoteWindow::showEvent(QShowEvent* e) {
    applyPlacement();
    QDialog::showEvent(e);
    Memo1->setFocus();
    QTextCursor c = Memo1->textCursor();
    c.movePosition(QTextCursor::End);
    Memo1->setTextCursor(c);
    session_.shown();
    // The zero timer fires from the event loop, which under exec() is the dialog's own, so the
    // callback can work with the open window while OpenTagesNotiz still waits. Visibility and
    // callback are tested again because either may have changed by then.
    if (onShown_)
        QTimer::singleShot(0, this, [this] {
            if (isVisible() && onShown_) onShown_();
        });
}

void NoteWindow::applyPlacement() {
    // The stored placement counts for the first show only; later shows keep the window where it
    // is.
    if (placed_) return;
    placed_ = true;
    const WindowPlacement& p = settings_->Form7.Placement;
    // A stored 300 by 500 becomes 420 by 500.
    if (p.hasSize()) resizeWithinScreen(*this, std::max(p.Width, kMinWidth), std::max(p.Height, kMinHeight));
    if (p.hasPosition()) move(p.Left, p.Top);
}

bool NoteWindow::eventFilter(QObject* watched, QEvent* e) {
    if (e->type() == QEvent::KeyPress && isVisible()) {
        const auto* k = static_cast<QKeyEvent*>(e);
        switch (noteKeyFor(k->key(), k->modifiers())) {
        case NoteKey::Close: reject(); return true;
        case NoteKey::Ok: saveAndClose(); return true;
        case NoteKey::SelectAll:
            if (Memo1->hasFocus()) {
                Memo1->selectAll();
                return true;
            }
            // Without focus in the text, the key goes on to the control that has it.
            break;
        case NoteKey::None: break;
        }
    }
    return QDialog::eventFilter(watched, e);
}

void NoteWindow::noteEdited() {
    if (!loading_) session_.edited();
}

void NoteWindow::clearAndSave() {
    Memo1->clear();
    saveAndClose();
}

void NoteWindow::discardAndClose() {
    session_.abbrechen();
    // The base is called directly because this class's own reject could ask about saving.
    QDialog::reject();
}

void NoteWindow::saveAndClose() {
    if (auto st = session_.ok(Memo1->toPlainText()); !st) {
        // After a failed save the window stays open, so the text is not lost.
        message(st.error());
        return;
    }
    QDialog::accept();
}

// Also reached through the window's close button, as QDialog's close event calls reject. A failed
// answer keeps the dialog open.
void NoteWindow::reject() {
    const QString text = Memo1->toPlainText();
    if (session_.mustAsk(text)) {
        const bool yes = ask(notes_text::kSaveQuestion);
        if (auto st = session_.answer(yes, text); !st) {
            message(st.error());
            return;
        }
    } else {
        session_.abbrechen();
    }
    QDialog::reject();
}

void NoteWindow::onClose() {
    WindowPlacement& p = settings_->Form7.Placement;
    // x and y include the window frame, as move expects; width and height leave it out, as
    // resizing does.
    p.Left = x();
    p.Top = y();
    p.Width = width();
    p.Height = height();
    p.WindowState = WindowPlacement::kNormal;
    if (hooks_.writeSettings) hooks_.writeSettings(SettingsSection::Form7);
    const bool hasNote = session_.closed();
    if (onClosed) onClosed(session_.date(), hasNote);
}

void NoteWindow::message(const QString& text) { showMessage(this, hooks_.message, text); }

bool NoteWindow::ask(const QString& question) { return askYesNo(this, hooks_.ask, question, true); }

} // namespace zf
