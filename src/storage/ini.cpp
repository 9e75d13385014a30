/*
 * Keeps settings as sections of key and value lines, in memory and on disk. IniDocument holds the
 * parsed text with name indexes beside it, and the two have to change together. IniFile ties one
 * document to a file's bytes and stamp: reads go through refresh(), which loads the file again
 * when it looks changed, and edits refresh, alter the document and save it whole. A file that is
 * found but cannot be read blocks both, so that its contents are not overwritten.
 */
#include "storage/ini.h"

#include "storage/textfile.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <utility>

namespace zf {

namespace {

bool sameName(const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) == 0; }

// The form under which names are indexed: equal exactly when sameName holds.
QString foldedName(const QString& name) { return name.toCaseFolded(); }

QString nativePath(const QString& p) { return QDir::toNativeSeparators(p); }

// Inode and device tell a file that was replaced by a new one even when size and time agree.
// stat() follows links, so a linked file is judged by its target.
IniFile::Stamp stampOf(const QString& path) {
    IniFile::Stamp s;
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0) return s;
    s.exists = true;
    s.size = st.st_size;
    s.mtimeNs = qint64(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec;
    s.inode = st.st_ino;
    s.device = st.st_dev;
    return s;
}

} // namespace

QString iniEncodeValue(const QString& value) {
    QString v = value;
    // The pair goes first so that a CR LF between two words becomes one blank, not two.
    v.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
    v.replace(u'\r', u' ');
    v.replace(u'\n', u' ');
    // Reading trims the value and takes off one pair of quotes. Blanks at the ends, or quotes that
    // belong to the value, would be lost without an extra pair around them.
    const bool blanksAround = !v.isEmpty() && (v.front().isSpace() || v.back().isSpace());
    const bool quotedLook = v.size() >= 2 && v.front() == u'"' && v.back() == u'"';
    if (blanksAround || quotedLook) return u'"' + v + u'"';
    return v;
}

QString iniDecodeValue(QStringView raw) {
    QStringView v = raw.trimmed();
    if (v.size() >= 2 && v.front() == u'"' && v.back() == u'"') v = v.sliced(1, v.size() - 2);
    return v.toString();
}

std::size_t IniDocument::find(const QString& section) const {
    return sectionIndex_.value(foldedName(section), kNone);
}

std::size_t IniDocument::addSection(const QString& name) {
    // Callers look with find() first: adding a name twice would point the index at the new, empty
    // section and hide the old one. keyIndex_ grows in step, since both vectors are addressed by
    // the same position.
    sections_.push_back(IniSection{name, {}});
    keyIndex_.emplace_back();
    const std::size_t pos = sections_.size() - 1;
    sectionIndex_.insert(foldedName(name), pos);
    return pos;
}

void IniDocument::addEntry(std::size_t section, IniEntry entry) {
    std::vector<IniEntry>& entries = sections_[section].entries;
    // Comments and other lines without a key are stored but not indexed, so value() cannot find
    // them.
    if (!entry.key.isEmpty()) {
        QHash<QString, std::size_t>& keys = keyIndex_[section];
        const QString folded = foldedName(entry.key);
        // Of repeated keys the first counts.
        if (!keys.contains(folded)) keys.insert(folded, entries.size());
    }
    entries.push_back(std::move(entry));
}

// Needed after a removal, which shifts the positions of later entries. Follows the rule of
// addEntry(): the first of repeated keys is the one indexed.
void IniDocument::reindexKeys(std::size_t section) {
    QHash<QString, std::size_t>& keys = keyIndex_[section];
    keys.clear();
    const std::vector<IniEntry>& entries = sections_[section].entries;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (entries[i].key.isEmpty()) continue;
        const QString folded = foldedName(entries[i].key);
        if (!keys.contains(folded)) keys.insert(folded, i);
    }
}

IniDocument IniDocument::parse(const QString& text) {
    IniDocument doc;
    std::size_t cur = kNone;
    for (const QString& line : splitLines(text)) {
        const QStringView t = QStringView(line).trimmed();
        if (t.isEmpty()) continue;
        // A lone "[" does not pass, so the slice below has no negative length. A section that
        // comes up again is continued, not added a second time.
        if (t.front() == u'[' && t.back() == u']') {
            const QString name = t.sliced(1, t.size() - 2).trimmed().toString();
            cur = doc.find(name);
            if (cur == kNone) cur = doc.addSection(name);
            continue;
        }
        if (cur == kNone) cur = doc.addSection(QString());
        const qsizetype eq = t.indexOf(u'=');
        const bool comment = t.front() == u';' || t.front() == u'#';
        // Comments and lines without a key before "=" are kept whole under an empty key, so that
        // toText() can write them back.
        if (eq <= 0 || comment || t.first(eq).trimmed().isEmpty()) {
            doc.addEntry(cur, IniEntry{QString(), t.toString()});
            continue;
        }
        doc.addEntry(cur, IniEntry{t.first(eq).trimmed().toString(), iniDecodeValue(t.sliced(eq + 1))});
    }
    return doc;
}

