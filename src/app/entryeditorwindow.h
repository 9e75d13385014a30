#pragma once
// EntryEditorWindow: the modal entry editor, created once and reused for the whole run. It shows the form of
// a TerminEditor, hands every key and every character typed into the time field to the editor, and writes its
// controls back into the form before it returns.
#include "display/farben.h"
#include "editing/editor.h"
#include "storage/categories.h"

#include <QColor>
#include <QComboBox>
#include <QDialog>
#include <QSet>
#include <functional>
#include <optional>

class QAbstractButton;
class QButtonGroup;
class QCheckBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QPainter;
class QPushButton;
class QSpinBox;
class QStackedWidget;
class QTimeEdit;

namespace zf {

// One item of the category box as the popup and the closed box paint it (see categoryItemLayout).
void paintCategoryItem(QPainter& p, const QRect& item, int index, const QString& name, int colour,
                       bool selected);

// The category box `CBKat`: item i is category number i; each item carries its colour (0x00BBGGRR) as
// Qt::UserRole.
class CategoryBox : public QComboBox {
public:
    explicit CategoryBox(QWidget* parent = nullptr);
    void setCategories(const KategorienListe& list);

protected:
    void paintEvent(QPaintEvent* e) override;
};

// The colour chooser proper: the start colour in, the chosen colour out (nullopt when cancelled). It may
// change the chooser's custom colours (QColorDialog::customColor).
using ColourChooser = std::function<std::optional<QColor>(const QColor& initial)>;
// Runs `chooser` with the 16 custom colours of `custom` and takes back the slots the user changed.
std::optional<int> chooseColourWith(CustomColors& custom, int start, const ColourChooser& chooser);

class EntryEditorWindow : public QDialog {
public:
    explicit EntryEditorWindow(TerminEditor& editor, QWidget* parent = nullptr);

    TerminEditor& editor() { return editor_; }
    // The category box: "Keine Kategorie", then the list in order. Call after every change of the list.
    void setCategories(const KategorienListe& list);

    // ---- the custom colours of the colour chooser (Farben.ini in the data directory)
    void setDataDir(const QString& dir) { dataDir_ = dir; }
    // Shares another owner's colours (the main window's); nullptr goes back to the form's own.
    void setCustomColours(CustomColors* shared) { colours_ = shared ? shared : &ownColours_; }
    CustomColors& customColours() { return *colours_; }
    // At the show of the main window: reads Farben.ini when it exists.
    void loadCustomColours() { colours_->load(dataDir_); }
    // At its close: writes Farben.ini when the colours differ from what was read; true when written.
    Result<bool> saveCustomColours() { return colours_->saveIfChanged(dataDir_); }

    // ---- the modal steps for TerminEditor
    EditorUi ui();
    // Shows the form's page modally; true on OK. The controls are written back into the form first.
    bool runDialog();
    std::optional<int> chooseColour(int start, const QString& caption = {});
    std::optional<QString> input(const QString& caption, const QString& prompt, const QString& value);
    void message(const QString& text);

    // ---- replaceable parts, for tests and scripted runs
    // Called once the dialog is shown and its focus set, from inside the modal loop.
    void setOnShown(std::function<void()> f) { onShown_ = std::move(f); }
    // Answers the boxes the dialog itself shows (empty: the box).
    void setMessageHook(std::function<void(const QString&)> f) { messageHook_ = std::move(f); }
    // Replaces the QColorDialog (empty: the QColorDialog again).
    void setColourChooser(ColourChooser c) { colourChooser_ = std::move(c); }
    // Replaces the file chooser of "Laden...": the folder to start in, the chosen file or nullopt.
    void setFileChooser(std::function<std::optional<QString>(const QString&)> c) {
        fileChooser_ = std::move(c);
    }

    // ---- controls
    QStackedWidget* pages() const { return pages_; }
    QLabel* heading() const { return heading_; }
    CategoryBox* categoryBox() const { return CBKat_; }
    QWidget* control(EditorFocus f) const;

