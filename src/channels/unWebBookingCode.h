#pragma once
// The code the customer puts on their own site to show the booking page,
// and the link to the shared public booking page, both made from the
// web-booking settings. The hosts are the maker's, given by the caller.
#include <QString>
#include <QStringList>

// The product key in the code and the link.
inline QString WebBookingProductKey()
{
    return QStringLiteral("Tellomar");
}

struct TWebBookingCodeParams {
    // The database account the page books into; without it there is no
    // code and no link.
    QString AccountName;
    bool InitialQuery = false;
    QString Styles;
    QString Script;
    // The zone the items are chosen from; empty for all.
    QString Building;
    // The web-booking items offered; empty for all.
    QStringList Items;
    // The chosen agent's references, the first set one is written.
    QString PromoEmployee;
    QString PromoPartner;
    QString PromoClient;
};

// The four lines of the embed code, each ended by CR LF; empty without an
// account name. ACodeHost is the maker's code host ("code.tellomar.ru").
QString MakeWebBookingCode(const TWebBookingCodeParams &AParams, const QString &ACodeHost);
// The public page's address; empty without an account name. ABookingHost is
// the maker's booking site ("https://booking.tellomar.ru").
QString MakeWebBookingLink(const TWebBookingCodeParams &AParams, const QString &ABookingHost);
// The maker's demonstration of the module for the account.
QString MakeWebBookingDemoLink(const QString &AAccountName, const QString &ADemoHost);
