// The account pages in headless Chromium, driven over its DevTools pipe: create an account, log in with the
// "A_" user, add and remove users, and a forged form from another page that is refused.
#include "accounts.h"
#include "harness.h"

#include <csignal>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <simdjson.h>
#include <sys/wait.h>
#include <unistd.h>

namespace zf::server::test {
namespace {

// Makes a quoted JSON string. Quote, backslash and newline are escaped and other bytes are copied,
// so UTF-8 passes through; the text must hold no other control characters. The input a"b becomes
// "a\"b".
std::string jsonString(const std::string& s) {
    std::string out = "\"";
    for (char c : s) {
        if (c == '"' || c == '\\') out += '\\';
        if (c == '\n') {
            out += "\\n";
            continue;
        }
        out += c;
    }
    return out + "\"";
}

// Chromium with --remote-debugging-pipe: commands go to its fd 3, answers and events come from its fd 4,
// each message a JSON text ended by a NUL byte.
class Chromium {
public:
    // Failure is not thrown but left in the fields: binary_ stays empty when no candidate is
    // executable, and pid_ stays negative when a pipe or the fork fails. Check found() and
    // running() before openTab().
    explicit Chromium(const std::filesystem::path& profile) {
        for (const char* candidate :
             {"/usr/bin/chromium", "/usr/bin/chromium-browser", "/usr/bin/google-chrome"}) {
            if (access(candidate, X_OK) == 0) {
                binary_ = candidate;
                break;
            }
        }
        if (binary_.empty()) return;
        int toBrowser[2], fromBrowser[2];
        if (pipe(toBrowser) != 0 || pipe(fromBrowser) != 0) return;
        pid_ = fork();
        if (pid_ < 0) return;
        if (pid_ == 0) {
            int devnull = open("/dev/null", O_RDWR);
            dup2(devnull, 0);
            dup2(devnull, 1);
            dup2(devnull, 2);
            // The browser reads commands on 3 and writes on 4.
            int in = dup(toBrowser[0]), out = dup(fromBrowser[1]);
            // dup2 replaces whatever is open at 3 and 4, and that can be the pipes' own ends: if
            // they got 3 to 6, number 4 is toBrowser[1]. Working from fresh duplicates keeps the
            // two ends needed here open.
            dup2(in, 3);
            dup2(out, 4);
            std::string dataDir = "--user-data-dir=" + profile.string();
            execl(binary_.c_str(), binary_.c_str(), "--headless", "--no-sandbox", "--disable-gpu",
                  "--no-first-run", "--no-default-browser-check", "--disable-extensions",
                  "--remote-debugging-pipe", dataDir.c_str(), "about:blank", static_cast<char*>(nullptr));
            // Reached only when execl fails. The child must not return into the test, and _exit
            // skips the exit handlers and stream buffers inherited from the parent.
            _exit(127);
        }
        // The parent gives up the browser's ends. If it kept the write end of fromBrowser open,
        // read() could never report end of file after the browser exits.
        close(toBrowser[0]);
        close(fromBrowser[1]);
        out_ = toBrowser[1];
        in_ = fromBrowser[0];
    }

    ~Chromium() {
        if (pid_ > 0) {
            // Sent outside the tab's session because it concerns the whole browser; the answer is
            // not awaited.
            send("Browser.close", "{}", false);
            close(out_);
            close(in_);
            // Give the browser time to close its helper processes itself; kill it when it does not.
            int status = 0;
            // waitpid returns 0 while the browser still runs, so this waits at most 100 times 0.1
            // s, about ten seconds.
            for (int i = 0; i < 100 && waitpid(pid_, &status, WNOHANG) == 0; ++i) usleep(100000);
            // If the loop has already reaped the process, this call returns -1, not 0, and no
            // signal goes to a process id that is no longer ours.
            if (waitpid(pid_, &status, WNOHANG) == 0) {
                kill(pid_, SIGKILL);
                waitpid(pid_, &status, 0);
            }
        }
    }

    // The test skips when found() is false but fails when running() is. running() tells only that
    // the fork succeeded, not that the browser started.
    bool found() const { return !binary_.empty(); }
    bool running() const { return pid_ > 0; }

