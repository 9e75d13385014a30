// Hostile and odd answers: a DTD, hrefs that leave the origin, statuses per response.
#include "caldav/davhttp.h"
#include "caldav/davxml.h"

#include <gtest/gtest.h>

namespace zf::caldav {
namespace {

// An entity declared in a DTD, a login page in place of the answer, an empty body and a body that
// breaks off: each has to be an error, not a result without responses.
TEST(DavXml, DocumentsWithADtdOrAnotherRootAreRefused) {
    const char* refused[] = {
        "<?xml version=\"1.0\"?><!DOCTYPE m [<!ENTITY a \"aaaa\">]><d:multistatus "
        "xmlns:d=\"DAV:\">&a;</d:multistatus>",
        "<html><body>Anmeldung</body></html>",
        "",
        "<d:multistatus xmlns:d=\"DAV:\"><d:response>",
    };
    for (const char* xml : refused) EXPECT_FALSE(parseMultistatus(QByteArray(xml)).ok()) << xml;
}

// The first response has two propstat blocks. The one with 200 supplies name and type; the one
// with 404 names VTODO, which must not be taken as a supported component. The second response has
// no properties, just a status of its own, as a server reports a member that is gone.
TEST(DavXml, OnlyPropertiesThatCameWithSuccessCount) {
    const QByteArray xml =
        "<d:multistatus xmlns:d=\"DAV:\" "
        "xmlns:c=\"urn:ietf:params:xml:ns:caldav\"><d:response><d:href>/k/</d:href>"
        "<d:propstat><d:prop><d:displayname>Privat</d:displayname><d:resourcetype><d:collection/><c:calendar/"
        ">"
        "</d:resourcetype></d:prop><d:status>HTTP/1.1 200 OK</d:status></d:propstat><d:propstat><d:prop>"
        "<c:supported-calendar-component-set><c:comp "
        "name=\"VTODO\"/></c:supported-calendar-component-set></d:prop>"
        "<d:status>HTTP/1.1 404 Not Found</d:status></d:propstat></d:response><d:response><d:href>/k/weg.ics"
        "</d:href><d:status>HTTP/1.1 404 Not Found</d:status></d:response><d:sync-token>t2</d:sync-token>"
        "</d:multistatus>";
    auto ms = parseMultistatus(xml);
    ASSERT_TRUE(ms.ok()) << ms.error().toStdString();
    ASSERT_EQ(ms->responses.size(), 2u);
    EXPECT_TRUE(ms->responses[0].isCalendar);
    EXPECT_EQ(ms->responses[0].displayName, QStringLiteral("Privat"));
    // Unset, not an empty list: the server gave no valid answer about components.
    EXPECT_FALSE(ms->responses[0].components.has_value());
    EXPECT_EQ(ms->responses[1].status, 404);
    EXPECT_EQ(ms->syncToken, QStringLiteral("t2"));
}

// The origin is scheme, host and port, and the path is free: three steps up from /cal/anna/privat/
// reach the root, so /etc/passwd on the same host is accepted. Another host, scheme or port is
// refused, and so is a login within the address.
TEST(DavHttp, HrefsStayWithinTheOrigin) {
    const QUrl base(QStringLiteral("https://dav.example.org/cal/anna/privat/"));
    const struct {
        const char* href;
        const char* want; // empty: refused
    } cases[] = {
        {"/cal/anna/privat/a.ics", "https://dav.example.org/cal/anna/privat/a.ics"},
        {"b.ics", "https://dav.example.org/cal/anna/privat/b.ics"},
        {"../../../etc/passwd", "https://dav.example.org/etc/passwd"},
        {"https://evil.example.net/cal/a.ics", ""},
        {"http://dav.example.org/cal/a.ics", ""},
        {"https://dav.example.org:8443/a.ics", ""},
        {"https://anna:pw@dav.example.org/a.ics", ""},
        {"//evil.example.net/a.ics", ""},
        {"", ""},
    };
    for (const auto& c : cases) {
        const auto got = resolveHref(base, QString::fromLatin1(c.href), base);
        // value_or turns a wrong refusal into an empty address, so the comparison fails with both
        // texts instead of reading an unset optional.
        if (*c.want == 0) EXPECT_FALSE(got.has_value()) << c.href;
        else EXPECT_EQ(got.value_or(QUrl()).toString(), QString::fromLatin1(c.want)) << c.href;
    }
}

// Plain http passes for the loopback address and localhost. The last case has the right scheme but
// no host.
TEST(DavHttp, PlainHttpOnlyForThisMachine) {
    const struct {
        const char* url;
        bool ok;
    } cases[] = {{"https://dav.example.org/", true},   {"http://127.0.0.1:5232/", true},
                 {"http://localhost/", true},          {"http://dav.example.org/", false},
                 {"webcal://dav.example.org/", false}, {"https:///", false}};
    for (const auto& c : cases)
        EXPECT_EQ(checkServerUrl(QUrl(QString::fromLatin1(c.url))).ok(), c.ok) << c.url;
}

} // namespace
} // namespace zf::caldav
