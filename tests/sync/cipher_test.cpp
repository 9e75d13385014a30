/*
 * Checks the sealing of text for sync from the bottom up: first the AES counter mode against
 * published vectors, then the sealed layout, the hex form it is stored and sent in, and the
 * password digests. A sealed text is a row of UTF-16 code units: eight of salt, sixteen holding
 * one counter byte each, then the enciphered text at its own length. The key is the SHA-256 of
 * salt and password, so deciphering needs just the sealed text and the password. Cases with a
 * given counter are compared with OpenSSL's counter mode, which keeps the expected bytes
 * independent of the code under test.
 */
#include "sync/cipher.h"

#include "storage/hextext.h"

#include <QCryptographicHash>
#include <gtest/gtest.h>
#include <openssl/evp.h>

using namespace zf;

namespace {

// Eight code units long, because the sealed layout gives the salt exactly the first eight places.
const QString kSalt = QStringLiteral("PelkTuvM");

// QByteArray::fromHex skips characters that are not hex digits, so a typo in a vector shortens the
// bytes instead of raising an error.
QByteArray hex(const char* h) { return QByteArray::fromHex(h); }

// NIST SP 800-38A, F.5.1 and F.5.5: the same counter and plaintext under AES-128 and AES-256.
const char* kCounter = "f0f1f2f3f4f5f6f7f8f9fafbfcfdfeff";
const char* kPlain = "6bc1bee22e409f96e93d7e117393172aae2d8a571e03ac9c9eb76fac45af8e51"
                     "30c81c46a35ce411e5fbc1191a0a52eff69f2445df4f9b17ad2b417be66c3710";

struct NistCase {
    const char* name;
    const char* key;
    const char* cipher;
};
// The digits stay lower-case because results are compared as text with toHex(), which writes
// lower-case.
const NistCase kNist[] = {
    {"F.5.1 CTR-AES128", "2b7e151628aed2a6abf7158809cf4f3c",
     "874d6191b620e3261bef6864990db6ce9806f66b7970fdff8617187bb9fffdff"
     "5ae4df3edbd5d35e5b4f09020db03eab1e031dda2fbe03d1792170a0f3009cee"},
    {"F.5.5 CTR-AES256", "603deb1015ca71be2b73aef0857d77811f352c073b6108d72d9810a30914dff4",
     "601ec313775789a5b7a7f504bbf3d228f443e3ca4d62b59aca84e990cacaf5c5"
     "2b0930daa23de94ce87017ba2d84988ddfc9c58db67aada613c2dd08457941a6"},
};

TEST(SyncCipher, NistCounterModeVectors) {
    for (const NistCase& c : kNist) {
        SCOPED_TRACE(c.name);
        // The cut at 37 bytes below covers two whole blocks and 5 bytes of the third; in hex that
        // is the first 74 digits of the full result.
        EXPECT_EQ(aesCounterXor(hex(c.key), hex(kCounter), hex(kPlain)).toHex(), QByteArray(c.cipher));
        // Deciphering is the same operation.
        EXPECT_EQ(aesCounterXor(hex(c.key), hex(kCounter), hex(c.cipher)).toHex(), QByteArray(kPlain));
        // A partial last block uses the leading bytes of its keystream block.
        EXPECT_EQ(aesCounterXor(hex(c.key), hex(kCounter), hex(kPlain).left(37)).toHex(),
                  QByteArray(c.cipher).left(74));
    }
}

// The keystream block of one counter value.
QByteArray streamBlock(const QByteArray& key, const QByteArray& counter) {
    // Zeros XORed with the keystream leave the keystream itself.
    return aesCounterXor(key, counter, QByteArray(16, '\0'));
}

// The counter is one 128-bit big-endian number: a carry runs from the last byte towards the first,
// and all ones wraps to zero.
TEST(SyncCipher, CounterCarriesAndWrapsAtTheTop) {
    const QByteArray key = hex(kNist[1].key);
    struct Step {
        const char* from;
        const char* next;
    };
    // The last row carries out of the low 64 bits; a counter kept in that half alone would go back
    // to zero and lose the 1.
    const Step steps[] = {
        {"ffffffffffffffffffffffffffffffff", "00000000000000000000000000000000"},
        {"000000000000000000000000000000ff", "00000000000000000000000000000100"},
        {"00ffffffffffffffffffffffffffffff", "01000000000000000000000000000000"},
        {"0000000000000000ffffffffffffffff", "00000000000000010000000000000000"},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.from);
        // 32 zero bytes yield two keystream blocks, so the second one shows which counter value
        // followed the first.
        const QByteArray two = aesCounterXor(key, hex(s.from), QByteArray(32, '\0'));
        EXPECT_EQ(two.left(16), streamBlock(key, hex(s.from)));
        EXPECT_EQ(two.mid(16), streamBlock(key, hex(s.next)));
    }
}

