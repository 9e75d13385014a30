/*
 * Writes the XML bodies of the WebDAV requests and reads multistatus answers into DavResponse
 * values. Reading is a descent over one shared QXmlStreamReader, from parseMultistatus() through
 * readResponse() and readPropstat() to readProp(). Each step must consume its element up to the
 * end tag, because its caller goes on with the next sibling from there. Malformed XML is not
 * handled on the way down: the reader keeps the error, the loops end, and parseMultistatus() asks
 * for it once at the end. The writing functions share Body, which declares the namespaces and owns
 * the bytes.
 */
#include "caldav/davxml.h"

#include <QXmlStreamReader>
#include <QXmlStreamWriter>

namespace zf::caldav {

namespace {

const QString kDav = QStringLiteral("DAV:");
const QString kCal = QStringLiteral("urn:ietf:params:xml:ns:caldav");

int statusOf(const QString& line) {
    // "HTTP/1.1 404 Not Found"
    const QStringList parts = line.simplified().split(u' ');
    // For "HTTP/1.1 404 Not Found" the second part gives 404. A line without a readable number
    // gives 0, which readPropstat() does not take for success.
    return parts.size() >= 2 ? parts[1].toInt() : 0;
}

// Compares the namespace and not the prefix, since each server chooses its own prefixes.
bool is(const QXmlStreamReader& r, const QString& ns, QLatin1String name) {
    return r.namespaceUri() == ns && r.name() == name;
}

// The text of the current element; nested elements are skipped.
QString textOf(QXmlStreamReader& r) {
    return r.readElementText(QXmlStreamReader::SkipChildElements).trimmed();
}

// The first <href> inside the current element.
QString hrefIn(QXmlStreamReader& r) {
    QString href;
    // The loop goes on after the first href has been found, so that the reader ends at the end tag
    // of the surrounding element.
    while (r.readNextStartElement()) {
        if (href.isEmpty() && is(r, kDav, QLatin1String("href"))) href = textOf(r);
        else r.skipCurrentElement();
    }
    return href;
}

// Expects the reader on the start of <prop> and leaves it on the matching end. Unknown properties
// are skipped whole, so their children are not mistaken for properties.
void readProp(QXmlStreamReader& r, DavResponse& p) {
    while (r.readNextStartElement()) {
        if (is(r, kDav, QLatin1String("resourcetype"))) {
            while (r.readNextStartElement()) {
                if (is(r, kDav, QLatin1String("collection"))) p.isCollection = true;
                else if (is(r, kCal, QLatin1String("calendar"))) p.isCalendar = true;
                else if (is(r, kDav, QLatin1String("principal"))) p.isPrincipal = true;
                // Runs for known types as well, as setting a flag consumes nothing. The flags are
                // independent: a calendar normally names both collection and calendar.
                r.skipCurrentElement();
            }
        } else if (is(r, kDav, QLatin1String("displayname"))) {
            p.displayName = textOf(r);
        } else if (is(r, kDav, QLatin1String("getetag"))) {
            p.etag = textOf(r);
        } else if (is(r, kDav, QLatin1String("sync-token"))) {
            p.syncToken = textOf(r);
        } else if (is(r, kDav, QLatin1String("current-user-principal"))) {
            p.principalHref = hrefIn(r);
        } else if (is(r, kCal, QLatin1String("calendar-home-set"))) {
            p.calendarHomeHref = hrefIn(r);
        } else if (is(r, kCal, QLatin1String("supported-calendar-component-set"))) {
            // Assigned even when it stays empty: a set that names nothing differs from nullopt,
            // where the server did not send the property. Names are put in upper case for
            // comparing.
            QStringList names;
            while (r.readNextStartElement()) {
                if (is(r, kCal, QLatin1String("comp")))
                    names << r.attributes().value(QLatin1String("name")).toString().toUpper();
                r.skipCurrentElement();
            }
            p.components = names;
        } else if (is(r, kDav, QLatin1String("supported-report-set"))) {
            // <supported-report><report><sync-collection/></report></supported-report>
            int depth = 1;
            // Counts open elements instead of expecting a fixed nesting. It starts at 1 for the
            // set itself, reaches 4 at sync-collection in the form above, and the set's own end
            // tag brings it to 0. atEnd() also ends the loop on broken XML.
            while (depth > 0 && !r.atEnd()) {
                const auto token = r.readNext();
                if (token == QXmlStreamReader::StartElement) {
                    ++depth;
                    if (is(r, kDav, QLatin1String("sync-collection"))) p.offersSyncCollection = true;
                } else if (token == QXmlStreamReader::EndElement) {
                    --depth;
                }
            }
        } else if (is(r, kCal, QLatin1String("calendar-data"))) {
            // Not trimmed, unlike the other texts, so the calendar object stays as the reader
            // delivers it. An empty element still gives a value, distinct from a missing one.
            p.calendarData = r.readElementText(QXmlStreamReader::SkipChildElements).toUtf8();
        } else {
            r.skipCurrentElement();
        }
    }
}

void readPropstat(QXmlStreamReader& r, DavResponse& out) {
    // Collected apart from the result, because the status may follow the properties and only then
    // decides whether they count.
    DavResponse found;
    int status = 0;
    while (r.readNextStartElement()) {
        if (is(r, kDav, QLatin1String("prop"))) readProp(r, found);
        else if (is(r, kDav, QLatin1String("status"))) status = statusOf(textOf(r));
        else r.skipCurrentElement();
    }
    // 200 / 100 is 2 and passes, 404 / 100 is 4 and is dropped, as is a propstat without a status,
    // which leaves 0.
    if (status / 100 != 2) return;
    // Only what came with success counts.
    out.isCollection |= found.isCollection;
    out.isCalendar |= found.isCalendar;
    out.isPrincipal |= found.isPrincipal;
    out.offersSyncCollection |= found.offersSyncCollection;
    // A response can hold several successful propstats; one that lacks a text must not erase what
    // an earlier one brought.
    if (!found.displayName.isEmpty()) out.displayName = found.displayName;
    if (!found.etag.isEmpty()) out.etag = found.etag;
    if (!found.syncToken.isEmpty()) out.syncToken = found.syncToken;
    if (!found.principalHref.isEmpty()) out.principalHref = found.principalHref;
    if (!found.calendarHomeHref.isEmpty()) out.calendarHomeHref = found.calendarHomeHref;
    // Here presence decides and not content, so an empty component set is taken over too.
    if (found.components) out.components = found.components;
    if (found.calendarData) out.calendarData = found.calendarData;
}

DavResponse readResponse(QXmlStreamReader& r) {
    DavResponse out;
    while (r.readNextStartElement()) {
        if (is(r, kDav, QLatin1String("href"))) {
            // Only the first href names the response; further ones are skipped.
            if (out.href.isEmpty()) out.href = textOf(r);
            else r.skipCurrentElement();
        } else if (is(r, kDav, QLatin1String("status"))) {
            // Replaces the default of 200, so a removed member can be told from a present one.
            out.status = statusOf(textOf(r));
        } else if (is(r, kDav, QLatin1String("propstat"))) {
            readPropstat(r, out);
        } else {
            r.skipCurrentElement();
        }
    }
    return out;
}

Error notMultistatus(const QString& why) {
    return Error{
        QStringLiteral("Die Antwort des CalDAV-Servers ist kein lesbares WebDAV-Dokument (%1).").arg(why)};
}

class Body {
public:
    Body() : w_(&bytes_) {
        w_.writeStartDocument();
        // Written before the first element, so both declarations land on the root and the prefixes
        // hold for the whole document.
        w_.writeNamespace(kDav, QStringLiteral("d"));
        w_.writeNamespace(kCal, QStringLiteral("c"));
    }
    QXmlStreamWriter& w() { return w_; }
    QByteArray done() {
        // Also closes elements that are still open. Nothing may be written after done().
        w_.writeEndDocument();
        return bytes_;
    }
    // Writes the elements empty, which asks for the properties by name. The namespaces are passed
    // as pointers and used only during the call.
    void props(std::initializer_list<std::pair<const QString*, const char*>> names) {
        w_.writeStartElement(kDav, QStringLiteral("prop"));
        for (const auto& [ns, name] : names) w_.writeEmptyElement(*ns, QLatin1String(name));
        w_.writeEndElement();
    }

private:
    // Must be declared before w_, which writes into it from its construction on.
    QByteArray bytes_;
    QXmlStreamWriter w_;
};

} // namespace

Result<Multistatus> parseMultistatus(const QByteArray& xml) {
    QXmlStreamReader r(xml);
    Multistatus out;
    bool root = false;
    while (!r.atEnd()) {
        const auto token = r.readNext();
        // A document type can stand only before the root element, so testing here, before the
        // descent begins, is enough.
        if (token == QXmlStreamReader::DTD || token == QXmlStreamReader::EntityReference)
            return notMultistatus(QStringLiteral("DTD"));
        if (token != QXmlStreamReader::StartElement) continue;
        // The name of the foreign root goes into the message, for instance "html" when a web page
        // was answered.
        if (!is(r, kDav, QLatin1String("multistatus"))) return notMultistatus(r.name().toString());
        root = true;
        while (r.readNextStartElement()) {
            if (is(r, kDav, QLatin1String("response"))) out.responses.push_back(readResponse(r));
            else if (is(r, kDav, QLatin1String("sync-token"))) out.syncToken = textOf(r);
            else r.skipCurrentElement();
        }
        break;
    }
    // Asked after the descent and before anything is returned: a body cut off halfway has already
    // filled some responses, and taken as complete it would hide the rest.
    if (r.hasError()) return notMultistatus(r.errorString());
    if (!root) return notMultistatus(QStringLiteral("leer"));
    return out;
}

QByteArray propfindDiscovery() {
    Body b;
    b.w().writeStartElement(kDav, QStringLiteral("propfind"));
    // One question suits every kind of address: what a resource lacks comes back in a propstat
    // without success, which readPropstat() drops.
    b.props({{&kDav, "resourcetype"},
             {&kDav, "displayname"},
             {&kDav, "current-user-principal"},
             {&kCal, "calendar-home-set"},
             {&kCal, "supported-calendar-component-set"},
             {&kDav, "supported-report-set"},
             {&kDav, "sync-token"}});
    b.w().writeEndElement();
    return b.done();
}

QByteArray propfindEtag() {
    Body b;
    b.w().writeStartElement(kDav, QStringLiteral("propfind"));
    b.props({{&kDav, "getetag"}});
    b.w().writeEndElement();
    return b.done();
}

QByteArray syncCollection(const QString& token) {
    Body b;
    b.w().writeStartElement(kDav, QStringLiteral("sync-collection"));
    // An empty token still writes the element, which asks the server for the complete listing.
    // Level 1 below limits the answer to direct members.
    b.w().writeTextElement(kDav, QStringLiteral("sync-token"), token);
    b.w().writeTextElement(kDav, QStringLiteral("sync-level"), QStringLiteral("1"));
    b.props({{&kDav, "getetag"}});
    b.w().writeEndElement();
    return b.done();
}

QByteArray calendarQueryEtags() {
    Body b;
    auto& w = b.w();
    w.writeStartElement(kCal, QStringLiteral("calendar-query"));
    b.props({{&kDav, "getetag"}});
    w.writeStartElement(kCal, QStringLiteral("filter"));
    // The filter holds no inner component, so it matches any calendar object, and events and tasks
    // come in one answer.
    w.writeStartElement(kCal, QStringLiteral("comp-filter"));
    w.writeAttribute(QStringLiteral("name"), QStringLiteral("VCALENDAR"));
    w.writeEndElement();
    w.writeEndElement();
    w.writeEndElement();
    return b.done();
}

QByteArray calendarMultiget(const QStringList& hrefs) {
    Body b;
    auto& w = b.w();
    w.writeStartElement(kCal, QStringLiteral("calendar-multiget"));
    b.props({{&kDav, "getetag"}, {&kCal, "calendar-data"}});
    // Written in the form the caller passes; the writer escapes characters such as "&".
    for (const QString& h : hrefs) w.writeTextElement(kDav, QStringLiteral("href"), h);
    w.writeEndElement();
    return b.done();
}

QByteArray proppatchDisplayName(const QString& name) {
    Body b;
    auto& w = b.w();
    w.writeStartElement(kDav, QStringLiteral("propertyupdate"));
    w.writeStartElement(kDav, QStringLiteral("set"));
    // Written by hand because props() writes names only and this property carries a value.
    w.writeStartElement(kDav, QStringLiteral("prop"));
    w.writeTextElement(kDav, QStringLiteral("displayname"), name);
    w.writeEndElement();
    w.writeEndElement();
    w.writeEndElement();
    return b.done();
}

} // namespace zf::caldav
