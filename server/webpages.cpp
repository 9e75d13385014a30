/*
 * Builds the German web pages for creating an account, signing in and managing users, and a help
 * page, each returned as a finished HTML string. The functions keep no state and check no rights:
 * the caller decides which page applies and passes in the names, the key, the message and the csrf
 * value. Each page goes through page(), which escapes the title but inserts the body as it is, so
 * a page function has to pass variable text through htmlEscape() first. The forms post back to
 * /ZefOnline/ or to the account's address below it, and a hidden field aktion tells the account's
 * forms apart.
 */
#include "webpages.h"

#include "accounts.h"

namespace zf::server {
namespace {

// The body is trusted to be HTML already. A name or message added to it without htmlEscape() would
// be read as markup by the browser.
std::string page(const std::string& title, const std::string& body) {
    return "<!DOCTYPE html>\n<html lang=\"de\"><head><meta charset=\"utf-8\"><title>" + htmlEscape(title) +
           "</title><style>body{font-family:sans-serif;max-width:40em;margin:2em auto}label{display:block;"
           "margin:.5em 0}.meldung{padding:.5em;border:1px solid #c60}</style></head><body><h1>" +
           htmlEscape(title) + "</h1>" + body + "</body></html>\n";
}

// An empty text gives no element at all, so a page shown for the first time has no empty box. The
// text is escaped here; callers pass it plain, and escaping it before would show "&amp;" to the
// reader.
std::string message(const std::string& text) {
    return text.empty() ? std::string() : "<p class=\"meldung\" id=\"meldung\">" + htmlEscape(text) + "</p>";
}

// Belongs into every form that posts, since the value comes back to the server through this field
// alone.
std::string csrfField(const std::string& csrf) {
    return "<input type=\"hidden\" name=\"csrf\" value=\"" + htmlEscape(csrf) + "\">";
}

// The label for the table of users. It follows from the name, so A_anna is shown as "Verwaltung",
// R_leser as "nur lesen" and anna as "Synchronisation".
std::string kind(const std::string& name) {
    if (isAdminUser(name)) return "Verwaltung";
    if (isReadOnlyUser(name)) return "nur lesen";
    return "Synchronisation";
}

} // namespace

// Makes a text fit for element content and for quoted attribute values, which is why both kinds of
// quotes are replaced. It works byte by byte; the bytes of UTF-8 letters such as ü match no case
// and pass unchanged. It must be applied once: "a<b" becomes "a&lt;b", and a second pass would
// turn that into "a&amp;lt;b".
std::string htmlEscape(const std::string& text) {
    std::string out;
    // Enough when nothing needs replacing; the string grows by itself when something does.
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        case '\'': out += "&#39;"; break;
        default: out += c;
        }
    }
    return out;
}

// After a refused attempt the caller can pass the name back in, so the visitor need not type it
// again; the passwords have no such way back. The limits in the fields (64 characters, at least 8
// for the password) are applied by the browser, so a request sent without the form is not bound by
// them. The signup test takes the id "anlegen" as the sign that the form is there.
std::string createPage(const std::string& csrf, const std::string& msg, const std::string& name) {
    return page(
        "Neues Konto anlegen",
        message(msg) +
            "<p>Das Konto bekommt einen Zugriffsschlüssel und einen ersten Benutzer. Dazu wird der "
            "Verwaltungszugang \"A_\" + Benutzername mit demselben Passwort angelegt.</p>"
            "<form method=\"post\" action=\"/ZefOnline/\" id=\"anlegen\">" +
            csrfField(csrf) +
            "<label>Benutzername <input name=\"benutzer\" id=\"benutzer\" required maxlength=\"64\" "
            "value=\"" +
            htmlEscape(name) +
            "\"></label><label>Passwort <input type=\"password\" name=\"passwort\" id=\"passwort\" "
            "required minlength=\"8\"></label><label>Passwort wiederholen <input type=\"password\" "
            "name=\"passwort2\" id=\"passwort2\" required minlength=\"8\"></label><button type=\"submit\" "
            "id=\"absenden\">Konto anlegen</button></form>");
}

