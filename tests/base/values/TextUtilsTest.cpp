/*
 * Checks the text helpers: splitting, cutting without breaking characters, finding links and
 * addresses, versions, comparison with numbers inside texts, scrambling of setting values and
 * escaping of control characters. Small tables give exact results for chosen inputs. Where two
 * ways must agree, as with comparing texts directly and through keys made beforehand, large sets
 * of inputs are run through both and the results compared. The tests share no state and do not
 * depend on their order.
 */
#include "NaturalTexts.h"
#include "base/values/cuTextUtils.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>

TEST(TextUtils, CutTokenAndNameValue)
{
    // CutToken changes its argument: it returns the part before the first separator and leaves
    // what follows it, so repeated calls walk through a list.
    QString s = QStringLiteral("a;b;c");
    EXPECT_EQ(CutToken(s, u";"), "a");
    EXPECT_EQ(s, "b;c");
    s = QStringLiteral("abc");
    EXPECT_EQ(CutToken(s, u";"), "abc");
    // Without a separator the whole text is the token and nothing remains, which lets a loop that
    // runs until the text is empty come to an end.
    EXPECT_TRUE(s.isEmpty());

    struct Case {
        const char *text, *name, *value;
        bool ok;
    };
    // The split is at the first equals sign, so "a=b" survives as a value. Quotes are removed only
    // as a pair: a single one stays part of the value. Without an equals sign the whole text
    // becomes the name and the call returns false.
    const Case cases[] = {
        {"WorkPath=\"/tmp/a b\"", "WorkPath", "/tmp/a b", true},
        {"Key=", "Key", "", true},
        {"Key=\"", "Key", "\"", true},
        {"Key=\"\"", "Key", "", true},
        {"Key=a=b", "Key", "a=b", true},
        {"Silent", "Silent", "", false},
    };
    for (const Case &c : cases) {
        // The old value shows that the call overwrites it in each row, also in the one that fails.
        QString name, value = QStringLiteral("old");
        EXPECT_EQ(SplitNameValue(QString::fromUtf8(c.text), name, value), c.ok) << c.text;
        EXPECT_EQ(name, QString::fromUtf8(c.name));
        EXPECT_EQ(value, QString::fromUtf8(c.value));
    }
    QString sum;
    // The first part goes in without a plus, because there is nothing before it to join.
    AppendWithPlus(sum, QStringLiteral("a"));
    AppendWithPlus(sum, QStringLiteral("b"));
    EXPECT_EQ(sum, "a + b");
}

