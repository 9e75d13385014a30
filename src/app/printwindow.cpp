/*
 * Prints the marked days, or exports them as a JPEG, in a dialog with two stages. Stage 1 chooses
 * the arrangement and colours; weiter() then plans and renders the picture, which ends an export
 * but leads a print on to stage 2, where the boxes on a small page model are dragged into place.
 * The member values_ is the working copy of the stored settings: loadValues() fills it,
 * readControls() and boxMoved() keep it current, and store() writes it back at every close.
 * Preview, PDF and printer all paint through printOn(), which needs the plan made by weiter().
 * Free functions at the end print plain lists without the dialog.
 */
#include "app/printwindow.h"

#include "app/dialogs.h"
#include "app/placement.h"
#include "core/datetime.h"
#include "core/kalender.h"
#include "display/imagefile.h"
#include "display/render.h"
#include "editing/notes.h"
#include "storage/atomicfile.h"
#include "storage/textfile.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QImageWriter>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QSlider>
#include <QSpinBox>
#include <QStandardPaths>
#include <QStyle>
#include <QVBoxLayout>

#include <algorithm>

namespace zf {

namespace {

// Save dialogs start in the user's folder for the kind of file, not in the program's working folder.
QString suggestedFile(QStandardPaths::StandardLocation where, const QString& name) {
    // The home folder stands in when the platform names no such folder or the folder does not
    // exist.
    const QString dir = QStandardPaths::writableLocation(where);
    return dir.isEmpty() || !QDir(dir).exists() ? QDir::home().filePath(name) : QDir(dir).filePath(name);
}

// A name typed without a suffix gets the filter's own.
QString withSuffix(const QString& path, const QString& suffix) {
    // An empty path, from a cancelled dialog, stays empty so that callers can still test for it.
    // "Kalender" becomes "Kalender.pdf", while "plan.v2" already counts as having a suffix and
    // stays as it is.
    if (path.isEmpty() || !QFileInfo(path).suffix().isEmpty()) return path;
    return path + QLatin1Char('.') + suffix;
}

// Window heights in pixels: low while only the first stage shows, tall once the page model is
// there.
constexpr int kStage1Height = 145, kStage2Height = 630;

bool defaultSetup(QWidget* parent, QPrinter& printer) {
    QPrintDialog dialog(&printer, parent);
    return dialog.exec() == QDialog::Accepted;
}

// A hook, when set, replaces the platform dialog altogether; false from either means that nothing
// is printed.
bool setup(QWidget* parent, const PrinterSetup& hook, QPrinter& printer) {
    return hook ? hook(printer) : defaultSetup(parent, printer);
}

// Empty text gives no lines at all, where split() would give one empty line. "a\r\nb" gives "a"
// and "b", and a line break at the end adds an empty last line.
std::vector<std::optional<QString>> asLines(const QString& text) {
    std::vector<std::optional<QString>> lines;
    if (text.isEmpty()) return lines;
    for (QString l : text.split(u'\n')) lines.emplace_back(l.remove(u'\r'));
    return lines;
}

// False means either that the set-up was cancelled or that printTitledList() returned nothing
// above zero.
bool printListWithDialog(QWidget* parent, const QString& job, const QString& title,
                         const std::vector<std::optional<QString>>& lines, const PrinterSetup& hook) {
    // Screen resolution: fonts and places are computed in the same units on every printer.
    QPrinter printer(QPrinter::ScreenResolution);
    printer.setResolution(96);
    printer.setDocName(job);
    if (!setup(parent, hook, printer)) return false;
    return printTitledList(printer, title, lines) > 0;
}

} // namespace

// ------------------------------------------------------------------------------------------------ PageBox

PageBox::PageBox(const QString& caption, bool resizable, QWidget* parent)
    : QFrame(parent), label_(new QLabel(caption, this)), resizable_(resizable) {
    setFrameShape(QFrame::Box);
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor(0xF0, 0xF0, 0xF0));
    setPalette(pal);
    label_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // Presses on the caption go through to the box; otherwise the label would cover the area where
    // a drag has to start.
    label_->setAttribute(Qt::WA_TransparentForMouseEvents);
    QFont f = label_->font();
    f.setPixelSize(9);
    label_->setFont(f);
    auto* l = new QVBoxLayout(this);
    l->setContentsMargins(1, 1, 1, 1);
    l->addWidget(label_);
}

