#pragma once
// What the fuzz targets share: the input as Qt bytes, a private folder for readers that take a path, and a
// hard stop when a property of the reader does not hold.
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace zf::fuzz {

inline QByteArray bytes(const std::uint8_t* data, std::size_t size) {
    return QByteArray(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
}

// Removed when the fuzzer ends normally; scripts/fuzz points TMPDIR into the fuzz build.
inline const QString& scratchDir() {
    static QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/zf-fuzz-XXXXXX"));
    static const QString path = dir.path() + u'/';
    return path;
}

// A fresh, empty folder below the scratch folder.
inline QString freshDir(const QString& name) {
    const QString path = scratchDir() + name + u'/';
    QDir(path).removeRecursively();
    QDir().mkpath(path);
    return path;
}

inline void put(const QString& path, const QByteArray& content) {
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) std::abort();
    f.write(content);
}

// A finding that is no crash: the reader broke one of its promises.
[[noreturn]] inline void broken(const char* what) {
    std::fprintf(stderr, "fuzz property failed: %s\n", what);
    std::abort();
}

} // namespace zf::fuzz
