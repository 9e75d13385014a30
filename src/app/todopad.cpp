/*
 * Keeps a plain-text notes pad in step with its file in the data directory. load() brings the
 * file's text into the editor, typing marks the file object as edited, and save() hands the text
 * back when the editor loses the focus. Two flags steer this: loading_ tells loading from typing,
 * and failureShown_ keeps a failing save from being reported at each loss of focus.
 */
#include "app/todopad.h"

#include "app/dialogs.h"
#include "app/printwindow.h"
#include "display/farben.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QPlainTextEdit>
#include <QToolButton>
#include <QVBoxLayout>

namespace zf {

QFont fontFromSetting(const FontSetting& f) {
    QFont font(f.Name);
    // Qt accepts only point sizes above 0; with any other value the font keeps its default size.
    if (f.Size > 0) font.setPointSize(f.Size);
    font.setBold(f.bold());
    font.setItalic(f.italic());
    font.setUnderline(f.underline());
    font.setStrikeOut(f.strikeOut());
    return font;
}

QColor fontColor(const FontSetting& f) { return toQColor(static_cast<TColor>(f.Color)); }

ToDoPad::ToDoPad(QString dataDir, QWidget* parent) : QWidget(parent), file_(std::move(dataDir)) {
    heading_ = new QLabel(notes_text::kTodoHeading, this);
    heading_->setObjectName(QStringLiteral("LabelNotizen"));
    ToDo_ = new QPlainTextEdit(this);
    ToDo_->setObjectName(QStringLiteral("ToDo"));
    ToDo_->setToolTip(notes_text::kTodoHint);
    ToDo_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // Lets eventFilter() see the editor's loss of focus without a subclass of its own.
    ToDo_->installEventFilter(this);
    dxButton2_ = new QToolButton(this);
    dxButton2_->setObjectName(QStringLiteral("dxButton2"));
    dxButton2_->setToolTip(QStringLiteral("Druckt die Notizen aus."));
    dxButton2_->setAutoRaise(true);
    const QIcon printIcon = QIcon::fromTheme(QStringLiteral("document-print"));
    // Icon themes may lack this icon, and the button would then be blank.
    if (printIcon.isNull()) dxButton2_->setText(QStringLiteral("Drucken"));
    else dxButton2_->setIcon(printIcon);
    connect(dxButton2_, &QToolButton::clicked, this, [this] { printPad(); });
    auto* head = new QHBoxLayout;
    head->setContentsMargins(0, 0, 0, 0);
    head->addWidget(heading_, 1);
    head->addWidget(dxButton2_);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    layout->addLayout(head);
    layout->addWidget(ToDo_, 1);
    connect(ToDo_, &QPlainTextEdit::textChanged, this, [this] { padEdited(); });
}

// Only points the file object to the directory; the text on screen changes with the next load().
void ToDoPad::setDataDir(const QString& dataDir) { file_.setDataDir(dataDir); }

void ToDoPad::setPadFont(const FontSetting& font) {
    ToDo_->setFont(fontFromSetting(font));
    QPalette pal = ToDo_->palette();
    pal.setColor(QPalette::Text, fontColor(font));
    ToDo_->setPalette(pal);
}

void ToDoPad::load() {
    const PadLoad l = file_.load();
    // setPlainText() emits textChanged at once, and without the flag padEdited() would take the
    // loaded text for an edit by the user.
    loading_ = true;
    ToDo_->setPlainText(l.text);
    loading_ = false;
    // Typing into a pad whose file could not be read would lose the text.
    ToDo_->setReadOnly(!file_.loaded());
    // A fresh load starts over, so the next failing save is reported again.
    failureShown_ = false;
    if (!l.message.isEmpty()) report(l.message);
}

// After a failure the text stays in the editor and the next loss of focus tries again. Only the
// first failure in a row is reported; a successful save makes the next one count as new.
void ToDoPad::save() {
    if (auto st = file_.save(ToDo_->toPlainText()); !st) {
        if (!failureShown_) report(st.error());
        failureShown_ = true;
        return;
    }
    failureShown_ = false;
}

void ToDoPad::printPad() { printTodoPadWithDialog(window(), text(), printerSetup); }

void ToDoPad::focusPad() { ToDo_->setFocus(Qt::ShortcutFocusReason); }

QString ToDoPad::text() const { return ToDo_->toPlainText(); }

// The event is passed on after saving, so the editor still handles its loss of focus itself.
bool ToDoPad::eventFilter(QObject* watched, QEvent* e) {
    if (watched == ToDo_ && e->type() == QEvent::FocusOut) save();
    return QWidget::eventFilter(watched, e);
}

void ToDoPad::padEdited() {
    if (!loading_) file_.edited();
}

void ToDoPad::report(const QString& text) { showMessage(this, message, text); }

} // namespace zf
