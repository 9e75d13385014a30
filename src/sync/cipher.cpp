/*
 * Turns a text into a sealed one and back: the text becomes UTF-16LE bytes, SHA-256 over salt and
 * password gives the key, and AesCounter XORs the bytes with its keystream. Salt, vector and
 * ciphertext travel in one string, so SyncDecrypt() needs only the password besides. XOR undoes
 * itself, so both directions run the same aesCounterXor(). The password hash shares just the byte
 * conversion and the digest.
 */
#include "sync/cipher.h"

#include "storage/hextext.h"

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <cstring>
#include <memory>

namespace zf {

namespace {

// The carry runs from the last byte towards the first and stops at the first byte that does not
// roll over to 0: a block ending in 00 FF then ends in 01 00.
void increment(unsigned char* block) {
    for (int i = 15; i >= 0; --i)
        if (++block[i] != 0) break;
}

// Low byte first, the inverse of utf16leBytes(). An odd last byte would be dropped; ciphertext
// made from whole code units has none.
QString unitsFromBytes(QByteArrayView bytes) {
    const qsizetype n = bytes.size() / 2;
    QString out(n, Qt::Uninitialized);
    char16_t* p = reinterpret_cast<char16_t*>(out.data());
    const auto* b = reinterpret_cast<const unsigned char*>(bytes.data());
    for (qsizetype i = 0; i < n; ++i) p[i] = char16_t(b[2 * i] | (b[2 * i + 1] << 8));
    return out;
}

} // namespace

QByteArray utf16leBytes(const QString& text) {
    QByteArray out(text.size() * 2, Qt::Uninitialized);
    const char16_t* p = reinterpret_cast<const char16_t*>(text.utf16());
    for (qsizetype i = 0; i < text.size(); ++i) {
        out[2 * i] = char(p[i] & 0xFF);
        out[2 * i + 1] = char(p[i] >> 8);
    }
    return out;
}

QByteArray sha256(QByteArrayView bytes) {
    QByteArray out(32, '\0');
    unsigned int len = 0;
    EVP_Digest(bytes.data(), static_cast<size_t>(bytes.size()), reinterpret_cast<unsigned char*>(out.data()),
               &len, EVP_sha256(), nullptr);
    return out;
}

AesCounter::AesCounter(QByteArrayView key) {
    const EVP_CIPHER* cipher = key.size() == 32   ? EVP_aes_256_ecb()
                               : key.size() == 16 ? EVP_aes_128_ecb()
                                                  : nullptr;
    if (!cipher) return;
    ctx_ = EVP_CIPHER_CTX_new();
    if (ctx_ && (EVP_EncryptInit_ex(ctx_, cipher, nullptr, reinterpret_cast<const unsigned char*>(key.data()),
                                    nullptr) != 1 ||
                 EVP_CIPHER_CTX_set_padding(ctx_, 0) != 1)) {
        // A half-prepared context is dropped, so a non-null ctx_ means that key and mode are set.
        EVP_CIPHER_CTX_free(ctx_);
        ctx_ = nullptr;
    }
}

AesCounter::~AesCounter() { EVP_CIPHER_CTX_free(ctx_); }

QByteArray AesCounter::apply(QByteArrayView iv, QByteArrayView data) {
    if (!ctx_ || iv.size() != 16) return {};
    // Empty but not null, which tells it from the null array of a refusal.
    if (data.isEmpty()) return QByteArray("");
    // The counter blocks of the whole text are enciphered in one call: the keystream. Blocks in ECB mode
    // are independent, so one context serves every text.
    const qsizetype blocks = (data.size() + 15) / 16;
    // 17 bytes of data need (17 + 15) / 16 = 2 blocks; the buffer keeps one block more than the 32
    // bytes used.
    QByteArray stream(blocks * 16 + 16, Qt::Uninitialized);
    unsigned char block[16];
    std::memcpy(block, iv.data(), 16);
    for (qsizetype b = 0; b < blocks; ++b) {
        std::memcpy(stream.data() + b * 16, block, 16);
        increment(block);
    }
    int outLen = 0;
    auto* p = reinterpret_cast<unsigned char*>(stream.data());
    if (EVP_EncryptUpdate(ctx_, p, &outLen, p, static_cast<int>(blocks * 16)) != 1) return {};
    QByteArray out(data.size(), Qt::Uninitialized);
    for (qsizetype i = 0; i < data.size(); ++i) out[i] = char(data[i] ^ stream[i]);
    return out;
}

QByteArray aesCounterXor(QByteArrayView key, QByteArrayView iv, QByteArrayView data) {
    AesCounter aes(key);
    return aes.apply(iv, data);
}

// The salt goes in at its own length, while SyncDecrypt() cuts at fixed places: it must have 8
// units for the text to open again. A text of 5 units then gives 24 + 5 = 29.
QString SyncEncryptWithVector(const QString& text, const QString& password, const QString& cipherSalt,
                              QByteArrayView iv) {
    const QByteArray key = sha256(utf16leBytes(cipherSalt + password));
    const QByteArray cipherText = aesCounterXor(key, iv, utf16leBytes(text));
    QString out;
    out.reserve(kSealedHeaderUnits + text.size());
    out += cipherSalt;
    // Through unsigned char, since a signed char would turn the byte FF into the unit FFFF instead
    // of 00FF.
    for (char b : iv) out += QChar(char16_t(static_cast<unsigned char>(b)));
    out += unitsFromBytes(cipherText);
    return out;
}

QString SyncEncrypt(const QString& text, const QString& password, const QString& cipherSalt) {
    unsigned char iv[16];
    // One salt and password give the same key for every text, so a repeated vector would repeat
    // the keystream; without random bytes the program ends here.
    if (RAND_bytes(iv, sizeof iv) != 1) qFatal("no secure random bytes for the cipher");
    return SyncEncryptWithVector(text, password, cipherSalt,
                                 QByteArrayView(reinterpret_cast<const char*>(iv), sizeof iv));
}

QString SyncDecrypt(const QString& sealed, const QString& password) {
    if (sealed.size() < kSealedHeaderUnits) return decryptErrorText();
    const QByteArray key = sha256(utf16leBytes(sealed.left(8) + password));
    QByteArray iv(16, Qt::Uninitialized);
    for (int i = 0; i < 16; ++i) iv[i] = char(sealed.at(8 + i).unicode() & 0xFF);
    const QByteArray plain = aesCounterXor(key, iv, utf16leBytes(sealed.mid(kSealedHeaderUnits)));
    return unitsFromBytes(plain);
}

QString getspecialHashofPassword(const QString& text, const QString& hashSalt) {
    return hashDigits(sha256(utf16leBytes(hashSalt + text)));
}

// Without separators the length varies: the bytes 7, 0 and 255 give "70255".
QString hashDigits(QByteArrayView digest) {
    QString out;
    for (qsizetype i = 0; i < 8 && i < digest.size(); ++i)
        out += QString::number(static_cast<unsigned char>(digest[i]));
    return out;
}

QString sealPasswordHex(const QString& clear, const QString& passPhrase, const QString& cipherSalt) {
    if (clear.isEmpty()) return {};
    return StrToHexString(SyncEncrypt(clear, passPhrase, cipherSalt));
}

QString openPasswordHex(const QString& hex, const QString& passPhrase) {
    if (hex.isEmpty()) return {};
    return SyncDecrypt(HexStringToStr(QStringView(hex)), passPhrase);
}

} // namespace zf
