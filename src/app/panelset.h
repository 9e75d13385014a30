#pragma once
// PanelSet: the main window's panels: the task panel and the to-do pad in the side panel, and the yearly and
// series list pages in their tabs. Made once when the window is set up, with hooks into its routing.
namespace zf {

class MainWindow;
class TaskPanel;
class ToDoPad;
class YearlyListPage;
class SeriesListPage;

class PanelSet {
public:
    explicit PanelSet(MainWindow& w);

    TaskPanel* taskPanel() const { return taskPanel_; }
    ToDoPad* todoPad() const { return todoPad_; }
    YearlyListPage* yearlyList() const { return yearlyList_; }
    SeriesListPage* seriesList() const { return seriesList_; }

private:
    MainWindow& w_;
    TaskPanel* taskPanel_ = nullptr;
    ToDoPad* todoPad_ = nullptr;
    YearlyListPage* yearlyList_ = nullptr;
    SeriesListPage* seriesList_ = nullptr;
};

} // namespace zf