namespace {
// A key that begins with "[" and a value that ends with "]" would make the line read back as a section
// header: such a value keeps quotes, which reading takes off again.
QString encodedFor(const QString& key, const QString& value) {
    // A value already put in quotes ends with a quote, not with "]", so it does not get a second
    // pair.
    QString v = iniEncodeValue(value);
    if (key.startsWith(u'[') && v.endsWith(u']')) v = u'"' + v + u'"';
    return v;
}
} // namespace

QString IniDocument::toText() const {
    QString out;
    for (const IniSection& s : sections_) {
        // An empty nameless first section writes nothing, so no blank line may follow it.
        if (!out.isEmpty()) out += QStringLiteral("\r\n");
        // Lines before any header can only stay there when they come first.
        if (!s.name.isEmpty() || &s != &sections_.front()) out += u'[' + s.name + QStringLiteral("]\r\n");
        for (const IniEntry& e : s.entries) {
            if (e.key.isEmpty()) out += e.value;
            else out += e.key + u'=' + encodedFor(e.key, e.value);
            out += QStringLiteral("\r\n");
        }
    }
    return out;
}

QStringList IniDocument::sectionNames() const {
    QStringList names;
    for (const IniSection& s : sections_) names << s.name;
    return names;
}

const IniSection* IniDocument::section(const QString& section) const {
    const std::size_t pos = find(section);
    return pos == kNone ? nullptr : &sections_[pos];
}

bool IniDocument::hasSection(const QString& s) const { return find(s) != kNone; }

QStringList IniDocument::keys(const QString& s) const {
    QStringList out;
    if (const IniSection* sec = section(s))
        for (const IniEntry& e : sec->entries)
            if (!e.key.isEmpty()) out << e.key;
    return out;
}

// nullopt means that the section or key is missing; a key with nothing after "=" gives an empty
// text.
std::optional<QString> IniDocument::value(const QString& s, const QString& key) const {
    const std::size_t pos = find(s);
    if (pos == kNone) return std::nullopt;
    const auto it = keyIndex_[pos].constFind(foldedName(key));
    if (it == keyIndex_[pos].constEnd()) return std::nullopt;
    return sections_[pos].entries[*it].value;
}

void IniDocument::setValue(const QString& s, const QString& key, const QString& value) {
    std::size_t pos = find(s);
    if (pos == kNone) pos = addSection(s);
    const auto it = keyIndex_[pos].constFind(foldedName(key));
    if (it != keyIndex_[pos].constEnd()) {
        // Spelling and place of the existing key stay. Of repeated keys the first is altered, the
        // one value() reads.
        sections_[pos].entries[*it].value = value;
        return;
    }
    addEntry(pos, IniEntry{key, value});
}

bool IniDocument::removeKey(const QString& s, const QString& key) {
    const std::size_t pos = find(s);
    if (pos == kNone) return false;
    std::vector<IniEntry>& entries = sections_[pos].entries;
    const auto before = entries.size();
    // Repeated keys go together; if one stayed, value() would start to return it.
    std::erase_if(entries, [&](const IniEntry& e) { return !e.key.isEmpty() && sameName(e.key, key); });
    if (entries.size() == before) return false;
    reindexKeys(pos);
    return true;
}

bool IniDocument::removeSection(const QString& s) {
    if (std::erase_if(sections_, [&](const IniSection& sec) { return sameName(sec.name, s); }) == 0)
        return false;
    sectionIndex_.clear();
    // Later sections have moved up, so both indexes are rebuilt from the start.
    keyIndex_.assign(sections_.size(), {});
    for (std::size_t i = 0; i < sections_.size(); ++i) {
        sectionIndex_.insert(foldedName(sections_[i].name), i);
        reindexKeys(i);
    }
    return true;
}

IniFile::IniFile(QString path) : path_(std::move(path)) {}

