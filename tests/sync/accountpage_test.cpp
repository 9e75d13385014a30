/*
 * Checks that accountPageUrl() takes the scheme from the account's TLS setting, keeps a port given
 * with the host and encodes the key as one path segment, so that "a b/c" ends as a%20b%2Fc.
 */
#include "sync/accountpage.h"

#include <gtest/gtest.h>

using namespace zf;

TEST(AccountPage, FollowsTheAccountsChoiceOfTls) {
    struct Case {
        const char* host;
        const char* key;
        bool tls;
        const char* url;
    } cases[] = {
        {"sync.zeitfalter.de", "KEY1", true, "https://sync.zeitfalter.de/ZefOnline/KEY1"},
        {"127.0.0.1:8080", "KEY1", false, "http://127.0.0.1:8080/ZefOnline/KEY1"},
        {"localhost", "a b/c", false, "http://localhost/ZefOnline/a%20b%2Fc"},
        {"sync.example.org:8443", "K", true, "https://sync.example.org:8443/ZefOnline/K"},
    };
    // FullyEncoded matters: the default form would show %20 as a blank.
    for (const Case& c : cases)
        EXPECT_EQ(accountPageUrl(QString::fromUtf8(c.host), QString::fromUtf8(c.key), c.tls)
                      .toString(QUrl::FullyEncoded)
                      .toStdString(),
                  c.url)
            << c.host;
}
