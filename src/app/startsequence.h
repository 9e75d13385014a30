#pragma once
// StartSequence: the main window's start: the session opened with the window's questions, what the command
// line asks for (the autostart mark, a file to import), and the show sequence that runs at the first show,
// after a restore from the minimised state and at each new day. Steps that change the window ask it.
#include "app/showsequence.h"

#include <QString>

namespace zf {

class MainWindow;

class StartSequence {
public:
    explicit StartSequence(MainWindow& w);

    // Opens the session; false (the reason was said) when the program cannot start.
    bool openSession();
    void readArguments();
    // The show sequence; false when a step ended the start. With `deferring`, what changes nothing on screen
    // waits for finish(), so that the first frame comes sooner.
    bool run(bool deferring = false) { return sequence_.run(deferring); }
    bool hasDeferred() const { return sequence_.hasDeferred(); }
    bool finish() { return sequence_.runDeferred(); }
    const ShowSequence& sequence() const { return sequence_; }
    bool newDataDirectory() const { return newDataDirectory_; }

private:
    void build();
    bool loadCategories();
    bool loadEntries();
    bool autoBackup();
    // The information window now and then at the first show.
    bool infoAtStart();

    MainWindow& w_;
    ShowSequence sequence_;
    QString importFile_;
    bool newDataDirectory_ = false;
};

} // namespace zf
