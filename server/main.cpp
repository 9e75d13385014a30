// zeitfalter-server: the sync server and its account commands.
#include "accounts.h"
#include "syncserver.h"
#include "webpages.h"

#include <arpa/inet.h>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <iostream>
#include <map>
#include <optional>
#include <pthread.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace zf::server;

namespace {

// Adjacent literals join into one text. usage() prints it on the error stream, --help on standard
// output. Nothing ties it to the parser in run(), so a new command or option has to be added in
// both places.
constexpr const char* kUsage =
    "Aufruf:\n"
    "  zeitfalter-server serve --db sqlite:DATEI|postgresql://... --listen ADRESSE:PORT [--cert DATEI --key "
    "DATEI]\n"
    "                    [--trusted-proxy ADRESSE]... [--no-signup]\n"
    "  zeitfalter-server --db ... account create\n"
    "  zeitfalter-server --db ... user add SCHLÜSSEL NAME    (Passwort auf der Standardeingabe)\n"
    "  zeitfalter-server --db ... user password SCHLÜSSEL NAME    (neues Passwort auf der Standardeingabe)\n"
    "  zeitfalter-server --db ... user remove SCHLÜSSEL NAME\n"
    "  zeitfalter-server --db ... entry check SCHLÜSSEL [--remove]\n"
    "  zeitfalter-server help-page DATEI    (schreibt die Hilfeseite /OnlineHilfe/ in die Datei)\n"
    "Statt --db: --db-file DATEI (eine Zeile, Rechte höchstens 0600) oder die Umgebungsvariable\n"
    "ZEITFALTER_SERVER_DB, damit ein Datenbankpasswort nicht in der Prozessliste steht.\n";

using Options = std::map<std::string, std::vector<std::string>>;

// Gives the first value of an option, or nothing when it was not given. Options that may be
// repeated need the whole vector instead, as serve() reads it for --trusted-proxy.
std::optional<std::string> option(const Options& options, const std::string& name) {
    auto it = options.find(name);
    if (it == options.end() || it->second.empty()) return std::nullopt;
    return it->second.front();
}

bool validAddress(const std::string& text) {
    unsigned char buffer[sizeof(in6_addr)];
    return inet_pton(AF_INET, text.c_str(), buffer) == 1 || inet_pton(AF_INET6, text.c_str(), buffer) == 1;
}

// The connection text from a file only its owner can read; an empty optional after a message.
std::optional<std::string> readDbFile(const std::string& path) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        std::cerr << "Die Datei " << path << " lässt sich nicht lesen: " << std::strerror(errno) << "\n";
        return std::nullopt;
    }
    // The checks ask the open descriptor and not the path, so they hold for the very file that is
    // read below, even if the path is replaced meanwhile.
    struct stat st {};
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        std::cerr << "Die Datenbankangabe " << path << " ist keine gewöhnliche Datei.\n";
        return std::nullopt;
    }
    // Any right for group or others refuses the file: 0640 & 077 leaves 040, while 0600 and 0400
    // leave 0.
    if ((st.st_mode & 077) != 0) {
        ::close(fd);
        std::cerr << "Die Datei " << path << " dürfen auch andere lesen oder ändern; sie kann ein Passwort "
                  << "enthalten. Bitte ihre Rechte auf 0600 setzen (chmod 600 " << path << ").\n";
        return std::nullopt;
    }
    std::string text;
    char buffer[4096];
    // Reading ends soon after 65536 bytes, so a big file named by mistake is not loaded whole.
    for (;;) {
        ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n <= 0) break;
        text.append(buffer, static_cast<std::size_t>(n));
        if (text.size() > 65536) break;
    }
    ::close(fd);
    // Without a line break find() gives npos and substr() keeps the whole text. Trailing blanks
    // and the '\r' of a Windows line end must go too, or they would become part of the connection
    // text.
    text = text.substr(0, text.find('\n'));
    while (!text.empty() && (text.back() == '\r' || text.back() == ' ' || text.back() == '\t'))
        text.pop_back();
    if (text.empty()) {
        std::cerr << "Die Datei " << path << " enthält keine Datenbankangabe.\n";
        return std::nullopt;
    }
    return text;
}