// The left button starts a move, the right one a resize, and the latter only on a resizable box.
// Other presses go to the base class and leave button_ as it was.
void PageBox::mousePressEvent(QMouseEvent* e) {
    if (e->button() == Qt::LeftButton || (e->button() == Qt::RightButton && resizable_)) {
        button_ = e->button();
        // Global coordinates are kept because the box itself moves under the pointer, which would
        // shift positions measured inside it.
        last_ = e->globalPosition().toPoint();
        e->accept();
        return;
    }
    QFrame::mousePressEvent(e);
}

// Each event applies only the step since the last one. From (100,100) to (110,95) the step is
// (10,-5): a left drag shifts the box by that much, a right drag turns 50 x 40 into 60 x 35.
// Neither side goes below 5 pixels, so the box can still be grasped.
void PageBox::mouseMoveEvent(QMouseEvent* e) {
    if (button_ == Qt::NoButton) return QFrame::mouseMoveEvent(e);
    const QPoint now = e->globalPosition().toPoint();
    const QPoint d = now - last_;
    last_ = now;
    if (button_ == Qt::LeftButton) move(pos() + d);
    else resize(std::max(5, width() + d.x()), std::max(5, height() + d.y()));
    // Called for every step of a drag, not just at its end, so the owner's copy of the geometry
    // keeps up.
    if (changed) changed();
}

// Only the button that started the drag ends it; releasing another one in between changes nothing.
void PageBox::mouseReleaseEvent(QMouseEvent* e) {
    if (e->button() == button_) button_ = Qt::NoButton;
    QFrame::mouseReleaseEvent(e);
}

// ------------------------------------------------------------------------------------------------
// PrintWindow

