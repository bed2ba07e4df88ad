#include "base/process/cuPasswords.h"
#include "base/values/cuID.h"

#include <gtest/gtest.h>

TEST(Passwords, StoredFormIsSaltedAndChecked)
{
    const QString stored = EncodePassword("abc");
    // New passwords: 600,000 iterations (checked once here: each costs time).
    EXPECT_TRUE(stored.startsWith("[PBKDF2]:3#600000$")) << stored.toStdString();
    EXPECT_FALSE(stored.contains("abc"));
    EXPECT_NE(stored, EncodePassword("abc")); // a new salt every time
    EXPECT_EQ(EncodePassword(stored), stored);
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
    EXPECT_TRUE(SamePasswords("", EncodePassword("")));
}

TEST(Passwords, OlderFormIsStillAccepted)
{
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
    EXPECT_FALSE(SamePasswords("abc", "[PBKDF2]:3#damaged"));
}

// A stored entry that asks for more than 10,000,000 iterations is refused
// without being worked through.
TEST(Passwords, ExcessiveIterationCountsAreRefused)
{
    const QString salt = QStringLiteral("AAAAAAAAAAAAAAAAAAAAAA==");
    const QString key = QString::fromLatin1(QByteArray(32, 'k').toBase64());
    EXPECT_FALSE(SamePasswords("abc", "[PBKDF2]:3#10000001$" + salt + "$" + key));
    EXPECT_FALSE(SamePasswords("abc", "[PBKDF2]:3#2147483647$" + salt + "$" + key));
    EXPECT_FALSE(SamePasswords("abc", "[PBKDF2]:3#-5$" + salt + "$" + key));
}