// Returns 2 as the exit status for a wrong call, apart from the 1 of a command that failed. An
// empty problem prints the usage text alone.
int usage(const std::string& problem) {
    if (!problem.empty()) std::cerr << problem << "\n";
    std::cerr << kUsage;
    return 2;
}

// "127.0.0.1:8080", "[::1]:8080", ":8080" (every address).
bool splitListen(const std::string& text, std::string& host, int& port) {
    // The last colon divides host and port, because an IPv6 host has colons itself: "[::1]:8080"
    // gives "[::1]" and "8080", and the brackets are then taken off.
    std::size_t colon = text.rfind(':');
    if (colon == std::string::npos) return false;
    host = text.substr(0, colon);
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
    if (host.empty()) host = "0.0.0.0";
    std::string digits = text.substr(colon + 1);
    // At most five digits keep std::stoi from overflowing; "99999" still gets through here and is
    // refused by the range check. The host may already be set when the result is false, so callers
    // use both outputs only after true.
    if (digits.empty() || digits.size() > 5 || digits.find_first_not_of("0123456789") != std::string::npos)
        return false;
    port = std::stoi(digits);
    return port > 0 && port < 65536;
}

// Checks the options, blocks the signals, opens the store, binds the address and then stays in
// server.serve() until it ends. The early returns have to stay above the waiter thread: leaving
// the function with a joinable std::thread would terminate the process.
int serve(const std::string& db, const Options& options) {
    auto listen = option(options, "--listen");
    if (!listen) return usage("Es fehlt --listen ADRESSE:PORT.");
    std::string host;
    int port = 0;
    if (!splitListen(*listen, host, port)) return usage("--listen erwartet ADRESSE:PORT.");
    ServerOptions serverOptions;
    if (options.count("--cert") != options.count("--key")) return usage("--cert und --key gehören zusammen.");
    if (options.count("--cert")) {
        // run() stores an option of this kind only together with its value, so once count() has
        // found it the optional is filled.
        serverOptions.certFile = *option(options, "--cert");
        serverOptions.keyFile = *option(options, "--key");
    }
    if (auto proxies = options.find("--trusted-proxy"); proxies != options.end()) {
        for (const auto& address : proxies->second) {
            if (!validAddress(address))
                return usage("--trusted-proxy erwartet eine IP-Adresse, nicht \"" + address + "\".");
            serverOptions.trustedProxies.push_back(address);
        }
    }
    serverOptions.signup = options.count("--no-signup") == 0;

    // Signals are taken by one thread that stops the server, so that requests in flight finish.
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    // New threads inherit the mask, so the signals are blocked before the store, the server and
    // the waiter exist. A thread that had them unblocked could receive SIGTERM, and its default
    // action would end the process in the middle of a request.
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    // Writing to a connection the client has closed then fails with an error instead of ending the
    // process.
    std::signal(SIGPIPE, SIG_IGN);

    std::shared_ptr<SyncStore> store = openStore(db);
    SyncServer server(store, serverOptions);
    if (!server.valid()) {
        std::cerr << "Zertifikat oder Schlüssel lassen sich nicht laden.\n";
        return 1;
    }
    if (!server.bind(host, port)) {
        std::cerr << "Die Adresse " << *listen << " lässt sich nicht belegen.\n";
        return 1;
    }
    std::atomic<bool> ended = false;
    std::thread waiter([&] {
        int sig = 0;
        // The signal may come before serve() has got going. The waiter therefore yields until the
        // server runs or serve() has returned, and only then calls stop().
        sigwait(&signals, &sig);
        while (!server.running() && !ended) std::this_thread::yield();
        server.stop();
    });
    std::cerr << "zeitfalter-server hört auf " << *listen << (serverOptions.certFile.empty() ? "" : " (TLS)")
              << std::endl;
    bool ok = server.serve();
    // Has to be set before the waiter is woken: if the server is not running, this flag is what
    // lets its loop end, and without it join() would hang.
    ended = true;
    // serve() may end without a signal (the socket failed): wake the waiter. SIGTERM is blocked in every
    // thread, so it ends no one; the waiter's sigwait takes it.
    pthread_kill(waiter.native_handle(), SIGTERM); // NOLINT(bugprone-bad-signal-to-kill-thread): see above
    // The waiter uses signals, ended and server by reference, so it must be finished before they
    // go out of scope.
    waiter.join();
    std::cerr << "zeitfalter-server beendet." << std::endl;
    return ok ? 0 : 1;
}