PrintWindow::PrintWindow(Session& session, DisplaySession& display, PrintHooks hooks, QWidget* parent)
    : QDialog(parent), session_(session), display_(display), hooks_(std::move(hooks)) {
    setObjectName(QStringLiteral("Form9"));
    auto* root = new QVBoxLayout(this);

    // Stage 1
    auto* wie = new QGroupBox(QStringLiteral(" Anordnung der Tage beim Drucken: "), this);
    wie->setObjectName(QStringLiteral("wieDrucken"));
    nebeneinander_ = new QRadioButton(QStringLiteral("Monate nebeneinander"), wie);
    untereinander_ = new QRadioButton(QStringLiteral("Alle Tage untereinander"), wie);
    auto* wl = new QVBoxLayout(wie);
    wl->addWidget(nebeneinander_);
    wl->addWidget(untereinander_);
    MoFrohneColor = new QCheckBox(QStringLiteral("Montag - Freitag ohne Hintergrundfarben"), this);
    SaSoohneColor = new QCheckBox(QStringLiteral("Samstag und Sonntag ohne Hintergrundfarben"), this);
    graustufen = new QCheckBox(QStringLiteral("Graustufen"), this);
    BtnWeiter = new QPushButton(QStringLiteral("Weiter"), this);
    BtnAbbrechen1 = new QPushButton(QStringLiteral("Abbrechen"), this);
    auto* s1 = new QGridLayout;
    s1->addWidget(wie, 0, 0, 3, 1);
    s1->addWidget(MoFrohneColor, 0, 1);
    s1->addWidget(SaSoohneColor, 1, 1);
    s1->addWidget(graustufen, 2, 1);
    auto* b1 = new QVBoxLayout;
    b1->addWidget(BtnWeiter);
    b1->addWidget(BtnAbbrechen1);
    b1->addStretch(1);
    s1->addLayout(b1, 0, 2, 3, 1);
    root->addLayout(s1);

    // Stage 2
    stage2Widget_ = new QWidget(this);
    auto* s2 = new QHBoxLayout(stage2Widget_);
    Panel1 = new QFrame(stage2Widget_);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setFrameShape(QFrame::Box);
    Panel1->setAutoFillBackground(true);
    QPalette white = Panel1->palette();
    white.setColor(QPalette::Window, Qt::white);
    Panel1->setPalette(white);
    auto* modelHolder = new QVBoxLayout;
    modelHolder->addWidget(Panel1, 0, Qt::AlignTop | Qt::AlignLeft);
    modelHolder->addStretch(1);
    s2->addLayout(modelHolder);
    QFont small = font();
    small.setPixelSize(8);
    // These labels and the boxes below are children of Panel1 without a layout. layoutModel()
    // places them by hand, and a layout would undo what the user dragged.
    modelTitel_ = new QLabel(Panel1);
    modelUntertitel_ = new QLabel(Panel1);
    modelTitel_->setFont(small);
    modelUntertitel_->setFont(small);
    PanelImg = new PageBox(QString(), false, Panel1);
    PanelImg->setObjectName(QStringLiteral("PanelImg"));
    // The picture box shows no caption; Image1 takes its place in the box's layout and fills it.
    PanelImg->label()->hide();
    Image1 = new QLabel(PanelImg);
    Image1->setScaledContents(true);
    // As with the captions, the picture must let the mouse through to its box.
    Image1->setAttribute(Qt::WA_TransparentForMouseEvents);
    PanelImg->layout()->addWidget(Image1);
    PanelImg->layout()->setContentsMargins(0, 0, 0, 0);
    PanelNotizen = new PageBox(QStringLiteral("Tagesnotizen"), true, Panel1);
    PanelNotizen->setObjectName(QStringLiteral("PanelNotizen"));
    PanelToDo = new PageBox(QStringLiteral("Notizen"), true, Panel1);
    PanelToDo->setObjectName(QStringLiteral("PanelToDo"));
    PanelAufgaben = new PageBox(QStringLiteral("Aufgaben"), true, Panel1);
    PanelAufgaben->setObjectName(QStringLiteral("PanelAufgaben"));
    // One handler serves all four boxes, since boxMoved() reads every box whichever one was
    // dragged.
    for (PageBox* b : {PanelImg, PanelNotizen, PanelToDo, PanelAufgaben}) b->changed = [this] { boxMoved(); };

    // The options scroll where the screen is too low for them (a small screen at a large scale); the
    // buttons below them stay in sight.
    auto* options = new QWidget;
    auto* side = new QVBoxLayout(options);
    side->setContentsMargins(0, 0, 0, 0);
    auto* aus = new QGroupBox(QStringLiteral(" Ausrichtung "), stage2Widget_);
    aus->setObjectName(QStringLiteral("Ausrichtung"));
    hoch_ = new QRadioButton(QStringLiteral("Hochformat"), aus);
    quer_ = new QRadioButton(QStringLiteral("Querformat"), aus);
    auto* al = new QHBoxLayout(aus);
    al->addWidget(hoch_);
    al->addWidget(quer_);
    side->addWidget(aus);
    PrintTagesNotizen = new QCheckBox(QStringLiteral("Tagesnotizen mitdrucken"), stage2Widget_);
    printTodo = new QCheckBox(QStringLiteral("Notizen mitdrucken"), stage2Widget_);
    PrintAufgaben = new QCheckBox(QStringLiteral("Aufgaben mitdrucken"), stage2Widget_);
    side->addWidget(PrintTagesNotizen);
    side->addWidget(printTodo);
    side->addWidget(PrintAufgaben);
    zoomLabel_ = new QLabel(stage2Widget_);
    TB = new QSlider(Qt::Horizontal, stage2Widget_);
    TB->setObjectName(QStringLiteral("TB"));
    TB->setRange(10, 100);
    side->addWidget(zoomLabel_);
    side->addWidget(TB);
    Titel = new QLineEdit(stage2Widget_);
    Titel->setObjectName(QStringLiteral("Titel"));
    Untertitel = new QLineEdit(stage2Widget_);
    Untertitel->setObjectName(QStringLiteral("Untertitel"));
    side->addWidget(Titel);
    side->addWidget(Untertitel);
    auto* fs = new QHBoxLayout;
    fs->addWidget(new QLabel(QStringLiteral("Schriftgröße"), stage2Widget_));
    TextOutFontSize = new QSpinBox(stage2Widget_);
    TextOutFontSize->setRange(4, 72);
    fs->addWidget(TextOutFontSize);
    side->addLayout(fs);
    auto* help = new QLabel(QStringLiteral("Position der Elemente auf dem Blatt verändern:\n"
                                           "Mit gedrückter linker Maustaste ziehen,\n"
                                           "Größe der Elemente auf dem Blatt verändern:\n"
                                           "Mit gedrückter rechter Maustaste ziehen."),
                            stage2Widget_);
    side->addWidget(help);
    side->addStretch(1);
    BtnVorschau = new QPushButton(QStringLiteral("Vorschau..."), stage2Widget_);
    BtnPdf = new QPushButton(QStringLiteral("Als PDF speichern..."), stage2Widget_);
    BtnOk = new QPushButton(QStringLiteral("OK"), stage2Widget_);
    BtnAbbrechen2 = new QPushButton(QStringLiteral("Abbrechen"), stage2Widget_);
    BtnZuruecksetzen = new QPushButton(QStringLiteral("Zurücksetzen"), stage2Widget_);
    auto* b2 = new QGridLayout;
    b2->addWidget(BtnVorschau, 0, 0);
    b2->addWidget(BtnPdf, 0, 1);
    b2->addWidget(BtnZuruecksetzen, 1, 0);
    b2->addWidget(BtnOk, 2, 0);
    b2->addWidget(BtnAbbrechen2, 2, 1);
    auto* scroll = new QScrollArea(stage2Widget_);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidget(options);
    // With the horizontal bar switched off, anything too wide would be cut off out of reach. The
    // minimum therefore covers the options plus the width of a vertical bar.
    scroll->setMinimumWidth(options->minimumSizeHint().width() +
                            scroll->style()->pixelMetric(QStyle::PM_ScrollBarExtent));
    auto* column = new QVBoxLayout;
    column->addWidget(scroll, 1);
    column->addLayout(b2);
    s2->addLayout(column, 1);
    root->addWidget(stage2Widget_, 1);
    // Moves root with everything in it onto an inner widget, so both stages must be in place by
    // now. From here on the window's own layout is the outer one around the scroll area.
    scrollWhereScreenIsSmall(*this);

    connect(BtnWeiter, &QPushButton::clicked, this, [this] { weiter(); });
    connect(BtnAbbrechen1, &QPushButton::clicked, this, &QDialog::reject);
    connect(BtnAbbrechen2, &QPushButton::clicked, this, &QDialog::reject);
    connect(BtnOk, &QPushButton::clicked, this, [this] { ok(); });
    connect(BtnZuruecksetzen, &QPushButton::clicked, this, [this] { zuruecksetzen(); });
    // While loadValues() sets the controls one after another, their signals must not get through:
    // readControls() would copy controls not yet set over the values still waiting to be shown.
    auto relayout = [this] {
        if (loading_) return;
        readControls();
        layoutModel();
    };
    // The two radio buttons exclude each other within their group box, so hoch_ toggles at every
    // change of orientation and one connection is enough.
    connect(hoch_, &QRadioButton::toggled, this, relayout);
    for (QCheckBox* c : {PrintTagesNotizen, printTodo, PrintAufgaben})
        connect(c, &QCheckBox::toggled, this, relayout);
    connect(TB, &QSlider::valueChanged, this, relayout);
    connect(Titel, &QLineEdit::textChanged, this, relayout);
    connect(Untertitel, &QLineEdit::textChanged, this, relayout);
    connect(TextOutFontSize, &QSpinBox::valueChanged, this, relayout);
    connect(BtnVorschau, &QPushButton::clicked, this, [this] {
        readControls();
        QPrinter printer(QPrinter::ScreenResolution);
        printer.setResolution(96);
        printer.setPageOrientation(values_.Ausrichtung_ItemIndex == 1 ? QPageLayout::Landscape
                                                                      : QPageLayout::Portrait);
        QPrintPreviewDialog preview(&printer, this);
        // The preview asks for painting when it opens and again when its page settings change, and
        // each request gathers the notes, tasks and other texts anew.
        connect(&preview, &QPrintPreviewDialog::paintRequested, this, [this](QPrinter* p) { printOn(*p); });
        preview.exec();
    });
    connect(BtnPdf, &QPushButton::clicked, this, [this] {
        const QString path =
            withSuffix(QFileDialog::getSaveFileName(
                           this, QStringLiteral("Als PDF speichern"),
                           suggestedFile(QStandardPaths::DocumentsLocation, QStringLiteral("Kalender.pdf")),
                           QStringLiteral("PDF-Datei (*.pdf)")),
                       QStringLiteral("pdf"));
        // Empty after a cancelled dialog: nothing is written and no message appears.
        if (path.isEmpty()) return;
        readControls();
        if (!printToPdf(path))
            showMessage(this, hooks_.message,
                        QStringLiteral("Die Datei „%1“ konnte nicht geschrieben werden.").arg(path));
    });
    // The finished signal comes with accept and reject alike, so a cancelled dialog keeps its
    // settings too. It is emitted before exec() returns, so the values are stored before any
    // printing starts.
    connect(this, &QDialog::finished, this, [this] { store(); });
}

