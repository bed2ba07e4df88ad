// Bank registers: any CSV bytes read into payments without a crash; every
// payment has its number, purpose and identifier.
#include "base/files/cuCSVTable.h"
#include "base/files/cuCodePage.h"
#include "money/unBankImport.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *AData, size_t ASize)
{
    const QByteArray bytes(reinterpret_cast<const char *>(AData), qsizetype(ASize));
    QStringList lines = SplitTextLines(DecodeTextWithBom(bytes));
    TCSVTable table;
    table.LoadFromStrings(lines, QChar());
    QStringList report;
    for (const TBankRegisterPayment &payment : ReadBankRegister(table, report))
        if (payment.Number.isEmpty() || payment.Target.isEmpty() || payment.ExternalID.isEmpty())
            std::abort();
    return 0;
}