// A cut keeps whole characters as a reader sees them: never half of a
// surrogate pair, of an emoji joined by U+200D or with a skin tone, of a
// flag, nor a letter without its combining marks; and it never passes the
// length asked for.
TEST(TextUtils, CutsKeepWholeChars)
{
    struct Case {
        QString text;
        // Counted in UTF-16 units, as QString does, so one emoji outside the basic plane takes 2.
        qsizetype length;
        QString left, right;
    };
    const QString smile = QStringLiteral("\U0001F600");
    const QString lowHalf(QChar(0xDE00)), highHalf(QChar(0xD83D));
    // Man, woman, girl joined: 8 units; a thumb with a skin tone: 4; the
    // flag of Russia (two regional indicators): 4.
    const QString family = QStringLiteral("\U0001F468\u200D\U0001F469\u200D\U0001F467");
    const QString thumb = QStringLiteral("\U0001F44D\U0001F3FD");
    const QString flag = QStringLiteral("\U0001F1F7\U0001F1FA");
    const QString a = QStringLiteral("a");
    // "ab" and the emoji make 4 units. A cut to 3 from the left would split the pair and falls
    // back to "ab", while from the right 3 units hold "b" and the whole emoji. In the rows with
    // the family a cut to 8 has room for "a" and only 7 of its 8 units, so just "a" is left. Two
    // flags are 8 units, and 6 keeps one of them, not one and a half. Zero and negative lengths
    // give an empty text.
    const Case cases[] = {
        {QStringLiteral("ab") + smile, 3, QStringLiteral("ab"), QStringLiteral("b") + smile},
        {QStringLiteral("ab") + smile, 4, QStringLiteral("ab") + smile, QStringLiteral("ab") + smile},
        {QStringLiteral("ab") + smile, 9, QStringLiteral("ab") + smile, QStringLiteral("ab") + smile},
        {smile + QStringLiteral("ab"), 3, smile + QStringLiteral("a"), QStringLiteral("ab")},
        {smile + smile, 3, smile, smile},
        {smile, 1, QString(), QString()},
        {smile, 0, QString(), QString()},
        {smile, -1, QString(), QString()},
        {QStringLiteral("Ёжик"), 3, QStringLiteral("Ёжи"), QStringLiteral("жик")},
        // A letter keeps its combining marks.
        {QStringLiteral("e\u0301x"), 2, QStringLiteral("e\u0301"), QStringLiteral("x")},
        {QStringLiteral("e\u0301x"), 1, QString(), QStringLiteral("x")},
        {QStringLiteral("xe\u0301"), 1, QStringLiteral("x"), QString()},
        {QStringLiteral("xe\u0301"), 2, QStringLiteral("x"), QStringLiteral("e\u0301")},
        {QStringLiteral("Йо\u0308ж"), 3, QStringLiteral("Йо\u0308"), QStringLiteral("о\u0308ж")},
        // Joined emoji, skin tones and flags stay whole or go.
        {a + family + a, 8, a, a},
        {a + family + a, 9, a + family, family + a},
        {family, 7, QString(), QString()},
        {family, 8, family, family},
        {a + thumb + a, 3, a, a},
        {a + thumb + a, 4, a, a},
        {a + thumb + a, 5, a + thumb, thumb + a},
        {flag + flag, 6, flag, flag},
        {flag + flag, 2, QString(), QString()},
        {a + flag + flag, 7, a + flag, flag},
        // A lone half already there is not the cut's doing.
        {lowHalf + QStringLiteral("ab"), 1, lowHalf, QStringLiteral("b")},
        {QStringLiteral("ab") + highHalf, 1, QStringLiteral("a"), highHalf},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text.toStdString() + " " + std::to_string(c.length));
        EXPECT_EQ(LeftWholeChars(c.text, c.length), c.left);
        // The length alone must agree with the text that LeftWholeChars returns.
        EXPECT_EQ(WholeCharsLength(c.text, c.length), c.left.size());
        EXPECT_EQ(RightWholeChars(c.text, c.length), c.right);
        // A weaker rule: it keeps surrogate pairs whole but may cut between the parts of a joined
        // emoji, so it can keep more than the cut by whole characters.
        const qsizetype points = WholeCodePointsLength(c.text, c.length);
        EXPECT_GE(points, c.left.size()) << "by code points at least as much";
        // The limit is raised to 0 because one row asks for -1, and a kept length cannot be
        // negative.
        EXPECT_LE(points, std::max<qsizetype>(c.length, 0));
        // True only if the cut falls between the two halves of a pair. The order of the conditions
        // matters: the first guards the index points - 1, and the size check guards the index
        // points.
        EXPECT_FALSE(points > 0 && c.text[points - 1].isHighSurrogate() && points < c.text.size() &&
                     c.text[points].isLowSurrogate());
        EXPECT_LE(c.left.size(), std::max<qsizetype>(c.length, 0));
        EXPECT_LE(c.right.size(), std::max<qsizetype>(c.length, 0));
    }
}