// Works on a copy of the stored section; the settings record changes only in store().
void PrintWindow::loadValues() {
    values_ = session_.settings().Form9;
    loading_ = true;
    (values_.wieDrucken_ItemIndex == 1 ? untereinander_ : nebeneinander_)->setChecked(true);
    MoFrohneColor->setChecked(values_.MoFrohneColor_Checked);
    SaSoohneColor->setChecked(values_.SaSoohneColor_Checked);
    graustufen->setChecked(values_.graustufen_Checked);
    (values_.Ausrichtung_ItemIndex == 1 ? quer_ : hoch_)->setChecked(true);
    PrintTagesNotizen->setChecked(values_.PrintTagesNotizen_Checked);
    printTodo->setChecked(values_.printTodo_Checked);
    PrintAufgaben->setChecked(values_.PrintAufgaben_Checked);
    // Keeps a stored zoom within the slider's range: 5 becomes 10 and 250 becomes 100.
    TB->setValue(std::clamp(values_.TB_Position, 10, 100));
    TextOutFontSize->setValue(values_.TextOutFontSize_Value);
    loading_ = false;
    // Reads back what the controls really took, so values_ holds no value they cannot show. A
    // stored font size of 2 comes back as 4, the spin box's minimum, and an arrangement index
    // other than 1 comes back as 0. This also writes the zoom label.
    readControls();
    const WindowPlacement& pl = values_.Placement;
    // Without a stored position the placing is left to Qt and the window manager.
    if (pl.hasPosition()) move(pl.Left, pl.Top);
}

