#include "syncserver.h"

#include "accounts.h"
#include "protocol.h"
#include "webpages.h"

#include <atomic>
#include <httplib.h>
#include <iostream>
#include <map>

namespace zf::server {

std::string maskedPath(const std::string& path) {
    constexpr std::string_view base = "/ZefOnline/";
    if (path.rfind(base, 0) != 0 || path.size() == base.size()) return path;
    std::size_t keyEnd = path.find('/', base.size());
    if (keyEnd == std::string::npos) keyEnd = path.size();
    std::size_t keyLength = keyEnd - base.size();
    std::string out(path.substr(0, base.size()));
    out += path.substr(base.size(), std::min<std::size_t>(4, keyLength));
    if (keyLength > 4) out += "...";
    out += path.substr(keyEnd);
    return out;
}

namespace {

constexpr const char* kText = "text/plain; charset=utf-8";
constexpr const char* kRevisionHeader = "X-Zeitfalter-Revision";
constexpr const char* kLastReceivedHeader = "X-Zeitfalter-Letzter";
constexpr const char* kHtml = "text/html; charset=utf-8";
constexpr std::int64_t kSessionSeconds = 30 * 60;

std::string hashMessage(const std::string& text) { return "#" + text + "#"; }

std::string urlDecode(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size(); ++i) {
        char c = s[i];
        if (c == '+') {
            out += ' ';
        } else if (c == '%' && i + 2 < s.size() + 0 && std::isxdigit(static_cast<unsigned char>(s[i + 1])) &&
                   std::isxdigit(static_cast<unsigned char>(s[i + 2]))) {
            out += static_cast<char>(std::stoi(std::string(s.substr(i + 1, 2)), nullptr, 16));
            i += 2;
        } else {
            out += c;
        }
    }
    return out;
}

std::map<std::string, std::string> parseForm(std::string_view body) {
    std::map<std::string, std::string> out;
    while (!body.empty()) {
        std::size_t amp = body.find('&');
        std::string_view pair = body.substr(0, amp);
        std::size_t eq = pair.find('=');
        if (eq != std::string_view::npos) out[urlDecode(pair.substr(0, eq))] = urlDecode(pair.substr(eq + 1));
        if (amp == std::string_view::npos) break;
        body.remove_prefix(amp + 1);
    }
    return out;
}

std::string cookie(const httplib::Request& req, const std::string& name) {
    std::string header = req.get_header_value("Cookie");
    std::string_view rest = header;
    while (!rest.empty()) {
        std::size_t semi = rest.find(';');
        std::string_view item = rest.substr(0, semi);
        while (!item.empty() && item.front() == ' ') item.remove_prefix(1);
        if (item.size() > name.size() && item.substr(0, name.size()) == name && item[name.size()] == '=')
            return std::string(item.substr(name.size() + 1));
        if (semi == std::string_view::npos) break;
        rest.remove_prefix(semi + 1);
    }
    return {};
}

std::optional<std::int64_t> decimal(const std::string& text) {
    if (text.empty() || text.size() > 18) return std::nullopt;
    std::int64_t v = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        v = v * 10 + (c - '0');
    }
    return v;
}

std::string toHex(std::string_view s) {
    static const char* digits = "0123456789abcdef";
    std::string out;
    for (unsigned char c : s) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

std::optional<std::string> fromHex(std::string_view s) {
    if (s.size() % 2) return std::nullopt;
    std::string out;
    for (std::size_t i = 0; i < s.size(); i += 2) {
        if (!std::isxdigit(static_cast<unsigned char>(s[i])) ||
            !std::isxdigit(static_cast<unsigned char>(s[i + 1])))
            return std::nullopt;
        out += static_cast<char>(std::stoi(std::string(s.substr(i, 2)), nullptr, 16));
    }
    return out;
}

} // namespace