// The end of whole characters at or after a place, and cuts to a number of
// UTF-8 bytes (file names on disk): Cyrillic letters take two bytes, CJK
// three, an emoji four, a joined family eighteen.
TEST(TextUtils, CutsByEndAndByUtf8Bytes)
{
    const QString family = QStringLiteral("\U0001F468\u200D\U0001F469\u200D\U0001F467");
    const QString a = QStringLiteral("a");
    // The text of "a", family and "a" has 10 units, with boundaries at 0, 1, 9 and 10. A place
    // inside the family, such as 2 or 8, moves forward to 9, and a place on a boundary stays.
    // Places outside the text are brought to its nearest end: 99 gives 10 and -1 gives 0.
    const struct {
        QString text;
        qsizetype position, end;
    } ends[] = {
        {a + family + a, 1, 1},   {a + family + a, 2, 9},  {a + family + a, 8, 9},
        {a + family + a, 9, 9},   {a + family + a, 10, 10}, {a + family + a, 99, 10},
        {QStringLiteral("e\u0301"), 1, 2}, {QStringLiteral("ab"), -1, 0},
    };
    for (const auto &c : ends) {
        SCOPED_TRACE(c.text.toStdString() + " " + std::to_string(c.position));
        EXPECT_EQ(WholeCharsEnd(c.text, c.position), c.end);
    }
    // Five bytes hold two Cyrillic letters, and the odd byte stays unused. "a" and the family need
    // 1 + 18 bytes, so 18 leaves only "a". An "e" with its accent takes 1 + 2 bytes, so 4 has room
    // for one such letter, and the second "e" is not kept without its accent.
    const struct {
        QString text;
        qsizetype bytes;
        QString kept;
    } cuts[] = {
        {QStringLiteral("ёжик"), 5, QStringLiteral("ёж")},
        {QStringLiteral("ёжик"), 8, QStringLiteral("ёжик")},
        {QStringLiteral("東京都"), 8, QStringLiteral("東京")},
        {QStringLiteral("東京都"), 9, QStringLiteral("東京都")},
        {QStringLiteral("a\U0001F600b"), 4, QStringLiteral("a")},
        {QStringLiteral("a\U0001F600b"), 5, QStringLiteral("a\U0001F600")},
        {a + family, 18, a},
        {a + family, 19, a + family},
        {QStringLiteral("e\u0301e\u0301"), 4, QStringLiteral("e\u0301")},
        {QStringLiteral("abc"), 0, QString()},
    };
    for (const auto &c : cuts) {
        SCOPED_TRACE(c.text.toStdString() + " " + std::to_string(c.bytes));
        // The limit is in bytes but the result is in UTF-16 units, which is what left() takes.
        const qsizetype kept = Utf8WholeCharsLength(c.text, c.bytes);
        EXPECT_EQ(c.text.left(kept), c.kept);
        EXPECT_LE(c.text.left(kept).toUtf8().size(), c.bytes);
    }
}

TEST(TextUtils, WebLinksAndEmails)
{
    struct Case {
        const char *text;
        bool web, email;
    };
    const Case cases[] = {
        {"https://example.com", true, false},
        {"http:/example.com", false, false},
        {"http://", false, false},
        {"http://a", true, false},
        {"file:\\\\server", true, false},
        {"ftp:/\\server", false, false},
        {"www.example.com", true, false},
        {"WWW.example.com", false, false},
        {"ab@cd.ef", false, true},
        {"ab@cd.e", false, false},
        {".b@cd.ef", false, false},
        {"a@-d.ef", false, false},
        {"@bcd.ef", false, false},
        {"a@b.c1", false, false},
        {"ab@cd.ef.gh", false, true},
        {"a b@cd.ef", false, false},
        {"иван@почта.рф", false, true},
    };
    for (const Case &c : cases) {
        const QString s = QString::fromUtf8(c.text);
        EXPECT_EQ(IsWebLink(s), c.web) << c.text;
        EXPECT_EQ(IsEmailAddress(s), c.email) << c.text;
    }
    // 7 + 2050 characters: too long to be taken as a link, though its form is right.
    EXPECT_FALSE(IsWebLink(QStringLiteral("http://") + QString(2050, u'a')));
}

TEST(TextUtils, FindLinkInText)
{
    struct Case {
        const char *text;
        int flags;
        bool found;
        int pos, length, kind;
    };
    const Case cases[] = {
        {"See (https://example.com), ok", flWebLinks | flEmails, true, 5, 19, lkWebLink},
        {"Write to Ivan@Mail.ru!", flWebLinks | flEmails, true, 9, 12, lkEmail},
        {"Write to ivan@mail.ru", flWebLinks, false, 0, 0, 0},
        {"WWW.Site.ru и почта a@b.cd", flEmails, true, 20, 6, lkEmail},
        {"WWW.Site.ru", flWebLinks, true, 0, 11, lkWebLink},
        {"no links: here", flWebLinks | flEmails, false, 0, 0, 0},
    };
    for (const Case &c : cases) {
        int pos = -1, length = -1, kind = -1;
        EXPECT_EQ(FindLinkInText(QString::fromUtf8(c.text), c.flags, pos, length, kind), c.found)
            << c.text;
        // The zeros in the rows without a link are only fillers, so the outputs are compared just
        // when something was found.
        if (c.found) {
            EXPECT_EQ(pos, c.pos) << c.text;
            EXPECT_EQ(length, c.length) << c.text;
            EXPECT_EQ(kind, c.kind) << c.text;
        }
    }
}