    // Opens a tab and attaches to it; false when the browser does not answer.
    bool openTab() {
        // No session exists yet, so this call and the next go to the browser itself, without a
        // sessionId.
        auto target = call("Target.createTarget", R"({"url":"about:blank"})", false);
        std::string_view id;
        if (!target || (*target)["result"]["targetId"].get_string().get(id)) return false;
        // id points into memory of parser_, which the next call reuses, so it is copied into the
        // message first. With "flatten" the tab's messages share this pipe and are told apart by
        // sessionId.
        auto attached = call("Target.attachToTarget",
                             "{\"targetId\":" + jsonString(std::string(id)) + ",\"flatten\":true}", false);
        std::string_view session;
        if (!attached || (*attached)["result"]["sessionId"].get_string().get(session)) return false;
        session_ = std::string(session);
        // Page events, among them the load event that navigate() and submit() wait for, are sent
        // only after this command.
        return call("Page.enable", "{}", true).has_value();
    }

    bool navigate(const std::string& url) {
        // Cleared before the command goes out, so that the load of an earlier page can't end the
        // wait. Clearing after the call would be too late: the new load event may arrive before
        // the answer, and call() has then already stored it.
        events_.clear();
        if (!call("Page.navigate", "{\"url\":" + jsonString(url) + "}", true)) return false;
        return waitEvent("Page.loadEventFired");
    }

    // Runs the script in the page and returns its value as text.
    std::string evaluate(const std::string& script) {
        // "returnByValue" asks for the value itself as JSON instead of a handle to an object in
        // the page.
        auto r = call("Runtime.evaluate",
                      "{\"expression\":" + jsonString(script) + ",\"returnByValue\":true}", true);
        if (!r) return "<keine Antwort>";
        simdjson::dom::element value;
        // simdjson's get() returns an error code, so true means failure: the script threw or its
        // result was undefined. The bracketed text then shows up in the failed comparison.
        if ((*r)["result"]["result"]["value"].get(value)) return "<kein Wert>";
        std::string_view s;
        // Strings come back without quotes, other values as JSON text: a script ending in 1 gives
        // "1".
        if (!value.get_string().get(s)) return std::string(s);
        return simdjson::minify(value);
    }

    // Runs a script that submits a form and waits for the page it leads to.
    bool submit(const std::string& script) {
        events_.clear();
        // The result is ignored. A load event that arrives before the answer is kept in events_
        // and found by the wait below.
        evaluate(script);
        return waitEvent("Page.loadEventFired");
    }

private:
    void send(const std::string& method, const std::string& params, bool inSession) {
        // The number is raised here and read back from lastId_ by call(), so nothing may be sent
        // between the two.
        std::string message = "{\"id\":" + std::to_string(++lastId_) + ",\"method\":" + jsonString(method) +
                              ",\"params\":" + params;
        if (inSession) message += ",\"sessionId\":" + jsonString(session_);
        message += "}";
        // Added as a char, because appending the literal "\0" would add nothing.
        message += '\0';
        std::size_t done = 0;
        while (done < message.size()) {
            // A pipe may take only part of a long message, so the rest is sent in further rounds.
            // A failed write is not reported here; the caller notices it by the missing answer.
            ssize_t n = write(out_, message.data() + done, message.size() - done);
            if (n <= 0) return;
            done += static_cast<std::size_t>(n);
        }
    }

    // The next message, or nothing when the browser is silent for a minute (a broken browser fails the
    // test instead of hanging it).
    std::optional<std::string> next() {
        for (;;) {
            // One read can bring several messages or a piece of one. The text up to the first NUL
            // is returned and the rest stays in buffer_ for the next call.
            auto end = buffer_.find('\0');
            if (end != std::string::npos) {
                std::string message = buffer_.substr(0, end);
                buffer_.erase(0, end + 1);
                return message;
            }
            pollfd p{in_, POLLIN, 0};
            // The minute counts anew for each chunk, so it limits silence and not the total time.
            if (poll(&p, 1, 60000) <= 0) return std::nullopt;
            char chunk[65536];
            ssize_t n = read(in_, chunk, sizeof chunk);
            if (n <= 0) return std::nullopt;
            buffer_.append(chunk, static_cast<std::size_t>(n));
        }
    }

