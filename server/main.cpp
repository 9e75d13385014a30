// zeitfalter-server: the sync server and its account commands.
#include "accounts.h"
#include "syncserver.h"

#include <atomic>
#include <csignal>
#include <iostream>
#include <map>
#include <pthread.h>
#include <thread>
#include <vector>

using namespace zf::server;

namespace {

constexpr const char* kUsage =
    "Aufruf:\n"
    "  zeitfalter-server serve --db sqlite:DATEI|postgresql://... --listen ADRESSE:PORT [--cert DATEI --key "
    "DATEI]\n"
    "  zeitfalter-server --db ... account create\n"
    "  zeitfalter-server --db ... user add SCHLÜSSEL NAME    (Passwort auf der Standardeingabe)\n"
    "  zeitfalter-server --db ... user remove SCHLÜSSEL NAME\n"
    "  zeitfalter-server --db ... entry check SCHLÜSSEL [--remove]\n";

int usage(const std::string& problem) {
    if (!problem.empty()) std::cerr << problem << "\n";
    std::cerr << kUsage;
    return 2;
}

// "127.0.0.1:8080", "[::1]:8080", ":8080" (every address).
bool splitListen(const std::string& text, std::string& host, int& port) {
    std::size_t colon = text.rfind(':');
    if (colon == std::string::npos) return false;
    host = text.substr(0, colon);
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
    if (host.empty()) host = "0.0.0.0";
    std::string digits = text.substr(colon + 1);
    if (digits.empty() || digits.size() > 5 || digits.find_first_not_of("0123456789") != std::string::npos)
        return false;
    port = std::stoi(digits);
    return port > 0 && port < 65536;
}

int serve(const std::string& db, const std::map<std::string, std::string>& options) {
    auto listen = options.find("--listen");
    if (listen == options.end()) return usage("Es fehlt --listen ADRESSE:PORT.");
    std::string host;
    int port = 0;
    if (!splitListen(listen->second, host, port)) return usage("--listen erwartet ADRESSE:PORT.");
    ServerOptions serverOptions;
    if (options.count("--cert") != options.count("--key")) return usage("--cert und --key gehören zusammen.");
    if (options.count("--cert")) {
        serverOptions.certFile = options.at("--cert");
        serverOptions.keyFile = options.at("--key");
    }

    // Signals are taken by one thread that stops the server, so that requests in flight finish.
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    std::signal(SIGPIPE, SIG_IGN);

    std::shared_ptr<SyncStore> store = openStore(db);
    SyncServer server(store, serverOptions);
    if (!server.valid()) {
        std::cerr << "Zertifikat oder Schlüssel lassen sich nicht laden.\n";
        return 1;
    }
    if (!server.bind(host, port)) {
        std::cerr << "Die Adresse " << listen->second << " lässt sich nicht belegen.\n";
        return 1;
    }
    std::atomic<bool> ended = false;
    std::thread waiter([&] {
        int sig = 0;
        sigwait(&signals, &sig);
        while (!server.running() && !ended) std::this_thread::yield();
        server.stop();
    });
    std::cerr << "zeitfalter-server hört auf " << listen->second
              << (serverOptions.certFile.empty() ? "" : " (TLS)") << std::endl;
    bool ok = server.serve();
    ended = true;
    // serve() may end without a signal (the socket failed): wake the waiter.
    pthread_kill(waiter.native_handle(), SIGTERM);
    waiter.join();
    std::cerr << "zeitfalter-server beendet." << std::endl;
    return ok ? 0 : 1;
}

// Entries that a commit stored before the server checked them can break every client of the account.
int entryCheck(SyncStore& store, const std::string& key, bool remove) {
    EntryCheck check = checkEntries(store, key, remove);
    if (check.noAccount) {
        std::cerr << "Zu diesem Zugriffsschlüssel gibt es kein Konto.\n";
        return 1;
    }
    for (const auto& u : check.unreadable) {
        std::string tuid;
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

int run(int argc, char** argv) {
    std::map<std::string, std::string> options;
    std::vector<std::string> words;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--db" || a == "--listen" || a == "--cert" || a == "--key") {
            if (i + 1 >= argc) return usage("Zu " + a + " fehlt der Wert.");
            options[a] = argv[++i];
        } else if (a == "--remove") {
            options[a] = "";
        } else if (a == "--help" || a == "-h") {
            std::cout << kUsage;
            return 0;
        } else if (a.rfind("--", 0) == 0) {
            return usage("Unbekannte Option " + a + ".");
        } else {
            words.push_back(a);
        }
    }
    auto db = options.find("--db");
    if (words.empty()) return usage({});
    if (db == options.end()) return usage("Es fehlt --db sqlite:DATEI oder --db postgresql://...");

    if (words == std::vector<std::string>{"serve"}) return serve(db->second, options);
    bool known = words == std::vector<std::string>{"account", "create"} ||
                 (words.size() == 4 && words[0] == "user" && (words[1] == "add" || words[1] == "remove")) ||
                 (words.size() == 3 && words[0] == "entry" && words[1] == "check");
    if (!known) return usage("Unbekannter Befehl.");

    auto store = openStore(db->second);
    if (words[0] == "entry") return entryCheck(*store, words[2], options.count("--remove") > 0);
    if (words == std::vector<std::string>{"account", "create"}) {
        std::string key = createAccount(*store);
        std::cout << "Neues Konto angelegt. Zugriffsschlüssel:\n" << key << "\n";
        return 0;
    }
    if (words.size() == 4 && words[0] == "user" && (words[1] == "add" || words[1] == "remove")) {
        const std::string& key = words[2];
        const std::string& name = words[3];
        UserChange change;
        if (words[1] == "add") {
            if (auto problem = checkUserName(name); !problem.empty()) {
                std::cerr << problem << "\n";
                return 1;
            }
            std::string password;
            std::getline(std::cin, password);
            if (!password.empty() && password.back() == '\r') password.pop_back();
            if (auto problem = checkPassword(password); !problem.empty()) {
                std::cerr << problem << "\n";
                return 1;
            }
            change = addUser(*store, key, name, password, kDefaultHashIterations);
        } else {
            change = removeUser(*store, key, name);
        }
        switch (change) {
        case UserChange::Done:
            std::cout << (words[1] == "add" ? "Benutzer angelegt.\n" : "Benutzer entfernt.\n");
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
    try {
        return run(argc, argv);
    } catch (const std::exception& e) {
        std::cerr << e.what() << "\n";
        return 1;
    }
}
