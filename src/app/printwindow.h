#pragma once
// PrintWindow: the print window of the marked days ("Drucken...") and of the picture export
// ("JPEG-Export..."). Stage 1 takes the options, stage 2 the page layout on a page model of millimetres. Also
// the printer dialogs around the plain list printouts (to-do pad, yearly dates, a day note).
#include "display/displaysession.h"
#include "display/printout.h"
#include "session/session.h"
#include "storage/settings.h"

#include <QDialog>
#include <QFrame>
#include <QImage>

#include <functional>
#include <vector>

class QButtonGroup;
class QCheckBox;
class QLabel;
class QLineEdit;
class QPrinter;
class QPushButton;
class QRadioButton;
class QSlider;
class QSpinBox;

namespace zf {

// The owner's part: what the window cannot know itself, and the modal steps (tests replace them).
struct PrintHooks {
    // The window's values in the settings record changed: write its section.
    std::function<void(SettingsSection)> writeSettings;
    std::function<QString()> todoText;      // the to-do pad as it stands
    std::function<QStringList()> taskTexts; // texts of the active task list, in its order
    std::function<void(const QString&)> message;
    QString webAddress; // the product's web address in the subtitle
    // The printer set-up dialog; empty: QPrintDialog. False when cancelled.
    std::function<bool(QPrinter&)> printerSetup;
    // The JPEG export's file name; empty: a save dialog. An empty name cancels.
    std::function<QString()> jpegFileName;
};

// The marked rows of the main list.
struct MarkedDays {
    std::vector<int> days;    // whole day numbers, in list order
    std::vector<int> heights; // their row heights; empty: measured as the list measures them
    int listWidth = 500;
};

// A box of the page model: the left button moves it, the right button resizes it (when resizable).
class PageBox : public QFrame {
public:
    PageBox(const QString& caption, bool resizable, QWidget* parent);
    std::function<void()> changed;
    QLabel* label() const { return label_; }

protected:
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;

private:
    QLabel* label_;
    bool resizable_;
    Qt::MouseButton button_ = Qt::NoButton;
    QPoint last_;
};

class PrintWindow : public QDialog {
public:
    enum class Mode { Print, Export };

    PrintWindow(Session& session, DisplaySession& display, PrintHooks hooks = {}, QWidget* parent = nullptr);

    // Ctrl+D, the "Drucken" button of the day list, "Markierte Tage drucken...": both stages, then the
    // printer dialog and the job. Returns whether a job was printed.
    bool MarkierteTermineDrucken(const MarkedDays& marked);
    // Ctrl+J, "Markierte Tage als JPG-Bild exportieren...": stage 1, then the save dialog. Returns whether
    // a picture was written.
    bool MarkierteTagealsJPGBildexportieren(const MarkedDays& marked);

    // Ctrl+D or Ctrl+J on the marked days (none: nothing happens): with `wait` the dialogs wait for the user,
    // otherwise the window opens in stage 1 as start() does.
    void openFor(Mode mode, const MarkedDays& marked, bool wait);
    // The steps, for tests and scripted runs: open in stage 1 without waiting, then continue, then OK.
    void start(Mode mode, const MarkedDays& marked);
    void weiter(); // "Weiter": makes the picture; print: stage 2; export: accepts
    void ok();     // "OK" of stage 2
    void zuruecksetzen();
    bool stage2() const { return stage2_; }