class SyncServer::Impl {
public:
    Impl(std::shared_ptr<SyncStore> store, ServerOptions options)
        : store_(std::move(store)), options_(std::move(options)),
          clock_(options_.clock ? *options_.clock : systemServerClock()), guard_(clock_), verified_(clock_) {
        if (!options_.log) options_.log = [](const std::string& line) { std::cerr << line << std::endl; };
        tls_ = !options_.certFile.empty() && !options_.keyFile.empty();
        if (tls_) {
            http_ = std::make_unique<httplib::SSLServer>(options_.certFile.c_str(), options_.keyFile.c_str());
        } else {
            http_ = std::make_unique<httplib::Server>();
        }
        secret_ = store_->secret();
        int threads = options_.threads;
        http_->new_task_queue = [threads] {
            return new httplib::ThreadPool(static_cast<std::size_t>(threads));
        };
        http_->set_payload_max_length(options_.maxBodyBytes);
        http_->set_read_timeout(60, 0);
        http_->set_write_timeout(60, 0);
        http_->set_logger([this](const httplib::Request& req, const httplib::Response& res) {
            // The path without its query (which holds the pwh) and with the key shortened; no headers.
            options_.log(req.remote_addr + " " + req.method + " " + maskedPath(req.path) + " " +
                         std::to_string(res.status) + " " + std::to_string(res.body.size()));
        });
        http_->set_exception_handler(
            [this](const httplib::Request&, httplib::Response& res, std::exception_ptr ep) {
                std::string what = "unbekannt";
                try {
                    if (ep) std::rethrow_exception(ep);
                } catch (const std::exception& e) {
                    what = e.what();
                } catch (...) {}
                options_.log("Fehler: " + what);
                res.status = 500;
                res.set_content(hashMessage("Interner Fehler des Servers. Bitte später erneut versuchen."),
                                kText);
            });
        routes();
    }

    bool valid() const { return http_->is_valid(); }
    bool bind(const std::string& host, int port) { return http_->bind_to_port(host, port); }
    int bindAnyPort(const std::string& host) { return http_->bind_to_any_port(host); }
    bool serve() { return http_->listen_after_bind(); }
    void stop() { http_->stop(); }
    bool running() const { return http_->is_running(); }

private:
    void routes() {
        http_->Get("/health", [this](const httplib::Request&, httplib::Response& res) {
            bool ok = store_->ping();
            res.status = ok ? 200 : 503;
            res.set_content(ok ? "ok\n" : "Datenbank nicht erreichbar\n", kText);
        });
        // Bodies are read by the handlers themselves: the library would refuse form bodies above 8 KiB.
        post(R"(/ZefOnline/([^/]+)/commit\.php)", [this](const httplib::Request& req, const std::string& body,
                                                         httplib::Response& res) { commit(req, body, res); });
        http_->Get(R"(/ZefOnline/([^/]+)/update\.php)",
                   [this](const httplib::Request& req, httplib::Response& res) { update(req, res); });
        http_->Get(R"(/ZefOnline/?)", [this](const httplib::Request& req, httplib::Response& res) {
            html(res, createPage(csrfToken(req, res), {}));
        });
        post(R"(/ZefOnline/?)", [this](const httplib::Request& req, const std::string& body,
                                       httplib::Response& res) { createPost(req, body, res); });
        http_->Get(R"(/ZefOnline/([^/]+)/?)",
                   [this](const httplib::Request& req, httplib::Response& res) { manageGet(req, res); });
        post(R"(/ZefOnline/([^/]+)/?)", [this](const httplib::Request& req, const std::string& body,
                                               httplib::Response& res) { managePost(req, body, res); });
    }

    template <class Handler> void post(const char* pattern, Handler handler) {
        http_->Post(pattern, [handler](const httplib::Request& req, httplib::Response& res,
                                       const httplib::ContentReader& reader) {
            std::string body;
            bool complete = reader([&body](const char* data, std::size_t length) {
                body.append(data, length);
                return true;
            });
            if (!complete) {
                // The reader sets 413 when the body is above the limit.
                if (res.status == 413) {
                    res.set_content(hashMessage("Die Anfrage ist zu groß."), kText);
                } else {
                    answer(res, 400, "Die Anfrage kam nicht vollständig an.");
                }
                return;
            }
            handler(req, body, res);
        });
    }

    // ---- the sync requests

    static void answer(httplib::Response& res, int status, const std::string& text) {
        res.status = status;
        res.set_content(hashMessage(text), kText);
    }