// Covers the controls only: box positions come from boxMoved(), and title and subtitle are read
// from their fields when needed.
void PrintWindow::readControls() {
    values_.wieDrucken_ItemIndex = untereinander_->isChecked() ? 1 : 0;
    values_.MoFrohneColor_Checked = MoFrohneColor->isChecked();
    values_.SaSoohneColor_Checked = SaSoohneColor->isChecked();
    values_.graustufen_Checked = graustufen->isChecked();
    values_.Ausrichtung_ItemIndex = quer_->isChecked() ? 1 : 0;
    values_.PrintTagesNotizen_Checked = PrintTagesNotizen->isChecked();
    values_.printTodo_Checked = printTodo->isChecked();
    values_.PrintAufgaben_Checked = PrintAufgaben->isChecked();
    values_.TB_Position = TB->value();
    values_.TextOutFontSize_Value = TextOutFontSize->value();
    zoomLabel_->setText(QStringLiteral("Zoom: ") + QString::number(TB->value()) + QStringLiteral(" %"));
}

// Redraws the page model from values_. Setting geometry here does not call the boxes' changed
// hook, which only a mouse drag fires, so boxMoved() is not called in return.
void PrintWindow::layoutModel() {
    const QSize model = pageModelSize(values_.Ausrichtung_ItemIndex == 1);
    Panel1->setFixedSize(model);
    // The margin is a twentieth of the longer side. For a model of 200 x 300 it is 15, which puts
    // the title at height 11, the subtitle at 20, and makes both 185 wide.
    const int m = std::max(model.width(), model.height()) / 20;
    modelTitel_->setText(Titel->text());
    modelUntertitel_->setText(Untertitel->text());
    modelTitel_->setGeometry(m, m - 4, model.width() - m, 10);
    modelUntertitel_->setGeometry(m, m + 5, model.width() - m, 10);
    // The picture box takes its size from the picture and the zoom, never from dragging. At least
    // one pixel each way keeps the box valid while there is no picture.
    const QSize preview = previewPictureSize(model, picture_.size(), values_.TB_Position);
    PanelImg->setGeometry(values_.PanelImg_Left, values_.PanelImg_Top, std::max(1, preview.width()),
                          std::max(1, preview.height()));
    if (!picture_.isNull()) Image1->setPixmap(QPixmap::fromImage(picture_));
    PanelNotizen->setGeometry(values_.PanelNotizen_Left, values_.PanelNotizen_Top, values_.PanelNotizen_Width,
                              values_.PanelNotizen_Height);
    PanelToDo->setGeometry(values_.PanelToDo_Left, values_.PanelToDo_Top, values_.PanelToDo_Width,
                           values_.PanelToDo_Height);
    PanelAufgaben->setGeometry(values_.PanelAufgaben_Left, values_.PanelAufgaben_Top,
                               values_.PanelAufgaben_Width, values_.PanelAufgaben_Height);
    // Boxes left out of the print are only hidden; their geometry is still set, so they reappear
    // where they were.
    PanelNotizen->setVisible(values_.PrintTagesNotizen_Checked);
    PanelToDo->setVisible(values_.printTodo_Checked);
    PanelAufgaben->setVisible(values_.PrintAufgaben_Checked);
}

