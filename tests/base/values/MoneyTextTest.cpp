/*
 * Checks how amounts, counts and sizes become display text, words and sort keys, how typed text is
 * read back into numbers, and how arithmetic treats null. Much of this depends on shared state:
 * the session's currency settings, the words options, the number separators and the active
 * language. Tests that change these put them back, through the scope types or by hand, or later
 * tests would see the changes. M turns the doubles in the tables into money, rounding to four
 * decimals first.
 */
#include "base/process/cuApplicationSession.h"
#include "base/values/cuFormatSettings.h"
#include "base/values/cuLocalization.h"
#include "base/values/cuMoneyText.h"

#include <algorithm>
#include <limits>

#include <gtest/gtest.h>

namespace {

TMoney M(double AValue)
{
    return TMoney::FromDouble(AValue);
}

const QString kNbsp(QChar(0x00A0));

// The member initialisers take the current settings, so this has to be declared before the first
// change; the destructor writes them back on every way out.
struct SessionScope {
    QString Currency = ApplicationSession()->CurrencyString();
    bool Cents = ApplicationSession()->ShowCurrencyCents();
    TMoneyWordsOptions Options = MoneyWordsOptions();
    ~SessionScope()
    {
        ApplicationSession()->SetCurrencyString(Currency);
        ApplicationSession()->SetShowCurrencyCents(Cents);
        MoneyWordsOptions() = Options;
    }
};

struct FormatScope {
    TFormatSettings Saved = FormatSettings();
    ~FormatScope() { SetFormatSettings(Saved); }
};

} // namespace

