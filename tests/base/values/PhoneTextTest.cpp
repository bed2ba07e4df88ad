/*
 * Checks how phone numbers are recognized, laid out, reduced to digits and read from what a person
 * types. ReadPhoneEntry gives a format together with the text to keep, PhoneDigitsInMask puts bare
 * digits into the layout of a format, and PhoneMaskProblem tells whether a filled layout is
 * complete. The functions are called with plain values and the tests share no state, so their
 * order does not matter.
 */
#include "base/values/cuPhoneText.h"

#include <gtest/gtest.h>

TEST(PhoneText, Formats)
{
    struct Case {
        const char *phone;
        TPhoneFormat format;
    };
    // The layout decides, not the digits: letters in the places of "(000)000-00-00" still give
    // pfRussiaShort, while a real number written with spaces falls to pfFree. pf23 and pf32 differ
    // in how the five digits before the main part are split, as in +38(044) and +375(29).
    const Case cases[] = {
        {"(900)000-00-01", pfRussiaShort}, {"+7(900)000-00-01", pfExt},
        {"+38(044)000-00-01", pf23},       {"+375(29)000-00-01", pf32},
        {"+7 900 000-00-01", pfFree},      {"(abc)def-gh-ij", pfRussiaShort},
    };
    for (const Case &c : cases)
        EXPECT_EQ(GetPhoneFormat(c.phone, true), c.format) << c.phone;
    // With false the text has no say and the result is pfRussiaShort.
    EXPECT_EQ(GetPhoneFormat("anything", false), pfRussiaShort);
}

TEST(PhoneText, Layouts)
{
    struct Case {
        const char *text, *plain, *spaced, *withCode;
    };
    // A leading 8 or +7 is dropped to reach the same ten digits, which are then laid out in three
    // ways. An empty mask counts as no number. A short one such as 12345 is left ungrouped, but
    // still gets +7 in the last form.
    const Case cases[] = {
        {"89000000001", "(900)000-00-01", "900 000-00-01", "+7 900 000-00-01"},
        {"+79000000001", "(900)000-00-01", "900 000-00-01", "+7 900 000-00-01"},
        {"9000000001", "(900)000-00-01", "900 000-00-01", "+7 900 000-00-01"},
        {"(   )   -  -  ", "", "", ""},
        {"12345", "12345", "12345", "+7 12345"},
        // Written with a country code: the code is not given twice.
        {"+7 (40150) 3-12-34", "+7 (40150) 3-12-34", "+7 (40150) 3-12-34", "+7 (40150) 3-12-34"},
        {"+44 20 7946 0958", "+44 20 7946 0958", "+44 20 7946 0958", "+44 20 7946 0958"},
        {"", "", "", ""},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(FormatPhoneNumber(c.text), QString::fromUtf8(c.plain)) << c.text;
        EXPECT_EQ(FormatPhoneNumberSpaced(c.text), QString::fromUtf8(c.spaced)) << c.text;
        EXPECT_EQ(FormatPhoneNumberWithCode(c.text), QString::fromUtf8(c.withCode)) << c.text;
    }
}

TEST(PhoneText, NormalForms)
{
    EXPECT_EQ(NormalizePhoneNumber("8 (900) 000-00-01"), "+79000000001");
    EXPECT_EQ(NormalizePhoneNumber("+7 (900) 000-00-01"), "+79000000001");
    // Too short to be a full number, so it loses its punctuation but gains no +7.
    EXPECT_EQ(NormalizePhoneNumber("900-1"), "9001");
    EXPECT_EQ(PhoneToDigits("8 (900) 000-00-01"), "79000000001");
    // Any letter, Latin or Cyrillic, empties the result; the digits 123 are not picked out of the
    // text.
    EXPECT_EQ(PhoneToDigits("tel 123"), "");
    EXPECT_EQ(PhoneToDigits("тел. 123"), "");
    EXPECT_EQ(PhoneToDigits("+44 20 7946 0958"), "442079460958");
    // Unlike PhoneToDigits, this drops a letter and keeps the rest, including the plus.
    EXPECT_EQ(ExtractPhoneChars("+7 (900) x"), "+7900");
}