// The picture box gives only its position, since its size follows from the zoom. Hidden boxes are
// read as well and return the geometry layoutModel() gave them.
void PrintWindow::boxMoved() {
    values_.PanelImg_Left = PanelImg->x();
    values_.PanelImg_Top = PanelImg->y();
    values_.PanelNotizen_Left = PanelNotizen->x();
    values_.PanelNotizen_Top = PanelNotizen->y();
    values_.PanelNotizen_Width = PanelNotizen->width();
    values_.PanelNotizen_Height = PanelNotizen->height();
    values_.PanelToDo_Left = PanelToDo->x();
    values_.PanelToDo_Top = PanelToDo->y();
    values_.PanelToDo_Width = PanelToDo->width();
    values_.PanelToDo_Height = PanelToDo->height();
    values_.PanelAufgaben_Left = PanelAufgaben->x();
    values_.PanelAufgaben_Top = PanelAufgaben->y();
    values_.PanelAufgaben_Width = PanelAufgaben->width();
    values_.PanelAufgaben_Height = PanelAufgaben->height();
}

// The controls are read first so that resetLayout() starts from what the user sees, not from older
// values.
void PrintWindow::zuruecksetzen() {
    readControls();
    resetLayout(values_);
    // Keeps the slider's signal from laying out the page once more; the calls below do that once,
    // with the zoom label brought up to date.
    loading_ = true;
    TB->setValue(values_.TB_Position);
    loading_ = false;
    readControls();
    layoutModel();
}

// Puts the window back to stage 1 for a new set of days. It is reused between runs, so the picture
// and the stage flag of the last run have to go.
void PrintWindow::start(Mode mode, const MarkedDays& marked) {
    mode_ = mode;
    marked_ = marked;
    stage2_ = false;
    picture_ = QImage();
    loadValues();
    setWindowTitle(mode == Mode::Print ? kPrintCaption : kExportCaption);
    // The last run may have ended in stage 2, where weiter() had disabled these.
    for (QWidget* w : {static_cast<QWidget*>(nebeneinander_), static_cast<QWidget*>(untereinander_),
                       static_cast<QWidget*>(MoFrohneColor), static_cast<QWidget*>(SaSoohneColor),
                       static_cast<QWidget*>(graustufen), static_cast<QWidget*>(BtnWeiter),
                       static_cast<QWidget*>(BtnAbbrechen1)})
        w->setEnabled(true);
    stage2Widget_->hide();
    BtnWeiter->setDefault(true);
    resize(width(), kStage1Height);
    show();
}

// Put together anew at each call, so the picture and the printed page both follow the design,
// filter and categories of that moment.
PictureStyle PrintWindow::style() const {
    PictureStyle st =
        printStyle(display_.designs().haupt, display_.designs().farben, display_.paintSettings(), values_);
    st.categories = session_.categories();
    st.filter = session_.filter();
    st.today = wholeDay(session_.clock().nowLocalDouble());
    return st;
}

// The name is appended as it is, so the folder must come with its closing separator.
QString PrintWindow::picturePath() const { return session_.paths().userDir() + kPictureFileName; }

