#pragma once
// NoteWindow: the notes window of one day. Created once for the run; every use empties it. The buttons, keys
// and the closing question go to DayNoteSession; the window shows its messages and questions through hooks.
#include "editing/notes.h"
#include "session/session.h"
#include "storage/settings.h"

#include <QDialog>

#include <functional>

class QPlainTextEdit;
class QPrinter;
class QPushButton;

namespace zf {

// How a window shows messages and asks Yes/No questions; empty members use message boxes.
struct DialogHooks {
    std::function<void(const QString&)> message;
    std::function<bool(const QString&)> ask;
    // The window's values in the settings record changed (at every close): write its section.
    std::function<void(SettingsSection)> writeSettings;
};

class NoteWindow : public QDialog {
public:
    NoteWindow(QString dataDir, NoteFileList& notes, SettingsRecord& settings, DialogHooks hooks = {},
               QWidget* parent = nullptr);
    explicit NoteWindow(Session& session, DialogHooks hooks = {}, QWidget* parent = nullptr)
        : NoteWindow(session.dataDir(), session.kalender().notes(), session.settings(), std::move(hooks),
                     parent) {}

    // Opens the note of a day, modally. wait: returns once the window has closed; otherwise returns at once
    // (tests drive the open window). False when the note could not be read: the message was shown and the
    // window stays closed, so that nothing overwrites the file.
    bool OpenTagesNotiz(double date, bool wait = true);
    // After every close: the day's date and whether it has a note now. The caller refills the day list.
    std::function<void(double date, bool hasNote)> onClosed;
    // Called once the window is shown, from inside its modal loop (tests and scripted runs).
    void setOnShown(std::function<void()> f) { onShown_ = std::move(f); }

    // The printer set-up dialog of "Drucken"; empty: the platform's.
    std::function<bool(QPrinter&)> printerSetup;

    void setWriteOptions(const WriteOptions& opt) { session_.setWriteOptions(opt); }
    DayNoteSession& session() { return session_; }

    QPlainTextEdit* memo() const { return Memo1; }
    QPushButton* loeschenButton() const { return BtnLoeschen; }
    QPushButton* druckenButton() const { return BtnDrucken; }
    QPushButton* abbrechenButton() const { return BtnAbbrechen; }
    QPushButton* okButton() const { return BtnOk; }

    // Esc and the window's close button end here: the question when the note was changed.
    void reject() override;

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;
    void showEvent(QShowEvent* e) override;

private:
    void clearAndSave();
    void discardAndClose();
    void saveAndClose();
    void noteEdited();
    void onClose();
    void message(const QString& text);
    bool ask(const QString& question);
    void applyPlacement();

    QString dataDir_;
    SettingsRecord* settings_;
    DialogHooks hooks_;
    DayNoteSession session_;
    std::function<void()> onShown_;
    bool loading_ = false;
    bool placed_ = false;

    QPlainTextEdit* Memo1 = nullptr;
    QPushButton* BtnLoeschen = nullptr;
    QPushButton* BtnDrucken = nullptr;
    QPushButton* BtnAbbrechen = nullptr;
    QPushButton* BtnOk = nullptr;
};

} // namespace zf
