#include "webpages.h"

#include "accounts.h"

namespace zf::server {
namespace {

std::string page(const std::string& title, const std::string& body) {
    return "<!DOCTYPE html>\n<html lang=\"de\"><head><meta charset=\"utf-8\"><title>" + htmlEscape(title) +
           "</title><style>body{font-family:sans-serif;max-width:40em;margin:2em auto}label{display:block;"
           "margin:.5em 0}.meldung{padding:.5em;border:1px solid #c60}</style></head><body><h1>" +
           htmlEscape(title) + "</h1>" + body + "</body></html>\n";
}

std::string message(const std::string& text) {
    return text.empty() ? std::string() : "<p class=\"meldung\" id=\"meldung\">" + htmlEscape(text) + "</p>";
}

std::string csrfField(const std::string& csrf) {
    return "<input type=\"hidden\" name=\"csrf\" value=\"" + htmlEscape(csrf) + "\">";
}

std::string kind(const std::string& name) {
    if (isAdminUser(name)) return "Verwaltung";
    if (isReadOnlyUser(name)) return "nur lesen";
    return "Synchronisation";
}

} // namespace

std::string htmlEscape(const std::string& text) {
    std::string out;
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

std::string managePage(const std::string& key, const std::string& admin, const std::vector<UserRecord>& users,
                       const std::string& csrf, const std::string& msg) {
    std::string action = "/ZefOnline/" + htmlEscape(key);
    std::string rows;
    for (const auto& u : users) {
        rows += "<tr><td class=\"name\">" + htmlEscape(u.name) + "</td><td>" + kind(u.name) + "</td><td>";
        if (u.name != admin) {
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

std::string notFoundPage() {
    return page("Konto nicht gefunden", "<p>Zu diesem Zugriffsschlüssel gibt es kein Konto.</p>");
}

std::string signupClosedPage() {
    return page(
        "Keine neuen Konten",
        "<p>Auf diesem Server werden keine Konten über die Webseite angelegt. Bitte wenden Sie sich an "
        "den Betreiber.</p>");
}

} // namespace zf::server
