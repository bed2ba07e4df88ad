#include "base/values/cuPhoneText.h"

#include <gtest/gtest.h>

TEST(PhoneText, Formats)
{
    struct Case {
        const char *phone;
        TPhoneFormat format;
    };
    const Case cases[] = {
        {"(900)000-00-01", pfRussiaShort}, {"+7(900)000-00-01", pfExt},
        {"+38(044)000-00-01", pf23},       {"+375(29)000-00-01", pf32},
        {"+7 900 000-00-01", pfFree},      {"(abc)def-gh-ij", pfRussiaShort},
    };
    for (const Case &c : cases)
        EXPECT_EQ(GetPhoneFormat(c.phone, true), c.format) << c.phone;
    EXPECT_EQ(GetPhoneFormat("anything", false), pfRussiaShort);
}

TEST(PhoneText, Layouts)
{
    struct Case {
        const char *text, *plain, *spaced, *withCode;
    };
    const Case cases[] = {
        {"89000000001", "(900)000-00-01", "900 000-00-01", "+7 900 000-00-01"},
        {"+79000000001", "(900)000-00-01", "900 000-00-01", "+7 900 000-00-01"},
        {"9000000001", "(900)000-00-01", "900 000-00-01", "+7 900 000-00-01"},
        {"(   )   -  -  ", "", "", ""},
        {"12345", "12345", "12345", "+7 12345"},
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
    EXPECT_EQ(NormalizePhoneNumber("900-1"), "9001");
    EXPECT_EQ(PhoneToDigits("8 (900) 000-00-01"), "79000000001");
    EXPECT_EQ(PhoneToDigits("tel 123"), "");
    EXPECT_EQ(PhoneToDigits("тел. 123"), "");
    EXPECT_EQ(PhoneToDigits("+44 20 7946 0958"), "442079460958");
    EXPECT_EQ(ExtractPhoneChars("+7 (900) x"), "+7900");
}
