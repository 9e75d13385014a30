#pragma once
// INI text: sections in file order, keys in section order, CR LF. Our own reader and writer, because the
// settings file must keep its keys and values unescaped (QSettings writes its own dialect).
#include "core/result.h"
#include "storage/atomicfile.h"

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <vector>

namespace zf {

// What the windows show for any failure of the settings file; the detailed text is in the Status.
inline QString iniFailureText() { return QStringLiteral("oh error"); }

struct IniEntry {
    QString key;   // empty for a kept line that is no key=value pair (a comment, say)
    QString value; // the value, or the whole kept line
};

struct IniSection {
    QString name; // "" for lines before the first section header
    std::vector<IniEntry> entries;
};

// The parsed text, independent of any file. Section and key names compare without regard to case, as INI
// files on Windows do; their spelling in the file is kept.
class IniDocument {
public:
    // Never fails: lines that are neither header nor key=value are kept as they are; blank lines are dropped.
    // A repeated section continues the first one; of repeated keys the first counts.
    static IniDocument parse(const QString& text);
    // Sections separated by a blank line, every line ended by CR LF.
    QString toText() const;

    const std::vector<IniSection>& sections() const { return sections_; }
    QStringList sectionNames() const;
    bool hasSection(const QString& section) const;
    const IniSection* section(const QString& section) const;
    QStringList keys(const QString& section) const;
    std::optional<QString> value(const QString& section, const QString& key) const;
    QString value(const QString& section, const QString& key, const QString& fallback) const {
        return value(section, key).value_or(fallback);
    }

    // Replaces the first occurrence or appends the key (and the section) at the end.
    void setValue(const QString& section, const QString& key, const QString& value);
    bool removeKey(const QString& section, const QString& key);
    bool removeSection(const QString& section);
    bool isEmpty() const { return sections_.empty(); }

    friend bool operator==(const IniDocument& a, const IniDocument& b) { return a.toText() == b.toText(); }

private:
    static constexpr std::size_t kNone = static_cast<std::size_t>(-1);
    std::size_t find(const QString& section) const;
    std::size_t addSection(const QString& name);
    void addEntry(std::size_t section, IniEntry entry);
    void reindexKeys(std::size_t section);

    std::vector<IniSection> sections_;
    // Case-folded names to positions, so that neither parsing nor a look-up searches: a file with tens of
    // thousands of sections or keys reads in time linear in its size.
    QHash<QString, std::size_t> sectionIndex_;
    std::vector<QHash<QString, std::size_t>> keyIndex_; // per section: key -> its first entry
};

// How a value is written: as it is, unless it would not read back so (surrounding blanks, surrounding
// quotes), then in double quotes. Line breaks cannot live in an INI line and become blanks.
QString iniEncodeValue(const QString& value);
// The reverse: blanks around the value dropped, one pair of surrounding double quotes removed.
QString iniDecodeValue(QStringView raw);

// One INI file on disk, held in memory. Reading reloads first when the file changed on disk (size, time or
// identity); every change is written at once, atomically, as UTF-8 without byte-order mark. A file that
// exists but cannot be read blocks all writing until it can be read again, so that it is never overwritten
// unseen.
class IniFile {
public:
    explicit IniFile(QString path);

    const QString& path() const { return path_; }

    // Reads the file now. A missing file is an empty document.
    Status reload();
    // Reloads when the file changed since the last read or write (or while blocked).
    Status refresh();

    // The document as of the last refresh.
    const IniDocument& document() const { return doc_; }
    // Refreshes, then looks up.
    Result<std::optional<QString>> read(const QString& section, const QString& key);
    Result<IniDocument> readDocument();

    // Refreshes, applies the change to the document and writes the file (creating missing folders).
    Status change(const std::function<void(IniDocument&)>& edit, const WriteOptions& opt = {});
    Status write(const QString& section, const QString& key, const QString& value,
                 const WriteOptions& opt = {});
    // Replaces the whole file content.
    Status replace(const IniDocument& doc, const WriteOptions& opt = {});

    bool isBlocked() const { return !blockReason_.isEmpty(); }
    const QString& blockReason() const { return blockReason_; }

    // What identifies one version of the file on disk.
    struct Stamp {
        bool exists = false;
        qint64 size = 0;
        qint64 mtimeNs = 0;
        quint64 inode = 0;
        quint64 device = 0;
        friend bool operator==(const Stamp&, const Stamp&) = default;
    };

private:
    Status save(const WriteOptions& opt);

    QString path_;
    IniDocument doc_;
    Stamp stamp_;
    QByteArray bytes_; // the file's bytes as last read or written
    bool loaded_ = false;
    QString blockReason_;
};

} // namespace zf