    enum class Login { Ok, Wrong, Throttled };

    Login checkLogin(const Account& account, const std::string& user, const std::string& password,
                     const std::string& remote) {
        std::string source = remote + "|" + account.key + "|" + user;
        if (guard_.waitMs(source) > 0) return Login::Throttled;
        auto stored = store_->passwordHash(account.id, user);
        bool ok = false;
        if (stored) {
            ok = verified_.contains(*stored, password) || verifyPassword(password, *stored);
            if (ok) verified_.add(*stored, password);
        }
        if (!ok) {
            guard_.failed(source);
            return Login::Wrong;
        }
        guard_.succeeded(source);
        return Login::Ok;
    }

    // Account, user and pwh of a sync request; answers and returns nothing when one of them fails.
    struct Caller {
        Account account;
        std::string user;
        std::string pwh;
    };

    std::optional<Caller> caller(const httplib::Request& req, httplib::Response& res) {
        std::string key = req.matches[1];
        auto account = store_->account(key);
        if (!account) {
            answer(res, 404, "Zu diesem Zugriffsschlüssel gibt es kein Konto.");
            return std::nullopt;
        }
        std::string header = req.get_header_value("Authorization");
        std::optional<std::string> decoded;
        if (header.rfind("Basic ", 0) == 0) decoded = base64Decode(header.substr(6));
        if (!decoded || decoded->find(':') == std::string::npos) {
            res.set_header("WWW-Authenticate", "Basic realm=\"ZefOnline\", charset=\"UTF-8\"");
            answer(res, 401, "Bitte mit Benutzername und Passwort anmelden.");
            return std::nullopt;
        }
        std::size_t colon = decoded->find(':');
        std::string user = decoded->substr(0, colon);
        std::string password = decoded->substr(colon + 1);
        switch (checkLogin(*account, user, password, req.remote_addr)) {
        case Login::Ok: break;
        case Login::Throttled:
            res.set_header("Retry-After", "60");
            answer(res, 429, "Zu viele fehlgeschlagene Anmeldungen. Bitte in einer Minute erneut versuchen.");
            return std::nullopt;
        case Login::Wrong:
            res.set_header("WWW-Authenticate", "Basic realm=\"ZefOnline\", charset=\"UTF-8\"");
            answer(res, 401, "Benutzername oder Passwort falsch.");
            return std::nullopt;
        }
        if (isAdminUser(user)) {
            answer(res, 403,
                   "Der Verwaltungszugang (\"A_\") ist nur für die Verwaltungsseite gedacht und "
                   "synchronisiert nicht.");
            return std::nullopt;
        }
        std::string pwh = req.get_param_value("pwh");
        if (pwh.empty()) {
            answer(res, 400, "Der Anfrage fehlt der Wert pwh.");
            return std::nullopt;
        }
        if (!account->pwh.empty() && !equalConstantTime(account->pwh, pwh)) {
            pwhMismatch(res);
            return std::nullopt;
        }
        return Caller{*account, user, pwh};
    }

    // The entry a client received last ("X-Zeitfalter-Letzter: TUID REV", the identifier percent-encoded):
    // true when this database no longer holds it at that revision or later, as after a restore from an
    // older copy. Clients that send no such header are never refused by it.
    bool lostLastReceived(const httplib::Request& req, const Caller& who) {
        const std::string value = req.get_header_value(kLastReceivedHeader);
        const auto space = value.rfind(' ');
        if (space == std::string::npos) return false;
        auto rev = decimal(value.substr(space + 1));
        if (!rev || *rev < 1) return false;
        auto stored = store_->revisionOf(who.account.id, urlDecode(std::string_view(value).substr(0, space)));
        return !stored || *stored < *rev;
    }

    // The account's revision counter on every sync answer; older clients ignore it.
    static void setRevision(httplib::Response& res, std::int64_t revision) {
        res.set_header(kRevisionHeader, std::to_string(revision));
    }