TEST(TextUtils, Versions)
{
    int major = -1, minor = -1;
    EXPECT_TRUE(TryParseVersion(QStringLiteral("8.39"), major, minor));
    EXPECT_EQ(major, 8);
    EXPECT_EQ(minor, 39);
    EXPECT_TRUE(TryParseVersion(QStringLiteral("8"), major, minor));
    EXPECT_EQ(major, 8);
    // A missing minor part is written as 0 and does not keep the 39 from the call before.
    EXPECT_EQ(minor, 0);
    EXPECT_FALSE(TryParseVersion(QStringLiteral("8.3.9"), major, minor));
    EXPECT_FALSE(TryParseVersion(QStringLiteral("eight"), major, minor));
    EXPECT_TRUE(IsNewerVersion(8, 40, 8, 39));
    EXPECT_TRUE(IsNewerVersion(9, 0, 8, 39));
    EXPECT_FALSE(IsNewerVersion(8, 39, 8, 39));
    // The major number decides first, so a minor of 99 does not lift 7 above 8. An equal version
    // is not newer.
    EXPECT_FALSE(IsNewerVersion(7, 99, 8, 1));
}

TEST(TextUtils, CompareTextNumeric)
{
    struct Case {
        const char *a, *b;
        int sign;
    };
    // Runs of digits compare by their value, so "a10" comes after "a9", and letter case does not
    // matter. A number goes before a letter: "1x" before "x". A text that ends where the other
    // goes on with a digit comes later, so "Room" follows "Room1", but it comes before "Room 1",
    // where a space follows. 99999999999 does not fit in 32 bits and must still be greater than 2.
    const Case cases[] = {
        {"a10", "a9", 1},
        {"10", "9", 1},
        {"Room 2", "Room 10", -1},
        {"2 beds", "10 beds", -1},
        {"x", "1x", 1},
        {"room", "Room", 0},
        {"Room", "Room1", 1},
        {"Room", "Room 1", -1},
        {"10a", "10b", -1},
        {"1x2", "1x10", -1},
        {"99999999999", "2", 1},
        {"", "", 0},
        {"a", "b", -1},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(CompareTextNumeric(QString::fromUtf8(c.a), QString::fromUtf8(c.b)), c.sign)
            << c.a << " " << c.b;
        // Swapping the texts must only turn the sign round; sorting relies on that.
        EXPECT_EQ(CompareTextNumeric(QString::fromUtf8(c.b), QString::fromUtf8(c.a)), -c.sign)
            << c.b << " " << c.a;
    }
    QStringList rooms = {"Room10", "Room2", "Room", "Room1", "room2"};
    SortStringArrayNumeric(rooms);
    // "Room2" and "room2" compare as equal and appear in the order they were given. "Room" comes
    // last by the rule seen in the table above.
    EXPECT_EQ(rooms, QStringList({"Room1", "Room2", "room2", "Room10", "Room"}));
}

