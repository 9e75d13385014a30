#pragma once
// GoToDateWindow "Gehe zu...": a date field and "Abbrechen" / "Ok". The field's sections and its typing state
// are editing logic (DateField, DateTyping); this window shows them and hands the chosen day to its owner.
#include "editing/gotodate.h"
#include "session/session.h"

#include <QDialog>
#include <QLineEdit>

#include <functional>

class QPushButton;

namespace zf {

struct GoToDateHooks {
    // "Ok" with a date of the calendar: show that day in the day list with the top offset 5.
    std::function<void(int day)> showDate;
    // The message that refuses what the field holds; empty: a message box.
    std::function<void(const QString&)> message;
    // The window's section of the settings changed (at every close); empty: the session writes it.
    std::function<void(SettingsSection)> writeSettings;
};

// GotoDate: the field text with the current section selected; keys go to the typing state and the field.
class DateFieldEdit : public QLineEdit {
public:
    explicit DateFieldEdit(QWidget* parent = nullptr);
    DateField& field() { return field_; }
    DateTyping& typing() { return typing_; }
    void setDate(const QDate& d);
    // Shows the field's text and selects its current section.
    void refresh();

protected:
    void keyPressEvent(QKeyEvent* e) override;
    void focusInEvent(QFocusEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;

private:
    DateField field_;
    DateTyping typing_;
};

class GoToDateWindow : public QDialog {
public:
    GoToDateWindow(Session& session, GoToDateHooks hooks = {}, QWidget* parent = nullptr);

    // The date of the field: set by the date panel, and to the current row's date before the window opens.
    void setDate(int day);
    // Go to date: the field takes the current row's date, typing state 0, and the window shows modally
    // with the field focused. wait: returns once it has closed (tests drive the open window without).
    void openAt(int currentRowDay, bool wait = true);
    // "Ok" or Enter: a date of the calendar closes the window and is shown; anything else is refused with a
    // message and the window stays open.
    void confirmDate();

    DateFieldEdit* dateEdit() const { return GotoDate; }
    QPushButton* okButton() const { return BtnOk; }
    QPushButton* cancelButton() const { return BtnAbbrechen; }

protected:
    void showEvent(QShowEvent* e) override;

private:
    void onClose();

    Session* session_;
    GoToDateHooks hooks_;
    int chosen_ = 0;
    bool hasChoice_ = false;
    bool placed_ = false;
    DateFieldEdit* GotoDate = nullptr;
    QPushButton* BtnAbbrechen = nullptr;
    QPushButton* BtnOk = nullptr;
};

} // namespace zf