    static void pwhMismatch(httplib::Response& res) {
        answer(res, 403,
               "Das Datenverschlüsselungspasswort passt nicht zu diesem Konto.|Alle Teilnehmer eines "
               "Kontos müssen dasselbe Datenverschlüsselungspasswort verwenden.");
    }

    void commit(const httplib::Request& req, const std::string& body, httplib::Response& res) {
        auto who = caller(req, res);
        if (!who) return;
        if (isReadOnlyUser(who->user)) {
            answer(res, 403,
                   "Dieser Benutzer (\"R_\") darf nur lesen; Änderungen werden nicht zum Server "
                   "übertragen.");
            return;
        }
        auto mark = decimal(req.get_param_value("r"));
        if (!mark) {
            answer(res, 400, "Der Anfrage fehlt die Revision r.");
            return;
        }
        constexpr std::string_view prefix = "data=";
        if (body.compare(0, prefix.size(), prefix) != 0) {
            answer(res, 400, "Der Anfrage fehlen die Daten.");
            return;
        }
        // A client that can start again from nothing is told so before anything is judged by its mark: a
        // mark ahead of this database, or a lost last entry, would let its changes pass without a conflict.
        const bool canRestart = req.has_header(kLastReceivedHeader);
        if (canRestart && (*mark > who->account.revision || lostLastReceived(req, *who))) {
            res.status = 200;
            setRevision(res, who->account.revision);
            if (*mark <= who->account.revision) res.set_header(kLastReceivedHeader, "fehlt");
            res.set_content(escapeBody("[]"), kText);
            options_.log("Commit: Stand des Programms passt nicht zur Datenbank, nichts gespeichert");
            return;
        }
        std::string json = unescapeBody(std::string_view(body).substr(prefix.size()));
        ParsedBatch batch = parseBatch(json, options_.maxEntriesPerCommit);
        if (!batch.error.empty()) {
            answer(res, batch.tooMany ? 413 : 400, batch.error);
            return;
        }
        CommitResult result =
            store_->commit(who->account.id, who->pwh, *mark, batch.entries, options_.maxAnswerEntries);
        if (result.pwhMismatch) {
            pwhMismatch(res);
            return;
        }
        res.status = 200;
        setRevision(res, result.revision);
        res.set_content(escapeBody(joinArray(result.answer)), kText);
        options_.log("Commit: " + std::to_string(result.accepted) + " angenommen, " +
                     std::to_string(result.conflicts) + " Konflikte" +
                     (result.catchUp ? ", erst aufholen" : "") + ", Rev. " + std::to_string(result.revision));
    }

    void update(const httplib::Request& req, httplib::Response& res) {
        auto who = caller(req, res);
        if (!who) return;
        auto mark = decimal(req.get_param_value("data"));
        if (!mark) {
            answer(res, 400, "Der Anfrage fehlt die Revision.");
            return;
        }
        res.status = 200;
        setRevision(res, who->account.revision);
        if (*mark <= who->account.revision && lostLastReceived(req, *who))
            res.set_header(kLastReceivedHeader, "fehlt");
        res.set_content(joinArray(store_->entriesAbove(who->account.id, *mark, options_.maxAnswerEntries)),
                        kText);
    }

    // ---- the web pages

    void html(httplib::Response& res, const std::string& body, int status = 200) {
        res.status = status;
        // The address holds the access key: it must not travel on in a Referer.
        res.set_header("Referrer-Policy", "no-referrer");
        res.set_header("Cache-Control", "no-store");
        res.set_header("X-Frame-Options", "DENY");
        res.set_header("Content-Security-Policy",
                       "default-src 'none'; style-src 'unsafe-inline'; form-action 'self'");
        res.set_content(body, kHtml);
    }

    std::string cookieAttributes(const httplib::Request& req) const {
        bool secure = tls_ || req.get_header_value("X-Forwarded-Proto") == "https";
        return "; Path=/ZefOnline; HttpOnly; SameSite=Strict" + std::string(secure ? "; Secure" : "");
    }

    // The form token: a signature of a random cookie that only this site can read (double submit).
    std::string csrfToken(const httplib::Request& req, httplib::Response& res) {
        std::string value = cookie(req, "zf_csrf");
        if (value.size() != 32) {
            value = randomHex(16);
            res.set_header("Set-Cookie", "zf_csrf=" + value + cookieAttributes(req));
        }
        return hmacHex(secret_, "csrf|" + value);
    }

