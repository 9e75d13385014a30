#pragma once
// Opening a link or a file with the desktop's default program, and the message when that fails.
// The opening itself is Qt Gui's QDesktopServices::openUrl; this library links Qt Core only (the tool links
// it too), so the programs with a desktop hand that function in.
#include "core/result.h"

#include <QString>
#include <QUrl>

namespace zf::platform {

// What the user is told when a link or a file cannot be opened.
inline QString openErrorText() { return QStringLiteral("Fehler e5953"); }

// Hands a URL to the desktop; true when the desktop took it.
using UrlOpener = bool (*)(const QUrl&);

// A link as the user typed it into an entry: a web or mail address, an absolute path or a file: URL.
QUrl linkUrl(const QString& link);

// Opens `link` with the desktop's default program. A local file that does not exist is reported without
// asking the desktop, whose helper would start only to fail where nobody sees it.
Status openLink(const QString& link, UrlOpener open);
// The same for the local file (or folder) at `path`.
Status openFile(const QString& path, UrlOpener open);
// A folder in the desktop's file manager; refused with a German message when it is not there. Once found, a
// desktop that fails to show it leaves the user nothing to act on: that is not reported.
Status openFolder(const QString& dir, UrlOpener open);

} // namespace zf::platform