// Ends stage 1: settles the row heights, plans and renders the picture, writes it to the user's
// folder, and then either closes (export) or opens stage 2 (print).
void PrintWindow::weiter() {
    readControls();
    Kalender& kal = session_.kalender();
    std::vector<int> heights = marked_.heights;
    // Heights given by the caller count only if there is one for each day. With three days and two
    // heights both are dropped and all three days are measured.
    if (heights.size() != marked_.days.size()) {
        heights.clear();
        RenderOptions ro;
        ro.width = marked_.listWidth;
        ro.design = display_.designs().haupt;
        ro.filter = session_.filter();
        ro.maxRowHeight = 255;
        // Each day is measured as a range of its own, so the first height returned is that day's
        // row.
        for (int d : marked_.days) heights.push_back(renderRowHeights(kal, d, d, ro).front());
    }
    std::vector<PictureDay> days;
    for (std::size_t i = 0; i < marked_.days.size(); ++i) days.push_back({marked_.days[i], heights[i]});
    plan_ = planPicture(days, marked_.listWidth, values_.wieDrucken_ItemIndex);
    picture_ = renderPicture(kal, plan_, style());
    // The folder has to exist before the picture is written. The result of the write is not
    // checked, and what follows works with picture_ in memory.
    makePrivateFolders(session_.paths().userDir());
    (void)writeImageFile(picture_, picturePath(), "bmp");
    // An export needs nothing from stage 2. Accepting ends exec() in the export method, which then
    // writes picture_ to the chosen file.
    if (mode_ == Mode::Export) {
        accept();
        return;
    }
    const double now = session_.clock().nowLocalDouble();
    // The title names the first and the last marked day; without any day the field keeps its text.
    // Both fields are filled afresh in each run and can be edited afterwards.
    if (!marked_.days.empty()) Titel->setText(printTitle(marked_.days.front(), marked_.days.back()));
    Untertitel->setText(printSubtitle(now, hooks_.webAddress));
    // The plan and the picture are made from these choices, so changing them now would leave
    // values_ at odds with what gets printed.
    for (QWidget* w : {static_cast<QWidget*>(nebeneinander_), static_cast<QWidget*>(untereinander_),
                       static_cast<QWidget*>(MoFrohneColor), static_cast<QWidget*>(SaSoohneColor),
                       static_cast<QWidget*>(graustufen), static_cast<QWidget*>(BtnWeiter),
                       static_cast<QWidget*>(BtnAbbrechen1)})
        w->setEnabled(false);
    stage2Widget_->show();
    stage2_ = true;
    BtnOk->setDefault(true);
    // At least 620 wide for the page model beside the options; a window already wider keeps its
    // width.
    resize(std::max(width(), 620), kStage2Height);
    layoutModel();
}

// Only takes over the last state and closes. The printing follows in MarkierteTermineDrucken()
// once exec() has returned.
void PrintWindow::ok() {
    readControls();
    boxMoved();
    accept();
}

void PrintWindow::store() {
    readControls();
    // x() and y() give the frame's corner, which is what move() in loadValues() expects, so the
    // window does not creep by its frame from run to run.
    values_.Placement.Left = x();
    values_.Placement.Top = y();
    session_.settings().Form9 = values_;
    if (hooks_.writeSettings) hooks_.writeSettings(SettingsSection::Form9);
}

// Collects only the ticked parts; an unticked part or an unset hook leaves its text empty.
PrintTexts PrintWindow::texts() const {
    PrintTexts t;
    t.title = Titel->text();
    t.subtitle = Untertitel->text();
    if (values_.printTodo_Checked && hooks_.todoText) t.todo = hooks_.todoText();
    if (values_.PrintAufgaben_Checked && hooks_.taskTexts) t.tasks = hooks_.taskTexts();
    if (values_.PrintTagesNotizen_Checked) {
        // The marked days are whole numbers, while gatherNotes() takes dates as doubles.
        std::vector<double> dates(marked_.days.begin(), marked_.days.end());
        // If the notes cannot be gathered, the page is printed without them.
        if (auto g = gatherNotes(session_.dataDir(), dates, session_.kalender().notes(), true))
            t.notes = g->lines.join(u'\n');
    }
    return t;
}

// Needs plan_ from weiter(). Colours and box places come from values_, so callers bring that up to
// date first.
bool PrintWindow::printOn(QPagedPaintDevice& device) {
    return printMarkedDays(device, session_.kalender(), plan_, style(), values_, texts());
}

bool PrintWindow::printToPdf(const QString& path) {
    QPdfWriter pdf(path);
    // The page is set up before printOn() starts to paint, so that the first page has it too.
    setUpPrintPdf(pdf, values_);
    return printOn(pdf);
}

// Writes the picture at full size and highest quality, whatever the zoom on the page model. The
// format is fixed, so a name ending in ".png" still receives JPEG data.
bool PrintWindow::writeJpeg(const QString& path) const {
    QImageWriter w(path, "jpg");
    w.setQuality(100);
    return w.write(picture_);
}