    bool csrfValid(const httplib::Request& req, const std::map<std::string, std::string>& form) {
        std::string value = cookie(req, "zf_csrf");
        auto field = form.find("csrf");
        if (value.size() != 32 || field == form.end()) return false;
        // A browser that names the page's origin must name this one.
        std::string origin = req.get_header_value("Origin");
        std::string host = req.get_header_value("Host");
        if (!origin.empty() && origin != "null") {
            std::size_t scheme = origin.find("://");
            if (scheme == std::string::npos || origin.substr(scheme + 3) != host) return false;
        }
        return equalConstantTime(field->second, hmacHex(secret_, "csrf|" + value));
    }

    std::string sessionValue(const std::string& key, const std::string& user) {
        std::string expiry = std::to_string(clock_.wallSeconds() + kSessionSeconds);
        return toHex(user) + "." + expiry + "." +
               hmacHex(secret_, "session|" + key + "|" + user + "|" + expiry);
    }

    // The logged-in administration user of the account, if the session cookie is valid and the user exists.
    std::optional<std::string> sessionUser(const httplib::Request& req, const Account& account) {
        std::string value = cookie(req, "zf_sitzung");
        std::size_t d1 = value.find('.');
        std::size_t d2 = d1 == std::string::npos ? d1 : value.find('.', d1 + 1);
        if (d2 == std::string::npos) return std::nullopt;
        auto user = fromHex(std::string_view(value).substr(0, d1));
        std::string expiry = value.substr(d1 + 1, d2 - d1 - 1);
        auto until = decimal(expiry);
        if (!user || !until || *until < clock_.wallSeconds()) return std::nullopt;
        if (!equalConstantTime(value.substr(d2 + 1),
                               hmacHex(secret_, "session|" + account.key + "|" + *user + "|" + expiry)))
            return std::nullopt;
        if (!isAdminUser(*user) || !store_->passwordHash(account.id, *user)) return std::nullopt;
        return user;
    }

    void createPost(const httplib::Request& req, const std::string& body, httplib::Response& res) {
        auto form = parseForm(body);
        if (!csrfValid(req, form)) {
            html(res, createPage(csrfToken(req, res), "Das Formular ist abgelaufen. Bitte erneut absenden."),
                 403);
            return;
        }
        std::string name = form["benutzer"];
        std::string password = form["passwort"];
        std::string problem = checkUserName(name);
        if (problem.empty() && (isAdminUser(name) || isReadOnlyUser(name)))
            problem = "Der erste Benutzer darf nicht mit \"A_\" oder \"R_\" beginnen.";
        if (problem.empty()) problem = checkPassword(password);
        if (problem.empty() && password != form["passwort2"])
            problem = "Die beiden Passwörter sind verschieden.";
        std::string admin = "A_" + name;
        if (problem.empty() && admin.size() > 64) problem = "Der Benutzername ist zu lang.";
        if (!problem.empty()) {
            html(res, createPage(csrfToken(req, res), problem, name), 400);
            return;
        }
        std::string key = createAccount(*store_);
        auto account = store_->account(key);
        std::string hash = hashPassword(password, options_.hashIterations);
        if (!account || !store_->addUser(account->id, name, hash) ||
            !store_->addUser(account->id, admin, hash))
            throw StoreError("Das neue Konto ließ sich nicht anlegen.");
        options_.log("Neues Konto " + maskedPath("/ZefOnline/" + key));
        html(res, createdPage(key, name, admin));
    }

    void manageGet(const httplib::Request& req, httplib::Response& res) {
        auto account = store_->account(req.matches[1]);
        if (!account) {
            html(res, notFoundPage(), 404);
            return;
        }
        std::string csrf = csrfToken(req, res);
        if (auto admin = sessionUser(req, *account)) {
            html(res, managePage(account->key, *admin, store_->users(account->id), csrf, {}));
        } else {
            html(res, loginPage(account->key, csrf, {}));
        }
    }

