/*
 * Keeps the entry categories as an ordered list in which position ties everything together: line i
 * of the names file pairs with line i of the colour file, and row i is category number i + 1.
 * CategoryStore moves the list between memory and the two files; a failed load leaves a reason
 * behind that makes save refuse until a later load clears it. KategorienVerwaltung edits its own
 * copy of the list and hands the result back through apply(), so saving and publishing are up to
 * the caller. The free functions derive from the list what the editor, tool bar and menu show.
 */
#include "storage/categories.h"

#include "storage/atomicfile.h"
#include "storage/textfile.h"

#include <QDir>
#include <QFileInfo>

#include <array>
#include <utility>

namespace zf {

namespace {

// Values are 0x00BBGGRR, so 255 is pure red and 16711680 (0xFF0000) pure blue. The order must
// match the names in defaultCategories(), which indexes this array once per name.
constexpr std::array<int, 6> kDefaultColours = {255, 32768, 16711680, 32896, 0, 0};

// Present but not a readable file: reading it would lose what it holds.
bool unreadable(const QString& path, QString& why) {
    // Only a folder in the file's place is caught here; other read failures come back from
    // readLines() in load().
    const QFileInfo fi(path);
    if (fi.isDir()) {
        why = QStringLiteral("Die Datei „%1“ ist ein Ordner.").arg(QDir::toNativeSeparators(path));
        return true;
    }
    return false;
}

} // namespace

KategorienListe defaultCategories() {
    const QStringList names = {QStringLiteral("Rot"),
                               QStringLiteral("Grün"),
                               QStringLiteral("Blau"),
                               QStringLiteral("Gelb"),
                               QStringLiteral("Derzeit Ausgeblendet"),
                               QStringLiteral("Sonstige")};
    KategorienListe list;
    for (int i = 0; i < names.size(); ++i)
        list.push_back({names[i], kDefaultColours[static_cast<std::size_t>(i)]});
    return list;
}

int defaultCategoryColor(int index) {
    return index >= 0 && index < static_cast<int>(kDefaultColours.size())
               ? kDefaultColours[static_cast<std::size_t>(index)]
               : 0;
}

// Number 1 gives list[0]. The pointer refers into the caller's vector, so it must not be kept
// across changes to that list.
const Kategorie* categoryOf(const KategorienListe& list, int k) {
    if (k < 1 || k > static_cast<int>(list.size())) return nullptr;
    return &list[static_cast<std::size_t>(k - 1)];
}

int moreCategoryCount(const KategorienListe& list) {
    return std::max(0, static_cast<int>(list.size()) - kToolbarCategories);
}

std::vector<bool> moreCategoryChecks(const QString& hint, int itemCount) {
    std::vector<bool> checks(static_cast<std::size_t>(std::max(itemCount, 0)), true);
    // A hint of another length belongs to a different number of items and cannot be matched up, so
    // all stay checked. With three items "101" gives on, off, on, while "10" gives three times on.
    // A negative itemCount also ends here, with an empty result.
    if (hint.size() != itemCount) return checks;
    for (int i = 0; i < itemCount; ++i) checks[static_cast<std::size_t>(i)] = hint[i] == u'1';
    return checks;
}

QString moreCategoryHint(const std::vector<bool>& checks) {
    QString h;
    for (bool on : checks) h += on ? u'1' : u'0';
    return h;
}

PublishedCategories publishCategories(const KategorienListe& list) {
    PublishedCategories p;
    // This extra first entry shifts the names by one, so the index of a choice equals the category
    // number. Both editor lists need it to stay parallel.
    p.editorChoices << QStringLiteral("Keine Kategorie");
    p.editorColours.push_back(0);
    for (std::size_t i = 0; i < list.size(); ++i) {
        p.editorChoices << list[i].name;
        p.editorColours.push_back(list[i].color);
        // With six categories, indexes 0 to 3 go to the tool bar and 4 and 5 to the menu.
        if (i < static_cast<std::size_t>(kToolbarCategories)) p.toolbarColours.push_back(list[i].color);
        else {
            p.moreMenuItems << list[i].name;
            p.moreMenuChecked.push_back(true);
        }
    }
    return p;
}

// ---------------------------------------------------------------------------------------------- the files

CategoryStore::CategoryStore(QString dataDir) : dataDir_(std::move(dataDir)) {}

QString CategoryStore::namesPath() const { return QDir(dataDir_).filePath(namesFileName()); }
QString CategoryStore::coloursPath() const { return QDir(dataDir_).filePath(coloursFileName()); }

Result<bool> CategoryStore::load(KategorienListe& list) {
    const QString names = namesPath();
    const QString colours = coloursPath();
    // A missing names file holds nothing that saving could destroy, so an earlier block is lifted
    // as well.
    if (!QFileInfo::exists(names)) {
        blockReason_.clear();
        return false;
    }
    // Every failure below must return through this lambda: the stored reason is what isBlocked()
    // tests, and without it save() would overwrite a file whose content was never read.
    auto block = [&](const QString& why) -> Error {
        blockReason_ =
            QStringLiteral("%1 Die Kategorien werden nicht überschrieben, solange die Datei nicht gelesen "
                           "werden kann.")
                .arg(why);
        return Error{blockReason_};
    };
    QString why;
    if (unreadable(names, why)) return block(why);
    auto nameLines = readLines(names);
    if (!nameLines) return block(nameLines.error());

    QStringList colourLines;
    const bool haveColours = QFileInfo::exists(colours);
    if (haveColours) {
        if (unreadable(colours, why)) return block(why);
        auto c = readLines(colours);
        if (!c) return block(c.error());
        colourLines = std::move(*c);
    } else {
        // Adds no more colours than there are names; names from the seventh on find no line below
        // and get 0.
        for (int i = 0; i < nameLines->size() && i < static_cast<int>(kDefaultColours.size()); ++i)
            colourLines << QString::number(kDefaultColours[static_cast<std::size_t>(i)]);
    }

    KategorienListe out;
    for (int i = 0; i < nameLines->size(); ++i) {
        int color = 0;
        if (i < colourLines.size()) {
            bool ok = false;
            // Base 10 is fixed, so " 255 " is read as 255, but "0xFF" fails and leaves the colour
            // at 0.
            const int v = QStringView(colourLines[i]).trimmed().toInt(&ok, 10);
            if (ok) color = v;
        }
        out.push_back({(*nameLines)[i], color});
    }
    // The caller's list is replaced only once both files have been read, so no error path leaves
    // it half changed.
    list = std::move(out);
    blockReason_.clear();
    return true;
}

Status CategoryStore::save(const KategorienListe& list, const WriteOptions& opt) {
    if (isBlocked()) return Error{blockReason_};
    QStringList names, colours;
    for (const Kategorie& k : list) {
        // A line break would split one category into two.
        QString n = k.name;
        // The colour file would also slip out of step, since every later name would move down a
        // line while its colour stayed.
        n.replace(u'\r', u' ');
        n.replace(u'\n', u' ');
        names << n;
        colours << QString::number(k.color);
    }
    if (!makePrivateFolders(dataDir_))
        return Error{QStringLiteral("Der Ordner „%1“ kann nicht angelegt werden.")
                         .arg(QDir::toNativeSeparators(dataDir_))};
    // If the names cannot be written, the colour file is not touched.
    if (auto st = writeLines(namesPath(), names, opt); !st) return st;
    return writeLines(coloursPath(), colours, opt);
}

// --------------------------------------------------------------------------------------- administration

KategorienVerwaltung::KategorienVerwaltung(KategorienListe list, int defaultCategory)
    : list_(std::move(list)), default_(defaultCategory) {}

// A row outside the list clears the selection, which turns the commands that need one into no-ops
// returning false.
void KategorienVerwaltung::select(int row) {
    selected_ = row >= 0 && row < static_cast<int>(list_.size()) ? row : -1;
}

void KategorienVerwaltung::add(const QString& name) {
    list_.push_back({name, 0});
    selected_ = static_cast<int>(list_.size()) - 1;
    changed_ = true;
}

bool KategorienVerwaltung::remove() {
    if (!hasSelection()) return false;
    list_.erase(list_.begin() + selected_);
    // Removing the last of three rows (index 2) selects index 1; removing the only row gives -1,
    // no selection. default_ is a position and keeps its number, here and when rows are moved.
    if (selected_ >= static_cast<int>(list_.size())) selected_ = static_cast<int>(list_.size()) - 1;
    changed_ = true;
    return true;
}

bool KategorienVerwaltung::moveUp() {
    if (!hasSelection() || selected_ == 0) return false;
    std::swap(list_[static_cast<std::size_t>(selected_)], list_[static_cast<std::size_t>(selected_ - 1)]);
    --selected_;
    changed_ = true;
    return true;
}

bool KategorienVerwaltung::moveDown() {
    if (!hasSelection() || selected_ + 1 >= static_cast<int>(list_.size())) return false;
    std::swap(list_[static_cast<std::size_t>(selected_)], list_[static_cast<std::size_t>(selected_ + 1)]);
    ++selected_;
    changed_ = true;
    return true;
}

bool KategorienVerwaltung::rename(const QString& name) {
    if (!hasSelection()) return false;
    list_[static_cast<std::size_t>(selected_)].name = name;
    changed_ = true;
    return true;
}

bool KategorienVerwaltung::setColor(int color) {
    if (!hasSelection()) return false;
    list_[static_cast<std::size_t>(selected_)].color = color;
    changed_ = true;
    return true;
}

int KategorienVerwaltung::selectedColor() const {
    return hasSelection() ? list_[static_cast<std::size_t>(selected_)].color : 0;
}

bool KategorienVerwaltung::setDefault() {
    if (!hasSelection()) return false;
    // Stored 1-based, so row 0 becomes 1 and 0 stays free for "no default", as resetDefault() sets
    // it.
    default_ = selected_ + 1;
    changed_ = true;
    return true;
}

KategorienVerwaltung::Applied KategorienVerwaltung::apply() {
    // The flag is cleared on handing out the copies, whatever the caller's saving then yields;
    // list and selection stay for further editing.
    changed_ = false;
    return Applied{list_, default_};
}

} // namespace zf
