// Day notes and the to-do pad: any file reads; a note once saved reads back as saved.
#include "editing/notes.h"
#include "core/notefiles.h"
#include "fuzzutil.h"

// One input serves as the day note and as the to-do file at once, in a folder of its own for the
// run.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QString dir = zf::fuzz::freshDir(QStringLiteral("notes"));
    const QByteArray input = zf::fuzz::bytes(data, size);
    constexpr double kDay = 45293; // 2.1.2024
    zf::fuzz::put(zf::noteFilePath(dir, kDay), input);
    zf::fuzz::put(dir + zf::kTodoFileName, input);

    zf::TodoFile todo(dir);
    (void)todo.load();
    zf::NoteFileList notes;
    // The scan has to follow the put above, or the list could not hold the file for day 45293.
    notes.scan(dir);
    if (!notes.hasNoteFor(int(kDay))) zf::fuzz::broken("the note file is not listed");

    auto first = zf::loadDayNote(dir, kDay);
    if (!first) return 0;
    if (!zf::saveDayNote(dir, kDay, *first, notes)) return 0;
    auto second = zf::loadDayNote(dir, kDay);
    if (!second) zf::fuzz::broken("a saved note does not read back");
    if (!zf::saveDayNote(dir, kDay, *second, notes)) return 0;
    auto third = zf::loadDayNote(dir, kDay);
    // The first reading is left out of the comparison: it comes from arbitrary bytes, which saving
    // may store in another form.
    if (!third || *third != *second) zf::fuzz::broken("a saved note changes on reading");
    return 0;
}
