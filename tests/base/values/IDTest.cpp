/*
 * Checks identifiers of 22 base62 characters made from a GUID, a hash over their first eight
 * characters, and the list, text, file name and variant forms built on them. The hash only narrows
 * a search, since identifiers with the same beginning share it, and the text decides. Several
 * tests run a table of cases in a loop; the fork test starts a second process and compares both
 * sides' identifiers through a pipe.
 */
#include "base/values/cuID.h"

#include <QSet>
#include <QStringList>

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

TEST(ID, GeneratedIdentifiersAre22Base62Characters)
{
    const QString alphabet =
        QStringLiteral("0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ");
    QSet<QString> seen;
    for (int i = 0; i < 200; ++i) {
        const TID id = GenerateUniqueID();
        ASSERT_EQ(id.size(), 22);
        for (QChar c : id)
            ASSERT_TRUE(alphabet.contains(c)) << id.toStdString();
        seen.insert(id);
    }
    EXPECT_EQ(seen.size(), 200);
}

// A process forked after identifiers were made makes its own: none of the
// child's next identifiers is one its parent makes next.
TEST(ID, AForkedProcessMakesIdentifiersOfItsOwn)
{
    // Made before the fork so that whatever the generator keeps between calls already exists and
    // is copied into the child.
    GenerateUniqueID();
    int channel[2];
    ASSERT_EQ(pipe(channel), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        close(channel[0]);
        QByteArray ids;
        for (int i = 0; i < 20; ++i)
            ids += GenerateUniqueID().toLatin1() + '\n';
        // The 20 lines take 20 * 23 = 460 bytes, which a pipe accepts in one write even before the
        // parent reads.
        const bool written = write(channel[1], ids.constData(), size_t(ids.size())) == ids.size();
        // _exit skips the exit handlers and output buffers copied from the parent, and the child
        // never returns into the test runner.
        _exit(written ? 0 : 1);
    }
    // While the parent holds a write end open, the read loop below gets no end of file and would
    // hang.
    close(channel[1]);
    QSet<QString> parent;
    for (int i = 0; i < 20; ++i)
        parent.insert(GenerateUniqueID());
    QByteArray read;
    char buffer[512];
    for (ssize_t got; (got = ::read(channel[0], buffer, sizeof buffer)) > 0;)
        read.append(buffer, got);
    close(channel[0]);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    const QStringList made = QString::fromLatin1(read).split(u'\n', Qt::SkipEmptyParts);
    ASSERT_EQ(made.size(), 20);
    for (const QString &id : made)
        EXPECT_FALSE(parent.contains(id)) << id.toStdString();
}