// The signup test reads the key from between id="zugriffsschluessel"> and the next '<', so that
// piece of markup has to stay as it is. Escaping keeps a '<' out of the key itself. In the link
// the key is escaped for HTML but not percent-encoded, so it has to consist of characters that can
// stand in a path.
std::string createdPage(const std::string& key, const std::string& user, const std::string& admin) {
    return page("Konto angelegt",
                "<p>Tragen Sie in Zeitfalter unter Einstellungen, Synchronisation ein:</p><dl><dt>"
                "Zugriffsschlüssel</dt><dd id=\"zugriffsschluessel\">" +
                    htmlEscape(key) + "</dd><dt>Benutzername</dt><dd id=\"benutzername\">" +
                    htmlEscape(user) + "</dd><dt>Verwaltungszugang</dt><dd id=\"verwaltung\">" +
                    htmlEscape(admin) +
                    "</dd></dl><p>Das Passwort ist das eben gewählte. Weitere Benutzer legen Sie unter <a "
                    "href=\"/ZefOnline/" +
                    htmlEscape(key) + "\">Konto verwalten</a> an.</p>");
}

// The form posts to the account's own address, the same one the forms of managePage() use. The
// hidden aktion with the value "anmelden" is what marks the post as a login.
std::string loginPage(const std::string& key, const std::string& csrf, const std::string& msg) {
    return page("Konto verwalten",
                message(msg) +
                    "<p>Bitte mit dem Benutzerkonto zur Verwaltung anmelden (Benutzername "
                    "beginnt mit \"A_\").</p><form method=\"post\" action=\"/ZefOnline/" +
                    htmlEscape(key) + "\" id=\"anmelden\">" + csrfField(csrf) +
                    "<input type=\"hidden\" name=\"aktion\" value=\"anmelden\"><label>"
                    "Benutzername <input name=\"benutzer\" id=\"benutzer\" required></label>"
                    "<label>Passwort <input type=\"password\" name=\"passwort\" "
                    "id=\"passwort\" required></label><button type=\"submit\" "
                    "id=\"absenden\">Anmelden</button></form>");
}

// Puts the table of users together first and then sets it between the message and the forms. There
// are separate forms for removing, adding, changing a password and signing out; all post to the
// same address and differ in aktion, so a new form needs its own value and the csrf field.
std::string managePage(const std::string& key, const std::string& admin, const std::vector<UserRecord>& users,
                       const std::string& csrf, const std::string& msg) {
    // The key is escaped once here, so the finished address goes into the forms below without
    // another htmlEscape().
    std::string action = "/ZefOnline/" + htmlEscape(key);
    std::string rows;
    for (const auto& u : users) {
        rows += "<tr><td class=\"name\">" + htmlEscape(u.name) + "</td><td>" + kind(u.name) + "</td><td>";
        // The signed-in administrator gets a row without a button, so the page does not offer to
        // remove the login it is being used with. Other A_ users can be removed like anyone else.
        if (u.name != admin) {
            // One form per row: the name to remove travels in a hidden field, escaped because it
            // stands inside an attribute.
            rows += "<form method=\"post\" action=\"" + action + "\">" + csrfField(csrf) +
                    "<input type=\"hidden\" name=\"aktion\" value=\"entfernen\"><input type=\"hidden\" "
                    "name=\"name\" value=\"" +
                    htmlEscape(u.name) + "\"><button type=\"submit\">Entfernen</button></form>";
        }
        rows += "</td></tr>";
    }
    return page(
        "Konto verwalten",
        message(msg) + "<p>Angemeldet als " + htmlEscape(admin) +
            ".</p><table id=\"benutzer\"><tr><th>"
            "Benutzer</th><th>Art</th><th></th></tr>" +
            rows +
            "</table><h2>Benutzer hinzufügen</h2><p>Ein Name mit \"R_\" am Anfang darf nur lesen, "
            "einer mit \"A_\" verwaltet das Konto.</p><form method=\"post\" action=\"" +
            action + "\" id=\"hinzufuegen\">" + csrfField(csrf) +
            "<input type=\"hidden\" name=\"aktion\" value=\"hinzufuegen\"><label>Benutzername <input "
            "name=\"name\" id=\"neuername\" required maxlength=\"64\"></label><label>Passwort <input "
            "type=\"password\" name=\"passwort\" id=\"neuespasswort\" required minlength=\"8\"></label>"
            "<button type=\"submit\" id=\"hinzufuegenknopf\">Hinzufügen</button></form><h2>Passwort "
            "ändern</h2>"
            "<p>Ein neues Passwort beendet jede Anmeldung dieses Benutzers auf dieser Seite.</p><form "
            "method=\"post\" action=\"" +
            action + "\" id=\"passwortaendern\">" + csrfField(csrf) +
            "<input type=\"hidden\" name=\"aktion\" value=\"passwort\"><label>Benutzername <input "
            "name=\"name\" id=\"pwname\" required maxlength=\"64\"></label><label>Neues Passwort <input "
            "type=\"password\" name=\"passwort\" id=\"pwneu\" required minlength=\"8\"></label>"
            "<button type=\"submit\" id=\"passwortknopf\">Passwort ändern</button></form><form "
            "method=\"post\" action=\"" +
            action + "\">" + csrfField(csrf) +
            "<input type=\"hidden\" name=\"aktion\" value=\"abmelden\"><button type=\"submit\">"
            "Abmelden</button></form>");
}

