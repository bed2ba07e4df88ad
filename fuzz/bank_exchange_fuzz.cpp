// Bank exchange files: any bytes decode and parse without a crash or a hang;
// either the header message is raised or every payment is complete, and a
// purpose gives at most one of an order key and an invoice number.
#include "base/process/cuExceptions.h"
#include "money/unBankImport.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *AData, size_t ASize)
{
    const QByteArray bytes(reinterpret_cast<const char *>(AData), qsizetype(ASize));
    const QStringList lines = BankExchangeFileLines(bytes);
    try {
        const TBankExchange parsed =
            ParseBankExchange(lines, int(ASize % 2), {QStringLiteral("комиссия")}, {});
        for (const TBankPayment &payment : parsed.Payments) {
            if (payment.Number.isEmpty() || payment.Target.isEmpty() ||
                payment.ExternalID.isEmpty())
                std::abort();
            QString key, invoice;
            ParsePaymentTarget(payment.Target, 6,
                               {QStringLiteral("счет {INVOICE} от"), QStringLiteral("{ORDERKEY}")},
                               key, invoice);
            if (!key.isEmpty() && !invoice.isEmpty())
                std::abort();
        }
    } catch (const Exception &) {
    }
    return 0;
}