bool PrintWindow::runPrinter() {
    // Screen resolution keeps the rows' fonts at their list size when they are stretched onto the page.
    QPrinter printer(QPrinter::ScreenResolution);
    printer.setResolution(96);
    printer.setDocName(kPrintJobTitle);
    // Set before the set-up dialog opens, so that it starts with the orientation chosen in stage
    // 2.
    printer.setPageOrientation(values_.Ausrichtung_ItemIndex == 1 ? QPageLayout::Landscape
                                                                  : QPageLayout::Portrait);
    if (!setup(this, hooks_.printerSetup, printer)) return false;
    return printOn(printer);
}

// Returns true only if something was printed; closing the dialog or cancelling the printer set-up
// gives false.
bool PrintWindow::MarkierteTermineDrucken(const MarkedDays& marked) {
    start(Mode::Print, marked);
    // start() has shown the window without modality, and Qt applies a change of modality only when
    // a window is shown again. Hiding it lets exec() show it modally. hide() does not emit
    // finished, so nothing is stored at this point.
    hide();
    if (exec() != QDialog::Accepted || !stage2_) return false;
    return runPrinter();
}

// Without marked days nothing opens. With wait false the window is only shown and the call returns
// at once; neither the printer run nor the JPEG file follows then, as both come after exec().
void PrintWindow::openFor(Mode mode, const MarkedDays& marked, bool wait) {
    if (marked.days.empty()) return;
    if (!wait) start(mode, marked);
    else if (mode == Mode::Export) MarkierteTagealsJPGBildexportieren(marked);
    else MarkierteTermineDrucken(marked);
}

bool PrintWindow::MarkierteTagealsJPGBildexportieren(const MarkedDays& marked) {
    start(Mode::Export, marked);
    hide();
    if (exec() != QDialog::Accepted) return false;
    // A name from the hook is used exactly as given, while a typed one gets ".jpg" if it has no
    // suffix. This window has closed by now, so the file dialog belongs to its parent.
    const QString name =
        hooks_.jpegFileName
            ? hooks_.jpegFileName()
            : withSuffix(QFileDialog::getSaveFileName(
                             parentWidget(), kExportCaption,
                             suggestedFile(QStandardPaths::PicturesLocation, QStringLiteral("Kalender.jpg")),
                             kJpegFilter),
                         QStringLiteral("jpg"));
    // No name means the user cancelled, which needs no message, unlike a failed write.
    if (name.isEmpty()) return false;
    if (!writeJpeg(name)) {
        showMessage(this, hooks_.message,
                    QStringLiteral("Die Datei „%1“ konnte nicht geschrieben werden.").arg(name));
        return false;
    }
    return true;
}

// ------------------------------------------------------------------------------------------------ lists

bool printTodoPadWithDialog(QWidget* parent, const QString& text, const PrinterSetup& hook) {
    // One text serves as both the print job's name and the heading on the page.
    return printListWithDialog(parent, kTodoPrintTitle, kTodoPrintTitle, asLines(text), hook);
}

bool printNoteWithDialog(QWidget* parent, const QString& caption, const QString& text,
                         const PrinterSetup& hook) {
    const QString title = QStringLiteral("Zeitfalter: ") + caption;
    return printListWithDialog(parent, title, title, asLines(text), hook);
}

// Prints the list first and then writes it as a text file for `open` to show. An empty list or a
// cancelled print returns false and leaves the file untouched.
bool printYearlyWithDialog(QWidget* parent, const std::vector<YearlyItem>& items, int year,
                           const QString& dataDir, const std::function<void(const QString&)>& open,
                           const PrinterSetup& hook, const std::function<void(const QString&)>& message) {
    if (items.empty()) return false;
    const YearlyPrint y = yearlyPrint(items, year);
    if (!printListWithDialog(parent, yearlyJobTitle(year), y.title, y.printed, hook)) return false;
    const QString path = QDir(dataDir).filePath(kYearlyTextFileName);
    // The list is already on paper here, so a failed write brings a message but still returns
    // true, and `open` is not called for a file that was not written.
    if (auto st = writeLines(path, y.textList); !st) {
        showMessage(parent, message, st.error());
        return true;
    }
    if (open) open(path);
    return true;
}

} // namespace zf
