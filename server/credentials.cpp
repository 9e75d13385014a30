/*
 * Provides the secrets and login checks of the server: random keys, password hashes, HMAC and
 * SHA-256 digests, and the guards that slow down guessing. hashPassword writes a self-describing
 * text that verifyPassword takes apart again. Since that check is slow by design, VerifiedCache
 * remembers recent successes, while LoginGuard allows one check at a time per source and makes it
 * wait after failures. The guards and the cache measure time on the steady clock and lock their
 * own mutex, so threads can share them.
 */
#include "credentials.h"

#include <atomic>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>
#include <stdexcept>
#include <vector>

namespace zf::server {
namespace {

std::string toHex(const unsigned char* p, std::size_t n) {
    static const char* digits = "0123456789abcdef";
    std::string out(n * 2, '0');
    for (std::size_t i = 0; i < n; ++i) {
        out[2 * i] = digits[p[i] >> 4];
        out[2 * i + 1] = digits[p[i] & 15];
    }
    return out;
}

// Takes both letter cases. An odd length or a foreign character gives nullopt, while an empty text
// gives an empty vector.
std::optional<std::vector<unsigned char>> fromHex(std::string_view hex) {
    if (hex.size() % 2) return std::nullopt;
    auto nibble = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    std::vector<unsigned char> out(hex.size() / 2);
    for (std::size_t i = 0; i < out.size(); ++i) {
        int hi = nibble(hex[2 * i]), lo = nibble(hex[2 * i + 1]);
        if (hi < 0 || lo < 0) return std::nullopt;
        out[i] = static_cast<unsigned char>(hi * 16 + lo);
    }
    return out;
}

void randomBytes(unsigned char* p, std::size_t n) {
    // Throws instead of going on, since a key or salt from an unfilled buffer would be
    // predictable.
    if (RAND_bytes(p, static_cast<int>(n)) != 1) throw std::runtime_error("RAND_bytes failed");
}

std::atomic<std::uint64_t> hashRuns{0};

std::vector<unsigned char> pbkdf2(std::string_view password, const std::vector<unsigned char>& salt,
                                  int iterations) {
    // Relaxed order is enough: the number is only a count and guards no other data.
    hashRuns.fetch_add(1, std::memory_order_relaxed);
    std::vector<unsigned char> out(32);
    if (PKCS5_PBKDF2_HMAC(password.data(), static_cast<int>(password.size()), salt.data(),
                          static_cast<int>(salt.size()), iterations, EVP_sha256(),
                          static_cast<int>(out.size()), out.data()) != 1)
        throw std::runtime_error("PBKDF2 failed");
    return out;
}

} // namespace

std::string randomHex(std::size_t bytes) {
    std::vector<unsigned char> b(bytes);
    randomBytes(b.data(), b.size());
    return toHex(b.data(), b.size());
}

std::string newAccessKey() {
    static constexpr std::string_view alphabet = "abcdefghijkmnpqrstuvwxyz23456789"; // 32 symbols
    unsigned char b[20];
    randomBytes(b, sizeof b);
    std::string key;
    // 256 is a multiple of the 32 symbols, so each symbol stands for 8 byte values and all are
    // equally likely; another alphabet size could break that. Byte 200 gives index 8, an "i".
    // Twenty symbols of 5 bits make 100 random bits.
    for (unsigned char c : b) key += alphabet[c % alphabet.size()];
    return key;
}

std::string hashPassword(std::string_view password, int iterations) {
    std::vector<unsigned char> salt(16);
    randomBytes(salt.data(), salt.size());
    auto hash = pbkdf2(password, salt, iterations);
    // Method, iterations, salt and hash, split by "$". With the count stored, older hashes still
    // verify after the setting for new ones changes.
    return "pbkdf2-sha256$" + std::to_string(iterations) + "$" + toHex(salt.data(), salt.size()) + "$" +
           toHex(hash.data(), hash.size());
}

bool verifyPassword(std::string_view password, std::string_view stored) {
    constexpr std::string_view prefix = "pbkdf2-sha256$";
    if (stored.substr(0, prefix.size()) != prefix) return false;
    stored.remove_prefix(prefix.size());
    auto d1 = stored.find('$');
    if (d1 == std::string_view::npos) return false;
    auto d2 = stored.find('$', d1 + 1);
    if (d2 == std::string_view::npos) return false;
    int iterations = 0;
    for (char c : stored.substr(0, d1)) {
        // Tested before the multiplication: the largest value let through is 100000000, which
        // grows to at most 1000000009 and still fits an int.
        if (c < '0' || c > '9' || iterations > 100000000) return false;
        iterations = iterations * 10 + (c - '0');
    }
    auto salt = fromHex(stored.substr(d1 + 1, d2 - d1 - 1));
    auto expected = fromHex(stored.substr(d2 + 1));
    // An empty iteration field leaves 0 and is refused here. The size test must stay, as the
    // comparison below reads 32 bytes.
    if (iterations < 1 || !salt || !expected || expected->size() != 32) return false;
    auto actual = pbkdf2(password, *salt, iterations);
    // Takes the same time wherever the first difference lies, so timing tells nothing about the
    // hash.
    return CRYPTO_memcmp(actual.data(), expected->data(), 32) == 0;
}

std::uint64_t passwordHashRuns() { return hashRuns.load(std::memory_order_relaxed); }

std::string hmacHex(std::string_view key, std::string_view message) {
    unsigned char out[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    HMAC(EVP_sha256(), key.data(), static_cast<int>(key.size()),
         reinterpret_cast<const unsigned char*>(message.data()), message.size(), out, &len);
    return toHex(out, len);
}

std::string sha256Hex(std::string_view message) {
    unsigned char out[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    if (EVP_Digest(message.data(), message.size(), out, &len, EVP_sha256(), nullptr) != 1)
        throw std::runtime_error("SHA-256 failed");
    return toHex(out, len);
}

bool equalConstantTime(std::string_view a, std::string_view b) {
    // The sizes go first because CRYPTO_memcmp reads a.size() bytes from both. A difference in
    // length does show in the timing.
    return a.size() == b.size() && CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

std::optional<std::string> base64Decode(std::string_view text) {
    auto value = [](char c) -> int {
        if (c >= 'A' && c <= 'Z') return c - 'A';
        if (c >= 'a' && c <= 'z') return c - 'a' + 26;
        if (c >= '0' && c <= '9') return c - '0' + 52;
        if (c == '+') return 62;
        if (c == '/') return 63;
        return -1;
    };
    while (!text.empty() && text.back() == '=') text.remove_suffix(1);
    std::string out;
    unsigned buffer = 0;
    int bits = 0;
    for (char c : text) {
        int v = value(c);
        if (v < 0) return std::nullopt;
        // Old bits run out at the top of the unsigned buffer, and the mask below drops those that
        // remain. "QTo=" gives the values 16, 19 and 40: the second completes 0x41 "A", the third
        // 0x3A ":", and two bits left over are dropped.
        buffer = (buffer << 6) | static_cast<unsigned>(v);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out += static_cast<char>((buffer >> bits) & 0xFF);
        }
    }
    return out;
}

std::int64_t SystemServerClock::wallSeconds() const {
    return std::chrono::duration_cast<std::chrono::seconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

std::int64_t SystemServerClock::steadyMs() const {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

const ServerClock& systemServerClock() {
    static const SystemServerClock clock;
    return clock;
}

// Each true must be followed by end for the same source: until then checking stays set and further
// attempts from that source are refused.
bool LoginGuard::begin(std::string_view source) {
    std::lock_guard lock(mutex_);
    State& s = states_.use(source, [](const State& st) { return st.checking; });
    if (s.checking || s.until > clock_.steadyMs()) return false;
    s.checking = true;
    return true;
}

void LoginGuard::end(std::string_view source, Outcome outcome) {
    std::lock_guard lock(mutex_);
    State* s = states_.find(source);
    if (outcome == Outcome::Succeeded) {
        states_.erase(source);
        return;
    }
    // The state may no longer be there, so it is made anew and the failure still counts.
    if (!s) s = &states_.use(source, [](const State& st) { return st.checking; });
    s->checking = false;
    // An abandoned check frees the source but leaves its failures and waiting time as they were.
    if (outcome == Outcome::Abandoned) return;
    s->failures = s->failures < 16 ? s->failures + 1 : 16;
    // The wait doubles from 1 s: 2, 4, 8, 16, 32, then 60 s from the seventh failure on. The limit
    // of 16 failures keeps the shift small.
    s->until = clock_.steadyMs() + std::min<std::int64_t>(std::int64_t{1000} << (s->failures - 1), 60000);
}

std::size_t LoginGuard::size() {
    std::lock_guard lock(mutex_);
    return states_.size();
}

bool RateLimit::take(std::string_view source) {
    std::lock_guard lock(mutex_);
    std::int64_t now = clock_.steadyMs();
    State& s = states_.use(source, [](const State&) { return false; });
    // The window opens with the first request counted, not at fixed clock times. Refused requests
    // neither count nor extend it, so a source gets in again once windowMs_ has passed.
    if (s.count == 0 || now - s.windowStart >= windowMs_) {
        s.count = 0;
        s.windowStart = now;
    }
    if (s.count >= limit_) return false;
    ++s.count;
    return true;
}

VerifiedCache::VerifiedCache(const ServerClock& clock) : clock_(clock), key_(randomHex(32)) {}

std::string VerifiedCache::digest(std::string_view storedHash, std::string_view password) const {
    std::string message(storedHash);
    // The zero byte marks where the hash ends, so that "ab" with "c" and "a" with "bc" give
    // different messages. As the stored hash is part of it, a changed password no longer matches
    // the old entry.
    message += '\0';
    message += password;
    return hmacHex(key_, message);
}

bool VerifiedCache::contains(std::string_view storedHash, std::string_view password) {
    // Digests are computed before locking, so other threads do not wait for the HMAC.
    std::string d = digest(storedHash, password);
    std::lock_guard lock(mutex_);
    auto it = expiry_.find(d);
    return it != expiry_.end() && it->second > clock_.steadyMs();
}

void VerifiedCache::add(std::string_view storedHash, std::string_view password) {
    std::string d = digest(storedHash, password);
    std::lock_guard lock(mutex_);
    std::int64_t now = clock_.steadyMs();
    // Expired entries are swept out only above this size; until then they stay, and contains
    // ignores them.
    if (expiry_.size() > 10000) std::erase_if(expiry_, [now](const auto& kv) { return kv.second <= now; });
    // Ten minutes from the last add; contains does not prolong it.
    expiry_[d] = now + 10 * 60 * 1000;
}

} // namespace zf::server
