/*
 * Checks how variants are typed, compared and converted under two sets of rules. The standard
 * conversions follow the decimal separator of the global format settings and raise EConvertError,
 * while the formula conversions write and read a decimal point and raise EFormula. Below both lie
 * the writing of a double with 15 significant digits and the strict reading of one, tested on
 * their own with the separator passed in. Since the format settings are shared by the whole
 * process, tests that depend on a separator set it through a scope object that puts the old
 * settings back.
 */
#include "base/formulas/cuVariant.h"
#include "base/values/cuFormatSettings.h"

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <limits>

namespace
{

// Runs a test with a given regional format and restores the previous one.
struct RegionalScope {
    // Filled before the constructor body runs, so it holds the settings from before the change.
    TFormatSettings saved = FormatSettings();
    explicit RegionalScope(QChar ADecimalSeparator)
    {
        // Starts from a copy so that the separator is the one setting that differs.
        TFormatSettings s = saved;
        s.DecimalSeparator = ADecimalSeparator;
        SetFormatSettings(s);
    }
    // Runs on an early return or an exception as well, so a failed test does not leave its
    // separator to the next one.
    ~RegionalScope() { SetFormatSettings(saved); }
};

const QChar kRussian = u',';

} // namespace

TEST(Variant, TypesAndEquality)
{
    // Null and empty text are different values: both are empty, but only the first is null, and
    // they do not compare equal.
    EXPECT_TRUE(TVariant().IsNull());
    EXPECT_TRUE(TVariant().IsEmpty());
    EXPECT_TRUE(TVariant(QString()).IsEmpty());
    EXPECT_FALSE(TVariant(QString()).IsNull());
    EXPECT_EQ(TVariant(true).Type(), TVarType::Boolean);
    EXPECT_EQ(TVariant(1).Type(), TVarType::Integer);
    EXPECT_EQ(TVariant(qint64(1)).Type(), TVarType::Int64);
    EXPECT_EQ(TVariant(1.0).Type(), TVarType::Float);
    EXPECT_EQ(TVariant(TMoney::FromRaw(1)).Type(), TVarType::Money);
    EXPECT_EQ(TVariant(u"a").Type(), TVarType::Text);
    EXPECT_EQ(TVariant(QStringList{"a"}).Type(), TVarType::TextArray);
    // This asks about the stored type, not the content, so the text "1" is not numeric although it
    // could be converted.
    EXPECT_TRUE(TVariant(1.5).IsNumeric());
    EXPECT_FALSE(TVariant(u"1").IsNumeric());
    // Equality is by type and value.
    EXPECT_EQ(TVariant(1), TVariant(1));
    EXPECT_NE(TVariant(1), TVariant(1.0));
    EXPECT_NE(TVariant(), TVariant(QString()));
}