// An empty result is the sign of refusal, which is why the input is not empty. 24 bytes is a valid
// AES key length in general but is not accepted here; the second call has a valid key and a
// counter one byte short.
TEST(SyncCipher, RefusesKeysOfOtherLengths) {
    EXPECT_TRUE(aesCounterXor(QByteArray(24, 'k'), QByteArray(16, '\0'), "abc").isEmpty());
    EXPECT_TRUE(aesCounterXor(QByteArray(32, 'k'), QByteArray(15, '\0'), "abc").isEmpty());
}

// An independent counter mode (OpenSSL's own) for the layout of a sealed text.
QByteArray opensslCtr(const QByteArray& key, const QByteArray& iv, const QByteArray& data) {
    // The key must hold 32 bytes and the vector 16, since OpenSSL reads those amounts without
    // being told a length. Counter mode does not pad, so the update call already delivers every
    // byte and no final call is needed.
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    QByteArray out(data.size() + 16, '\0');
    int len = 0;
    EVP_EncryptInit_ex(ctx, EVP_aes_256_ctr(), nullptr, reinterpret_cast<const unsigned char*>(key.data()),
                       reinterpret_cast<const unsigned char*>(iv.data()));
    EVP_EncryptUpdate(ctx, reinterpret_cast<unsigned char*>(out.data()), &len,
                      reinterpret_cast<const unsigned char*>(data.data()), int(data.size()));
    EVP_CIPHER_CTX_free(ctx);
    return out.left(len);
}

TEST(SyncCipher, SealedTextLayout) {
    const QString text = QStringLiteral("Zahnarzt ü"); // 10 code units: 20 bytes, two keystream blocks
    const QString password = QStringLiteral("geheim");
    const QByteArray iv = hex("00112233445566778899aabbccddeeff");
    const QString sealed = SyncEncryptWithVector(text, password, kSalt, iv);
    ASSERT_EQ(sealed.size(), 24 + text.size());
    EXPECT_EQ(sealed.left(8), kSalt);
    // Bytes from 0x88 on are negative where char is signed; without the cast they would not equal
    // the code units 0x88 to 0xFF.
    for (int i = 0; i < 16; ++i) EXPECT_EQ(sealed.at(8 + i).unicode(), static_cast<unsigned char>(iv[i]));
    const QByteArray key =
        QCryptographicHash::hash(utf16leBytes(kSalt + password), QCryptographicHash::Sha256);
    // The cipher works on two bytes per code unit, low byte first, and its output is read back as
    // code units; that keeps 10 units at 10.
    EXPECT_EQ(utf16leBytes(sealed.mid(24)), opensslCtr(key, iv, utf16leBytes(text)));
    EXPECT_EQ(SyncDecrypt(sealed, password), text);
}

TEST(SyncCipher, EdgeCases) {
    const QString empty = SyncEncrypt(QString(), QStringLiteral("pw"), kSalt);
    EXPECT_EQ(empty.size(), 24);
    // Four hex digits per code unit: 24 times 4 is 96.
    EXPECT_EQ(StrToHexString(empty).size(), 96);
    EXPECT_EQ(SyncDecrypt(empty, QStringLiteral("pw")), QString());

    // One unit short of the 24-unit header. The failure comes back as ordinary text, so a caller
    // has to compare with it; a sealed empty text gives an empty string instead.
    EXPECT_EQ(SyncDecrypt(empty.left(23), QStringLiteral("pw")), QStringLiteral("decrypt error"));
    EXPECT_EQ(SyncDecrypt(QString(), QStringLiteral("pw")), QStringLiteral("decrypt error"));

    // Nine code units: 18 bytes, the second keystream block for 2 bytes only.
    const QString nine = QStringLiteral("123456789");
    const QByteArray iv(16, '\x07');
    const QString sealed = SyncEncryptWithVector(nine, QStringLiteral("pw"), kSalt, iv);
    EXPECT_EQ(sealed.size(), 33);
    const QByteArray key = sha256(utf16leBytes(kSalt + QStringLiteral("pw")));
    EXPECT_EQ(utf16leBytes(sealed.mid(24)), opensslCtr(key, iv, utf16leBytes(nine)));

    const QString a = SyncEncrypt(QStringLiteral("Termin"), QStringLiteral("pw"), kSalt);
    const QString b = SyncEncrypt(QStringLiteral("Termin"), QStringLiteral("pw"), kSalt);
    // Salt and password are equal, so the key is too; the difference comes from a fresh counter
    // start in each call.
    EXPECT_NE(a, b);
    EXPECT_EQ(SyncDecrypt(a, QStringLiteral("pw")), QStringLiteral("Termin"));
    EXPECT_EQ(SyncDecrypt(b, QStringLiteral("pw")), QStringLiteral("Termin"));

    // A wrong password is no error: meaningless code units of the right length.
    const QString wrong = SyncDecrypt(a, QStringLiteral("falsch"));
    // Nothing in the sealed text tells whether the password was right, so the result keeps the 6
    // units of "Termin".
    EXPECT_EQ(wrong.size(), 6);
    EXPECT_NE(wrong, QStringLiteral("Termin"));
}

