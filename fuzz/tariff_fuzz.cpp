// The tariff clipboard text ("Prices" with its items) and the packed tariff
// text of each item: any text is read or refused with one of the clipboard's
// own messages, never a crash; what is read writes back to a text that reads
// again to itself, and every tariff read (pasted or not) answers its prices
// and shows.
#include "base/process/cuExceptions.h"
#include "base/values/cuLocalization.h"
#include "forms/prices/unPricePackets.h"
#include "orders/pricing/unPrices.h"

#include <cmath>
#include <cstdlib>

namespace
{

bool TariffSamePacket(const TPricePacket &A, const TPricePacket &B)
{
    if (A.size() != B.size())
        return false;
    for (qsizetype i = 0; i < A.size(); ++i)
        if ((A[i].ActualFrom != B[i].ActualFrom &&
             !(std::isnan(A[i].ActualFrom) && std::isnan(B[i].ActualFrom))) ||
            A[i].PeriodValues != B[i].PeriodValues)
            return false;
    return true;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    Localization().SetActiveLanguage(LANG_RUSSIAN);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *AData, size_t ASize)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(AData), qsizetype(ASize));
    TPricePacket packet;
    bool pasted = true;
    try {
        packet = PricePacketFromKnotText(text);
    } catch (const Exception &E) {
        if (E.Message() != PricesClipboardFormatMessage &&
            E.Message() != PricesClipboardRangeMessage)
            std::abort();
        // The text may still be a packed tariff of its own (one stored, say).
        packet = {{0, text}};
        pasted = false;
    }
    if (pasted) {
        // Written once, the packet keeps its form (and is never refused).
        const TPricePacket once = PricePacketFromKnotText(PricePacketToKnotText(packet));
        if (!TariffSamePacket(PricePacketFromKnotText(PricePacketToKnotText(once)), once))
            std::abort();
    }

    const TDateTime from = 45000;
    const TDateTimePeriod period{from + 0.5, from + 3.5};
    for (const TPricePackItem &pack : packet) {
        TPricesTableDateItem item;
        try {
            item.SetAsPackedString(pack.PeriodValues);
        } catch (const Exception &) {
            continue;
        }
        const QString packed = item.AsPackedString();
        TPricesTableDateItem again;
        again.SetAsPackedString(packed);
        if (again.AsPackedString() != packed)
            std::abort();
        for (TPriceFieldMode mode : {pfmDays, pfmHours, pfmThings, pfmMonths})
            try {
                item.ValueOn(period, from + 1.5, mode, 1, 3);
            } catch (const Exception &) {
            }
        PricesDisplayText({&item}, (ASize & 1) != 0);
    }
    return 0;
}