TEST(Variant, GeneralFloatText)
{
    // Rounding to 15 significant digits hides binary noise: 0.1 + 0.2 is stored as about
    // 0.30000000000000004 and is written 0.3. The exponent form begins at 1E15 for large values,
    // while 0.0001 is still written plainly; the exponent has no plus sign.
    const struct {
        double value;
        const char *text;
    } cases[] = {
        {2.5, "2.5"},
        {2.0, "2"},
        {0.1 + 0.2, "0.3"},
        {-0.5, "-0.5"},
        {100, "100"},
        {123456789012345.0, "123456789012345"},
        {1e15, "1E15"},
        {1.5e-7, "1.5E-7"},
        {0.0001, "0.0001"},
        {1.0 / 3, "0.333333333333333"},
        {-1e20, "-1E20"},
        {std::numeric_limits<double>::quiet_NaN(), "NAN"},
        {-std::numeric_limits<double>::infinity(), "-INF"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(FloatToGeneralText(c.value, u'.'), QLatin1String(c.text)) << c.text;
    EXPECT_EQ(FloatToGeneralText(2.5, u','), u"2,5");
    // Whole numbers below 1E15 are their digits, whatever their size.
    quint64 seed = 7;
    for (int i = 0; i < 20000; ++i) {
        // A fixed seed and wrapping unsigned arithmetic give the same sequence in each run, so a
        // failure can be repeated.
        seed = seed * 6364136223846793005ull + 1442695040888963407ull;
        const int digits = 1 + int((seed >> 20) % 15);
        // Whole numbers below 1E15 fit a double exactly, so the expected digits are not blurred by
        // rounding.
        double value = double((seed >> 11) % 1000000000000000ull);
        // Keeps the last digits of the number, so short numbers turn up as often as long ones:
        // 123456789 with 3 digits becomes 789.
        value = std::fmod(value, std::pow(10.0, digits));
        if (seed & 1)
            value = -value;
        char buffer[40];
        const auto end = std::to_chars(buffer, buffer + sizeof buffer, value,
                                       std::chars_format::fixed, 0).ptr;
        // Zero is set apart because negating it gives -0, which to_chars would write with a minus.
        const QString expected = value == 0 ? QStringLiteral("0")
                                            : QString::fromLatin1(buffer, end - buffer);
        ASSERT_EQ(FloatToGeneralText(value, u','), expected) << expected.toStdString();
    }
    EXPECT_EQ(FloatToGeneralText(999999999999999.0, u'.'), u"999999999999999");
    EXPECT_EQ(FloatToGeneralText(-999999999999999.0, u'.'), u"-999999999999999");
    // This has 16 significant digits; rounding to 15 carries it up to 1E15, and the form changes
    // with it.
    EXPECT_EQ(FloatToGeneralText(999999999999999.5, u'.'), u"1E15");
    EXPECT_EQ(FloatToGeneralText(-0.0, u'.'), u"0");
}

// Numbers of a few decimals take a short way: the same text as the 15 digits
// of printf's general form, which writes them without an exponent (values
// of more digits, where the two may round a tie apart, are left out).
TEST(Variant, GeneralFloatTextOfFewDecimals)
{
    // QString::asprintf writes a decimal point whatever the locale, so the point is exchanged for
    // the comma asked of the tested function.
    const auto general = [](double AValue) {
        return QString::asprintf("%.15g", AValue).replace(QLatin1Char('.'), QLatin1Char(','));
    };
    const double cases[] = {0.5,       -0.5,        2.6,          4235.5,     0.05,
                            0.0001,    -0.0001,     0.0005,       12.3456,    99999999999.9999,
                            99999999999999.5, 123456789012.25, 0.1 + 0.2, 1.0 / 3,    0.00015,
                            2.5e-4,    2.675,       1.005,        -33.33,     7.1e-4};
    for (double value : cases)
        EXPECT_EQ(FloatToGeneralText(value, u','), general(value)) << value;
    quint64 seed = 11;
    for (int i = 0; i < 40000; ++i) {
        seed = seed * 6364136223846793005ull + 1442695040888963407ull;
        const int decimals = 1 + int((seed >> 7) % 5);
        const int digits = 1 + int((seed >> 20) % 15);
        double value = double((seed >> 11) % 10000000000000000ull);
        // Cuts the number to the chosen digits and then moves the decimal point: 12345 with 2
        // decimals becomes 123.45.
        value = std::fmod(value, std::pow(10.0, digits)) / std::pow(10.0, decimals);
        // Adding 1 keeps the divisor between 1 and 9973, so it cannot be zero.
        if (i % 3 == 0) // any double, not only the nearest to a short decimal
            value = double(qint64(seed >> 12)) / double(qint64(seed % 9973 + 1)) * 1e-3;
        if (seed & 1)
            value = -value;
        // Outside this range the two forms differ by design: printf would write 1e+15 rather than
        // 1E15, switches to an exponent below 0.0001, and gives negative zero a minus.
        if (value == 0 || std::fabs(value) >= 1e15 || std::fabs(value) < 1e-4)
            continue;
        ASSERT_EQ(FloatToGeneralText(value, u','), general(value)) << value;
    }
}

TEST(Variant, StrictFloatText)
{
    // With a comma as separator a point is accepted as well. Spaces may surround the number but
    // not split it, one side of the separator may be missing but not both, and an exponent needs
    // whole digits. A value beyond the range of a double, such as 1e999, is refused rather than
    // read as infinity.
    const struct {
        const char *text;
        bool ok;
        double value;
    } cases[] = {
        {"1", true, 1},      {" -2.5 ", true, -2.5}, {"+3", true, 3},      {"5.", true, 5},
        {".5", true, 0.5},   {"1e3", true, 1000},    {"1E-2", true, 0.01}, {"2,5", true, 2.5},
        {"", false, 0},      {".", false, 0},        {"++3", false, 0},    {"+-3", false, 0},
        {"1e", false, 0},    {"1e+", false, 0},      {"e5", false, 0},     {"1.2.3", false, 0},
        {"1 000", false, 0}, {"inf", false, 0},      {"nan", false, 0},    {"0x10", false, 0},
        {"1e999", false, 0}, {"1-", false, 0},       {"1e5.5", false, 0},  {"-", false, 0},
    };
    for (const auto &c : cases) {
        double value = -1;
        EXPECT_EQ(TryTextToFloatStrict(QString::fromLatin1(c.text), u',', value), c.ok) << c.text;
        // The result is compared on success alone; after a refusal nothing is expected of it.
        if (c.ok) {
            EXPECT_EQ(value, c.value) << c.text;
        }
    }
}

TEST(Variant, StandardConversionsUseTheRegionalFormat)
{
    RegionalScope scope(kRussian);
    EXPECT_EQ(TVariant(2.5).ToText(), u"2,5");
    // Money counts in ten-thousandths, so raw 125000 is 12.5.
    EXPECT_EQ(TVariant(TMoney::FromRaw(125000)).ToText(), u"12,5");
    EXPECT_EQ(TVariant(true).ToText(), u"True");
    EXPECT_EQ(TVariant(QStringList{"a", "b"}).ToText(), u"a,b");
    // The text has more decimals than money holds: 12.3456789 is 123456.789 ten-thousandths,
    // rounded to 123457.
    EXPECT_EQ(TVariant(u"12,3456789").ToMoney().Raw(), 123457);
    EXPECT_EQ(TVariant(u" 2,5 ").ToFloat(), 2.5);
    EXPECT_EQ(TVariant(u"2.5").ToFloat(), 2.5);
    EXPECT_EQ(TVariant(u"2,5").ToInteger(), 2); // half to even
    EXPECT_EQ(TVariant(3.5).ToInteger(), 4);
    // Money rounds halves to the even neighbour too: 2.5 becomes 2 and -3.5 becomes -4.
    EXPECT_EQ(TVariant(TMoney::FromRaw(25000)).ToInt64(), 2);
    EXPECT_EQ(TVariant(TMoney::FromRaw(-35000)).ToInt64(), -4);
    EXPECT_EQ(TVariant(u"TRUE").ToBoolean(), true);
    EXPECT_EQ(TVariant(u"0").ToBoolean(), false);
    EXPECT_EQ(TVariant(true).ToInteger(), 1);

    // This scope saves the comma set by the first one. The two are destroyed in reverse order, so
    // the settings from before the test come back last.
    RegionalScope c(u'.');
    EXPECT_EQ(TVariant(2.5).ToText(), u"2.5");
}

TEST(Variant, StandardConversionFailuresRaise)
{
    // Null raises here instead of counting as zero, and a list is refused even when its single
    // item reads as a number.
    const TVariant failing[] = {TVariant(), TVariant(u"abc"), TVariant(u"1,2,3"),
                                TVariant(QStringList{"1"})};
    for (const TVariant &v : failing) {
        EXPECT_THROW(v.ToInteger(), EConvertError) << qPrintable(v.ToText());
        EXPECT_THROW(v.ToFloat(), EConvertError) << qPrintable(v.ToText());
    }
    // The value is whole, but 5000000000 is above 2147483647, the largest 32-bit integer.
    EXPECT_THROW(TVariant(5e9).ToInteger(), EConvertError);
    EXPECT_THROW(TVariant(std::nan("")).ToInt64(), EConvertError);
    EXPECT_THROW(TVariant(1e300).ToMoney(), EConvertError);
    try {
        TVariant(u"abc").ToInteger();
    } catch (const EConvertError &e) {
        // The message names Int64 as the target although ToInteger was called.
        EXPECT_EQ(e.Message(), u"Could not convert variant of type (String) into type (Int64)");
    }
}

TEST(Variant, NullRules)
{
    // An empty text turns into null, not into an empty text variant, and VarToText turns null back
    // into an empty text.
    EXPECT_EQ(TextToVar(QString()), TVariant());
    EXPECT_EQ(TextToVar(u"x"_qs), TVariant(u"x"));
    EXPECT_EQ(VarToText(TVariant()), QString());
    // These helpers replace null with zero or false, where the plain conversions to numbers raise;
    // other values are converted as usual.
    EXPECT_EQ(VarToIntOrZero(TVariant()), 0);
    EXPECT_EQ(VarToFloatOrZero(TVariant()), 0.0);
    EXPECT_FALSE(VarToBoolOrFalse(TVariant()));
    EXPECT_EQ(VarToIntOrZero(TVariant(7)), 7);
    EXPECT_EQ(VarToFloatOrZero(TVariant(u"1.25")), 1.25);
    EXPECT_TRUE(VarToBoolOrFalse(TVariant(2)));
}

TEST(Variant, FormulaTextForm)
{
    RegionalScope scope(kRussian);
    // The comma is in force, yet fractions and money come out with a point, and booleans use the
    // words of the formula language. Raw money 12345 is written 1.2345.
    const struct {
        TVariant value;
        const char16_t *text;
    } cases[] = {
        {TVariant(), u""},
        {TVariant(true), u"ИСТИНА"},
        {TVariant(false), u"ЛОЖЬ"},
        {TVariant(2.5), u"2.5"},
        {TVariant(2.0), u"2"},
        {TVariant(0.1 + 0.2), u"0.3"},
        {TVariant(qint64(-5000000000)), u"-5000000000"},
        {TVariant(TMoney::FromRaw(12345)), u"1.2345"},
        {TVariant(u"Текст"), u"Текст"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(FaVarToStr(c.value), QString::fromUtf16(c.text));
}

TEST(Variant, FormulaNumbers)
{
    RegionalScope scope(kRussian);
    // Null and empty text count as zero, and the words ИСТИНА and ЛОЖЬ as 1 and 0, so an unfilled
    // value does not stop a calculation.
    const struct {
        TVariant value;
        double number;
    } floats[] = {
        {TVariant(), 0},
        {TVariant(u""), 0},
        {TVariant(true), 1},
        {TVariant(u"ИСТИНА"), 1},
        {TVariant(u"ЛОЖЬ"), 0},
        {TVariant(u" 2.5"), 2.5},
        {TVariant(7), 7},
        {TVariant(u"-1e3"), -1000},
        {TVariant(TMoney::FromRaw(5)), 0.0005},
    };
    for (const auto &c : floats)
        EXPECT_EQ(FaVarToFloat(c.value), c.number) << qPrintable(FaVarToStr(c.value));

    // A Float is accepted when it has no fraction, as 3.0 here; 2.5 is refused in the messages
    // test below.
    const struct {
        TVariant value;
        int number;
    } ints[] = {
        {TVariant(), 0},
        {TVariant(u""), 0},
        {TVariant(false), 0},
        {TVariant(u"ИСТИНА"), 1},
        {TVariant(3.0), 3},
        {TVariant(u"-12"), -12},
        {TVariant(qint64(-7)), -7},
        {TVariant(TMoney::FromInt(4)), 4},
    };
    for (const auto &c : ints)
        EXPECT_EQ(FaVarToInt(c.value), c.number) << qPrintable(FaVarToStr(c.value));

    // Truth means a number other than zero, fraction included: 0.1 is true and is not cut to 0
    // first.
    EXPECT_TRUE(FaVarToBool(TVariant(u"0.1")));
    EXPECT_FALSE(FaVarToBool(TVariant(u"ЛОЖЬ")));
}

TEST(Variant, FormulaConversionMessages)
{
    RegionalScope scope(kRussian);
    // The text "2,5" fails although the comma is the regional separator, and "истина" fails
    // because the word is matched with its letter case. The text "12.0" is no integer even though
    // its value is whole, unlike the Float 3.0. The value 5000000000 is whole but too large for an
    // int.
    const struct {
        TVariant value;
        bool integer;
        const char16_t *message;
    } cases[] = {
        {TVariant(u"abc"), false, u"Не удается преобразовать \"abc\" в число"},
        {TVariant(u"2,5"), false, u"Не удается преобразовать \"2,5\" в число"},
        {TVariant(u"истина"), false, u"Не удается преобразовать \"истина\" в число"},
        // A fraction is written in the regional format before it is read.
        {TVariant(2.5), true, u"Не удается преобразовать \"2,5\" в целое число"},
        {TVariant(u"12.0"), true, u"Не удается преобразовать \"12.0\" в целое число"},
        {TVariant(qint64(5000000000)), true,
         u"Не удается преобразовать \"5000000000\" в целое число"},
        {TVariant(1e20), true, u"Не удается преобразовать \"1E20\" в целое число"},
    };
    for (const auto &c : cases) {
        // Reaching the line after the conversion means that nothing was raised, which is itself a
        // failure.
        try {
            if (c.integer)
                FaVarToInt(c.value);
            else
                FaVarToFloat(c.value);
            ADD_FAILURE() << "no error for " << qPrintable(FaVarToStr(c.value));
        } catch (const EFormula &e) {
            EXPECT_EQ(e.Message(), QString::fromUtf16(c.message));
        }
    }
}
