#pragma once
// The session's display side, for the programs that paint: the two designs and the paint settings. The paint
// settings follow the session's settings; listeners hear of it within the session's applySettings.
#include "display/design.h"
#include "display/paint.h"
#include "session/session.h"

#include <functional>
#include <utility>
#include <vector>

namespace zf {

class DisplaySession {
public:
    explicit DisplaySession(Session& session);
    ~DisplaySession();
    DisplaySession(const DisplaySession&) = delete;
    DisplaySession& operator=(const DisplaySession&) = delete;

    Session& session() { return session_; }
    const Session& session() const { return session_; }

    const Designs& designs() const { return designs_; }
    Designs& designs() { return designs_; }
    const PaintSettings& paintSettings() const { return paint_; }

    // The design choice of the program folder with `name` selected (the first when it is not there). The
    // choice's failure is the program's: without any design nothing can be painted.
    Result<DesignAuswahl> designChoice(const QString& name) const;
    // Loads the main design; the record's CBDesign_Hint becomes its name. A file that cannot be read keeps
    // the last good design (the error says why). The caller lays out again: listeners are not told.
    Status setMainDesign(const QString& name);
    Status setYearOverviewDesign();

    // Called after the paint settings followed a change of the session's settings; returns an id for
    // removeListener.
    int addListener(std::function<void()> listener);
    void removeListener(int id);

private:
    void recompute();
    void notify();

    Session& session_;
    int sessionListener_ = 0;
    Designs designs_;
    PaintSettings paint_;
    std::vector<std::pair<int, std::function<void()>>> listeners_;
    int nextListener_ = 1;
};

} // namespace zf