Status IniFile::reload() {
    // Taken before reading: if the file changes meanwhile, this stamp no longer fits and the next
    // refresh() reads again.
    const Stamp st = stampOf(path_);
    loaded_ = true;
    // A missing file counts as an empty document, not as an error, so that a first write can
    // create it.
    if (!st.exists) {
        doc_ = IniDocument();
        bytes_.clear();
        stamp_ = st;
        blockReason_.clear();
        return {};
    }
    const QFileInfo fi(path_);
    QString why;
    QByteArray bytes;
    if (fi.isDir()) {
        why = QStringLiteral("Es ist ein Ordner.");
    } else if (!fi.isFile()) {
        // A FIFO would block the read, a link to a device would never end it.
        why = QStringLiteral("Es ist keine gewöhnliche Datei.");
    } else {
        QFile f(path_);
        if (!f.open(QIODevice::ReadOnly)) {
            why = f.errorString();
        } else {
            bytes = f.readAll();
            // A failed read can leave part of the file in `bytes`; parsed as if whole, it would
            // cost the rest at the next save.
            if (f.error() != QFileDevice::NoError) why = f.errorString();
        }
    }
    // doc_ and bytes_ keep their last good state; change() and replace() stop at the error that
    // refresh() passes on.
    if (!why.isEmpty()) {
        blockReason_ =
            QStringLiteral("Die Einstellungsdatei „%1“ kann nicht gelesen werden: %2 Sie wird nicht "
                           "überschrieben, solange sie nicht gelesen werden kann.")
                .arg(nativePath(path_), why);
        // Forget the stamp so that the next refresh tries again.
        stamp_ = Stamp();
        return Error{blockReason_};
    }
    doc_ = IniDocument::parse(decodeText(bytes));
    bytes_ = std::move(bytes);
    stamp_ = st;
    blockReason_.clear();
    return {};
}

Status IniFile::refresh() {
    if (!loaded_ || isBlocked()) return reload();
    const Stamp now = stampOf(path_);
    if (now != stamp_) return reload();
    if (!now.exists) return {};
    // File times tick in milliseconds: a same-sized rewrite right after our read can keep the stamp. While
    // the stamp is that young, compare the bytes.
    const qint64 ageMs = QDateTime::currentMSecsSinceEpoch() - now.mtimeNs / 1000000;
    // With an unchanged stamp, a file written 500 ms ago is compared and one written 3 s ago is
    // not. A time in the future gives a negative age and is compared too.
    if (ageMs > 2000) return {};
    QFile f(path_);
    if (f.open(QIODevice::ReadOnly) && f.readAll() == bytes_) return {};
    return reload();
}

Result<std::optional<QString>> IniFile::read(const QString& section, const QString& key) {
    if (auto st = refresh(); !st) return Error{st.error()};
    return doc_.value(section, key);
}

Result<IniDocument> IniFile::readDocument() {
    if (auto st = refresh(); !st) return Error{st.error()};
    return doc_;
}

Status IniFile::save(const WriteOptions& opt) {
    const QString dir = QFileInfo(path_).absolutePath();
    if (!makePrivateFolders(dir))
        return Error{
            QStringLiteral("Die Einstellungsdatei „%1“ kann nicht geschrieben werden: der Ordner „%2“ kann "
                           "nicht angelegt werden.")
                .arg(nativePath(path_), nativePath(dir))};
    const QString text = doc_.toText();
    if (auto st = writeTextFile(path_, text, opt); !st) return st;
    // refresh() compares the file with these bytes, so they must match what writeTextFile() put on
    // disk. The new stamp keeps our own write from being taken for a foreign one.
    bytes_ = encodeTextFile(text);
    stamp_ = stampOf(path_);
    return {};
}

Status IniFile::change(const std::function<void(IniDocument&)>& edit, const WriteOptions& opt) {
    // Changes made on disk by someone else are taken in first, so that they survive this write.
    if (auto st = refresh(); !st) return st;
    // A change the disk did not take is dropped, so that a later write does not carry it in unasked.
    IniDocument before = doc_;
    edit(doc_);
    Status st = save(opt);
    if (!st) doc_ = std::move(before);
    return st;
}

Status IniFile::write(const QString& section, const QString& key, const QString& value,
                      const WriteOptions& opt) {
    return change([&](IniDocument& d) { d.setValue(section, key, value); }, opt);
}

Status IniFile::replace(const IniDocument& doc, const WriteOptions& opt) {
    // What is read here gets replaced at once; the call matters for its error, which keeps an
    // unreadable file from being overwritten.
    if (auto st = refresh(); !st) return st;
    IniDocument before = std::exchange(doc_, doc);
    Status st = save(opt);
    if (!st) doc_ = std::move(before);
    return st;
}

} // namespace zf
