// The replies of the telephony services come from outside: any bytes read as
// a Zadarma statistics reply (each kind) or a VirIzorir page without a crash,
// and every call read has an identifier and a duration the calls table takes.
#include "messaging/phone/unPhoneConnectors.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *AData, size_t ASize)
{
    const QString reply = QString::fromUtf8(reinterpret_cast<const char *>(AData), qsizetype(ASize));
    QList<TPhoneCallRecord> calls;
    QString status;
    for (TZadarmaStatsKind kind : {zskOutgoing, zskIncoming, zskPBX})
        if (!ReadZadarmaStatistics(reply, kind, calls, status) && !calls.isEmpty())
            std::abort();
    qint64 next = 0;
    bool remains = false;
    const bool isObject = ReadVirIzorirPage(reply, next, remains, calls);
    if (!isObject && (next != 0 || remains))
        std::abort();
    for (const TPhoneCallRecord &call : calls)
        if (call.DBCallID.isEmpty() || call.Duration < 0)
            std::abort();
    return 0;
}
