/*
 * Turns links, files and folders into URLs and passes them through one shared check to the opener
 * the caller supplies.
 */
#include "platform/shellopen.h"

#include <QFileInfo>

namespace zf::platform {

namespace {

Status openUrl(const QUrl& url, UrlOpener open) {
    const bool missing = url.isLocalFile() && !QFileInfo::exists(url.toLocalFile());
    // The opener is tested and called last, so it runs only for a URL that passed; a null one is
    // an error.
    if (!url.isValid() || url.isEmpty() || missing || !open || !open(url)) return Error{openErrorText()};
    return {};
}

} // namespace

QUrl linkUrl(const QString& link) { return QUrl::fromUserInput(link); }

Status openLink(const QString& link, UrlOpener open) { return openUrl(linkUrl(link), open); }

Status openFile(const QString& path, UrlOpener open) {
    if (path.isEmpty()) return Error{openErrorText()};
    return openUrl(QUrl::fromLocalFile(path), open);
}

Status openFolder(const QString& dir, UrlOpener open) {
    if (!QFileInfo(dir).isDir())
        return Error{QStringLiteral("Der Ordner [") + dir + QStringLiteral("] wurde nicht gefunden.")};
    QString shown = dir;
    // "/tmp/" becomes "/tmp", but "/" stays: chopped, it would be an empty path, which openFile
    // refuses.
    if (shown.endsWith(u'/') && shown.size() > 1) shown.chop(1);
    (void)openFile(shown, open);
    return {};
}

} // namespace zf::platform
