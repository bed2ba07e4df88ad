/*
 * Checks how passwords are stored and compared. EncodePassword turns a plain text into a tagged
 * entry holding the password's length, the iteration count, a salt and a derived key;
 * SamePasswords takes plain or stored text on either side. An older form with a plain hash after
 * the length is still recognised and matched. DerivePasswordKey, which makes the key, is compared
 * with fixed vectors and with OpenSSL over many input sizes.
 */
#include "base/process/cuPasswords.h"
#include "base/process/cuExceptions.h"
#include "base/values/cuID.h"

#include <openssl/evp.h>

#include <gtest/gtest.h>

TEST(Passwords, StoredFormIsSaltedAndChecked)
{
    const QString stored = EncodePassword("abc");
    // New passwords: 600,000 iterations (checked once here: each costs time).
    EXPECT_TRUE(stored.startsWith("[PBKDF2]:3#600000$")) << stored.toStdString();
    EXPECT_FALSE(stored.contains("abc"));
    EXPECT_NE(stored, EncodePassword("abc")); // a new salt every time
    // A stored entry passes through unchanged, so saving a record again does not encode its
    // password twice.
    EXPECT_EQ(EncodePassword(stored), stored);
    // Starts at -1 to show that the call sets it; the 3 comes from the entry, where it stands
    // before the hash sign.
    int length = -1;
    EXPECT_TRUE(IsEncodedPassword(stored, length));
    EXPECT_EQ(length, 3);
    EXPECT_FALSE(IsLegacyEncodedPassword(stored));

    EXPECT_TRUE(SamePasswords("abc", stored));
    EXPECT_TRUE(SamePasswords(stored, "abc"));
    EXPECT_FALSE(SamePasswords("abd", stored));
    EXPECT_FALSE(SamePasswords("", stored));
    EXPECT_TRUE(SamePasswords(stored, stored));
    EXPECT_TRUE(SamePasswords("x", "x"));
    EXPECT_FALSE(SamePasswords("x", "X"));
    // An empty password is encoded like others and matches only as the empty text, not as a
    // missing check: above, the empty text fails against the entry of another password.
    EXPECT_TRUE(SamePasswords("", EncodePassword("")));
}

TEST(Passwords, OlderFormIsStillAccepted)
{
    // The older entry is built by hand from the tag, the length and the decimal hash, since
    // EncodePassword writes the new form.
    const QString legacy = "[ENCODEDPSW]:3#" + QString::number(HashText(QStringLiteral("abc")));
    EXPECT_TRUE(IsLegacyEncodedPassword(legacy));
    EXPECT_TRUE(SamePasswords("abc", legacy));
    EXPECT_FALSE(SamePasswords("abd", legacy));
    EXPECT_FALSE(SamePasswords("abcd", legacy));
    EXPECT_EQ(EncodePassword(legacy), legacy);
    // Setting the password again writes the new form.
    EXPECT_TRUE(EncodePassword("abc").startsWith("[PBKDF2]:"));

    struct Case {
        const char *text;
        bool encoded;
        int length;
    };
    // The length is the number between the colon and the hash sign, or 0 if that is no number.
    // Without a hash sign it is the length of the whole text, 15 in the third row. The tag is
    // case-sensitive, so the lower-case row counts as a plain password of 17 characters.
    const Case cases[] = {
        {"[ENCODEDPSW]:12#345", true, 12},
        {"[ENCODEDPSW]:x#345", true, 0},
        {"[ENCODEDPSW]:12", true, 15},
        {"[encodedpsw]:12#3", false, 17},
        {"plain", false, 5},
    };
    for (const Case &c : cases) {
        int length = -1;
        EXPECT_EQ(IsEncodedPassword(c.text, length), c.encoded) << c.text;
        EXPECT_EQ(length, c.length) << c.text;
    }
    // A tagged entry whose parts cannot be read is a mismatch, not an exception.
    EXPECT_FALSE(SamePasswords("abc", "[PBKDF2]:3#damaged"));
}