    // Form to controls and back.
    void loadForm();
    void storeForm();

protected:
    bool eventFilter(QObject* obj, QEvent* ev) override;
    void keyPressEvent(QKeyEvent* e) override;
    void showEvent(QShowEvent* e) override;
    void done(int r) override;

private:
    QWidget* buildYearlyPage();
    QWidget* buildSeriesPage();
    QWidget* buildTaskPage();
    QWidget* buildAppointmentPage();
    QWidget* buildMultiDayPage();
    QWidget* buildCommonArea();
    void connectControls();
    void watchKeys();

    // The dialog's key rules; true when the key is used up.
    bool dialogKey(QKeyEvent* e, QWidget* target);
    bool timeFieldKey(QKeyEvent* e);
    static bool wantsKey(const QKeyEvent* e);
    void focusControl(EditorFocus f, bool selectAll);
    // Controls the editor may change while the dialog is shown.
    void showEditorState();
    void showTime();
    void setTextGuarded(QLineEdit* edit, const QString& text);
    void prefixTyped(PrefixField field, QLineEdit* edit, const QString& text);
    void chooseLinkFile();

    TerminEditor& editor_;
    CustomColors ownColours_;
    CustomColors* colours_ = &ownColours_;
    QString dataDir_;
    std::function<void()> onShown_;
    ColourChooser colourChooser_;
    std::function<void(const QString&)> messageHook_;
    std::function<std::optional<QString>(const QString&)> fileChooser_;
    DialogClosing closing_ = DialogClosing::None;
    bool syncing_ = false;
    double loadedZeit_ = -1; // st_Zeit as loaded, so that an untouched time keeps its seconds
    QSet<QWidget*> keyControls_;

    QLabel* heading_ = nullptr;
    QStackedWidget* pages_ = nullptr;
    // page 0
    QDateEdit* dateinput_ = nullptr;
    QLineEdit* textinput_ = nullptr;
    // page 1
    QButtonGroup* st_RadioGroup1_ = nullptr;
    QSpinBox* st_alleTageZahl_ = nullptr;
    QComboBox* st_TageWochen_ = nullptr;
    QSpinBox* st_JederAnz_ = nullptr;
    QComboBox* st_jederWochentag_ = nullptr;
    QComboBox* st_imMonate_ = nullptr;
    QSpinBox* st_AmLetztenZahl_ = nullptr;
    QComboBox* st_AmLetztenTag_ = nullptr;
    QComboBox* st_AmLetztenIm_ = nullptr;
    QComboBox* st_EveryWochentag_ = nullptr;
    QDateEdit* st_startdate_ = nullptr;
    QCheckBox* st_mitEnde_ = nullptr;
    QDateEdit* st_enddate_ = nullptr;
    QTimeEdit* st_Zeit_ = nullptr;
    QLineEdit* st_STermin_ = nullptr;
    QLineEdit* st_STException_ = nullptr;
    // page 2
    QCheckBox* a_due_ = nullptr;
    QDateEdit* a_date_ = nullptr;
    QLineEdit* a_text_ = nullptr;
    QCheckBox* a_checked_ = nullptr;
    QComboBox* CBListe_ = nullptr;
    // page 3
    QDateEdit* T_date_ = nullptr;
    QTimeEdit* t_time_ = nullptr;
    QLineEdit* t_text_ = nullptr;
    QCheckBox* t_checkable_ = nullptr;
    QCheckBox* t_checked_ = nullptr;
    // page 4
    QDateEdit* mt_startdate_ = nullptr;
    QDateEdit* mt_enddate_ = nullptr;
    QLineEdit* mt_text_ = nullptr;
    // common area
    QLineEdit* DocumentLinkEdit_ = nullptr;
    QPushButton* BtnLaden_ = nullptr;
    CategoryBox* CBKat_ = nullptr;
    QPushButton* BtnOK_ = nullptr;
    QPushButton* BtnAbbrechen_ = nullptr;
};

} // namespace zf
