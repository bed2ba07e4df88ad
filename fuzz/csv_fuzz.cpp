// CSV reader: any bytes load without a crash or a hang, separator detection
// included, and every record written back reads again to the same values.
#include "base/files/cuCSVTable.h"
#include "base/files/cuCodePage.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *AData, size_t ASize)
{
    const QByteArray bytes(reinterpret_cast<const char *>(AData), qsizetype(ASize));
    QStringList lines = SplitTextLines(DecodeTextWithBom(bytes));
    TCSVTable table;
    table.LoadFromStrings(lines, QChar(), int(ASize % 5));
    const QChar separators[] = {u';', u'\t', u','};
    const QChar separator = separators[ASize % 3];
    for (TCSVRecord *r = table.FirstRecord(); r; r = r->NextRecord()) {
        TCSVRecord back;
        back.SetAsText(separator, r->AsText(separator));
        if (back.ValueCount() != r->ValueCount())
            std::abort();
        for (int i = 0; i < r->ValueCount(); ++i)
            if (back.Values(i) != r->Values(i))
                std::abort();
    }
    return 0;
}