    // The job on a device (a printer or PDF writer) with the window's current values and picture.
    bool printOn(QPagedPaintDevice& device);
    // Prints to a PDF file at 96 dpi, A4 in the chosen orientation.
    bool printToPdf(const QString& path);
    bool writeJpeg(const QString& path) const;
    const QImage& picture() const { return picture_; }
    QString picturePath() const;
    const Form9Settings& values() const { return values_; }
    // Geometry of the page model boxes, in model pixels.
    QWidget* pageModel() const { return Panel1; }
    PageBox* imageBox() const { return PanelImg; }
    PageBox* notesBox() const { return PanelNotizen; }
    PageBox* todoBox() const { return PanelToDo; }
    PageBox* tasksBox() const { return PanelAufgaben; }
    QPushButton* weiterButton() const { return BtnWeiter; }
    QPushButton* okButton() const { return BtnOk; }
    QLineEdit* titel() const { return Titel; }
    QLineEdit* untertitel() const { return Untertitel; }
    QSlider* zoom() const { return TB; }
    QCheckBox* grauButton() const { return graustufen; }
    QCheckBox* moFrButton() const { return MoFrohneColor; }
    QCheckBox* saSoButton() const { return SaSoohneColor; }
    QRadioButton* querButton() const { return quer_; }
    QRadioButton* untereinanderButton() const { return untereinander_; }

private:
    void loadValues();
    void readControls();
    void layoutModel();
    void boxMoved();
    void store();
    bool runPrinter();
    PrintTexts texts() const;
    PictureStyle style() const;

    Session& session_;
    DisplaySession& display_;
    PrintHooks hooks_;
    Form9Settings values_;
    Mode mode_ = Mode::Print;
    MarkedDays marked_;
    PicturePlan plan_;
    QImage picture_;
    bool stage2_ = false;
    bool loading_ = false;

    QRadioButton* nebeneinander_ = nullptr;
    QRadioButton* untereinander_ = nullptr;
    QCheckBox* MoFrohneColor = nullptr;
    QCheckBox* SaSoohneColor = nullptr;
    QCheckBox* graustufen = nullptr;
    QPushButton* BtnWeiter = nullptr;
    QPushButton* BtnAbbrechen1 = nullptr;

    QWidget* stage2Widget_ = nullptr;
    QFrame* Panel1 = nullptr;
    PageBox* PanelImg = nullptr;
    QLabel* Image1 = nullptr;
    QLabel* modelTitel_ = nullptr;
    QLabel* modelUntertitel_ = nullptr;
    PageBox* PanelNotizen = nullptr;
    PageBox* PanelToDo = nullptr;
    PageBox* PanelAufgaben = nullptr;
    QRadioButton* hoch_ = nullptr;
    QRadioButton* quer_ = nullptr;
    QCheckBox* PrintTagesNotizen = nullptr;
    QCheckBox* printTodo = nullptr;
    QCheckBox* PrintAufgaben = nullptr;
    QSlider* TB = nullptr;
    QLabel* zoomLabel_ = nullptr;
    QLineEdit* Titel = nullptr;
    QLineEdit* Untertitel = nullptr;
    QSpinBox* TextOutFontSize = nullptr;
    QPushButton* BtnOk = nullptr;
    QPushButton* BtnAbbrechen2 = nullptr;
    QPushButton* BtnZuruecksetzen = nullptr;
    QPushButton* BtnVorschau = nullptr;
    QPushButton* BtnPdf = nullptr;
};

// The plain list printouts through the printer set-up dialog (`setup` empty: QPrintDialog). Each returns
// whether a job was printed.
using PrinterSetup = std::function<bool(QPrinter&)>;
bool printTodoPadWithDialog(QWidget* parent, const QString& text, const PrinterSetup& setup = {});
// "Drucken" of the notes window: the heading "Zeitfalter: " + the window caption.
bool printNoteWithDialog(QWidget* parent, const QString& caption, const QString& text,
                         const PrinterSetup& setup = {});
// "Drucken" of the yearly-date page: only for a non-empty list; afterwards jTermine.txt is written into
// the data directory and `open` (when set) opens it; a file that cannot be written is said through
// `message` (empty: a message box).
bool printYearlyWithDialog(QWidget* parent, const std::vector<YearlyItem>& items, int year,
                           const QString& dataDir, const std::function<void(const QString&)>& open,
                           const PrinterSetup& setup = {},
                           const std::function<void(const QString&)>& message = {});

} // namespace zf
