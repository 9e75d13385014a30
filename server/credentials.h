#pragma once
// Secrets on the server: random keys, the slow salted password hash, signatures for the web page's
// tokens, and the guard that slows failed logins down.
#include <chrono>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace zf::server {

std::string randomHex(std::size_t bytes);
// An access key: 20 characters of lower-case letters and digits that cannot be mistaken for each other.
std::string newAccessKey();

inline constexpr int kDefaultHashIterations = 600000;
// "pbkdf2-sha256$iterations$salt$hash", PBKDF2-HMAC-SHA256 with a 16-byte salt.
std::string hashPassword(std::string_view password, int iterations = kDefaultHashIterations);
bool verifyPassword(std::string_view password, std::string_view stored);

std::string hmacHex(std::string_view key, std::string_view message);
bool equalConstantTime(std::string_view a, std::string_view b);
std::optional<std::string> base64Decode(std::string_view text);

// Wall time for token expiry and a steady count for login delays; tests move a manual one.
class ServerClock {
public:
    virtual ~ServerClock() = default;
    virtual std::int64_t wallSeconds() const = 0;
    virtual std::int64_t steadyMs() const = 0;
};

class SystemServerClock final : public ServerClock {
public:
    std::int64_t wallSeconds() const override;
    std::int64_t steadyMs() const override;
};

const ServerClock& systemServerClock();

// After a failed login from one address for one account and user, the next attempt is answered at once
// with 429 until a delay has passed that doubles with every further failure (1 s up to 60 s). Nothing
// waits on a worker thread, so other clients are served as before.
class LoginGuard {
public:
    explicit LoginGuard(const ServerClock& clock) : clock_(clock) {}
    // Milliseconds still to wait, 0 when an attempt may be checked.
    std::int64_t waitMs(const std::string& source);
    void failed(const std::string& source);
    void succeeded(const std::string& source);

private:
    struct State {
        int failures = 0;
        std::int64_t until = 0;
    };
    const ServerClock& clock_;
    std::mutex mutex_;
    std::unordered_map<std::string, State> states_;
};

// Remembers for a while that a password matched a stored hash, so that a client's every request does not
// pay for the slow hash. Keyed by a keyed digest of hash and password: a changed or removed user misses.
class VerifiedCache {
public:
    explicit VerifiedCache(const ServerClock& clock);
    bool contains(std::string_view storedHash, std::string_view password);
    void add(std::string_view storedHash, std::string_view password);

private:
    std::string digest(std::string_view storedHash, std::string_view password) const;
    const ServerClock& clock_;
    std::string key_;
    std::mutex mutex_;
    std::unordered_map<std::string, std::int64_t> expiry_;
};

} // namespace zf::server