// Does not repeat the key that was asked for, so nothing from the request gets into this page.
std::string notFoundPage() {
    return page("Konto nicht gefunden", "<p>Zu diesem Zugriffsschlüssel gibt es kein Konto.</p>");
}

// Holds no form and no link to one. The text sends visitors to the operator, who has to create
// accounts in another way.
std::string signupClosedPage() {
    return page(
        "Keine neuen Konten",
        "<p>Auf diesem Server werden keine Konten über die Webseite angelegt. Bitte wenden Sie sich an "
        "den Betreiber.</p>");
}

// A fixed text without any variable part, so nothing is escaped, and the tags and code samples in
// it take effect as written. The ids konto, ampel and probleme mark the three sections, so a link
// can lead straight to one of them. The page quotes labels, status texts and messages of the
// program word for word; when one of these changes there, it has to change here too, or users will
// look for something that does not exist.
std::string helpPage() {
    return page(
        "Zeitfalter: Hilfe zur Synchronisation",
        "<p>Mit der Synchronisation teilen mehrere Rechner (oder mehrere Personen) einen Kalender über einen "
        "Server. Die Texte der Termine werden mit dem Datenverschlüsselungspasswort verschlüsselt, bevor sie "
        "den Rechner verlassen; der Server sieht sie nie im Klartext.</p>"
        "<h2 id=\"konto\">Ein Konto einrichten</h2><ol>"
        "<li>In Zeitfalter <em>Einstellungen</em> öffnen, Seite <em>Synchronisation</em>. Bei "
        "<em>Server (Name oder Name:Port)</em> den Namen des Servers eintragen, zum Beispiel "
        "<code>sync.example.org</code> oder <code>127.0.0.1:8080</code> für einen Server auf dem eigenen "
        "Rechner.</li>"
        "<li><em>Neues Konto anlegen</em> öffnet die Seite des Servers, auf der ein Konto angelegt wird: "
        "Benutzername und Passwort wählen. Die Seite zeigt danach den Zugriffsschlüssel des Kontos und den "
        "Verwaltungszugang (Benutzername mit vorangestelltem <code>A_</code>). Betreibt jemand den Server "
        "ohne diese Seite, bekommen Sie Zugriffsschlüssel und Benutzer von ihm.</li>"
        "<li>Den Zugriffsschlüssel bei <em>Zugriffsschlüssel des Kontos:</em> eintragen, den Benutzernamen "
        "bei <em>Benutzername:</em>.</li>"
        "<li>Das Passwort des Benutzers bei <em>Benutzerpasswort:</em> eingeben und mit dem Knopf daneben "
        "setzen.</li>"
        "<li>Ein <em>Datenverschlüsselungspasswort</em> wählen und setzen. Alle Rechner, die den Kalender "
        "teilen, brauchen dasselbe Datenverschlüsselungspasswort; der Server kennt es nicht und kann es "
        "nicht wiederherstellen.</li>"
        "<li><em>Verschlüsselte Übertragung HTTPS nutzen (empfohlen!)</em> eingeschaltet lassen; nur ein "
        "Server auf dem eigenen Rechner ohne Zertifikat braucht es ausgeschaltet.</li>"
        "<li><em>Automatische Internet-Synchronisation für gleichzeitige Benutzung aktivieren</em> "
        "einschalten. Zeitfalter gleicht dann einige Sekunden nach jeder Änderung ab, jede Stunde und beim "
        "Beenden; von Hand jederzeit mit <em>Synchronisieren</em> oder F9.</li></ol>"
        "<p>Auf jedem weiteren Rechner dieselben Angaben eintragen (Server, Zugriffsschlüssel, einen "
        "Benutzer des Kontos und dasselbe Datenverschlüsselungspasswort). <em>Konto verwalten</em> öffnet "
        "die Verwaltungsseite des Kontos; dort meldet man sich mit dem Benutzer an, der mit <code>A_</code> "
        "beginnt, und legt weitere Benutzer an oder entfernt sie. Ein Benutzer, dessen Name mit "
        "<code>R_</code> beginnt, darf nur lesen: er holt Änderungen, sendet aber keine.</p>"
        "<h2 id=\"ampel\">Was die Farben der Statusanzeige bedeuten</h2>"
        "<p>Neben dem Stand der Synchronisation im Hauptfenster leuchtet ein farbiger Punkt (nur, wenn ein "
        "Zugriffsschlüssel eingetragen ist):</p><ul>"
        "<li><strong>Rot: „Nicht synchron“</strong>. Seit dem Start wurde noch nicht abgeglichen, oder der "
        "letzte Abgleich ist fehlgeschlagen (keine Verbindung, falscher Zugriffsschlüssel, falscher "
        "Benutzername oder falsches Passwort). Noch nicht gesendete Änderungen bleiben erhalten und gehen "
        "beim nächsten Abgleich mit.</li>"
        "<li><strong>Gelb: „Wird aktualisiert...“</strong>. Gerade läuft ein Abgleich mit dem Server.</li>"
        "<li><strong>Grün: „Aktualisiert“</strong>. Der letzte Abgleich ist gelungen. Der Text daneben "
        "sagt, wie lange er her ist: „Aktuell“, „Akt. vor 5 Minuten“, „Akt. vor 2 Stunden“, "
        "„Akt.: gestern“ oder „Akt. vor 3 Tagen“.</li></ul>"
        "<h2 id=\"probleme\">Wenn etwas nicht klappt</h2><ul>"
        "<li>„Haben Sie den Kalender Zugriffsschlüssel korrekt eingegeben?“: Zu dem Zugriffsschlüssel gibt "
        "es auf dem Server kein Konto.</li>"
        "<li>„Haben Sie den Benutzernamen und das Passwort korrekt eingegeben?“: Der Server kennt diesen "
        "Benutzer nicht oder das Passwort stimmt nicht.</li>"
        "<li>„Fehler beim Entschluesseln!“ in einem Termin: Dieser Rechner hat ein anderes "
        "Datenverschlüsselungspasswort als der, der den Termin geschrieben hat.</li>"
        "<li>„Konflikt bei der Synchronisierung“: Ein Termin wurde hier und auf einem anderen Rechner "
        "zugleich geändert; die Änderung des anderen gilt, Ihre bleibt auf diesem Rechner sichtbar.</li>"
        "<li>Auf der Seite <em>Debug</em> der Einstellungen zeichnet <em>LogServer</em> die Antworten des "
        "Servers auf, für die Fehlersuche.</li></ul>");
}

} // namespace zf::server
