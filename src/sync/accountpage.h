#pragma once
// The account's pages in the web browser.
#include <QString>
#include <QUrl>

namespace zf {

// The management page of the account: on the scheme the account talks to its server with, since a local
// server set up without TLS has no https page.
QUrl accountPageUrl(const QString& host, const QString& accessKey, bool useSSL);

} // namespace zf
