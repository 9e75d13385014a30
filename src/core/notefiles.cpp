/*
 * Keeps the directory's note names in memory, so that asking about a day needs no file access.
 */
#include "core/notefiles.h"

#include "core/datetime.h"

#include <QDir>

namespace zf {

void NoteFileList::scan(const QString& dataDir) {
    // A scan replaces the earlier names, including those entered through add.
    names_.clear();
    const QStringList files =
        QDir(dataDir).entryList({QStringLiteral("*.txt")}, QDir::Files | QDir::Hidden, QDir::NoSort);
    // Lower-cased here and in add and remove, so lookups match whatever the case.
    for (const QString& f : files) names_.insert(f.toLower());
}

void NoteFileList::add(const QString& fileName) { names_.insert(fileName.toLower()); }

void NoteFileList::remove(const QString& fileName) { names_.remove(fileName.toLower()); }

bool NoteFileList::hasNoteFor(int wholeDay) const {
    if (names_.isEmpty()) return false;
    return names_.contains(isoDateText(wholeDay) + QStringLiteral(".txt"));
}

} // namespace zf
