// Yandex.Disk replies come from outside: any bytes read without a crash, a
// resource, its items and an address read from the same reply agree on
// whether it is a JSON object, and every time that reads writes back to the
// same time.
#include "sync/workers/unYandexDiskReplies.h"

#include <cmath>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *AData, size_t ASize)
{
    const QByteArray bytes(reinterpret_cast<const char *>(AData), qsizetype(ASize));
    TYandexDiskResource resource;
    QList<TYandexDiskResource> items;
    QString href;
    const bool isObject = ReadYandexDiskResource(bytes, resource);
    if (ReadYandexDiskItems(bytes, items) != isObject || ReadYandexDiskHref(bytes, href) != isObject)
        std::abort();
    if (!isObject && (!items.isEmpty() || !href.isEmpty()))
        std::abort();
    TDateTime time = 0;
    if (ReadYandexDiskTime(QString::fromUtf8(bytes), time)) {
        TDateTime again = 0;
        if (!ReadYandexDiskTime(FormatYandexDiskTime(time), again) ||
            std::fabs(again - time) > 0.5 / 86400)
            std::abort();
    }
    return 0;
}
