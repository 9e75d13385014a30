#pragma once
// The entry categories: Kategorien.dat (names) and KategorienFarben.dat (colours), one line per category.
// A category is known by its 1-based position only; entries keep their number when the list changes.
#include "core/result.h"
#include "storage/atomicfile.h"

#include <QString>
#include <QStringList>
#include <vector>

namespace zf {

struct Kategorie {
    QString name;
    int color = 0; // 0x00BBGGRR
    friend bool operator==(const Kategorie&, const Kategorie&) = default;
};
using KategorienListe = std::vector<Kategorie>;

// "Rot", "Grün", "Blau", "Gelb", "Derzeit Ausgeblendet", "Sonstige" with their colours: the first-run list.
KategorienListe defaultCategories();
// Colours for a list read without colour file: the default colours for the first six, then 0.
int defaultCategoryColor(int index);

// Category number k (1-based) of the list; nullptr for 0 and for numbers past the end.
const Kategorie* categoryOf(const KategorienListe& list, int k);

// The first four categories have tool-bar toggles; the rest are items of the more-categories menu.
inline constexpr int kToolbarCategories = 4;
int moreCategoryCount(const KategorienListe& list);
// MehrKat_Hint: one check mark per menu item when the hint has exactly that many characters ("1" checked),
// otherwise every item checked.
std::vector<bool> moreCategoryChecks(const QString& hint, int itemCount);
QString moreCategoryHint(const std::vector<bool>& checks);

// What applying the list publishes to the rest of the program.
struct PublishedCategories {
    QStringList editorChoices;         // "Keine Kategorie", then the names: the index is the number
    std::vector<int> editorColours;    // colour per choice, 0 for "Keine Kategorie"
    QStringList moreMenuItems;         // names from the fifth category on
    std::vector<bool> moreMenuChecked; // all checked after applying
    std::vector<int> toolbarColours;   // categories 1 to 4, as far as they exist
};
PublishedCategories publishCategories(const KategorienListe& list);

class CategoryStore {
public:
    explicit CategoryStore(QString dataDir);

    static QString namesFileName() { return QStringLiteral("Kategorien.dat"); }
    static QString coloursFileName() { return QStringLiteral("KategorienFarben.dat"); }
    QString namesPath() const;
    QString coloursPath() const;

    // Without Kategorien.dat nothing is read and `list` stays as it is (false). Otherwise the list is
    // replaced by the names, coloured from the colour file: a line that is no decimal number, or a missing
    // line, gives 0; without the colour file the default colours are used. A file that exists but cannot be
    // read leaves the list as it is, is an error, and blocks saving until a later load succeeds.
    Result<bool> load(KategorienListe& list);
    // Both files, one line per category, CR LF.
    Status save(const KategorienListe& list, const WriteOptions& opt = {});

    bool isBlocked() const { return !blockReason_.isEmpty(); }
    const QString& blockReason() const { return blockReason_; }

private:
    QString dataDir_;
    QString blockReason_;
};

// The page "Kategorien": the commands work on a copy; nothing reaches the program until apply().
class KategorienVerwaltung {
public:
    KategorienVerwaltung(KategorienListe list, int defaultCategory);

    const KategorienListe& list() const { return list_; }
    int selected() const { return selected_; } // 0-based row, -1 none
    void select(int row);
    // LBKat_Tag as edited here.
    int defaultCategory() const { return default_; }

    // "hinzufügen": appended with colour 0 and selected.
    void add(const QString& name);
    // "löschen": the selected row; the row below (or the new last one) becomes selected.
    bool remove();
    // "nach oben" / "nach unten": the moved row stays selected; nothing at the ends.
    bool moveUp();
    bool moveDown();
    // "Titel ändern" and "Farbe ändern" on the selected row.
    bool rename(const QString& name);
    bool setColor(int color);
    // The colour the colour choice starts with.
    int selectedColor() const;
    // "Als Standard für neue Termine setzen" / "Standard zurücksetzen".
    bool setDefault();
    void resetDefault() {
        default_ = 0;
        changed_ = true;
    }

    bool changed() const { return changed_; }
    // "Änderungen übernehmen": what the caller publishes and saves, and LBKat_Tag.
    struct Applied {
        KategorienListe list;
        int defaultCategory = 0;
    };
    Applied apply();

private:
    bool hasSelection() const { return selected_ >= 0 && selected_ < static_cast<int>(list_.size()); }

    KategorienListe list_;
    int selected_ = -1;
    int default_ = 0;
    bool changed_ = false;
};

} // namespace zf
