#pragma once
// Every command that keys, menus and buttons of the main window start. The window dispatches them with a
// switch without a default, so a new command does not compile warning-free until the window handles it.
namespace zf {

enum class Command {
    // Keys of the main window
    NewTask,
    ToggleAllFilters,
    ToggleNormalEntries,
    ToggleCategory, // arg: category 1 ... 10
    OpenDataDir,
    OpenProgramDir,
    MarkAll,
    FocusTodo,
    SyncNow,
    DataContent,
    BackupZip,
    NextDesign,
    Help,
    Escape,
    Today,
    GoToDate,
    Settings,
    SettingsButton, // F10: the button gets the focus first
    YearOverview,
    NewSearch,
    SearchOrContinue, // F3: the window knows whether the search holds results

    // Day menu
    NewAppointment,
    NewMultiDay,
    NewYearly,
    NewSeries,
    NewHoliday,
    DayNote,
    SortEntries,
    DayColour,
    PrintDays,
    DaysAsText,
    NotesDocument,
    ExportJpg,
    ExportEntries,
    CopyDays,

    // Entry menu
    Edit,
    Delete,
    Done,
    Duplicate,
    ExportEntry, // index: the entry

    // Date panel: the go-to window's date := date, its button gets the focus
    SetGoToDate,
};

// A readable name for test messages and logs; nothing dispatches on it.
const char* commandName(Command c);

} // namespace zf
