// The embed code of the booking page and the link to the public page: the
// four lines exactly, the optional attributes in their order, the account
// name and the design addresses percent-encoded, nothing without an account.
#include "channels/unWebBookingCode.h"

#include <gtest/gtest.h>

namespace
{

// Builds the embed code, the public link and the demo link from sets of parameters and compares
// the complete strings, so a changed space, line end or attribute order fails. One table drives
// both the code and the link, because the same parameters appear in them differently: some
// attributes have no counterpart in the link, and values written plainly in the code are encoded
// there.
const QString kCodeHost = QStringLiteral("code.example.ru");
// This host ends in a slash and the demo host below does not, yet both links are expected with a
// single slash before the path.
const QString kBookingHost = QStringLiteral("https://booking.example.ru/");

} // namespace

TEST(WebBookingCode, NothingWithoutAnAccountName)
{
    // Building and items are filled in so that the empty results can come only from the missing
    // account name.
    TWebBookingCodeParams params;
    params.Building = QStringLiteral("7");
    params.Items = {QStringLiteral("1")};
    EXPECT_TRUE(MakeWebBookingCode(params, kCodeHost).isEmpty());
    EXPECT_TRUE(MakeWebBookingLink(params, kBookingHost).isEmpty());
}

TEST(WebBookingCode, TheLinesAndAttributesComeExactlyAndInOrder)
{
    // In the encoded account name a space becomes a plus and other characters their UTF-8 bytes,
    // so "№1" ends as %E2%84%961, the last 1 being the digit itself.
    const QString head = QStringLiteral(
        "<!-- начало модуля бронирования: интеграция программы Tellomar с сайтом -->\r\n"
        "<script src=\"https://code.example.ru/tlmbooking/clientsite.js\"></script>\r\n"
        "<div id=\"tlmframediv\" name=\"tlmframediv\" data-app=\"Tellomar\" data-db=\"%D0%93%D0%BE%D1%81%D1%82%D0%B8%D0%BD%D0%B8%D1%86%D0%B0+%E2%84%961\"");
    const QString tail = QStringLiteral("></div>\r\n<!-- конец модуля бронирования -->\r\n");
    // When several agents are given, one is written: the employee before the partner, the partner
    // before the client. The row with E9, P9 and C9 therefore yields only data-promoemployee.
    // Building and items stay readable in the attributes ("ZONE 1", "A1,B2") but are encoded in
    // the link ("ZONE+1", "A1%2CB2"); the design addresses and agents do not enter the link.
    const struct {
        const char *What;
        TWebBookingCodeParams Params;
        const char16_t *Attributes;
        const char16_t *LinkTail;
    } cases[] = {
        {"plain", {}, u"", u""},
        {"everything",
         {QString(), true, QStringLiteral("https://my.ru/s.css?a=1&b=2"), QStringLiteral("https://my.ru/x.js"),
          QStringLiteral("ZONE 1"), {QStringLiteral("A1"), QStringLiteral("B2")}, QStringLiteral("E9"),
          QStringLiteral("P9"), QStringLiteral("C9")},
         u" data-inq=\"1\" data-styles=\"https%3A%2F%2Fmy.ru%2Fs.css%3Fa%3D1%26b%3D2\""
         u" data-script=\"https%3A%2F%2Fmy.ru%2Fx.js\" data-building=\"ZONE 1\" data-item=\"A1,B2\""
         u" data-promoemployee=\"E9\"",
         u"&building=ZONE+1&item=A1%2CB2"},
        {"partner agent", {QString(), false, {}, {}, {}, {}, {}, QStringLiteral("P9"), QStringLiteral("C9")},
         u" data-promopartner=\"P9\"", u""},
        {"client agent", {QString(), false, {}, {}, {}, {}, {}, {}, QStringLiteral("C9")},
         u" data-promoclient=\"C9\"", u""},
    };
    // Taken by value because the table is const and each copy still needs its account name, which
    // the rows leave empty.
    for (auto c : cases) {
        c.Params.AccountName = QStringLiteral("Гостиница №1");
        EXPECT_EQ(MakeWebBookingCode(c.Params, kCodeHost),
                  head + QString::fromUtf16(c.Attributes) + tail)
            << c.What;
        EXPECT_EQ(MakeWebBookingLink(c.Params, kBookingHost),
                  QStringLiteral("https://booking.example.ru/pub/tlmbooking/index.php?db="
                                 "%D0%93%D0%BE%D1%81%D1%82%D0%B8%D0%BD%D0%B8%D1%86%D0%B0+%E2%84%961"
                                 "&app=Tellomar") +
                      QString::fromUtf16(c.LinkTail))
            << c.What;
    }
    EXPECT_EQ(MakeWebBookingDemoLink(QStringLiteral("a b"), QStringLiteral("https://demo.example.ru")),
              QStringLiteral("https://demo.example.ru/test/tellomar/index.php?db=a+b"));
}
