#pragma once
// The sealed text: entry texts and stored passwords enciphered with AES-256 in counter mode under a key
// drawn from a salt and a password; and the salted password hash the server compares.
#include <QByteArray>
#include <QByteArrayView>
#include <QString>

struct evp_cipher_ctx_st; // OpenSSL's EVP_CIPHER_CTX

namespace zf {

// The answer of SyncDecrypt for a text too short to be a sealed one.
inline QString decryptErrorText() { return QStringLiteral("decrypt error"); }
inline constexpr int kSealedHeaderUnits = 24; // 8 salt units and 16 vector units

// Salt (8 code units) + the 16 vector bytes as code units + the ciphertext, two bytes per code unit.
// `cipherSalt` comes from the settings; a fresh random vector is drawn for every call.
QString SyncEncrypt(const QString& text, const QString& password, const QString& cipherSalt);
// As above with a given vector (16 bytes), for tests.
QString SyncEncryptWithVector(const QString& text, const QString& password, const QString& cipherSalt,
                              QByteArrayView iv);
// The salt is taken from the sealed text. Fewer than 24 code units: "decrypt error". No integrity check:
// a wrong password gives meaningless code units of the right length.
QString SyncDecrypt(const QString& sealed, const QString& password);

// SHA-256 over the UTF-16LE bytes of hashSalt + text; the first 8 digest bytes in decimal, joined.
QString getspecialHashofPassword(const QString& text, const QString& hashSalt);
// The first 8 bytes of a digest, each in decimal without leading zeros, joined.
QString hashDigits(QByteArrayView digest);

// The bytes of a text: UTF-16LE, no terminator, no byte-order mark.
QByteArray utf16leBytes(const QString& text);
QByteArray sha256(QByteArrayView bytes);
// XORs data with the AES keystream of the counter block `iv` (16 bytes), incremented as one 128-bit
// big-endian number after each block and wrapping at the top. The key is 16 or 32 bytes (AES-128/-256).
// Returns an empty array when the primitives refuse (a key of another length).
QByteArray aesCounterXor(QByteArrayView key, QByteArrayView iv, QByteArrayView data);

// The same with the key set up once, for many texts under one key.
class AesCounter {
public:
    explicit AesCounter(QByteArrayView key);
    ~AesCounter();
    AesCounter(const AesCounter&) = delete;
    AesCounter& operator=(const AesCounter&) = delete;
    bool valid() const { return ctx_ != nullptr; }
    // Empty when the vector is not 16 bytes or the key was refused.
    QByteArray apply(QByteArrayView iv, QByteArrayView data);

private:
    ::evp_cipher_ctx_st* ctx_ = nullptr;
};

// The password in a settings _Hint value: hex of the sealed text under a pass phrase, and back. An empty
// clear text is stored as the empty value.
QString sealPasswordHex(const QString& clear, const QString& passPhrase, const QString& cipherSalt);
QString openPasswordHex(const QString& hex, const QString& passPhrase);

} // namespace zf
