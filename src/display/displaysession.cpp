/*
 * Holds a session's paint settings and its two designs, and passes settings changes on to its own
 * listeners. The constructor computes the settings once, then registers a callback that recomputes
 * before it notifies, so listeners find current values. The session must outlive this object,
 * whose destructor unregisters that callback.
 */
#include "display/displaysession.h"

#include <algorithm>

namespace zf {

DisplaySession::DisplaySession(Session& session) : session_(session) {
    recompute();
    sessionListener_ = session_.addSettingsListener([this](const SettingsRecord&) {
        recompute();
        notify();
    });
}

DisplaySession::~DisplaySession() { session_.removeSettingsListener(sessionListener_); }

void DisplaySession::recompute() {
    // Replaces the whole record, so the flag below must be set afterwards.
    paint_ = PaintSettings::from(session_.settings());
    // The moon symbols follow the same flags as the day's special days, which the tool may set for a run.
    paint_.andereSpezielleTage = session_.holidaySource().special;
}

Result<DesignAuswahl> DisplaySession::designChoice(const QString& name) const {
    return fillDesignList(session_.paths().program, name);
}

Status DisplaySession::setMainDesign(const QString& name) {
    // The hint is stored before loading and stays even if the load fails.
    session_.settings().Form1.CBDesign_Hint = name;
    return setDesignFromFile(session_.paths().program, name, DesignZiel::Haupt, designs_);
}

Status DisplaySession::setYearOverviewDesign() {
    return setDesignFromFile(session_.paths().program, kJahresuebersichtDesign, DesignZiel::Jahresuebersicht,
                             designs_);
}

int DisplaySession::addListener(std::function<void()> listener) {
    const int id = nextListener_++;
    listeners_.emplace_back(id, std::move(listener));
    return id;
}

void DisplaySession::removeListener(int id) {
    std::erase_if(listeners_, [id](const auto& l) { return l.first == id; });
}

void DisplaySession::notify() {
    // Iterating over a copy lets a callback add or remove listeners. The check skips one removed
    // during this round; one added waits for the next.
    const auto listeners = listeners_;
    for (const auto& [id, fn] : listeners)
        if (std::any_of(listeners_.begin(), listeners_.end(),
                        [id = id](const auto& l) { return l.first == id; }))
            fn();
}

} // namespace zf
