/*
 * Builds three texts from the web-booking settings: an HTML snippet for the customer's own site, a
 * link to the public booking page and a link to a demonstration. The snippet and the public link
 * are empty without an account name, while the demonstration link has no such check. Hosts are
 * trimmed and lose their trailing slashes first, because each text appends a path that begins with
 * a slash. Optional settings are written only when set, so an absent attribute or parameter means
 * that nothing was chosen.
 */
#include "channels/unWebBookingCode.h"

#include "channels/unWebHooks.h"

namespace
{

// The leading space lets calls follow one another straight after "<div". AValue is written between
// the quotes as it comes, so any encoding is up to the caller.
void WbcAttribute(QString &AText, const QString &AName, const QString &AValue)
{
    AText += QLatin1Char(' ') + AName + QStringLiteral("=\"") + AValue + QLatin1Char('"');
}

QString WbcWithoutSlash(const QString &AHost)
{
    QString host = AHost.trimmed();
    while (host.endsWith(QLatin1Char('/')))
        host.chop(1);
    return host;
}

} // namespace

QString MakeWebBookingCode(const TWebBookingCodeParams &AParams, const QString &ACodeHost)
{
    if (AParams.AccountName.isEmpty())
        return {};
    const QString crlf = QStringLiteral("\r\n");
    QString code = QStringLiteral("<!-- начало модуля бронирования: интеграция программы ") +
                   WebBookingProductKey() + QStringLiteral(" с сайтом -->") + crlf;
    QString host = WbcWithoutSlash(ACodeHost);
    if (host.startsWith(QLatin1String("https://")))
        host = host.mid(8);
    else if (host.startsWith(QLatin1String("http://")))
        host = host.mid(7);
    code += QStringLiteral("<script src=\"https://") + host +
            QStringLiteral("/tlmbooking/clientsite.js\"></script>") + crlf;
    QString div = QStringLiteral("<div");
    WbcAttribute(div, QStringLiteral("id"), QStringLiteral("tlmframediv"));
    WbcAttribute(div, QStringLiteral("name"), QStringLiteral("tlmframediv"));
    WbcAttribute(div, QStringLiteral("data-app"), WebBookingProductKey());
    WbcAttribute(div, QStringLiteral("data-db"), WebUrlEncode(AParams.AccountName));
    if (AParams.InitialQuery)
        WbcAttribute(div, QStringLiteral("data-inq"), QStringLiteral("1"));
    if (!AParams.Styles.isEmpty())
        WbcAttribute(div, QStringLiteral("data-styles"), WebUrlEncode(AParams.Styles));
    if (!AParams.Script.isEmpty())
        WbcAttribute(div, QStringLiteral("data-script"), WebUrlEncode(AParams.Script));
    if (!AParams.Building.isEmpty())
        WbcAttribute(div, QStringLiteral("data-building"), AParams.Building);
    if (!AParams.Items.isEmpty())
        WbcAttribute(div, QStringLiteral("data-item"), AParams.Items.join(QLatin1Char(',')));
    // At most one reference is written, in the order employee, partner, client: with both a
    // partner and a client set, only data-promopartner appears.
    if (!AParams.PromoEmployee.isEmpty())
        WbcAttribute(div, QStringLiteral("data-promoemployee"), AParams.PromoEmployee);
    else if (!AParams.PromoPartner.isEmpty())
        WbcAttribute(div, QStringLiteral("data-promopartner"), AParams.PromoPartner);
    else if (!AParams.PromoClient.isEmpty())
        WbcAttribute(div, QStringLiteral("data-promoclient"), AParams.PromoClient);
    code += div + QStringLiteral("></div>") + crlf;
    code += QStringLiteral("<!-- конец модуля бронирования -->") + crlf;
    return code;
}

QString MakeWebBookingLink(const TWebBookingCodeParams &AParams, const QString &ABookingHost)
{
    if (AParams.AccountName.isEmpty())
        return {};
    QString link = WbcWithoutSlash(ABookingHost) + QStringLiteral("/pub/tlmbooking/index.php?db=") +
                   WebUrlEncode(AParams.AccountName) + QStringLiteral("&app=") +
                   WebBookingProductKey();
    if (!AParams.Building.isEmpty())
        link += QStringLiteral("&building=") + WebUrlEncode(AParams.Building);
    // The items are joined before encoding, so the commas are encoded too: "12" and "15" give
    // "&item=12%2C15".
    if (!AParams.Items.isEmpty())
        link += QStringLiteral("&item=") + WebUrlEncode(AParams.Items.join(QLatin1Char(',')));
    return link;
}

QString MakeWebBookingDemoLink(const QString &AAccountName, const QString &ADemoHost)
{
    return WbcWithoutSlash(ADemoHost) + QStringLiteral("/test/") + WebBookingProductKey().toLower() +
           QStringLiteral("/index.php?db=") + WebUrlEncode(AAccountName);
}