// Entries that a commit stored before the server checked them can break every client of the account.
int entryCheck(SyncStore& store, const std::string& key, bool remove) {
    // checkEntries() does the reading and, with remove set, the deleting; what follows only
    // reports. The result is 0 even when unreadable entries were found, so a script has to look at
    // the output.
    EntryCheck check = checkEntries(store, key, remove);
    if (check.noAccount) {
        std::cerr << "Zu diesem Zugriffsschlüssel gibt es kein Konto.\n";
        return 1;
    }
    for (const auto& u : check.unreadable) {
        std::string tuid;
        // The stored text goes to a terminal, so it is cut to 64 bytes and control characters
        // become '?'. The cast keeps UTF-8 bytes from 0x80 up out of that test, since a signed
        // char would make them negative.
        for (char c : u.entry.tuid.substr(0, 64))
            tuid += static_cast<unsigned char>(c) < 0x20 || c == 0x7f ? '?' : c;
        std::cout << "TUID \"" << tuid << "\", Rev. " << u.entry.revision << ": " << u.reason << "\n";
    }
    if (check.unreadable.empty()) {
        std::cout << "Alle " << check.checked << " Termine des Kontos sind lesbar.\n";
    } else if (remove) {
        std::cout << check.removed << " nicht lesbare Termine entfernt, " << check.checked - check.removed
                  << " Termine bleiben.\n";
    } else {
        std::cout << check.unreadable.size() << " von " << check.checked
                  << " Terminen kann das Programm nicht lesen. Mit --remove werden sie entfernt.\n";
    }
    return 0;
}

