/*
 * Converts between packed 0x00BBGGRR values and Qt colours, and keeps the custom colour slots in
 * step with a text file. Loading parses the file into slots and also remembers its raw lines.
 * Saving renders the slots to text again and compares that with the remembered lines, so an
 * unchanged set costs no write.
 */
#include "display/farben.h"

#include "storage/textfile.h"

#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QPalette>

namespace zf {

namespace {

// Windows system colour indices to the nearest palette role.
QColor systemColor(int index) {
    // Without an application object a default-constructed palette is used, so the lookup still
    // yields colours.
    const QPalette pal = QGuiApplication::instance() ? QGuiApplication::palette() : QPalette();
    switch (index) {
    case 5: return pal.color(QPalette::Base);             // window
    case 6: return pal.color(QPalette::Mid);              // window frame
    case 7:                                               // menu text
    case 8: return pal.color(QPalette::Text);             // window text
    case 13: return pal.color(QPalette::Highlight);       // highlight
    case 14: return pal.color(QPalette::HighlightedText); // highlight text
    case 15: return pal.color(QPalette::Button);          // button face
    case 16: return pal.color(QPalette::Dark);            // button shadow
    case 17: return pal.color(QPalette::PlaceholderText); // grey text
    case 18: return pal.color(QPalette::ButtonText);      // button text
    case 20: return pal.color(QPalette::Light);           // button highlight
    case 23: return pal.color(QPalette::ToolTipText);     // info text
    case 24: return pal.color(QPalette::ToolTipBase);     // info background
    default: return pal.color(QPalette::Window);          // 0..4 and the rest: window-like areas
    }
}

} // namespace

// Red sits in the lowest byte: 0x77E2FF gives red 0xFF, green 0xE2, blue 0x77.
QColor toQColor(TColor c) {
    if ((c >> 24) == 0xFF) return systemColor(static_cast<int>(c & 0xFF));
    return QColor(static_cast<int>(c & 0xFF), static_cast<int>((c >> 8) & 0xFF),
                  static_cast<int>((c >> 16) & 0xFF));
}

// Alpha is dropped and the top byte stays 0, so the result can't be mistaken for a system colour
// by toQColor.
TColor fromQColor(const QColor& c) {
    const QColor rgb = c.toRgb();
    return static_cast<TColor>(rgb.red()) | (static_cast<TColor>(rgb.green()) << 8) |
           (static_cast<TColor>(rgb.blue()) << 16);
}

QString farbenIniPath(const QString& dataDir) { return QDir(dataDir).filePath(QStringLiteral("Farben.ini")); }

void CustomColors::load(const QString& dataDir) {
    // Everything is reset first, so the early returns leave empty slots and no remembered lines;
    // the next saveIfChanged then writes the file.
    colors.fill(kEmpty);
    loadedLines_.clear();
    const QString path = farbenIniPath(dataDir);
    if (!QFileInfo::exists(path)) return;
    auto read = readLines(path);
    if (!read) return;
    loadedLines_ = *read;
    for (const QString& line : loadedLines_) {
        const qsizetype eq = line.indexOf(u'=');
        if (eq < 0) continue;
        const QString key = line.left(eq).trimmed();
        // The length check makes key[5] below safe to read.
        if (key.size() != 6 || !key.startsWith(QStringLiteral("Color"), Qt::CaseInsensitive)) continue;
        const int slot = key[5].toUpper().unicode() - u'A';
        if (slot < 0 || slot >= kCount) continue;
        QString value = line.mid(eq + 1).trimmed();
        if (value.startsWith(QStringLiteral("0x"), Qt::CaseInsensitive)) value = value.mid(2);
        else if (value.startsWith(u'$')) value = value.mid(1);
        bool ok = false;
        const qulonglong v = value.toULongLong(&ok, 16);
        // A value that doesn't parse or exceeds 32 bits leaves the slot as it was; of several
        // valid lines for one slot the last wins.
        if (ok && v <= 0xFFFFFFFFull) colors[static_cast<std::size_t>(slot)] = static_cast<TColor>(v);
    }
}

QStringList CustomColors::lines() const {
    QStringList out;
    for (int i = 0; i < kCount; ++i) {
        const TColor c = colors[static_cast<std::size_t>(i)];
        // Six is a minimum width: 0xFF00000F is written as FF00000F, so system colours survive a
        // save and load.
        const QString value = c == kEmpty ? QStringLiteral("FFFFFFFF")
                                          : QStringLiteral("%1").arg(c, 6, 16, QLatin1Char('0')).toUpper();
        out.append(QStringLiteral("Color") + QChar(u'A' + i) + u'=' + value);
    }
    return out;
}

Result<bool> CustomColors::saveIfChanged(const QString& dataDir, const WriteOptions& opt) {
    const QStringList now = lines();
    if (now == loadedLines_) return false;
    const Status s = writeLines(farbenIniPath(dataDir), now, opt);
    if (!s) return Error{s.error()};
    // Updated only after a successful write, so a failed save is tried again on the next call.
    loadedLines_ = now;
    return true;
}

} // namespace zf
