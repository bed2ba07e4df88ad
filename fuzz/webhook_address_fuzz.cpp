// A web hook's address comes from a rule stored by anyone (another
// workstation, an import, an older program) and its values from the
// records: any first line is a rule's address and the lines after it the
// values of its macros ({ID}, {NAME}, {EMAIL}). Reading the address never
// crashes, and an address the rules accept never has a call filled from it
// go elsewhere than its own scheme, host and port as the calls read them,
// whatever the values are.
#include "base/net/cuWeb.h"
#include "channels/unWebHooks.h"
#include "engine/tables/unMacros.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *AData, size_t ASize)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(AData), qsizetype(ASize));
    const QStringList lines = text.split(QLatin1Char('\n'));
    const QString address = lines.value(0);
    TWebOrigin origin;
    ReadWebOrigin(address, origin);
    WebHookAddressOrigin(address);
    if (!WebHookAddressFault(address).isEmpty())
        return 0;
    TMacros macros(mtGeneral, mfmAll);
    macros.Add(QStringLiteral("ID"), lines.value(1));
    macros.Add(QStringLiteral("NAME"), lines.value(2));
    macros.Add(QStringLiteral("EMAIL"), lines.value(3));
    const QString call = macros.ReplaceMacrosInText(
        address, [](const QString &, QString &AValue) { AValue = WebUrlEncode(AValue); });
    if (!WebHookCallFault(address, call).isEmpty())
        std::abort();
    return 0;
}