TEST(TextUtils, TextNumericKeysCompareAsTheirTexts)
{
    // Every pair of 500 random texts, and a stable sort of them: keys made once
    // give the order of comparing the texts themselves.
    QRandomGenerator random(110);
    // The generator has a fixed seed, so each run gets the same texts and a failure can be
    // repeated.
    std::vector<QString> texts;
    for (int i = 0; i < 500; ++i)
        texts.push_back(NaturalText(random));
    std::vector<TTextNumericKey> keys(texts.begin(), texts.end());
    // Both loops run over the full range, giving 250,000 ordered pairs: each pair is compared in
    // both directions and each text also with itself. The check stops the test at the first
    // difference.
    for (size_t i = 0; i < texts.size(); ++i)
        for (size_t j = 0; j < texts.size(); ++j)
            ASSERT_EQ(CompareTextNumeric(keys[i], keys[j]), CompareTextNumeric(texts[i], texts[j]))
                << texts[i].toStdString() << " | " << texts[j].toStdString();
    // Indices are sorted instead of texts, so the two orders can be compared place by place even
    // where texts are equal.
    std::vector<size_t> byText(texts.size()), byKey(texts.size());
    std::iota(byText.begin(), byText.end(), size_t(0));
    std::iota(byKey.begin(), byKey.end(), size_t(0));
    // Stability matters for the final comparison: texts that compare as equal keep their index
    // order in both sorts. With std::sort they could land differently without either comparison
    // being wrong.
    std::stable_sort(byText.begin(), byText.end(), [&](size_t A, size_t B) {
        return CompareTextNumeric(texts[A], texts[B]) < 0;
    });
    std::stable_sort(byKey.begin(), byKey.end(),
                     [&](size_t A, size_t B) { return CompareTextNumeric(keys[A], keys[B]) < 0; });
    EXPECT_EQ(byKey, byText);
    // The key must give back the text as it was written, although comparing ignores its case.
    EXPECT_EQ(keys[7].Text(), texts[7]);
    // Equal texts but for case, numbers around or inside, nothing at all.
    const QString pairs[][2] = {
        {"ёлка 2", "ЁЛКА 2"}, {"Straße", "STRASSE"}, {"", ""},           {"", "1"}, {"10 a", "9 a"},
        {"a 10", "A 9"},      {"1 x 2", "1 X 10"},   {"\U0001F600", "a"}};
    for (const auto &p : pairs) {
        // No sign is written down here: what counts is that both ways give the same answer, in
        // this order and in the reverse one below.
        EXPECT_EQ(CompareTextNumeric(TTextNumericKey(p[0]), TTextNumericKey(p[1])),
                  CompareTextNumeric(p[0], p[1]))
            << p[0].toStdString() << " | " << p[1].toStdString();
        EXPECT_EQ(CompareTextNumeric(TTextNumericKey(p[1]), TTextNumericKey(p[0])),
                  CompareTextNumeric(p[1], p[0]));
    }
}

TEST(TextUtils, TextNumericKeysFoldEveryCharacterAsComparingTextsDoes)
{
    // Every character outside surrogates after a letter, against its case
    // folding and the characters around that: keys compare as the texts.
    for (char32_t c = 0; c <= 0xFFFF; ++c) {
        // Half of a pair is no character by itself. The counter above is wider than 16 bits for a
        // reason: a 16-bit one would go from 0xFFFF back to 0 and the loop would not end.
        if (QChar::isSurrogate(c))
            continue;
        const char32_t fold = QChar::toCaseFolded(c);
        const QString text = QStringLiteral("x") + QChar(char16_t(c));
        // Made once per character and used against each neighbour below, which keeps the long loop
        // cheaper.
        const TTextNumericKey key(text);
        for (const char32_t other :
             std::initializer_list<char32_t>{fold, fold - 1, fold + 1, u'я', u'Z'}) {
            // Also removes the neighbours that leave the range: for a folding of 0 the unsigned
            // fold - 1 wraps to the largest 32-bit value, and for 0xFFFF fold + 1 is 0x10000. Cast
            // to 16 bits, they would turn into other characters.
            if (other > 0xFFFF || QChar::isSurrogate(other))
                continue;
            const QString otherText = QStringLiteral("x") + QChar(char16_t(other));
            ASSERT_EQ(CompareTextNumeric(key, TTextNumericKey(otherText)),
                      CompareTextNumeric(text, otherText))
                << std::hex << quint32(c) << " " << quint32(other);
        }
    }
}

TEST(TextUtils, ScramblingRoundTrips)
{
    const QString values[] = {QStringLiteral("password"), QStringLiteral("Пароль 1"),
                              QStringLiteral("ftp.example.com"), QString()};
    for (const QString &value : values) {
        const QString scrambled = ScrambleSettingValue(value, 4711);
        // Each UTF-16 unit becomes four characters, so the 8 letters of "password" give 32, and an
        // empty value stays empty.
        EXPECT_EQ(scrambled.size(), value.size() * 4);
        // An empty value gives an empty text with either number, so there would be no difference
        // to find.
        if (!value.isEmpty()) {
            EXPECT_NE(scrambled, ScrambleSettingValue(value, 4712));
        }
        // The same number has to be given for reading as for writing.
        EXPECT_EQ(UnscrambleSettingValue(scrambled, 4711), value);
    }
    // Text that is not in scrambled form comes back unchanged, so values stored plainly can still
    // be read. The length alone does not decide: "ABCG" has four characters, which would fit one
    // scrambled unit, and is returned as it is.
    for (const char *plain : {"plain text", "abc", "12345", "ABCG"})
        EXPECT_EQ(UnscrambleSettingValue(QString::fromLatin1(plain), 4711),
                  QString::fromLatin1(plain));
}