    // Sends a command and reads until the answer with its number comes. Gives nothing on silence,
    // a closed pipe or an answer with an "error" member. The returned element lives in parser_ and
    // is valid only until the next message is parsed, so callers copy what they keep.
    std::optional<simdjson::dom::element> call(const std::string& method, const std::string& params,
                                               bool inSession) {
        send(method, params, inSession);
        const std::int64_t id = lastId_;
        for (;;) {
            auto message = next();
            if (!message) return std::nullopt;
            simdjson::dom::element e;
            if (parser_.parse(*message).get(e)) continue;
            std::int64_t got = 0;
            // Events carry no id, so get() fails for them and they go on to the lines below.
            if (!e["id"].get_int64().get(got) && got == id) {
                last_ = *message;
                if (e["error"].error() == simdjson::SUCCESS) return std::nullopt;
                return parser_.parse(last_).value();
            }
            std::string_view name;
            // Only the name of an event is kept, not its parameters or session.
            if (!e["method"].get_string().get(name)) events_.emplace_back(name);
        }
    }

    // Looks at the events already collected before it reads more, since the awaited one may have
    // come in during call(). A match drops all collected names, so one event can't satisfy two
    // waits.
    bool waitEvent(const std::string& name) {
        for (;;) {
            for (const auto& e : events_) {
                if (e == name) {
                    events_.clear();
                    return true;
                }
            }
            auto message = next();
            if (!message) return false;
            simdjson::dom::element e;
            if (parser_.parse(*message).get(e)) continue;
            std::string_view method;
            if (!e["method"].get_string().get(method)) events_.emplace_back(method);
        }
    }

