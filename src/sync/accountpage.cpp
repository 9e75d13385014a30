#include "sync/accountpage.h"

#include "sync/protocol.h"

namespace zf {

QUrl accountPageUrl(const QString& host, const QString& accessKey, bool useSSL) {
    // The key is a path segment, as in the exchange's own requests.
    return QUrl(baseAddress(host, useSSL) + QString::fromLatin1(QUrl::toPercentEncoding(accessKey)));
}

} // namespace zf
