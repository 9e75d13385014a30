#pragma once
// HelpWindow: the help window with the personal help page "Meine Hilfe" (the file "MeineHilfe.txt", saved
// when the window closes after an edit) and the page of the main window's keyboard shortcuts. The page in
// front is kept in the settings record.
#include "app/notewindow.h"
#include "editing/notes.h"
#include "storage/settings.h"

#include <QDialog>

class QPlainTextEdit;
class QTabWidget;
class QTreeWidget;

namespace zf {

class HelpWindow : public QDialog {
public:
    HelpWindow(QString dataDir, SettingsRecord& settings, DialogHooks hooks = {}, QWidget* parent = nullptr);
    explicit HelpWindow(Session& session, DialogHooks hooks = {}, QWidget* parent = nullptr)
        : HelpWindow(session.dataDir(), session.settings(), std::move(hooks), parent) {}

    // F1. wait: modal, returns once the window has closed; otherwise shown without waiting.
    void OpenHilfe(bool wait = true);

    void setWriteOptions(const WriteOptions& opt) { help_.setWriteOptions(opt); }
    MyHelpFile& helpFile() { return help_; }

    QTabWidget* PageControl1() const { return PageControl1_; }
    QPlainTextEdit* MeineHilfe() const { return MeineHilfe_; }
    QTreeWidget* shortcuts() const { return shortcuts_; }

    // Every way of closing ends here.
    void done(int r) override;

protected:
    void showEvent(QShowEvent* e) override;

private:
    void setUp();
    void onClose();
    void message(const QString& text);

    SettingsRecord* settings_;
    DialogHooks hooks_;
    MyHelpFile help_;
    bool loading_ = false;
    bool placed_ = false;

    QTabWidget* PageControl1_ = nullptr;
    QPlainTextEdit* MeineHilfe_ = nullptr;
    QTreeWidget* shortcuts_ = nullptr;
};

} // namespace zf