// Every way a person writes a number reads into what the edits keep: a
// Russian number as its ten digits, a foreign one as written from its "+";
// whatever is no number is refused with the reason.
TEST(PhoneText, TypedNumbersKeepTheirDigitsOrAreRefused)
{
    struct Case {
        const char *Text;
        TPhoneFormat Format;
        // A pointer, because an empty text is a valid entry and must differ from a refused one.
        const char *Kept;    // nullptr: refused
        const char *Problem; // a part of the reason
    };
    // No-break spaces and en dashes separate digits just like plain ones. Foreign numbers keep
    // their grouping, with repeated spaces reduced to one and a leading 00 turned into a plus.
    // Eleven digits are fine when the first is 7 or 8, but 921 555 12 345 has one too many. A plus
    // is accepted only in front, so "7+921" is refused.
    const Case cases[] = {
        {"+7 921 555 12 34", pfRussiaShort, "9215551234", nullptr},
        {"8 (921) 555-12-34", pfRussiaShort, "9215551234", nullptr},
        {"89215551234", pfRussiaShort, "9215551234", nullptr},
        {"79215551234", pfRussiaShort, "9215551234", nullptr},
        {"921 555 12 34", pfRussiaShort, "9215551234", nullptr},
        {"(921)555-12-34", pfRussiaShort, "9215551234", nullptr},
        {"  +7-921-555-12-34 ", pfRussiaShort, "9215551234", nullptr},
        {"+7 (921) 555\u00A012\u201334", pfRussiaShort, "9215551234", nullptr},
        {"8.921.555.12.34", pfRussiaShort, "9215551234", nullptr},
        {"812 123-45-67", pfRussiaShort, "8121234567", nullptr},
        {"8 800 555 35 35", pfRussiaShort, "8005553535", nullptr},
        {"+44 20 7946 0958", pfFree, "+44 20 7946 0958", nullptr},
        {"+44  20   7946 0958", pfFree, "+44 20 7946 0958", nullptr},
        {"+ 375 29 123-45-67", pfFree, "+375 29 123-45-67", nullptr},
        {"0049 30 1234 5678", pfFree, "+49 30 1234 5678", nullptr},
        {"", pfRussiaShort, "", nullptr},
        {"555-12-34", pfRussiaShort, nullptr, "не хватает цифр"},
        {"+7 921 555", pfRussiaShort, nullptr, "не хватает цифр"},
        {"+7 921 555 12 345", pfRussiaShort, nullptr, "лишние цифры"},
        {"921 555 12 345", pfRussiaShort, nullptr, "лишние цифры"},
        {"+44 20", pfRussiaShort, nullptr, "не хватает цифр"},
        {"+44 1234 5678 9012 3456", pfRussiaShort, nullptr, "лишние цифры"},
        {"тел. 921 555 12 34", pfRussiaShort, nullptr, "буквы"},
        {"921 555 12 34 доб. 5", pfRussiaShort, nullptr, "буквы"},
        {"921*555*12*34", pfRussiaShort, nullptr, "знак «*»"},
        {"7+921 555 12 34", pfRussiaShort, nullptr, "знак «+»"},
        {"---", pfRussiaShort, nullptr, "нет цифр"},
    };
    for (const Case &c : cases) {
        const TPhoneEntry entry = ReadPhoneEntry(QString::fromUtf8(c.Text));
        if (c.Kept) {
            EXPECT_TRUE(entry.Valid()) << c.Text << ": " << entry.Problem.toStdString();
            EXPECT_EQ(entry.Format, c.Format) << c.Text;
            EXPECT_EQ(entry.Text, QString::fromUtf8(c.Kept)) << c.Text;
        } else {
            EXPECT_FALSE(entry.Valid()) << c.Text;
            // Only a part of the reason is compared, so the wording around it may change; the
            // start is checked separately below.
            EXPECT_TRUE(entry.Problem.contains(QString::fromUtf8(c.Problem)))
                << c.Text << ": " << entry.Problem.toStdString();
            EXPECT_TRUE(entry.Problem.startsWith(QStringLiteral("Номер телефона «"))) << c.Text;
        }
    }
}

TEST(PhoneText, DigitsInMasksAndIncompleteMasks)
{
    // Digits fill the places from left to right, so their number has to match the format, country
    // code included.
    EXPECT_EQ(PhoneDigitsInMask("9215551234", pfRussiaShort), "(921)555-12-34");
    EXPECT_EQ(PhoneDigitsInMask("79215551234", pfExt), "+7(921)555-12-34");
    // The grouping comes from the format, not from the country: 49 goes before the bracket and the
    // next three digits inside it.
    EXPECT_EQ(PhoneDigitsInMask("493012345678", pf23), "+49(301)234-56-78");
    EXPECT_EQ(PhoneDigitsInMask("375291234567", pf32), "+375(29)123-45-67");
    // Twelve digits starting with 44 do not fit the +7 layout with its eleven places, and the
    // result is empty rather than a cut number.
    EXPECT_EQ(PhoneDigitsInMask("442079460958", pfExt), "");
    // The free format has no places to fill.
    EXPECT_EQ(PhoneDigitsInMask("123", pfFree), "");
    EXPECT_EQ(PhoneFormatDigitCount(pfRussiaShort), 10);
    EXPECT_EQ(PhoneFormatDigitCount(pf32), 12);
    EXPECT_EQ(PhoneMaskProblem("(921)555-12-34", pfRussiaShort), "");
    EXPECT_EQ(PhoneMaskProblem("", pfRussiaShort), "");
    // A mask with nothing but its punctuation counts as not filled in, which is no fault.
    EXPECT_EQ(PhoneMaskProblem("()--", pfRussiaShort), "");
    EXPECT_EQ(PhoneMaskProblem("1", pfFree), "");
    // Seven of the ten digits are there: 921, 555 and 1.
    EXPECT_EQ(PhoneMaskProblem("(921)555-1-", pfRussiaShort),
              QStringLiteral("Номер телефона «(921)555-1-» не принят: не хватает цифр (в номере вида "
                             "(000)000-00-00 их 10)."));
}