    std::string binary_;
    // Stays negative without a child process; the destructor then has nothing to close or wait
    // for.
    pid_t pid_ = -1;
    int out_ = -1, in_ = -1;
    std::string buffer_, session_, last_;
    std::int64_t lastId_ = 0;
    std::vector<std::string> events_;
    simdjson::dom::parser parser_;
};

// The key must belong to an existing account, because the result of the lookup is dereferenced at
// once.
std::vector<std::string> userNames(SyncStore& store, const std::string& key) {
    std::vector<std::string> out;
    for (const auto& u : store.users(store.account(key)->id)) out.push_back(u.name);
    return out;
}

TEST(AccountPages, CreateLogInAddAndRemoveUsersInChromium) {
    TempDir dir;
    Chromium browser(dir.path() / "profil");
    if (!browser.found()) GTEST_SKIP() << "chromium nicht installiert";
    ASSERT_TRUE(browser.running());
    ASSERT_TRUE(browser.openTab()) << "Chromium antwortet nicht auf dem DevTools-Kanal";

    auto opened = openBackend(Backend::Sqlite, dir.path());
    ManualClock clock;
    ServerOptions options;
    // The options hold only a pointer, so the clock is declared before the server and outlives it.
    options.clock = &clock;
    options.hashIterations = 1000;
    RunningServer server(opened.store, options);
    std::string base = "http://127.0.0.1:" + std::to_string(server.port()) + "/ZefOnline/";

    ASSERT_TRUE(browser.navigate(base));
    EXPECT_EQ(browser.evaluate("document.title"), "Neues Konto anlegen");
    ASSERT_TRUE(browser.submit("document.getElementById('benutzer').value='anna';"
                               "document.getElementById('passwort').value='Passwort-12';"
                               "document.getElementById('passwort2').value='Passwort-12';"
                               "document.getElementById('absenden').click(); 1"));
    EXPECT_EQ(browser.evaluate("document.title"), "Konto angelegt");
    // The key is known only from the page; the later addresses and store lookups are built on this
    // text.
    std::string key = browser.evaluate("document.getElementById('zugriffsschluessel').textContent");
    EXPECT_EQ(browser.evaluate("document.getElementById('benutzername').textContent"), "anna");
    EXPECT_EQ(browser.evaluate("document.getElementById('verwaltung').textContent"), "A_anna");
    ASSERT_TRUE(opened.store->account(key)) << key;
    EXPECT_EQ(userNames(*opened.store, key), (std::vector<std::string>{"A_anna", "anna"}));

    // The new user syncs with the chosen password.
    WireClient anna(server.port(), key, "anna", "Passwort-12", "42");
    EXPECT_EQ(anna.update(0).status, 200);

    ASSERT_TRUE(browser.navigate(base + key));
    EXPECT_EQ(browser.evaluate("document.title"), "Konto verwalten");
    // The sync user is not the administration login.
    ASSERT_TRUE(browser.submit("document.getElementById('benutzer').value='anna';"
                               "document.getElementById('passwort').value='Passwort-12';"
                               "document.getElementById('absenden').click(); 1"));
    EXPECT_NE(browser.evaluate("document.getElementById('meldung').textContent").find("A_"),
              std::string::npos);
    ASSERT_TRUE(browser.submit("document.getElementById('benutzer').value='A_anna';"
                               "document.getElementById('passwort').value='Passwort-12';"
                               "document.getElementById('absenden').click(); 1"));
    EXPECT_EQ(browser.evaluate("document.getElementById('meldung').textContent"), "Angemeldet.");

    ASSERT_TRUE(browser.submit("document.getElementById('neuername').value='R_tablet';"
                               "document.getElementById('neuespasswort').value='Tablet-123';"
                               "document.getElementById('hinzufuegenknopf').click(); 1"));
    EXPECT_EQ(browser.evaluate("document.getElementById('meldung').textContent"),
              "Benutzer R_tablet hinzugefügt.");
    EXPECT_EQ(browser.evaluate(
                  "[...document.querySelectorAll('#benutzer td.name')].map(e => e.textContent).join()"),
              "A_anna,R_tablet,anna");
    EXPECT_EQ(userNames(*opened.store, key), (std::vector<std::string>{"A_anna", "R_tablet", "anna"}));

    // The heading row has th cells only, so querySelector('td') is null there and has to be tested
    // before its text is read.
    ASSERT_TRUE(
        browser.submit("[...document.querySelectorAll('#benutzer tr')].find(r => r.querySelector('td') && "
                       "r.querySelector('td').textContent === 'anna').querySelector('button').click(); 1"));
    EXPECT_EQ(browser.evaluate("document.getElementById('meldung').textContent"), "Benutzer anna entfernt.");
    EXPECT_EQ(userNames(*opened.store, key), (std::vector<std::string>{"A_anna", "R_tablet"}));
    // The same client got 200 above; removing the user must take effect on its next request.
    EXPECT_EQ(anna.update(0).status, 401);

    // A page elsewhere that posts a form to the account while the browser is logged in: no token, refused.
    httplib::Server attacker;
    attacker.Get("/", [&](const httplib::Request&, httplib::Response& res) {
        res.set_content(
            "<html><body><form method=\"post\" action=\"" + base + key +
                "\"><input name=\"aktion\" value=\"hinzufuegen\"><input name=\"name\" value=\"boese\">"
                "<input name=\"passwort\" value=\"Boese-1234\"></form></body></html>",
            "text/html");
    });
    // Binding before the thread starts makes the port known for the address below.
    int attackerPort = attacker.bind_to_any_port("127.0.0.1");
    std::thread attackerThread([&] { attacker.listen_after_bind(); });
    // Same host, other port: this is another origin but the same site, and cookies are not kept
    // apart by port. A SameSite rule would therefore not stop the form, and the refusal has to
    // come from the server.
    ASSERT_TRUE(browser.navigate("http://127.0.0.1:" + std::to_string(attackerPort) + "/"));
    ASSERT_TRUE(browser.submit("document.forms[0].submit(); 1"));
    // Shows that the form did reach the account's address, so the unchanged user list is not due
    // to a post that never arrived.
    EXPECT_EQ(browser.evaluate("location.href"), base + key);
    EXPECT_NE(browser.evaluate("document.getElementById('meldung').textContent").find("abgelaufen"),
              std::string::npos);
    while (!attacker.is_running()) std::this_thread::yield();
    // listen_after_bind returns only once the server is stopped, so the join has to come after
    // this.
    attacker.stop();
    attackerThread.join();
    EXPECT_EQ(userNames(*opened.store, key), (std::vector<std::string>{"A_anna", "R_tablet"}));
}

} // namespace
} // namespace zf::server::test