// Sorts the arguments into options and words, so options may stand before, between or after the
// words of a command. Commands are then recognised by the exact number and order of the words.
int run(int argc, char** argv) {
    Options options;
    std::vector<std::string> words;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--db" || a == "--db-file" || a == "--listen" || a == "--cert" || a == "--key" ||
            a == "--trusted-proxy") {
            if (i + 1 >= argc) return usage("Zu " + a + " fehlt der Wert.");
            auto& values = options[a];
            // options[a] creates an empty list on first use, so a filled one means the option came
            // earlier. Only --trusted-proxy may collect several values.
            if (!values.empty() && a != "--trusted-proxy") return usage(a + " ist mehrfach angegeben.");
            values.push_back(argv[++i]);
        } else if (a == "--no-signup" || a == "--remove") {
            // The empty string merely makes count() find the flag; giving it twice does no harm.
            options[a].push_back({});
        } else if (a == "--help" || a == "-h") {
            std::cout << kUsage;
            return 0;
        } else if (a.rfind("--", 0) == 0) {
            return usage("Unbekannte Option " + a + ".");
        } else {
            words.push_back(a);
        }
    }
    if (words.empty()) return usage({});
    // Needs no database: the install ships the page for when no server is set.
    if (words.size() == 2 && words[0] == "help-page") {
        std::ofstream out(words[1], std::ios::binary | std::ios::trunc);
        out << helpPage();
        // Closing first writes out what is still buffered, so the test below also notices a full
        // disk.
        out.close();
        if (!out) {
            std::cerr << "Die Datei " << words[1] << " lässt sich nicht schreiben.\n";
            return 1;
        }
        return 0;
    }
    if (options.count("--db") && options.count("--db-file"))
        return usage("Bitte nur eines von --db und --db-file angeben.");
    std::optional<std::string> db = option(options, "--db");
    if (auto file = option(options, "--db-file")) {
        db = readDbFile(*file);
        // A file that was named but refused ends the command; the environment variable does not
        // step in for it.
        if (!db) return 1;
    }
    if (const char* env = std::getenv("ZEITFALTER_SERVER_DB"); env && *env) {
        // An option wins over the variable. The text is copied before unsetenv(), after which the
        // pointer may no longer be valid, and the variable is removed even when an option was
        // used.
        if (!db) db = env;
        // Nothing started later needs it.
        unsetenv("ZEITFALTER_SERVER_DB");
    }
    if (!db)
        return usage("Es fehlt die Datenbank: --db sqlite:DATEI, --db postgresql://..., --db-file DATEI oder "
                     "ZEITFALTER_SERVER_DB.");

    if (words == std::vector<std::string>{"serve"}) return serve(*db, options);
    if (options.count("--no-signup") || options.count("--trusted-proxy"))
        return usage("--no-signup und --trusted-proxy gelten nur für serve.");
    // The size is tested first, so that the indexes are within the list.
    const bool userCommand = words.size() == 4 && words[0] == "user" &&
                             (words[1] == "add" || words[1] == "password" || words[1] == "remove");
    const bool entryCommand = words.size() == 3 && words[0] == "entry" && words[1] == "check";
    bool known = words == std::vector<std::string>{"account", "create"} || userCommand || entryCommand;
    if (!known) return usage("Unbekannter Befehl.");

    // Opened only once the command is known, so a mistyped one does not touch the database.
    auto store = openStore(*db);
    if (entryCommand) return entryCheck(*store, words[2], options.count("--remove") > 0);
    if (words == std::vector<std::string>{"account", "create"}) {
        std::string key = createAccount(*store);
        std::cout << "Neues Konto angelegt. Zugriffsschlüssel:\n" << key << "\n";
        return 0;
    }
    if (userCommand) {
        const std::string& key = words[2];
        const std::string& name = words[3];
        UserChange change;
        if (words[1] == "add" || words[1] == "password") {
            if (auto problem = checkUserName(name); !problem.empty()) {
                std::cerr << problem << "\n";
                return 1;
            }
            std::string password;
            std::getline(std::cin, password);
            // Input piped from a file with Windows line ends leaves a '\r' that would otherwise be
            // hashed as part of the password.
            if (!password.empty() && password.back() == '\r') password.pop_back();
            if (auto problem = checkPassword(password); !problem.empty()) {
                std::cerr << problem << "\n";
                return 1;
            }
            change = words[1] == "add" ? addUser(*store, key, name, password, kDefaultHashIterations)
                                       : changePassword(*store, key, name, password, kDefaultHashIterations);
        } else {
            change = removeUser(*store, key, name);
        }
        // Every branch above has set change, and each listed case returns: 0 for Done, 1 for a
        // refusal.
        switch (change) {
        case UserChange::Done:
            std::cout << (words[1] == "add" ? "Benutzer angelegt.\n"
                          : words[1] == "password"
                              ? "Passwort geändert; Anmeldungen auf der Webseite beendet.\n"
                              : "Benutzer entfernt.\n");
            return 0;
        case UserChange::NoAccount:
            std::cerr << "Zu diesem Zugriffsschlüssel gibt es kein Konto.\n";
            return 1;
        case UserChange::BadName: std::cerr << "Benutzername oder Passwort ungültig.\n"; return 1;
        case UserChange::Exists: std::cerr << "Den Benutzer gibt es schon.\n"; return 1;
        case UserChange::Missing: std::cerr << "Den Benutzer gibt es nicht.\n"; return 1;
        }
    }
    return usage("Unbekannter Befehl.");
}

} // namespace

int main(int argc, char** argv) {
    // Exceptions from the store or the commands end here as a message and status 1 rather than in
    // std::terminate.
    try {
        return run(argc, argv);
    } catch (const std::exception& e) {
        std::cerr << e.what() << "\n";
        return 1;
    }
}
