#pragma once
// The information window: the program's version, its folders and the libraries it is built on. Shown from the
// tool bar, and now and then at the first show of a run, closing itself after a minute.
#include "storage/datadir.h"

#include <QDialog>
#include <QTimer>

#include <functional>

class QLabel;
class QTreeWidget;

namespace zf {

// At the first show of a run without automatic synchronisation, once in 52 runs. `roll` is a number from 0
// to 51.
inline bool infoWindowAtStart(bool firstShow, bool autoSync, int roll) {
    return firstShow && !autoSync && roll == 0;
}

class InfoWindow : public QDialog {
public:
    InfoWindow(Paths paths, std::function<void(const QString&)> openFolder, QWidget* parent = nullptr);

    // Modal; closes itself after `closeAfterMs` (0: never) unless the user closed it before.
    void showInfo(int closeAfterMs = 0, bool wait = true);

    QLabel* versionLabel() const { return version_; }
    QTreeWidget* componentList() const { return components_; }
    const QTimer& closeTimer() const { return closeTimer_; }

    void done(int r) override;

private:
    Paths paths_;
    std::function<void(const QString&)> openFolder_;
    QLabel* version_ = nullptr;
    QTreeWidget* components_ = nullptr;
    QTimer closeTimer_;
};

} // namespace zf
