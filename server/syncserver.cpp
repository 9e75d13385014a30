/*
 * Serves the HTTP side of a synchronisation service: two sync requests for client programs, and
 * HTML pages on which accounts are created and their users managed. The constructor prepares the
 * httplib server with its hooks and routes; after that a request's head passes
 * refusedBeforeBody(), and then the route's handler finds the account by the key in the path. Sync
 * requests prove themselves anew each time in caller(), while the pages rely on a session cookie
 * and a signed form token; both check passwords through checkLogin(), which shares one login guard
 * and one cache of verified passwords. Accounts, users, sessions and entries live in the
 * SyncStore. A successful bind() or bindAnyPort() has to come before serve().
 */
#include "syncserver.h"

#include "accounts.h"
#include "compression.h"
#include "connections.h"
#include "protocol.h"
#include "webpages.h"

#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <cerrno>
#include <httplib.h>
#include <map>
#include <mutex>
#include <unistd.h>

namespace zf::server {

// Shortens the access key in a path for the log. "/ZefOnline/abcdefgh/update.php" has an
// 11-character base and its next slash at 19, so the key is 8 long and the result is
// "/ZefOnline/abcd.../update.php".
std::string maskedPath(const std::string& path) {
    constexpr std::string_view base = "/ZefOnline/";
    // Paths outside the base, and the bare base itself, hold no key and come back unchanged.
    if (path.rfind(base, 0) != 0 || path.size() == base.size()) return path;
    std::size_t keyEnd = path.find('/', base.size());
    if (keyEnd == std::string::npos) keyEnd = path.size();
    std::size_t keyLength = keyEnd - base.size();
    std::string out(path.substr(0, base.size()));
    // A key of four characters or fewer appears whole and without the dots.
    out += path.substr(base.size(), std::min<std::size_t>(4, keyLength));
    if (keyLength > 4) out += "...";
    // Without a slash after the key, keyEnd equals path.size(); substr accepts that position and
    // gives an empty string instead of throwing.
    out += path.substr(keyEnd);
    return out;
}

namespace {

constexpr const char* kText = "text/plain; charset=utf-8";
constexpr const char* kRevisionHeader = "X-Zeitfalter-Revision";
// Used in both directions: clients send their last received entry in it, and the server answers
// "fehlt" in it when that entry is no longer held.
constexpr const char* kLastReceivedHeader = "X-Zeitfalter-Letzter";
constexpr const char* kHtml = "text/html; charset=utf-8";
constexpr std::int64_t kSessionSeconds = 30 * 60;
// No user name is longer; a longer one is refused before anything is looked up or remembered.
constexpr std::size_t kMaxUserName = 64;
// The account pages' forms are small; only the sync commits need the large limit.
constexpr std::size_t kMaxFormBytes = 64u << 10;
constexpr const char* kNameTooLong = "Der Benutzername ist zu lang (höchstens 64 Zeichen).";

std::string hashMessage(const std::string& text) { return "#" + text + "#"; }

// Control characters as \xNN (and the backslash doubled), so that no request writes a line of its own.
std::string escapeForLog(const std::string& line) {
    static const char* digits = "0123456789abcdef";
    std::string out;
    out.reserve(line.size());
    // The loop reads unsigned bytes, so that the parts of UTF-8 letters above 0x7F neither compare
    // as negative nor get escaped. A line feed (0x0A) becomes \x0a, from digits[0] and digits[10].
    for (unsigned char c : line) {
        if (c < 0x20 || c == 0x7F) {
            out += "\\x";
            out += digits[c >> 4];
            out += digits[c & 15];
        } else if (c == '\\') {
            out += "\\\\";
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

// Standard error, each line in one piece even when requests end at the same time.
void logToStandardError(const std::string& line) {
    // One mutex for every call in the process; the static is initialised once even when the first
    // calls run in parallel.
    static std::mutex mutex;
    // Put together before the lock is taken, so that the lock covers nothing but the writing.
    std::string whole = line + "\n";
    std::lock_guard lock(mutex);
    std::size_t done = 0;
    // write() may take only part of the line. The lock is held until the rest is out, or another
    // thread's line could land in the middle.
    while (done < whole.size()) {
        ssize_t n = ::write(STDERR_FILENO, whole.data() + done, whole.size() - done);
        if (n < 0 && errno == EINTR) continue;
        // On any other error the rest of the line is dropped; a closed or full standard error does
        // not fail the request.
        if (n <= 0) break;
        done += static_cast<std::size_t>(n);
    }
}

// Every body goes out through a provider of known length: the library compresses only plain bodies, and
// then with Brotli at its highest quality.
void setBody(httplib::Response& res, std::string body, const char* type) {
    if (body.empty()) {
        res.set_content(std::string(), type);
        return;
    }
    // The provider runs after the handler has returned, so it must own the text. Sharing it also
    // means that copying the provider does not copy the body.
    auto data = std::make_shared<const std::string>(std::move(body));
    res.set_content_provider(
        data->size(), type, [data](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
            // Sends no more than what is left from offset on, whatever length the library asks
            // for.
            if (offset < data->size())
                sink.write(data->data() + offset, std::min(length, data->size() - offset));
            return true;
        });
}

// A sync answer, in gzip when the client takes it and the answer is large enough to gain from it.
void setAnswer(const httplib::Request& req, httplib::Response& res, std::string body) {
    // Set on uncompressed answers too, since a cache must know that the same address can give
    // either form.
    res.set_header("Vary", "Accept-Encoding");
    if (body.size() >= kCompressFromBytes && acceptsGzip(req.get_header_value("Accept-Encoding"))) {
        // The header is set only once packing has worked; if it fails, the plain body goes out
        // without it.
        if (auto packed = gzip(body)) {
            res.set_header("Content-Encoding", "gzip");
            body = std::move(*packed);
        }
    }
    setBody(res, std::move(body), kText);
}

// Decodes form and query encoding: "a%2Bb+c" becomes "a+b c". An incomplete or invalid escape is
// no error but is copied as it stands, so "100%" stays "100%".
std::string urlDecode(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size(); ++i) {
        char c = s[i];
        if (c == '+') {
            // Both digits must lie inside the text: for "%4" the test is 2 < 2, and the percent
            // sign is copied. The two digit checks also make sure that stoi has something to
            // convert and cannot throw.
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

// Splits at '&' and '=' before decoding, so an encoded "%26" or "%3D" inside a value survives.
// "a=1&b=&c" gives a as "1" and b as empty, and leaves out c, which has no '='. When a name comes
// twice, the later value wins.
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

// Finds a cookie by its whole name; the first match wins. A missing cookie and one with an empty
// value both give an empty string, so callers check the length they expect.
std::string cookie(const httplib::Request& req, const std::string& name) {
    std::string header = req.get_header_value("Cookie");
    std::string_view rest = header;
    while (!rest.empty()) {
        std::size_t semi = rest.find(';');
        std::string_view item = rest.substr(0, semi);
        while (!item.empty() && item.front() == ' ') item.remove_prefix(1);
        // The size comparison comes first because item[name.size()] is read afterwards. The '='
        // test keeps a longer name with the same beginning from matching.
        if (item.size() > name.size() && item.substr(0, name.size()) == name && item[name.size()] == '=')
            return std::string(item.substr(name.size() + 1));
        if (semi == std::string_view::npos) break;
        rest.remove_prefix(semi + 1);
    }
    return {};
}

// Accepts digits only: no sign, no spaces, no empty text. The limit of 18 digits keeps the sum
// below 10^18, which fits in 64 signed bits, so the loop needs no overflow check.
std::optional<std::int64_t> decimal(const std::string& text) {
    if (text.empty() || text.size() > 18) return std::nullopt;
    std::int64_t v = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        v = v * 10 + (c - '0');
    }
    return v;
}

} // namespace

// Holds all state behind SyncServer. Handlers run on several threads at once and share these
// members, and the hooks and routes capture this, so an object must stay at its address for as
// long as http_ exists.
class SyncServer::Impl {
public:
    // Members are initialised in the order of their declaration: options_ must stay ahead of
    // clock_, which reads it, and clock_ ahead of the guard, the cache and the sign-up limit,
    // which are given it.
    Impl(std::shared_ptr<SyncStore> store, ServerOptions options)
        : store_(std::move(store)), options_(std::move(options)),
          clock_(options_.clock ? *options_.clock : systemServerClock()),
          guard_(clock_, options_.loginGuardEntries), verified_(clock_),
          signups_(clock_, options_.signupsPerHour, 60 * 60 * 1000) {
        // Every line passes the escaping, whichever part of the server writes it.
        options_.log = [sink = options_.log ? std::move(options_.log) : logToStandardError](
                           const std::string& line) { sink(escapeForLog(line)); };
        // TLS needs both files. The flag is kept because cookieAttributes() marks cookies Secure
        // by it.
        tls_ = !options_.certFile.empty() && !options_.keyFile.empty();
        ConnectionLimits limits;
        limits.threadsAtStart = static_cast<std::size_t>(options_.threads);
        // The upper limit is raised to the starting number when it is configured lower.
        limits.maxThreads = std::max(options_.maxThreads, limits.threadsAtStart);
        http_ = makeServer(options_.certFile, options_.keyFile, limits);
        // Read once and kept, because every form token is signed and checked with it.
        secret_ = store_->secret();
        // Unknown users are checked against this, so that they cost as much as a wrong password.
        dummyHash_ = hashPassword(randomHex(16), options_.hashIterations);
        // Bodies sent without a Content-Length cannot be judged from the head; for those this
        // limit takes effect while they are read.
        http_->set_payload_max_length(options_.maxBodyBytes);
        // Runs once the head is read and before any route: Handled sends res as it is and skips
        // routing, so the body is never collected.
        http_->set_pre_routing_handler([this](const httplib::Request& req, httplib::Response& res) {
            headReceived();
            return refusedBeforeBody(req, res) ? httplib::Server::HandlerResponse::Handled
                                               : httplib::Server::HandlerResponse::Unhandled;
        });
        // For clients that send "Expect: 100-continue" and wait before sending the body. Returning
        // 100 asks for the body; any other status refuses it, by the same test as above.
        http_->set_expect_100_continue_handler([this](const httplib::Request& req, httplib::Response& res) {
            headReceived();
            if (!refusedBeforeBody(req, res)) return 100;
            // This answer goes out as it is, without the library's framing.
            res.set_header("Content-Length", std::to_string(res.content_length_ + res.body.size()));
            return res.status;
        });
        // The size is a sum because setBody() leaves res.body empty for a provider and only its
        // length is known, while a plain body is counted by its own size.
        http_->set_logger([this](const httplib::Request& req, const httplib::Response& res) {
            // The path without its query (which holds the pwh) and with the key shortened; no headers.
            options_.log(clientAddress(req) + " " + req.method + " " + maskedPath(req.path) + " " +
                         std::to_string(res.status) + " " +
                         std::to_string(res.content_length_ + res.body.size()));
        });
        // Whatever a handler throws ends here, such as the StoreError from createPost(). The
        // client gets a general message; the exception's own text goes only to the log.
        http_->set_exception_handler([this](const httplib::Request&, httplib::Response& res,
                                            const std::exception_ptr& ep) {
            std::string what = "unbekannt";
            try {
                // Rethrowing is the way to get at the message. An exception not derived from
                // std::exception keeps the text "unbekannt".
                if (ep) std::rethrow_exception(ep);
            } catch (const std::exception& e) {
                what = e.what();
            } catch (...) {}
            options_.log("Fehler: " + what);
            res.status = 500;
            setBody(res, hashMessage("Interner Fehler des Servers. Bitte später erneut versuchen."), kText);
        });
        routes();
    }

    bool valid() const { return http_->is_valid(); }
    // bindServer() reports success with a positive number. bindAnyPort() passes port 0, which lets
    // the system choose a free port, and hands the number back to its caller.
    bool bind(const std::string& host, int port) { return bindServer(*http_, host, port) > 0; }
    int bindAnyPort(const std::string& host) { return bindServer(*http_, host, 0); }
    // Blocks until the server is stopped, so stop() has to come from another thread.
    bool serve() { return http_->listen_after_bind(); }
    void stop() { http_->stop(); }
    bool running() const { return http_->is_running(); }

private:
    // A body too large, or one for an account that does not exist, is answered before it is read: such
    // bodies cost the server nothing but the head.
    bool refusedBeforeBody(const httplib::Request& req, httplib::Response& res) {
        // These methods normally carry no body, so there is nothing to spare; their routes answer
        // for themselves.
        if (req.method == "GET" || req.method == "HEAD" || req.method == "OPTIONS") return false;
        // The refused body may still be on its way. Were the connection kept open, its bytes would
        // be read as the next request.
        auto refused = [&res] {
            res.set_header("Connection", "close");
            closeAfterAnswer();
            return true;
        };
        // Tested without the closing slash, since the sign-up form may also be posted to
        // "/ZefOnline" itself.
        if (req.path.rfind("/ZefOnline", 0) != 0) {
            res.status = 404;
            return refused();
        }
        const std::string length = req.get_header_value("Content-Length");
        // A chunked request has no Content-Length and passes here; the limits applied while
        // reading catch it later.
        if (!length.empty()) {
            auto bytes = decimal(length);
            // A length that is not a plain number, or that has more than 18 digits, is refused
            // like one that is too large.
            if (!bytes || static_cast<std::uint64_t>(*bytes) > options_.maxBodyBytes) {
                answer(res, 413, "Die Anfrage ist zu groß.");
                return refused();
            }
        }
        constexpr std::string_view base = "/ZefOnline/";
        // No key in the path means the sign-up form or an unknown address, which the router
        // decides.
        if (req.path.rfind(base, 0) != 0 || req.path.size() == base.size()) return false;
        const std::size_t keyEnd = req.path.find('/', base.size());
        // Without a second slash keyEnd is npos; the difference is then still huge and substr cuts
        // it at the end of the path.
        const std::string key = req.path.substr(base.size(), keyEnd - base.size());
        if (store_->account(key)) return false;
        // The second slash makes the path at least 12 characters long, so subtracting 11 cannot
        // wrap around. Sync clients get the short text message, browsers a page.
        if (keyEnd != std::string::npos && req.path.compare(req.path.size() - 11, 11, "/commit.php") == 0) {
            answer(res, 404, "Zu diesem Zugriffsschlüssel gibt es kein Konto.");
        } else {
            html(res, notFoundPage(), 404);
        }
        return refused();
    }

    void routes() {
        // Asks the database too, so that a monitor sees 503 when the server runs but cannot reach
        // its data.
        http_->Get("/health", [this](const httplib::Request&, httplib::Response& res) {
            bool ok = store_->ping();
            res.status = ok ? 200 : 503;
            setBody(res, ok ? "ok\n" : "Datenbank nicht erreichbar\n", kText);
        });
        // Outside /ZefOnline/, where every first path segment is an access key.
        http_->Get(R"(/OnlineHilfe/?)",
                   [this](const httplib::Request&, httplib::Response& res) { html(res, helpPage()); });
        // Bodies are read by the handlers themselves: the library would refuse form bodies above 8 KiB.
        post(R"(/ZefOnline/([^/]+)/commit\.php)", [this](const httplib::Request& req, const std::string& body,
                                                         httplib::Response& res) { commit(req, body, res); });
        http_->Get(R"(/ZefOnline/([^/]+)/update\.php)",
                   [this](const httplib::Request& req, httplib::Response& res) { update(req, res); });
        // With sign-up closed the same addresses still answer, to GET and POST alike, but with an
        // explanation and 404. The pages of existing accounts are not affected.
        if (options_.signup) {
            http_->Get(R"(/ZefOnline/?)", [this](const httplib::Request& req, httplib::Response& res) {
                html(res, createPage(csrfToken(req, res), {}));
            });
            formPost(R"(/ZefOnline/?)", [this](const httplib::Request& req, const std::string& body,
                                               httplib::Response& res) { createPost(req, body, res); });
        } else {
            http_->Get(R"(/ZefOnline/?)", [this](const httplib::Request&, httplib::Response& res) {
                html(res, signupClosedPage(), 404);
            });
            formPost(R"(/ZefOnline/?)",
                     [this](const httplib::Request&, const std::string&, httplib::Response& res) {
                         html(res, signupClosedPage(), 404);
                     });
        }
        // The pattern must match the whole path, and [^/]+ stops at a slash, so this route does
        // not take ".../update.php". Group 1 is the access key, which the handlers read as
        // req.matches[1].
        http_->Get(R"(/ZefOnline/([^/]+)/?)",
                   [this](const httplib::Request& req, httplib::Response& res) { manageGet(req, res); });
        formPost(R"(/ZefOnline/([^/]+)/?)", [this](const httplib::Request& req, const std::string& body,
                                                   httplib::Response& res) { managePost(req, body, res); });
    }

    // Registers a POST route whose handler runs only with a complete body; a broken or oversized
    // one is answered here. The handler is copied into the route and so outlives this call.
    template <class Handler> void post(const char* pattern, Handler handler) {
        http_->Post(pattern, [handler](const httplib::Request& req, httplib::Response& res,
                                       const httplib::ContentReader& reader) {
            std::string body;
            // Always asks for more: the only size limit here is the library's, set from
            // maxBodyBytes.
            bool complete = reader([&body](const char* data, std::size_t length) {
                body.append(data, length);
                return true;
            });
            if (!complete) {
                // The reader sets 413 when the body is above the limit.
                if (res.status == 413) {
                    setBody(res, hashMessage("Die Anfrage ist zu groß."), kText);
                } else {
                    answer(res, 400, "Die Anfrage kam nicht vollständig an.");
                }
                return;
            }
            handler(req, body, res);
        });
    }

    // The account pages' forms: a body above kMaxFormBytes is not read on.
    template <class Handler> void formPost(const char* pattern, Handler handler) {
        http_->Post(pattern, [handler](const httplib::Request& req, httplib::Response& res,
                                       const httplib::ContentReader& reader) {
            std::string body;
            // The reader returns false both when the callback stops it and when the connection
            // breaks. The flag tells the two apart, so that the answer is 413 or 400.
            bool tooLarge = false;
            bool complete = reader([&](const char* data, std::size_t length) {
                // Tested before appending, so body never grows beyond 65536 bytes; a form of
                // exactly that size still passes.
                if (body.size() + length > kMaxFormBytes) {
                    tooLarge = true;
                    return false;
                }
                body.append(data, length);
                return true;
            });
            // The status test covers a maxBodyBytes below the form limit, where the library stops
            // the reading first.
            if (tooLarge || res.status == 413) {
                answer(res, 413, "Die Anfrage ist zu groß.");
                return;
            }
            if (!complete) {
                answer(res, 400, "Die Anfrage kam nicht vollständig an.");
                return;
            }
            handler(req, body, res);
        });
    }

    // The client's address: the connection's, or behind a trusted proxy the last X-Forwarded-For entry
    // (the one that proxy added; earlier ones come from the client and prove nothing).
    std::string clientAddress(const httplib::Request& req) const {
        // A direct client's header is ignored. The result decides whose failed logins and sign-ups
        // are counted, so a client must not be able to choose it.
        const auto& proxies = options_.trustedProxies;
        if (std::find(proxies.begin(), proxies.end(), req.remote_addr) == proxies.end())
            return req.remote_addr;
        // The header may come as several lines, each with several entries. The last entry of the
        // last line is wanted: from "a, b" it is "b".
        std::size_t count = req.get_header_value_count("X-Forwarded-For");
        if (count == 0) return req.remote_addr;
        std::string header = req.get_header_value("X-Forwarded-For", count - 1);
        std::size_t comma = header.rfind(',');
        std::string last = comma == std::string::npos ? header : header.substr(comma + 1);
        auto space = [](char c) { return c == ' ' || c == '\t'; };
        while (!last.empty() && space(last.front())) last.erase(0, 1);
        while (!last.empty() && space(last.back())) last.pop_back();
        // Something that is not a bare IP address, such as a name or an address with a port, falls
        // back to the proxy's own address.
        return validAddress(last) ? last : req.remote_addr;
    }

    static bool validAddress(const std::string& text) {
        // Sized for IPv6, 16 bytes, which also holds the 4 of IPv4. The parsed address is not
        // used; only the success of parsing counts.
        unsigned char buffer[sizeof(in6_addr)];
        return inet_pton(AF_INET, text.c_str(), buffer) == 1 ||
               inet_pton(AF_INET6, text.c_str(), buffer) == 1;
    }

    // ---- the sync requests

    static void answer(httplib::Response& res, int status, const std::string& text) {
        res.status = status;
        setBody(res, hashMessage(text), kText);
    }

    // Throttled and NameTooLong are decided before the password is looked at, so they say nothing
    // about whether it was right.
    enum class Login { Ok, Wrong, Throttled, NameTooLong };

    // Used by the sync requests and by the login form, so both count towards the same limit. Once
    // guard_.begin() has agreed, each way out must report exactly one outcome through
    // guard_.end().
    Login checkLogin(const Account& account, const std::string& user, const std::string& password,
                     const std::string& remote) {
        // Has to come first, because the name becomes part of the key under which the guard
        // remembers attempts.
        if (user.size() > kMaxUserName) return Login::NameTooLong;
        // Attempts count for one address, account and user together. The zero bytes keep the parts
        // apart: without them "ab" with "c" and "a" with "bc" would share one count.
        std::string source = remote + '\0' + account.key + '\0' + user;
        if (!guard_.begin(source)) return Login::Throttled;
        bool ok = false;
        try {
            auto stored = store_->passwordHash(account.id, user);
            if (stored) {
                // The slow hash is skipped when this password was already verified against this
                // very stored hash. A changed password has a new stored hash, so the old pair no
                // longer fits.
                ok = verified_.contains(*stored, password) || verifyPassword(password, *stored);
                if (ok) verified_.add(*stored, password);
            } else {
                // Only the time spent matters here. The result is dropped and ok stays false.
                verifyPassword(password, dummyHash_);
            }
        } catch (...) {
            // An error in the store is neither a right nor a wrong password, so it is reported as
            // abandoned instead of as a failure of the user.
            guard_.end(source, LoginGuard::Outcome::Abandoned);
            throw;
        }
        guard_.end(source, ok ? LoginGuard::Outcome::Succeeded : LoginGuard::Outcome::Failed);
        return ok ? Login::Ok : Login::Wrong;
    }

    // Account, user and pwh of a sync request; answers and returns nothing when one of them fails.
    struct Caller {
        // A copy from the start of the request. Its revision is out of date once a commit is
        // stored, which is why commit() then reports the store's result instead.
        Account account;
        std::string user;
        std::string pwh;
    };

    // Checks in a fixed order: account, login header, password, kind of user, pwh. The later
    // answers are thus given only to someone who knows a valid password. On failure res is already
    // complete, and the calling handler just returns.
    std::optional<Caller> caller(const httplib::Request& req, httplib::Response& res) {
        std::string key = req.matches[1];
        auto account = store_->account(key);
        if (!account) {
            answer(res, 404, "Zu diesem Zugriffsschlüssel gibt es kein Konto.");
            return std::nullopt;
        }
        std::string header = req.get_header_value("Authorization");
        std::optional<std::string> decoded;
        // A missing header or another scheme leaves decoded empty and ends in the same request to
        // log in.
        if (header.rfind("Basic ", 0) == 0) decoded = base64Decode(header.substr(6));
        if (!decoded || decoded->find(':') == std::string::npos) {
            res.set_header("WWW-Authenticate", "Basic realm=\"ZefOnline\", charset=\"UTF-8\"");
            answer(res, 401, "Bitte mit Benutzername und Passwort anmelden.");
            return std::nullopt;
        }
        // Split at the first colon: the user name cannot contain one, the password can. "user:a:b"
        // gives the password "a:b".
        std::size_t colon = decoded->find(':');
        std::string user = decoded->substr(0, colon);
        std::string password = decoded->substr(colon + 1);
        switch (checkLogin(*account, user, password, clientAddress(req))) {
        case Login::Ok: break;
        case Login::NameTooLong: answer(res, 400, kNameTooLong); return std::nullopt;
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
        // An account without a stored pwh accepts any non-empty value here; commit() hands the
        // value on to the store.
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
        // The revision follows the last space: "abc 17" names the entry "abc" at revision 17. A
        // value without a space, or with a revision that is no number or below 1, counts as if
        // nothing had been sent.
        const auto space = value.rfind(' ');
        if (space == std::string::npos) return false;
        auto rev = decimal(value.substr(space + 1));
        if (!rev || *rev < 1) return false;
        const std::string tuid = urlDecode(std::string_view(value).substr(0, space));
        // An identifier no commit could store is not held here (and would not reach PostgreSQL whole).
        if (!validTuid(tuid)) return true;
        auto stored = store_->revisionOf(who.account.id, tuid);
        // With 17 reported, a stored 15 or no entry at all means it was lost; a stored 17 or 20
        // does not, as the entry may have changed since.
        return !stored || *stored < *rev;
    }

    // The account's revision counter on every sync answer; older clients ignore it.
    static void setRevision(httplib::Response& res, std::int64_t revision) {
        res.set_header(kRevisionHeader, std::to_string(revision));
    }

    // Reached from caller(), which compares with the account as looked up, and from commit(), when
    // the store itself finds the mismatch.
    static void pwhMismatch(httplib::Response& res) {
        answer(res, 403,
               "Das Datenverschlüsselungspasswort passt nicht zu diesem Konto.|Alle Teilnehmer eines "
               "Kontos müssen dasselbe Datenverschlüsselungspasswort verwenden.");
    }

    // Stores a client's changes and answers with the entries the store returns. The query's r is
    // the client's mark, the revision up to which it knows the account; the body is "data="
    // followed by escaped JSON. Nothing is stored before all checks have passed.
    void commit(const httplib::Request& req, const std::string& body, httplib::Response& res) {
        auto who = caller(req, res);
        if (!who) return;
        // The password was right, so this is 403 and not 401. The same user may still call
        // update().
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
        // With the database at 100, a mark of 120 is ahead and the revision header alone shows it.
        // A mark of 80 with a lost entry looks normal, so only that case gets the additional
        // "fehlt" header.
        if (canRestart && (*mark > who->account.revision || lostLastReceived(req, *who))) {
            res.status = 200;
            setRevision(res, who->account.revision);
            if (*mark <= who->account.revision) res.set_header(kLastReceivedHeader, "fehlt");
            setBody(res, escapeBody("[]"), kText);
            options_.log("Commit: Stand des Programms passt nicht zur Datenbank, nichts gespeichert");
            return;
        }
        std::string json = unescapeBody(std::string_view(body).substr(prefix.size()));
        // A batch with an error is refused as a whole. Too many entries give 413, which tells the
        // client that a smaller batch could pass; anything else gives 400.
        ParsedBatch batch = parseBatch(json, options_.maxEntriesPerCommit);
        if (!batch.error.empty()) {
            answer(res, batch.tooMany ? 413 : 400, batch.error);
            return;
        }
        CommitResult result =
            store_->commit(who->account.id, who->pwh, *mark, batch.entries, options_.maxAnswerEntries);
        // Possible although caller() has checked: another request can set the account's pwh
        // between that lookup and this commit. The store's verdict counts.
        if (result.pwhMismatch) {
            pwhMismatch(res);
            return;
        }
        res.status = 200;
        setRevision(res, result.revision);
        // This answer is escaped like the body that came in; update() sends its array unescaped.
        setAnswer(req, res, escapeBody(joinArray(result.answer)));
        options_.log("Commit: " + std::to_string(result.accepted) + " angenommen, " +
                     std::to_string(result.conflicts) + " Konflikte" +
                     (result.catchUp ? ", erst aufholen" : "") + ", Rev. " + std::to_string(result.revision));
    }

    // Sends the entries above the client's mark, which this request carries in the query value
    // "data". Unlike commit() it also serves users who may only read.
    void update(const httplib::Request& req, httplib::Response& res) {
        auto who = caller(req, res);
        if (!who) return;
        auto mark = decimal(req.get_param_value("data"));
        if (!mark) {
            answer(res, 400, "Der Anfrage fehlt die Revision.");
            return;
        }
        res.status = 200;
        // The number comes from the lookup in caller(), before the entries are read below.
        setRevision(res, who->account.revision);
        // A mark ahead of the account already shows in the revision header, so "fehlt" is kept for
        // a loss that the numbers do not reveal. The entries are sent in either case.
        if (*mark <= who->account.revision && lostLastReceived(req, *who))
            res.set_header(kLastReceivedHeader, "fehlt");
        setAnswer(req, res,
                  joinArray(store_->entriesAbove(who->account.id, *mark, options_.maxAnswerEntries)));
    }

    // ---- the web pages

    void html(httplib::Response& res, const std::string& body, int status = 200) {
        res.status = status;
        // The address holds the access key: it must not travel on in a Referer.
        res.set_header("Referrer-Policy", "no-referrer");
        res.set_header("Cache-Control", "no-store");
        res.set_header("X-Frame-Options", "DENY");
        // Allows inline styles and forms sent to this site, and nothing else: a page that is to
        // use a script or an image needs a change here too.
        res.set_header("Content-Security-Policy",
                       "default-src 'none'; style-src 'unsafe-inline'; form-action 'self'");
        setBody(res, body, kHtml);
    }

    // Setting and deleting a cookie must use the same attributes, because a browser replaces a
    // cookie only when name and path agree. Secure is added when the server speaks TLS itself or
    // the request says it arrived by https.
    std::string cookieAttributes(const httplib::Request& req) const {
        bool secure = tls_ || req.get_header_value("X-Forwarded-Proto") == "https";
        return "; Path=/ZefOnline; HttpOnly; SameSite=Strict" + std::string(secure ? "; Secure" : "");
    }

    // The form token: a signature of a random cookie that only this site can read (double submit).
    std::string csrfToken(const httplib::Request& req, httplib::Response& res) {
        std::string value = cookie(req, "zf_csrf");
        // 16 random bytes give 32 hex digits. A cookie of the right length is kept, so that forms
        // open in several tabs stay valid together.
        if (value.size() != 32) {
            value = randomHex(16);
            res.set_header("Set-Cookie", "zf_csrf=" + value + cookieAttributes(req));
        }
        // For a new cookie the token already fits the value that the browser will send back with
        // the form.
        return hmacHex(secret_, "csrf|" + value);
    }

    bool csrfValid(const httplib::Request& req, const std::map<std::string, std::string>& form) {
        std::string value = cookie(req, "zf_csrf");
        auto field = form.find("csrf");
        // A new cookie set by csrfToken() in the same request does not help here, since only what
        // the browser sent is looked at.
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

    // A new session in the database; the cookie holds only its random identifier, the database a digest of
    // it, so that a copy of the database opens no session.
    std::string startSession(const Account& account, const std::string& user) {
        std::string id = randomHex(16);
        std::int64_t now = clock_.wallSeconds();
        // The session ends 1800 seconds after the login. sessionUser() passes the current time
        // along when it asks for it.
        store_->addSession(sha256Hex(id), account.id, user, now + kSessionSeconds, now);
        return id;
    }

    // Anything but 32 lowercase hex digits counts as no session, including the empty value left by
    // a logout, and does not reach the database.
    static std::string sessionId(const httplib::Request& req) {
        std::string value = cookie(req, "zf_sitzung");
        if (value.size() != 32 || value.find_first_not_of("0123456789abcdef") != std::string::npos) return {};
        return value;
    }

    // The logged-in administration user of the account, while the session is held in the database.
    std::optional<std::string> sessionUser(const httplib::Request& req, const Account& account) {
        std::string id = sessionId(req);
        if (id.empty()) return std::nullopt;
        auto session = store_->session(sha256Hex(id), clock_.wallSeconds());
        // The cookie's path covers all accounts, so a session for one also arrives at the pages of
        // another. Comparing the account keeps it from opening them.
        if (!session || session->accountId != account.id || !isAdminUser(session->user)) return std::nullopt;
        return session->user;
    }

    // Creates an account with two users: the chosen name and the same name with "A_" in front for
    // the administration. The checks run from cheap to expensive, and the form is shown again with
    // the first problem found.
    void createPost(const httplib::Request& req, const std::string& body, httplib::Response& res) {
        auto form = parseForm(body);
        if (!csrfValid(req, form)) {
            html(res, createPage(csrfToken(req, res), "Das Formular ist abgelaufen. Bitte erneut absenden."),
                 403);
            return;
        }
        // Reading with [] gives an empty string for a field that was not sent, so a missing field
        // is judged like an empty one.
        std::string name = form["benutzer"];
        std::string password = form["passwort"];
        std::string problem = checkUserName(name);
        if (problem.empty() && (isAdminUser(name) || isReadOnlyUser(name)))
            problem = "Der erste Benutzer darf nicht mit \"A_\" oder \"R_\" beginnen.";
        if (problem.empty()) problem = checkPassword(password);
        if (problem.empty() && password != form["passwort2"])
            problem = "Die beiden Passwörter sind verschieden.";
        std::string admin = "A_" + name;
        // The prefix adds two bytes: a name of 62 gives 64 and passes, one of 63 does not.
        // checkLogin() would refuse a longer administration name at every login.
        if (problem.empty() && admin.size() > 64) problem = "Der Benutzername ist zu lang.";
        if (!problem.empty()) {
            html(res, createPage(csrfToken(req, res), problem, name), 400);
            return;
        }
        // Counted before the slow hash, so that parallel requests cannot pass the limit together.
        if (!signups_.take(clientAddress(req))) {
            res.set_header("Retry-After", "3600");
            html(
                res,
                createPage(csrfToken(req, res),
                           "Von dieser Adresse wurden zu viele Konten angelegt. Bitte in einer Stunde erneut "
                           "versuchen.",
                           name),
                429);
            return;
        }
        std::string key = createAccount(*store_);
        auto account = store_->account(key);
        std::string hash = hashPassword(password, options_.hashIterations);
        // Both users get the same hash and so start with the same password; each can be changed
        // separately later. A failure ends in the exception handler as a 500.
        if (!account || !store_->addUser(account->id, name, hash) ||
            !store_->addUser(account->id, admin, hash))
            throw StoreError("Das neue Konto ließ sich nicht anlegen.");
        options_.log("Neues Konto " + maskedPath("/ZefOnline/" + key));
        html(res, createdPage(key, name, admin));
    }

    // Shows the management page to a logged-in administrator of this account and the login form to
    // anyone else.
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

    // Handles every form of the management page, chosen by the field "aktion". Logging in comes
    // before the session check because it creates the session; all other actions need one.
    void managePost(const httplib::Request& req, const std::string& body, httplib::Response& res) {
        auto account = store_->account(req.matches[1]);
        if (!account) {
            html(res, notFoundPage(), 404);
            return;
        }
        auto form = parseForm(body);
        // Fetched before the check because each page sent from here on, error pages included,
        // contains a form that needs a token.
        std::string csrf = csrfToken(req, res);
        if (!csrfValid(req, form)) {
            html(res, loginPage(account->key, csrf, "Das Formular ist abgelaufen. Bitte erneut anmelden."),
                 403);
            return;
        }
        const std::string action = form["aktion"];
        if (action == "anmelden") {
            std::string user = form["benutzer"];
            // Refused by name alone, before the password check, so it does not count as a failed
            // login.
            if (!isAdminUser(user)) {
                html(res,
                     loginPage(account->key, csrf,
                               "Bitte mit dem Verwaltungszugang anmelden (Benutzername "
                               "beginnt mit \"A_\")."),
                     403);
                return;
            }
            switch (checkLogin(*account, user, form["passwort"], clientAddress(req))) {
            case Login::Ok: break;
            case Login::NameTooLong: html(res, loginPage(account->key, csrf, kNameTooLong), 400); return;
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
                           "zf_sitzung=" + startSession(*account, user) + cookieAttributes(req));
            html(res, managePage(account->key, user, store_->users(account->id), csrf, "Angemeldet."));
            return;
        }
        auto admin = sessionUser(req, *account);
        if (!admin) {
            html(res, loginPage(account->key, csrf, "Bitte erneut anmelden."), 401);
            return;
        }
        // The actions below leave their result in msg and status for the page at the end; those
        // that end the session send the login page and return at once.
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
            // Keeps administrators from shutting themselves out, as the account needs an "A_" user
            // to be managed here.
            if (name == *admin) {
                msg = "Der angemeldete Verwaltungszugang kann sich nicht selbst entfernen.";
                status = 400;
            } else if (store_->removeUser(account->id, name)) {
                msg = "Benutzer " + name + " entfernt.";
            } else {
                msg = "Den Benutzer " + name + " gibt es nicht.";
                status = 404;
            }
        } else if (action == "passwort") {
            // Works for any user of the account, the logged-in administrator included; the old
            // password is not asked for, since the session stands for it.
            std::string name = form["name"];
            std::string problem = checkPassword(form["passwort"]);
            if (!problem.empty()) {
                msg = problem;
                status = 400;
            } else if (!store_->setPasswordHash(account->id, name,
                                                hashPassword(form["passwort"], options_.hashIterations))) {
                msg = "Den Benutzer " + name + " gibt es nicht.";
                status = 404;
            } else if (name == *admin) {
                // Every session of the user ended with the new password, this one too.
                res.set_header("Set-Cookie", "zf_sitzung=; Max-Age=0" + cookieAttributes(req));
                html(res, loginPage(account->key, csrf, "Passwort geändert. Bitte neu anmelden."));
                return;
            } else {
                msg = "Das Passwort von " + name + " ist geändert.";
            }
        } else if (action == "abmelden") {
            // The session is removed from the database as well as from the browser, so a copy of
            // the cookie opens nothing afterwards.
            if (auto id = sessionId(req); !id.empty()) store_->removeSession(sha256Hex(id));
            res.set_header("Set-Cookie", "zf_sitzung=; Max-Age=0" + cookieAttributes(req));
            html(res, loginPage(account->key, csrf, "Abgemeldet."));
            return;
        } else {
            msg = "Unbekannte Aktion.";
            status = 400;
        }
        // The user list is read again here, after the action, so that the page shows its effect.
        html(res, managePage(account->key, *admin, store_->users(account->id), csrf, msg), status);
    }

    std::shared_ptr<SyncStore> store_;
    ServerOptions options_;
    // A reference, not a copy: the guard, the cache, the sign-up limit and the sessions all go by
    // the same clock, which lets one supplied in the options drive them together.
    const ServerClock& clock_;
    LoginGuard guard_;
    VerifiedCache verified_;
    RateLimit signups_;
    std::string dummyHash_;
    std::unique_ptr<httplib::Server> http_;
    std::string secret_;
    bool tls_ = false;
};

// Impl lives on the heap, which gives the handlers inside it a fixed address to capture.
SyncServer::SyncServer(std::shared_ptr<SyncStore> store, ServerOptions options)
    : impl_(std::make_unique<Impl>(std::move(store), std::move(options))) {}
// Defined here, where Impl is complete; unique_ptr needs the full type to delete it.
SyncServer::~SyncServer() = default;
bool SyncServer::valid() const { return impl_->valid(); }
bool SyncServer::bind(const std::string& host, int port) { return impl_->bind(host, port); }
int SyncServer::bindAnyPort(const std::string& host) { return impl_->bindAnyPort(host); }
bool SyncServer::serve() { return impl_->serve(); }
void SyncServer::stop() { impl_->stop(); }
bool SyncServer::running() const { return impl_->running(); }

} // namespace zf::server
