/*
 * Turns a Command into its enumerator's spelling through one switch, with no state and no table
 * that depends on the order of the enumerators.
 */
#include "editing/commands.h"

namespace zf {

// The result is a string literal: it lives as long as the program, and the caller must not free or
// change it.
const char* commandName(Command c) {
    using C = Command;
    // There is no default, so a compiler that warns about unhandled enumerators points here when a
    // Command is added. A renamed enumerator needs its string changed by hand, as nothing ties the
    // two together.
    switch (c) {
    case C::NewTask: return "NewTask";
    case C::ToggleAllFilters: return "ToggleAllFilters";
    case C::ToggleNormalEntries: return "ToggleNormalEntries";
    case C::ToggleCategory: return "ToggleCategory";
    case C::OpenDataDir: return "OpenDataDir";
    case C::OpenProgramDir: return "OpenProgramDir";
    case C::MarkAll: return "MarkAll";
    case C::FocusTodo: return "FocusTodo";
    case C::SyncNow: return "SyncNow";
    case C::DataContent: return "DataContent";
    case C::BackupZip: return "BackupZip";
    case C::NextDesign: return "NextDesign";
    case C::Help: return "Help";
    case C::Escape: return "Escape";
    case C::Today: return "Today";
    case C::GoToDate: return "GoToDate";
    case C::Settings: return "Settings";
    case C::SettingsButton: return "SettingsButton";
    case C::YearOverview: return "YearOverview";
    case C::NewSearch: return "NewSearch";
    case C::SearchOrContinue: return "SearchOrContinue";
    case C::NewAppointment: return "NewAppointment";
    case C::NewMultiDay: return "NewMultiDay";
    case C::NewYearly: return "NewYearly";
    case C::NewSeries: return "NewSeries";
    case C::NewHoliday: return "NewHoliday";
    case C::DayNote: return "DayNote";
    case C::SortEntries: return "SortEntries";
    case C::DayColour: return "DayColour";
    case C::PrintDays: return "PrintDays";
    case C::DaysAsText: return "DaysAsText";
    case C::NotesDocument: return "NotesDocument";
    case C::ExportJpg: return "ExportJpg";
    case C::ExportEntries: return "ExportEntries";
    case C::CopyDays: return "CopyDays";
    case C::Edit: return "Edit";
    case C::Delete: return "Delete";
    case C::Done: return "Done";
    case C::Duplicate: return "Duplicate";
    case C::ExportEntry: return "ExportEntry";
    case C::SetGoToDate: return "SetGoToDate";
    }
    // Reached only by a value that matches no case, such as an integer cast to Command, so the
    // caller gets a printable string and never a null pointer.
    return "?";
}

} // namespace zf
