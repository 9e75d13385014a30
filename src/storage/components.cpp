/*
 * Lists the bundled libraries and the program version; Qt and libzip are asked at run time,
 * simdjson's version is fixed at compile time.
 */
#include "storage/components.h"

#include <QtGlobal>
#include <simdjson.h>
#include <zip.h>

namespace zf {

// Two steps, so that the argument is expanded before # quotes it.
#define ZF_STRINGIFY2(x) #x
#define ZF_STRINGIFY(x) ZF_STRINGIFY2(x)

QList<Component> components() {
    return {
        {QStringLiteral("Qt"), QString::fromLatin1(qVersion()), QStringLiteral("LGPL-3.0-only"),
         QStringLiteral("https://www.qt.io/")},
        {QStringLiteral("simdjson"), QStringLiteral(ZF_STRINGIFY(SIMDJSON_VERSION)),
         QStringLiteral("Apache-2.0"), QStringLiteral("https://simdjson.org/")},
        {QStringLiteral("libzip"), QString::fromLatin1(zip_libzip_version()), QStringLiteral("BSD-3-Clause"),
         QStringLiteral("https://libzip.org/")},
    };
}

} // namespace zf

namespace zf {
QString programVersion() { return QStringLiteral(ZF_PROGRAM_VERSION); }
} // namespace zf