TEST(SyncCipher, DecipheringTakesTheSaltFromTheSealedText) {
    const QString sealed =
        SyncEncrypt(QStringLiteral("Geburtstag"), QStringLiteral("pw"), QStringLiteral("AbCdEfGh"));
    EXPECT_EQ(sealed.left(8), QStringLiteral("AbCdEfGh"));
    EXPECT_EQ(SyncDecrypt(sealed, QStringLiteral("pw")), QStringLiteral("Geburtstag"));
}

TEST(SyncCipher, RoundTripsEveryKindOfCodeUnit) {
    const QString texts[] = {
        QString(QChar(0)) + QStringLiteral("a") + QChar(0),           // NUL
        QString::fromUtf16(u"\U0001F600 \U00010348"),                 // surrogate pairs
        QString(QChar(0xD800)) + QStringLiteral("x") + QChar(0xDFFF), // unpaired halves
        QString::fromUtf16(u"e\u0301 a\u0308\u0323"),                 // combining marks
        QString::fromUtf16(u"\uFFFF\uFFFE\u00FF\u0100"),              // high and byte-edge units
        QStringLiteral("\"\\\r\n\t{}[]"),
        QString(1000, QChar(u'ß')),
    };
    for (const QString& t : texts) {
        // The empty password is valid too: the key then comes from the salt alone.
        for (const QString& password :
             {QStringLiteral("pw"), QString::fromUtf16(u"p\u00E4\U0001F511"), QString()}) {
            const QString sealed = SyncEncrypt(t, password, kSalt);
            // Through the hex transport form, as stored and sent.
            EXPECT_EQ(SyncDecrypt(HexStringToStr(QStringView(StrToHexString(sealed))), password), t);
        }
    }
}

// "A" is U+0041, written low byte first as 41 00. A single byte is half a code unit and yields
// nothing, while an odd digit count is filled with a zero in front: "041" reads as 00 41, which is
// U+4100.
TEST(SyncCipher, HexTransportForm) {
    EXPECT_EQ(StrToHexString(QStringLiteral("A")), QStringLiteral("4100"));
    EXPECT_EQ(HexStringToStr(QStringView(u"4100")), QStringLiteral("A"));
    EXPECT_EQ(HexStringToStr(QStringView(u"41")), QString());
    EXPECT_EQ(HexStringToStr(QStringView(u"041")), QString(QChar(0x4100)));
}

// The bytes 00 0a ff 01 02 03 04 05 give 0, 10, 255, 1, 2, 3, 4, 5, joined to "01025512345"; the
// two trailing ff bytes do not count.
TEST(SyncCipher, PasswordHash) {
    // The digits of each of the first eight digest bytes, without leading zeros.
    EXPECT_EQ(hashDigits(hex("000aff0102030405ffff")), QStringLiteral("01025512345"));
    EXPECT_TRUE(hashDigits(hex("000aff0102030405")).startsWith(QStringLiteral("010255")));
    // Over the UTF-16LE bytes of the hash salt and the text.
    const QString salt = QStringLiteral("Zf6hKq2xWm");
    const QByteArray digest =
        QCryptographicHash::hash(utf16leBytes(salt + QStringLiteral("pwKEY")), QCryptographicHash::Sha256);
    EXPECT_EQ(getspecialHashofPassword(QStringLiteral("pwKEY"), salt), hashDigits(digest));
    const QString h = getspecialHashofPassword(QStringLiteral("pwKEY"), salt);
    // Eight bytes of one to three digits each give 8 to 24 characters.
    EXPECT_GE(h.size(), 8);
    EXPECT_LE(h.size(), 24);
    EXPECT_NE(h, getspecialHashofPassword(QStringLiteral("pwKEY"), QStringLiteral("Zf6hKq2xWn")));
}

TEST(SyncCipher, StoredPasswords) {
    const QString hexText =
        sealPasswordHex(QStringLiteral("Konto-Passwort"), QStringLiteral("4718290365"), kSalt);
    EXPECT_FALSE(hexText.contains(QStringLiteral("Konto")));
    EXPECT_EQ(openPasswordHex(hexText, QStringLiteral("4718290365")), QStringLiteral("Konto-Passwort"));
    // An empty password stays empty in both directions, unlike SyncEncrypt, which gives even an
    // empty text its 24-unit header.
    EXPECT_EQ(sealPasswordHex(QString(), QStringLiteral("4718290365"), kSalt), QString());
    EXPECT_EQ(openPasswordHex(QString(), QStringLiteral("4718290365")), QString());
}

} // namespace
