/*
 * Turns the window's state into decisions and returns them as plain values; the caller carries
 * them out. Closing is decided by the first case that applies, so the order of the tests matters.
 * The tray state keeps the real left edge between parking and restoring, and the mouse-edge tick
 * works on a flag saying whether the edge was touched.
 */
#include "app/closerules.h"

#include "storage/settings.h"

namespace zf {

CloseQueryOutcome closeQuery(const CloseQueryInput& in, const CloseQuestion& ask) {
    CloseQueryOutcome out;
    const bool pending = in.syncActive && in.syncPending;
    // Hidden: the request comes from the tray menu, a second instance or the desktop; no questions.
    if (in.hiddenInTray) {
        out.synchronise = pending && !in.syncRunning;
        return out;
    }
    // The tray command skips this case; otherwise "Beenden" would merely hide a visible window.
    if (!in.fromTrayCommand && in.minimizeOnClose) {
        out.action = CloseAction::HideToTray;
        return out;
    }
    if (in.eggTimerRunning) {
        out.askedEggTimer = true;
        // Without a question callback the answer counts as No, and the close is refused.
        if (!ask || !ask(eggTimerCloseQuestion())) {
            out.action = CloseAction::Refuse;
            out.forgetTrayCommand = true;
            return out;
        }
    }
    if (pending) {
        out.synchronise = true;
        out.hideWhileSynchronising = true;
    }
    return out;
}

int TrayRunState::park(int currentLeft) {
    // Parking twice must not overwrite the real edge: park(120) keeps 120, park(kParkedLeft)
    // leaves it, and restore(kParkedLeft) returns 120.
    if (currentLeft != kParkedLeft) keptLeft_ = currentLeft;
    return kParkedLeft;
}

std::optional<int> TrayRunState::restore(int currentLeft) {
    autostart_ = false;
    hidden_ = false;
    if (currentLeft == kParkedLeft) return keptLeft_;
    return std::nullopt;
}

bool mouseEdgeReached(int edgeIndex, int x, int y, int screenWidth, int screenHeight) {
    switch (edgeIndex) {
    case 0: return x < 2;
    // Width 1920 gives x > 1917, so columns 1918 and 1919 count, two pixels as on the left.
    case 1: return x > screenWidth - 3;
    case 2: return y < 2;
    case 3: return y > screenHeight - 3;
    default: return false;
    }
}

MouseEdgeOutcome mouseEdgeTick(bool edgeReached, bool hiddenInTray, bool eggTimerRunningHidden) {
    MouseEdgeOutcome out;
    if (!edgeReached) return out;
    if (hiddenInTray) {
        out.restore = true;
        // The watch stays for the egg timer, whose hidden window the next touch brings back.
        out.stopWatch = !eggTimerRunningHidden;
    } else if (eggTimerRunningHidden) {
        // With the main window already visible, showing the egg timer is the last thing the watch
        // has to do.
        out.stopWatch = true;
        out.showEggTimer = true;
    }
    return out;
}

} // namespace zf