// A stored entry that asks for more than 10,000,000 iterations is refused
// without being worked through.
TEST(Passwords, ExcessiveIterationCountsAreRefused)
{
    const QString salt = QStringLiteral("AAAAAAAAAAAAAAAAAAAAAA==");
    const QString key = QString::fromLatin1(QByteArray(32, 'k').toBase64());
    // The first count is one above the limit, the second the largest signed 32-bit number; a
    // negative count is refused as well.
    EXPECT_FALSE(SamePasswords("abc", "[PBKDF2]:3#10000001$" + salt + "$" + key));
    EXPECT_FALSE(SamePasswords("abc", "[PBKDF2]:3#2147483647$" + salt + "$" + key));
    EXPECT_FALSE(SamePasswords("abc", "[PBKDF2]:3#-5$" + salt + "$" + key));
}

// The derivation (nettle's) equals OpenSSL's PBKDF2-HMAC-SHA256 and the published
// vectors: passwords empty, of a block, longer than a block (hashed first)
// and in Cyrillic; salts empty and longer than a block; several blocks of key.
TEST(Passwords, DerivationIsPbkdf2HmacSha256)
{
    // The key is in lower-case hex, as toHex() gives it, and size counts bytes: 32 bytes are 64
    // digits. The 40-byte vector needs a second SHA-256 output, of which 8 bytes are used.
    struct Vector {
        const char *password, *salt;
        int iterations, size;
        const char *key;
    };
    const Vector vectors[] = {
        {"password", "salt", 1, 32,
         "120fb6cffcf8b32c43e7225256c4f837a86548c92ccc35480805987cb70be17b"},
        {"password", "salt", 2, 32,
         "ae4d0c95af6b46d32d0adff928f06dd02a303f8ef3c251dfd6e2d85a95474c43"},
        {"password", "salt", 4096, 32,
         "c5e478d59288c841aa530db6845c4c8d962893a001ce4e11a4963873aa98134a"},
        {"passwordPASSWORDpassword", "saltSALTsaltSALTsaltSALTsaltSALTsalt", 4096, 40,
         "348c89dbcbd32b2f32d814b8116e84cf2b17347ebc1800181c4e2a1fb8dd53e1c635518c7dac47e9"},
    };
    for (const Vector &v : vectors)
        EXPECT_EQ(DerivePasswordKey(v.password, v.salt, v.iterations, v.size).toHex(),
                  QByteArray(v.key))
            << v.password << " " << v.iterations;

    // The lengths 63, 64 and 65 lie around the 64-byte block of SHA-256, beyond which HMAC hashes
    // the password first.
    const QByteArray passwords[] = {QByteArray(),
                                    "1",
                                    QByteArray(63, 'a'),
                                    QByteArray(64, 'b'),
                                    QByteArray(65, 'c'),
                                    QByteArray(200, 'd'),
                                    QStringLiteral("Пароль ёЁ 😀").toUtf8()};
    const QByteArray salts[] = {QByteArray(), QByteArray(16, '\x5a'), QByteArray(55, 's'),
                                QByteArray(56, 't'), QByteArray(130, '\xff')};
    // Seven passwords, five salts, four counts and five sizes make 700 comparisons, which is why
    // the counts stay small. Sizes such as 33 and 100 end inside a 32-byte output, so the last one
    // has to be cut.
    for (const QByteArray &password : passwords)
        for (const QByteArray &salt : salts)
            for (const int iterations : {1, 2, 3, 1000})
                for (const int size : {1, 32, 33, 64, 100}) {
                    // May start uninitialized: OpenSSL fills all of it, and the assertion ends the
                    // test before the comparison if that fails.
                    QByteArray expected(size, Qt::Uninitialized);
                    ASSERT_EQ(PKCS5_PBKDF2_HMAC(password.constData(), int(password.size()),
                                                reinterpret_cast<const unsigned char *>(salt.constData()),
                                                int(salt.size()), iterations, EVP_sha256(), size,
                                                reinterpret_cast<unsigned char *>(expected.data())),
                              1);
                    EXPECT_EQ(DerivePasswordKey(password, salt, iterations, size), expected)
                        << password.size() << " " << salt.size() << " " << iterations << " "
                        << size;
                }
    // Zero iterations or a zero size throw instead of giving back an empty or underived key.
    EXPECT_THROW(DerivePasswordKey("a", "b", 0, 32), Exception);
    EXPECT_THROW(DerivePasswordKey("a", "b", 1, 0), Exception);
}
