#pragma once
// Secrets on the server: random keys, the slow salted password hash, signatures for the web page's
// tokens, and the guard that slows failed logins down.
#include <array>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <list>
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
// How often the slow hash has run in this process; the tests count the checks a request costs.
std::uint64_t passwordHashRuns();

std::string hmacHex(std::string_view key, std::string_view message);
std::string sha256Hex(std::string_view message);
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

// A table of fixed-size entries keyed by a keyed digest of a source text, so that neither long texts nor
// many of them grow it: beyond its capacity the least recently used entry is dropped. Not thread-safe.
template <class State> class BoundedTable {
public:
    explicit BoundedTable(std::size_t capacity)
        : capacity_(capacity < 1 ? 1 : capacity), key_(randomHex(32)) {}

    // The entry of the source, made and marked as used now; entries for which busy() holds are not
    // dropped.
    template <class Busy> State& use(std::string_view source, Busy busy) {
        Key key = digest(source);
        auto found = index_.find(key);
        if (found != index_.end()) {
            order_.splice(order_.begin(), order_, found->second);
            return found->second->second;
        }
        for (std::size_t tries = order_.size(); order_.size() >= capacity_ && tries > 0; --tries) {
            if (busy(order_.back().second)) {
                order_.splice(order_.begin(), order_, std::prev(order_.end()));
                continue;
            }
            index_.erase(order_.back().first);
            order_.pop_back();
        }
        order_.emplace_front(key, State{});
        index_.emplace(key, order_.begin());
        return order_.front().second;
    }
    State* find(std::string_view source) {
        auto found = index_.find(digest(source));
        return found == index_.end() ? nullptr : &found->second->second;
    }
    void erase(std::string_view source) {
        auto found = index_.find(digest(source));
        if (found == index_.end()) return;
        order_.erase(found->second);
        index_.erase(found);
    }
    std::size_t size() const { return index_.size(); }

private:
    using Key = std::array<unsigned char, 16>;
    struct KeyHash {
        std::size_t operator()(const Key& k) const {
            std::size_t h;
            std::memcpy(&h, k.data(), sizeof h);
            return h;
        }
    };
    Key digest(std::string_view source) const {
        std::string hex = hmacHex(key_, source);
        Key k{};
        for (std::size_t i = 0; i < k.size(); ++i)
            k[i] = static_cast<unsigned char>(std::stoi(hex.substr(2 * i, 2), nullptr, 16));
        return k;
    }
    std::size_t capacity_;
    std::string key_;
    std::list<std::pair<Key, State>> order_; // most recently used first
    std::unordered_map<Key, typename std::list<std::pair<Key, State>>::iterator, KeyHash> index_;
};

// After a failed login from one address for one account and user, the next attempt is answered at once
// with 429 until a delay has passed that doubles with every further failure (1 s up to 60 s). An attempt
// being checked counts as a failure until it has succeeded, so at most one check per source runs at a
// time and parallel guesses are refused like sequential ones. Nothing waits on a worker thread.
class LoginGuard {
public:
    explicit LoginGuard(const ServerClock& clock, std::size_t capacity = 65536)
        : clock_(clock), states_(capacity) {}
    // True when the attempt may be checked; then end() must follow.
    bool begin(std::string_view source);
    enum class Outcome { Succeeded, Failed, Abandoned };
    void end(std::string_view source, Outcome outcome);
    std::size_t size();

private:
    struct State {
        int failures = 0;
        std::int64_t until = 0;
        bool checking = false;
    };
    const ServerClock& clock_;
    std::mutex mutex_;
    BoundedTable<State> states_;
};

// At most `limit` events per source within a window (new accounts per address and hour).
class RateLimit {
public:
    RateLimit(const ServerClock& clock, int limit, std::int64_t windowMs, std::size_t capacity = 65536)
        : clock_(clock), limit_(limit), windowMs_(windowMs), states_(capacity) {}
    // Counts the event and says whether it is within the limit.
    bool take(std::string_view source);

private:
    struct State {
        int count = 0;
        std::int64_t windowStart = 0;
    };
    const ServerClock& clock_;
    int limit_;
    std::int64_t windowMs_;
    std::mutex mutex_;
    BoundedTable<State> states_;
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
