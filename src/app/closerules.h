#pragma once
// Closing, hiding to the tray and restoring the main window as plain rules: the window asks them what to do
// and performs the answer.
#include <QString>

#include <functional>
#include <optional>

namespace zf {

inline QString eggTimerCloseQuestion() {
    return QStringLiteral("Die Eieruhr läuft noch - wollen Sie Zeitfalter wirklich beenden?");
}

// What the close query looks at.
struct CloseQueryInput {
    bool hiddenInTray = false;
    bool fromTrayCommand = false; // "Beenden" in the tray menu
    bool minimizeOnClose = false; // MinimizeOnClose_Checked
    bool eggTimerRunning = false;
    bool syncActive = false; // SynchronisationAktiv_Checked
    bool syncPending = false;
    bool syncRunning = false;
};

enum class CloseAction { Allow, Refuse, HideToTray };

struct CloseQueryOutcome {
    CloseAction action = CloseAction::Allow;
    bool askedEggTimer = false;
    // Synchronise before the window closes.
    bool synchronise = false;
    // The window goes out of sight while that last synchronisation runs.
    bool hideWhileSynchronising = false;
    // The egg-timer question was answered No: a later close is no longer the tray command.
    bool forgetTrayCommand = false;
    friend bool operator==(const CloseQueryOutcome&, const CloseQueryOutcome&) = default;
};

// Yes/No question; true is Yes.
using CloseQuestion = std::function<bool(const QString&)>;
CloseQueryOutcome closeQuery(const CloseQueryInput& in, const CloseQuestion& ask);

// How hiding works on this desktop: into the tray, or minimised when there is no tray.
enum class HideKind { Tray, Minimise };
inline HideKind hideKind(bool trayAvailable) { return trayAvailable ? HideKind::Tray : HideKind::Minimise; }

// The main window's run state around hiding and restoring.
class TrayRunState {
public:
    bool hiddenInTray() const { return hidden_; }
    bool startedByAutostart() const { return autostart_; }
    bool closeFromTrayCommand() const { return trayCommand_; }
    // The real left edge while the window is parked off screen.
    int keptLeft() const { return keptLeft_; }

    void markStartedByAutostart() { autostart_ = true; }
    void trayCommandBeenden() { trayCommand_ = true; }
    void forgetTrayCommand() { trayCommand_ = false; }
    void hidden() { hidden_ = true; }
    void activated() { hidden_ = false; }

    // Start minimised only when started by the autostart entry.
    bool startMinimised(bool startminimizedChecked) const { return startminimizedChecked && autostart_; }
    // Keeps the current left edge (unless already parked) and returns the parked one.
    int park(int currentLeft);
    // Restoring: the autostart mark goes and the window counts as activated (a desktop without a window
    // manager may never report the activation). Returns the left edge to move back to when parked.
    std::optional<int> restore(int currentLeft);

private:
    bool hidden_ = false;
    bool autostart_ = false;
    bool trayCommand_ = false;
    int keptLeft_ = 0;
};

// The mouse-edge watch: the edge of welcherRand_ItemIndex (0 left, 1 right, 2 top, 3 bottom) is reached
// within two pixels of the screen's border.
bool mouseEdgeReached(int edgeIndex, int x, int y, int screenWidth, int screenHeight);

struct MouseEdgeOutcome {
    bool restore = false; // bring the main window back from the tray
    bool stopWatch = false;
    bool showEggTimer = false; // the egg timer window to the front
};
MouseEdgeOutcome mouseEdgeTick(bool edgeReached, bool hiddenInTray, bool eggTimerRunningHidden);

} // namespace zf