    void managePost(const httplib::Request& req, const std::string& body, httplib::Response& res) {
        auto account = store_->account(req.matches[1]);
        if (!account) {
            html(res, notFoundPage(), 404);
            return;
        }
        auto form = parseForm(body);
        std::string csrf = csrfToken(req, res);
        if (!csrfValid(req, form)) {
            html(res, loginPage(account->key, csrf, "Das Formular ist abgelaufen. Bitte erneut anmelden."),
                 403);
            return;
        }
        const std::string action = form["aktion"];
        if (action == "anmelden") {
            std::string user = form["benutzer"];
            if (!isAdminUser(user)) {
                html(res,
                     loginPage(account->key, csrf,
                               "Bitte mit dem Verwaltungszugang anmelden (Benutzername "
                               "beginnt mit \"A_\")."),
                     403);
                return;
            }
            switch (checkLogin(*account, user, form["passwort"], req.remote_addr)) {
            case Login::Ok: break;
            case Login::Throttled:
                html(res,
                     loginPage(account->key, csrf,
                               "Zu viele fehlgeschlagene Anmeldungen. Bitte in einer "
                               "Minute erneut versuchen."),
                     429);
                return;
            case Login::Wrong:
                html(res, loginPage(account->key, csrf, "Benutzername oder Passwort falsch."), 401);
                return;
            }
            res.set_header("Set-Cookie",
                           "zf_sitzung=" + sessionValue(account->key, user) + cookieAttributes(req));
            html(res, managePage(account->key, user, store_->users(account->id), csrf, "Angemeldet."));
            return;
        }
        auto admin = sessionUser(req, *account);
        if (!admin) {
            html(res, loginPage(account->key, csrf, "Bitte erneut anmelden."), 401);
            return;
        }
        std::string msg;
        int status = 200;
        if (action == "hinzufuegen") {
            std::string name = form["name"];
            std::string password = form["passwort"];
            std::string problem = checkUserName(name);
            if (problem.empty()) problem = checkPassword(password);
            if (!problem.empty()) {
                msg = problem;
                status = 400;
            } else if (store_->addUser(account->id, name, hashPassword(password, options_.hashIterations))) {
                msg = "Benutzer " + name + " hinzugefügt.";
            } else {
                msg = "Den Benutzer " + name + " gibt es schon.";
                status = 409;
            }
        } else if (action == "entfernen") {
            std::string name = form["name"];
            if (name == *admin) {
                msg = "Der angemeldete Verwaltungszugang kann sich nicht selbst entfernen.";
                status = 400;
            } else if (store_->removeUser(account->id, name)) {
                msg = "Benutzer " + name + " entfernt.";
            } else {
                msg = "Den Benutzer " + name + " gibt es nicht.";
                status = 404;
            }
        } else if (action == "abmelden") {
            res.set_header("Set-Cookie", "zf_sitzung=; Max-Age=0" + cookieAttributes(req));
            html(res, loginPage(account->key, csrf, "Abgemeldet."));
            return;
        } else {
            msg = "Unbekannte Aktion.";
            status = 400;
        }
        html(res, managePage(account->key, *admin, store_->users(account->id), csrf, msg), status);
    }

    std::shared_ptr<SyncStore> store_;
    ServerOptions options_;
    const ServerClock& clock_;
    LoginGuard guard_;
    VerifiedCache verified_;
    std::unique_ptr<httplib::Server> http_;
    std::string secret_;
    bool tls_ = false;
};

SyncServer::SyncServer(std::shared_ptr<SyncStore> store, ServerOptions options)
    : impl_(std::make_unique<Impl>(std::move(store), std::move(options))) {}
SyncServer::~SyncServer() = default;
bool SyncServer::valid() const { return impl_->valid(); }
bool SyncServer::bind(const std::string& host, int port) { return impl_->bind(host, port); }
int SyncServer::bindAnyPort(const std::string& host) { return impl_->bindAnyPort(host); }
bool SyncServer::serve() { return impl_->serve(); }
void SyncServer::stop() { impl_->stop(); }
bool SyncServer::running() const { return impl_->running(); }

} // namespace zf::server