TEST(ID, WordsOfTheGuidAreWrittenLeastSignificantDigitFirst)
{
    // Words 0, 1, 61, 62: the second word holds the second group in its low half.
    const QUuid words(0u, 1, 0, 61, 0, 0, 0, 62, 0, 0, 0);
    // Each word gets only as many digits as it needs: 0, 1, 61 and 62 become 0, 1, Z and 01, since
    // 62 = 0 + 1 * 62.
    const TID id = GenerateUniqueIDFrom(words);
    EXPECT_EQ(id.size(), 22);
    EXPECT_TRUE(id.startsWith(QStringLiteral("01Z01"))) << id.toStdString();

    const QUuid max(0xFFFFFFFFu, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
    EXPECT_TRUE(GenerateUniqueIDFrom(max).startsWith(QStringLiteral("3cfFG40"))); // then 0 0 0
}

TEST(ID, HashText)
{
    struct Case
    {
        const char16_t *text;
        int count;
        quint32 hash;
    } cases[] = {
        {u"abc", 3, 2043}, {u"abc", 0, 2043}, {u"abc", 10, 2043}, {u"abc", -1, 2043},
        {u"", 0, 0},       {u"abcdefgh", 0, 2070228}, {u"abcdefghij", 8, 2070228},
    };
    // The expected values fit a shift left by two bits and an XOR with each character code: 97,
    // 486, 2043 for "abc". A count that is zero, negative or too long means the whole text.
    for (const Case &c : cases)
        EXPECT_EQ(HashText(QStringView(c.text), c.count), c.hash) << QString::fromUtf16(c.text).toStdString();
    EXPECT_EQ(GetIDHash(u"abcdefghij"), 2070228u);
    EXPECT_EQ(GetIDHash(u"abcdefghXY"), GetIDHash(u"abcdefghZZ"));
    // An identifier held as Latin-1 bytes hashes as its text does.
    for (const QString &id :
         {QString(), QStringLiteral("a"), QStringLiteral("abcdefgh"),
          QStringLiteral("3cfFG40aZ9xYq"), QStringLiteral("\u00e9t\u00e9\u00ff\u0080")}) {
        // Bytes from 0x80 up have to be taken as unsigned: é is 0xE9 in both forms, and sign
        // extension would change the hash.
        const QByteArray latin1 = id.toLatin1();
        EXPECT_EQ(GetLatin1IDHash(latin1.constData(), latin1.size()), GetIDHash(id))
            << id.toStdString();
    }
}

TEST(ID, LookupComparesHashThenText)
{
    TIDObject a(QStringLiteral("abcdefghXY")), b(QStringLiteral("abcdefghZZ"));
    QList<TNode *> list{&a, nullptr, &b};
    // Both objects share the hash of "abcdefgh", so only the text tells them apart, and the null
    // entry must be passed over.
    EXPECT_EQ(IndexOfIDObject(list, QStringLiteral("abcdefghZZ")), 2);
    EXPECT_EQ(IndexOfIDObject(list, QStringLiteral("abcdefgh")), -1);
    EXPECT_EQ(IndexOfIDObject(list, QString()), 1); // the first empty slot
}

TEST(ID, ListOperations)
{
    const TIDs aa{"a", "a"}, ab{"a", "b"};
    EXPECT_TRUE(SameIDSets(aa, ab));
    EXPECT_FALSE(SameIDs(aa, ab));
    // The result follows the first list's order and holds a repeated identifier once.
    EXPECT_EQ(IntersectIDs(TIDs{"x", "a", "a", "y"}, TIDs{"a", "b", "y"}), (TIDs{"a", "y"}));
    EXPECT_EQ(IntersectIDs(TIDs{"b", "a"}, TIDs{"a", "b"}), (TIDs{"b", "a"}));
    EXPECT_EQ(CountCommonIDs(TIDs{"a", "a"}, TIDs{"a", "b", "c"}), 2);
    EXPECT_TRUE(ContainsAllIDs(ab, {}));
    EXPECT_FALSE(IDsIntersect(ab, TIDs{"c"}));

    TIDs list{"a", "b", "a"};
    EXPECT_EQ(RemoveID(list, "a"), 0);
    EXPECT_EQ(list, (TIDs{"b", "a"}));
    EXPECT_EQ(RemoveID(list, "z"), -1);
    AddUniqueIDs(list, {"b", "c", "c"});
    EXPECT_EQ(list, (TIDs{"b", "a", "c"}));
    EXPECT_EQ(IDToIDs(QString()), TIDs());
}

TEST(ID, CommaAndDelimitedTexts)
{
    EXPECT_EQ(IDsToCommaText({}), QString());
    EXPECT_EQ(CommaTextToIDs(QString()), TIDs());
    EXPECT_EQ(CommaTextToIDs("a"), TIDs{"a"});
    EXPECT_EQ(CommaTextToIDs("a,,b"), (TIDs{"a", "", "b"}));
    EXPECT_EQ(CommaTextToIDs("a,"), (TIDs{"a", ""}));

    // A single item is written bare even if it holds the delimiter; with more items, quotes go
    // round those that need them and inner quotes are doubled.
    EXPECT_EQ(IDsToDelimitedText({"a;b"}, u';'), QString("a;b"));
    EXPECT_EQ(IDsToDelimitedText({"a;b", "c\"d", "e"}, u';'), QString("\"a;b\";\"c\"\"d\";e"));
    EXPECT_EQ(SplitText("\"a;b\";\"c\"\"d\";e", u';'), (QStringList{"a;b", "c\"d", "e"}));
    // A text without a delimiter is one item and keeps its quotes, matching how a single item is
    // written.
    EXPECT_EQ(SplitText("\"x\"", u';'), QStringList{"\"x\""});
    EXPECT_EQ(SplitText("a;", u';'), (QStringList{"a", ""}));
    EXPECT_TRUE(SplitText(QString(), u';').isEmpty());

    QString machines;
    CommaTextAdd(machines, "A1B");
    CommaTextAdd(machines, "c2d");
    EXPECT_EQ(machines, QString("A1B,c2d"));
    EXPECT_TRUE(CommaTextContains(machines, "a1b"));
    EXPECT_TRUE(CommaTextRemove(machines, "C2D"));
    EXPECT_FALSE(CommaTextRemove(machines, "zzz"));
    EXPECT_EQ(machines, QString("A1B"));
    EXPECT_FALSE(CommaTextContains(QString(), ""));
}

TEST(ID, PrefixesOfFileNames)
{
    const QString id22 = "0123456789abcdefghijKL";
    const QString id32 = "0123456789ABCDEF0123456789ABCDEF";
    struct Case
    {
        QString name;
        bool found;
        QString id, rest;
    } cases[] = {
        {id22 + "-photo.jpg", true, id22, "photo.jpg"},
        {id22 + "-", false, "", id22 + "-"},                 // 23 characters: too short
        {id32 + "-scan.pdf", true, id32, "scan.pdf"},
        {"0123456789abcdefghij_L-x.txt", false, "", "0123456789abcdefghij_L-x.txt"},
        // A 22-character head with a foreign character falls through to the
        // 32-character test.
        {"0123456789ABCDEF01234_-89ABCDEF0-x", false, "", "0123456789ABCDEF01234_-89ABCDEF0-x"},
    };
    for (const Case &c : cases) {
        // The old value shows that a failed match clears the identifier; RemoveIDPrefix then
        // returns the whole name.
        TID id = "stale";
        EXPECT_EQ(ExtractIDPrefix(c.name, id), c.found) << c.name.toStdString();
        EXPECT_EQ(id, c.id);
        EXPECT_EQ(RemoveIDPrefix(c.name), c.rest);
    }
}

TEST(ID, VariantForms)
{
    EXPECT_TRUE(IDToVar(QString()).IsNull());
    EXPECT_EQ(IDToVar("a").AsText(), QString("a"));
    EXPECT_TRUE(IDsToVar({}).IsNull());
    EXPECT_EQ(IDsToVar({"a", "b"}).AsTextArray(), (QStringList{"a", "b"}));
    EXPECT_EQ(VarToIDs(IDsToVar({"a", "b"})), (TIDs{"a", "b"}));
    EXPECT_EQ(VarToIDs(TVariant()), TIDs());
    // A variant that is not an array gives one identifier, its own text.
    EXPECT_EQ(VarToIDs(TVariant(5)), TIDs{"5"});
}