TEST(TextUtils, ImageMimeTypes)
{
    // The extension is given without a dot and matched in any letter case.
    EXPECT_EQ(GetImageMimeType(QStringLiteral("JPG")), "image/jpeg");
    EXPECT_EQ(GetImageMimeType(QStringLiteral("jfif")), "image/jpeg");
    EXPECT_EQ(GetImageMimeType(QStringLiteral("Png")), "image/png");
    // An extension without a known type gives an empty text, not a general type.
    EXPECT_EQ(GetImageMimeType(QStringLiteral("tiff")), "");
}

TEST(TextUtils, AnAddressForAMailServerHoldsNothingThatEndsACommand)
{
    struct Case {
        QString Address;
        QString Problem; // a part of the reason; empty: an address
    };
    // A line break ends a command in SMTP, so an address holding one would carry a second command
    // behind it. A break at the very end is refused too, not trimmed, and so is the line separator
    // U+2028. Exactly one @ with text on both sides is needed, and the four ways to miss that
    // share one reason. The last row has 250 + 5 = 255 characters, one above the limit of 254.
    const QList<Case> cases{
        {QStringLiteral("guest@hotel.ru"), {}},
        {QStringLiteral("o'brien+tag@mail.example"), {}},
        {QStringLiteral("иван@почта.рф"), {}},
        {QString(), QStringLiteral("не указан")},
        {QStringLiteral("guest@hotel.ru>\r\nRCPT TO:<x@y.ru>"), QStringLiteral("управляющие")},
        {QStringLiteral("guest@hotel.ru\n"), QStringLiteral("управляющие")},
        {QStringLiteral("guest@hotel.ru\u2028x"), QStringLiteral("управляющие")},
        {QStringLiteral("guest @hotel.ru"), QStringLiteral("пробелы")},
        {QStringLiteral("<guest@hotel.ru>"), QStringLiteral("угловые")},
        {QStringLiteral("guest@hotel.ru,x@y.ru"), QStringLiteral("«,»")},
        {QStringLiteral("\"guest\"@hotel.ru"), QStringLiteral("«\"»")},
        {QStringLiteral("guesthotel.ru"), QStringLiteral("один знак @")},
        {QStringLiteral("a@b@c.ru"), QStringLiteral("один знак @")},
        {QStringLiteral("@hotel.ru"), QStringLiteral("один знак @")},
        {QStringLiteral("guest@"), QStringLiteral("один знак @")},
        {QString(250, u'a') + QStringLiteral("@b.ru"), QStringLiteral("254")},
    };
    for (const Case &c : cases) {
        const QString problem = EmailAddressProblem(c.Address);
        if (c.Problem.isEmpty())
            EXPECT_TRUE(problem.isEmpty()) << c.Address.toStdString() << ": " << problem.toStdString();
        else
            EXPECT_TRUE(problem.contains(c.Problem))
                << c.Address.toStdString() << ": " << problem.toStdString();
    }
}

TEST(TextUtils, ControlCharactersAreWrittenAsCodes)
{
    // Each control character becomes a backslash, "u" and four lower-case hexadecimal digits: the
    // carriage return, 13, is written as 000d. The doubled backslashes are only C++ notation for a
    // single one.
    EXPECT_EQ(EscapeControlChars(QStringLiteral("a\r\nb\tc")), QStringLiteral("a\\u000d\\u000ab\\u0009c"));
    EXPECT_EQ(EscapeControlChars(QStringLiteral("Ёлка 🎄")), QStringLiteral("Ёлка 🎄"));
    // The first half of a surrogate pair followed by a letter instead of its second half. It has
    // no valid UTF-8 form, so it is written as a code, while the complete pair of the emoji above
    // stays as it is.
    const QString lone = QString(QChar(0xD83C)) + u'x';
    EXPECT_EQ(EscapeControlChars(lone), QStringLiteral("\\ud83cx"));
}
