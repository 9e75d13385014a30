#pragma once
// YearOverviewWindow: the year overview window. It paints through the display side's year overview onto a
// picture of its own (at the screen's pixel ratio) and shows the magnifier while a mouse button is held;
// going to a day and keeping the first month are the main window's business, reached through hooks.
#include "display/displaysession.h"
#include "display/yearoverview.h"
#include "storage/settings.h"

#include <QImage>
#include <QWidget>
#include <functional>

class QPushButton;

namespace zf {

struct YearOverviewHooks {
    // JumpToDate: the main window goes to this day (whole day number); the overview closes itself.
    std::function<void(int day)> jumpToDate;
    // The first month (year * 12 + month - 1) changed; the main window keeps it as BtnJUe_Tag.
    std::function<void(int firstMonth)> firstMonthChanged;
    // The window's placement in the settings record changed (at every close): write its section.
    std::function<void(SettingsSection)> writeSettings;
    // A message for the user (a design file that could not be loaded); empty: a message box.
    std::function<void(const QString&)> message;
};

inline const QString kYearOverviewCaption = QStringLiteral(
    "Zeitfalter Jahresübersicht (mit dem Mausrad oder mit den Pfeiltasten links/rechts scrollen. "
    "[F5]=Heute)");

class YearOverviewWindow : public QWidget {
public:
    // storedFirstMonth: BtnJUe_Tag; used when above 0, else two months before today's month.
    YearOverviewWindow(DisplaySession& display, int storedFirstMonth, YearOverviewHooks hooks = {},
                       QWidget* parent = nullptr);
    ~YearOverviewWindow() override;

    // The "Jahr" button, F12 and the right drag on the day list: shows the window beside the main window.
    void showBesideMainWindow();

    int firstMonth() const { return firstMonth_; }
    void setFirstMonth(int counter);
    // The periodic design reload while the window is visible: the year overview's design file is read again
    // when it changed, and everything is painted again.
    void reloadDesign();
    // Entries, filters or the main design changed: paint everything again.
    void refresh();

    YearOverviewGeometry geometryNow() const;
    const Magnifier& magnifier() const { return magnifier_; }
    // The entries painted on the overview, apart from the day list's.
    const HitMap& hits() const { return hits_; }
    // The overview as painted last, at the window's pixel ratio.
    const QImage& picture() const { return picture_; }
    QPushButton* previousButton() const { return BtnZurueck; }
    QPushButton* nextButton() const { return BtnVor; }

protected:
    void paintEvent(QPaintEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void showEvent(QShowEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void wheelEvent(QWheelEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;

private:
    void onShow();
    void step(int months);
    void today();
    void magnify(QPoint pos);
    void placeButtons();
    int buttonWidth() const;
    void applyPlacement();
    void paintPicture();
    YearPaintInput input() const;

    DisplaySession& display_;
    YearOverviewHooks hooks_;
    int listener_ = 0;
    int firstMonth_ = 0;
    int wheelRest_ = 0; // wheel turn short of a notch, in eighths of a degree
    bool placed_ = false;
    QImage picture_;
    bool pictureValid_ = false;
    HitMap hits_;
    PaintCache fonts_;
    Magnifier magnifier_;

    QPushButton* BtnZurueck = nullptr;
    QPushButton* BtnVor = nullptr;
};

} // namespace zf
