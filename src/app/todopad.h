#pragma once
// The to-do pad of the side panel: the heading "Notizen" over a text field whose content is "Todo.txt".
// The main window loads it at every show and calls save() at its saving moments; the pad saves itself
// when it loses the focus.
#include "editing/notes.h"
#include "storage/settings.h"

#include <QWidget>

#include <functional>

class QLabel;
class QPlainTextEdit;
class QPrinter;
class QToolButton;

namespace zf {

class ToDoPad : public QWidget {
public:
    explicit ToDoPad(QString dataDir, QWidget* parent = nullptr);

    // Messages for the user; empty: a message box.
    std::function<void(const QString&)> message;
    // The printer set-up of the print button; empty: the printer dialog.
    std::function<bool(QPrinter&)> printerSetup;

    // The data directory is known once start-up has resolved it.
    void setDataDir(const QString& dataDir);
    // ToDo_Font of the main window's settings.
    void setPadFont(const FontSetting& font);
    void setWriteOptions(const WriteOptions& opt) { file_.setWriteOptions(opt); }

    // The show-sequence step; a missing file is created with a message.
    void load();
    // When the pad was edited: writes "Todo.txt" (midnight timer, hiding and closing the main window).
    void save();
    // F8.
    void focusPad();

    QString text() const;
    bool changed() const { return file_.changed(); }
    QLabel* heading() const { return heading_; }
    QToolButton* printButton() const { return dxButton2_; }
    QPlainTextEdit* ToDo() const { return ToDo_; }

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    void padEdited();
    // The print button: the pad as it stands, through the printer set-up dialog.
    void printPad();
    void report(const QString& text);

    TodoFile file_;
    bool loading_ = false;
    // A failing save is reported once, not at every 55-second tick.
    bool failureShown_ = false;
    QLabel* heading_ = nullptr;
    QToolButton* dxButton2_ = nullptr;
    QPlainTextEdit* ToDo_ = nullptr;
};

// A stored font as Qt has it; the colour goes into the palette separately.
QFont fontFromSetting(const FontSetting& f);
QColor fontColor(const FontSetting& f);

} // namespace zf
