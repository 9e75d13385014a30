#pragma once
// The names of the "*.txt" files of the data directory, for the note symbol of each day.
#include <QSet>
#include <QString>

namespace zf {

class NoteFileList {
public:
    void scan(const QString& dataDir);
    // A note file just created.
    void add(const QString& fileName);
    void remove(const QString& fileName);
    void clear() { names_.clear(); }
    // The day's note file "yyyy-mm-dd.txt", compared without regard to case.
    bool hasNoteFor(int wholeDay) const;
    bool contains(const QString& fileName) const { return names_.contains(fileName.toLower()); }
    int size() const { return static_cast<int>(names_.size()); }

private:
    QSet<QString> names_; // lower case
};

} // namespace zf