TEST(MoneyText, DisplayWithNoBreakSpaces)
{
    SessionScope scope;
    ApplicationSession()->SetCurrencyString("₽");
    ApplicationSession()->SetShowCurrencyCents(false);
    struct Case {
        double value;
        bool currency, cents;
        const char *text; // "_" stands for a no-break space
    };
    // Cents are rounded half away from zero before it is decided whether to show them: 12.004
    // becomes 12.00 and shows none, 12.005 becomes 12,01, and 999.999 carries over to 1 000.
    // Without the cents flag, only non-zero cents are shown.
    const Case cases[] = {
        {1234567.891, true, true, "1_234_567,89_₽"},
        {12, false, false, "12"},
        {12.5, false, false, "12,50"},
        {12.004, false, false, "12"},
        {12.005, false, false, "12,01"},
        {-12.005, false, false, "-12,01"},
        {-123456, false, true, "-123_456,00"},
        {-1234, true, false, "-1_234_₽"},
        {999.999, false, false, "1_000"},
        {0, false, true, "0,00"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(CurrToDisplayStr(M(c.value), c.currency, c.cents),
                  QString::fromUtf8(c.text).replace(u'_', QChar(0x00A0)))
            << c.value;
    // A currency given by the caller wins over the session's.
    EXPECT_EQ(CurrToDisplayStr(M(5), true, false, "$"), "5" + kNbsp + "$");
    // A database without a currency name: nothing follows the digits.
    ApplicationSession()->SetCurrencyString(QString());
    EXPECT_EQ(CurrToDisplayStr(M(11400), true, true), "11" + kNbsp + "400,00");
    ApplicationSession()->SetCurrencyString(QStringLiteral(" "));
    EXPECT_EQ(CurrToDisplayStr(M(11400), true, true), "11" + kNbsp + "400,00");
    // The session setting shows zero cents even though the argument is false.
    ApplicationSession()->SetShowCurrencyCents(true);
    EXPECT_EQ(CurrToDisplayStr(M(5), false, false), "5,00");
}

TEST(MoneyText, AmountsInWords)
{
    const auto words = [](double v, bool names = true, bool force = false) {
        return MoneyToWords(M(v), "рубль", "рубля", "рублей", "копейка", "копейки", "копеек", names,
                            force);
    };
    struct Case {
        double value;
        bool names, force;
        const char *text;
    };
    // Kopecks stay in digits and are left out when zero unless force is set; zero roubles are left
    // out when there are kopecks. Thousands are feminine, hence одна and две. The amount is
    // rounded to kopecks first, so 99.995 gives a hundred roubles. The words stop below 1e12,
    // which gives an empty text.
    const Case cases[] = {
        {123.05, true, false, "Сто двадцать три рубля 05 копеек"},
        {1000, true, false, "Одна тысяча рублей"},
        {21, true, false, "Двадцать один рубль"},
        {12000000, true, false, "Двенадцать миллионов рублей"},
        {0, true, true, "Ноль рублей 00 копеек"},
        {0, true, false, "Ноль рублей"},
        {0, false, true, "Ноль 00"},
        {-5, true, false, "Минус Пять рублей"},
        {0.5, true, false, "50 копеек"},
        {0.01, true, false, "01 копейка"},
        {0.22, true, false, "22 копейки"},
        {0.11, true, false, "11 копеек"},
        {2002.3, true, false, "Две тысячи два рубля 30 копеек"},
        {111, true, false, "Сто одиннадцать рублей"},
        {1000000001, true, false, "Один миллиард один рубль"},
        {3512014, true, true,
         "Три миллиона пятьсот двенадцать тысяч четырнадцать рублей 00 копеек"},
        {123.05, false, false, "Сто двадцать три 05"},
        {99.995, true, false, "Сто рублей"},
        // Half a kopeck rounds as the figures round it ("5 359,97").
        {5359.965, true, false,
         "Пять тысяч триста пятьдесят девять рублей 97 копеек"},
        {-0.125, true, false, "Минус 13 копеек"},
        {999999999999.0, true, false,
         "Девятьсот девяносто девять миллиардов девятьсот девяносто девять миллионов девятьсот "
         "девяносто девять тысяч девятьсот девяносто девять рублей"},
        {1000000000000.0, true, false, ""},
    };
    for (const Case &c : cases)
        EXPECT_EQ(words(c.value, c.names, c.force), QString::fromUtf8(c.text)) << c.value;
}

TEST(MoneyText, CurrencyWordsFollowTheSession)
{
    SessionScope scope;
    // This currency text is recognised as the rouble and brings its declined words; USD below is
    // put in as it stands, with bare digits for the cents.
    ApplicationSession()->SetCurrencyString("р.");
    EXPECT_EQ(CurrToWords(M(2)), "Два рубля");
    // MoneyWordsOptions() gives access to the shared options themselves, so this flag is still on
    // when the next one is set, and together they give "Два 00".
    MoneyWordsOptions().PrintCurrTextForceEmptyCents = true;
    EXPECT_EQ(CurrToWords(M(2)), "Два рубля 00 копеек");
    MoneyWordsOptions().PrintCurrTextNoCurrName = true;
    EXPECT_EQ(CurrToWords(M(2)), "Два 00");
    MoneyWordsOptions() = TMoneyWordsOptions();
    ApplicationSession()->SetCurrencyString("USD");
    EXPECT_EQ(CurrToWords(M(21.5)), "Двадцать один USD 50");
}

TEST(MoneyText, PluralForms)
{
    // The last two digits are tested first: 11 to 14 take the third form, so 111 and 1014 do too.
    // Otherwise a last digit of 1 takes the first form, 2 to 4 the second and the rest the third.
    // The sign is ignored. The forms array must keep the order and length of values.
    const int values[] = {1, 2, 5, 11, 21, 22, 25, 111, 112, 211, 1014, 101, 0, 14, -1, -2, -11};
    const char *forms[] = {"день", "дня", "дней", "дней", "день", "дня", "дней", "дней", "дней",
                           "дней", "дней", "день", "дней", "дней", "день", "дня", "дней"};
    for (size_t i = 0; i < std::size(values); ++i)
        EXPECT_EQ(GetPluralForm(values[i], "день", "дня", "дней"), QString::fromUtf8(forms[i]))
            << values[i];
}

TEST(MoneyText, CountsTakeTheirNounsForm)
{
    const struct {
        qint64 Count;
        const char *Text;
    } cases[] = {{1, "1 файл"},      {3, "3 файла"},         {5, "5 файлов"},
                 {11, "11 файлов"},  {21, "21 файл"},        {0, "0 файлов"},
                 {112, "112 файлов"}, {1234, "1 234 файла"}, {1001, "1 001 файл"}};
    for (const auto &c : cases)
        EXPECT_EQ(PluralCountText(c.Count, "файл", "файла", "файлов"), QString::fromUtf8(c.Text))
            << c.Count;
    // Two English forms come first, then three Russian ones; the active language picks the set.
    constexpr TLocalizedNoun file{u"file", u"files", u"файл", u"файла", u"файлов"};
    const quint16 language = Localization().ActiveLanguage();
    Localization().SetActiveLanguage(LANG_RUSSIAN);
    EXPECT_EQ(PluralCountText(2, file), QStringLiteral("2 файла"));
    Localization().SetActiveLanguage(LANG_ENGLISH_US);
    EXPECT_EQ(PluralCountText(1, file), QStringLiteral("1 file"));
    EXPECT_EQ(PluralCountText(1234, file), QStringLiteral("1 234 files"));
    // Put back by hand, as no guard covers the language here.
    Localization().SetActiveLanguage(language);
}

TEST(MoneyText, IntegerTexts)
{
    // The minus sign joins the digits.
    const struct {
        qint64 Value;
        const char *Text;
    } grouped[] = {{-100, "-100"},         {-1000, "-1 000"},   {-100000, "-100 000"},
                   {-123456, "-123 456"},  {-1, "-1"},          {0, "0"},
                   {100, "100"},           {1000, "1 000"},     {-999999, "-999 999"},
                   {std::numeric_limits<qint64>::min(), "-9 223 372 036 854 775 808"}};
    for (const auto &c : grouped)
        EXPECT_EQ(IntToGroupedStr(c.Value), QString::fromLatin1(c.Text)) << c.Value;
    EXPECT_EQ(IntToGroupedStr(1234567), "1 234 567");
    EXPECT_EQ(IntToGroupedStr(999), "999");
    EXPECT_EQ(IntToZeroPaddedStr(42, 5), "00042");
    // The width includes the minus sign, and a longer number is not cut.
    EXPECT_EQ(IntToZeroPaddedStr(-42, 5), "-0042");
    EXPECT_EQ(IntToZeroPaddedStr(123456, 3), "123456");
    EXPECT_TRUE(StrIsTrue("Yes"));
    EXPECT_TRUE(StrIsTrue("+"));
    EXPECT_TRUE(StrIsTrue("T"));
    EXPECT_FALSE(StrIsTrue("2"));
    EXPECT_FALSE(StrIsTrue("yes "));
}

TEST(MoneyText, TypedNumbers)
{
    FormatScope scope;
    int i = -1;
    // A no-break space, which the display functions write between groups, is accepted on the way
    // back in.
    EXPECT_TRUE(TryTextToInt(QString("1") + QChar(0x00A0) + "234 567", i));
    EXPECT_EQ(i, 1234567);
    EXPECT_FALSE(TryTextToInt("12a", i));
    EXPECT_FALSE(TryTextToInt("99999999999", i));
    EXPECT_FALSE(TryTextToInt("", i));
    // The third argument lets an empty text count as 0.
    EXPECT_TRUE(TryTextToInt("", i, true));
    EXPECT_EQ(i, 0);
    EXPECT_EQ(TextToIntDef("x", 7), 7);

    double f = 0;
    EXPECT_TRUE(TryTextToFloat("1 234.5", f));
    EXPECT_DOUBLE_EQ(f, 1234.5);
    EXPECT_TRUE(TryTextToFloat("-0,25", f));
    EXPECT_DOUBLE_EQ(f, -0.25);
    EXPECT_FALSE(TryTextToFloat("1,2,3", f));

    struct Case {
        const char *text;
        bool ok;
        double value;
    };
    // With two kinds of separator, the last one is the decimal mark. A lone one followed by three
    // digits groups thousands, so "1.234" is 1234, but "1234,567" has too many digits in front for
    // a group and too many decimals for money.
    const Case cases[] = {
        {"1.234,56", true, 1234.56},
        {"1,234.56", true, 1234.56},
        {"12,5", true, 12.5},
        {"1.234", true, 1234},
        {"1 234,5", true, 1234.5},
        {"-7,05", true, -7.05},
        {",5", true, 0.5},
        {"1'000", true, 1000},
        {"abc", false, 0},
        {"1,2x", false, 0},
        {"", false, 0},
        // More decimals than money keeps, or digits not grouped by three.
        {"1234,567", false, 0},
        {"1 234,567", false, 0},
        {"-0,125", false, 0},
        {"1234.567,5", false, 0},
        {"1.23.456", false, 0},
        {"1.234.567", true, 1234567},
        {"-1.234,50", true, -1234.5},
    };
    for (const Case &c : cases) {
        TMoney m;
        EXPECT_EQ(TryTextToCurr(c.text, m), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(m, M(c.value)) << c.text;
        }
    }
    try {
        TextToCurr("abc");
        FAIL();
    } catch (const Exception &e) {
        EXPECT_EQ(e.Message(), "Не удается преобразовать текст \"abc\" в денежное значение");
    }
    EXPECT_THROW(TextToInt("1.5"), EConvertError);
    EXPECT_THROW(TextToFloat("x"), EConvertError);
    EXPECT_EQ(TextToCurrDef("", M(3)), M(3));

    // The comma changes meaning with the settings: here "1,234" is 1234, while under the saved
    // ones "-0,25" was read with a decimal comma.
    TFormatSettings english;
    english.DecimalSeparator = u'.';
    english.ThousandSeparator = u',';
    SetFormatSettings(english);
    EXPECT_TRUE(TryTextToFloat("1,234", f)); // "," is the thousand separator here
    EXPECT_DOUBLE_EQ(f, 1234);
    EXPECT_TRUE(TryTextToFloat("2.5", f));
    EXPECT_DOUBLE_EQ(f, 2.5);
}

TEST(MoneyText, FileSizes)
{
    struct Case {
        qint64 size;
        const char *text;
    };
    // The unit is chosen before rounding: one byte under 1 MB is 1023.999 KB, which shows as 1 024
    // KB and not as 1 MB. Steps are of 1024, so 1536 bytes are 1,5 KB.
    const Case cases[] = {
        {100, "100 байт"},   {1023, "1 023 байт"},          {1536, "1,5 КБ"},
        {2048, "2 КБ"},      {1024 * 1024 - 1, "1_024 КБ"}, {3 * 1048576 + 262144, "3,25 МБ"},
        {5368709120, "5 ГБ"}};
    for (const Case &c : cases)
        EXPECT_EQ(FileSizeToText(c.size), QString::fromUtf8(c.text).replace(u'_', QChar(0x00A0)))
            << c.size;
}

TEST(MoneyText, SortKeysFollowNumericOrder)
{
    EXPECT_EQ(IntToSortKey(5), "000000000005");
    // Keys are compared as text. The ! sorts before the digits, and a negative value is stored as
    // 2147483647 + value, so -10 gives 2147483637 and -9 gives 2147483638, in the right order.
    EXPECT_EQ(IntToSortKey(-1), "!02147483646");
    EXPECT_EQ(IntToSortKey(0), "000000000000");
    // Thirteen digits, a point and seven decimals give these keys one width, so their text order
    // is their numeric order.
    EXPECT_EQ(FloatToSortKey(3.14), "0000000000003.1400000");
    EXPECT_EQ(FloatToSortKey(10.5), "0000000000010.5000000");
    EXPECT_EQ(FloatToSortKey(0), "0000000000000.0000000");

    // Comparing neighbours is enough, but the values must be listed in strictly rising order.
    const auto ordered = [](auto AKey, auto AValues) {
        for (size_t i = 1; i < AValues.size(); ++i)
            EXPECT_LT(AKey(AValues[i - 1]), AKey(AValues[i]))
                << i << ": " << AKey(AValues[i - 1]).toStdString() << " "
                << AKey(AValues[i]).toStdString();
    };
    ordered(&IntToSortKey, std::vector<int>{-2147483647, -10, -9, -1, 0, 9, 10, 2147483647});
    ordered(&FloatToSortKey, std::vector<double>{-1e6, -10.5, -3.25, -3.14, -0.5, -0.0000001, 0,
                                                 0.5, 3.14, 10.5, 1e6});
    // 0.0001 is the smallest step money has, so the keys on either side of zero must still differ.
    ordered(&CurrToSortKey,
            std::vector<TMoney>{M(-1e9), M(-10), M(-3.5), M(-3.25), M(-0.0001), M(0), M(0.0001),
                                M(3.25), M(3.5), M(10), M(1e9), TMoney::FromRaw(INT64_MAX)});
    EXPECT_GE(CurrToSortKey(M(0)).size(), 12);
}

TEST(MoneyText, NullableArithmetic)
{
    const TVariant null;
    EXPECT_TRUE(NullableAdd(null, null).IsNull());
    // Null counts as zero in a sum or difference unless both sides are null; a product or quotient
    // with a null is null.
    EXPECT_EQ(NullableAdd(null, 2), TVariant(2.0));
    EXPECT_EQ(NullableSub(null, 2), TVariant(-2.0));
    EXPECT_TRUE(NullableSub(null, null).IsNull());
    EXPECT_TRUE(NullableMul(3, null).IsNull());
    EXPECT_EQ(NullableMul(3, 2.5), TVariant(7.5));
    EXPECT_TRUE(NullableDiv(null, 2).IsNull());
    EXPECT_TRUE(NullableDiv(3, null).IsNull());
    // Dividing by zero gives null and raises nothing.
    EXPECT_TRUE(NullableDiv(3, 0).IsNull());
    EXPECT_EQ(NullableDiv(3, 2), TVariant(1.5));
    EXPECT_EQ(NullableAdd(M(1.5), 1), TVariant(2.5));
}
