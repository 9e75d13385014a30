#pragma once
// The bar above the day list with today's date ("   Dienstag, 15.12.2026") or, while the pointer is over a
// day, what the interaction shows there; a click goes to today.
#include <QDate>
#include <QLabel>

namespace zf {

class TodayLabel : public QLabel {
    Q_OBJECT
public:
    explicit TodayLabel(QWidget* parent = nullptr);

    void showToday(const QDate& today);
    // `colour` in the designs' 0x00BBGGRR form.
    void showText(const QString& text, unsigned colour);

signals:
    void clicked();

protected:
    void mouseReleaseEvent(QMouseEvent* e) override;
};

} // namespace zf
