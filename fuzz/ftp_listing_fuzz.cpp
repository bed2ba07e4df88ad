// FTP folder listings come from any server: any bytes parse without a crash
// or a hang, every entry has a real name, and a listing parses to what its
// lines parse to one by one. Names decode and encode in Windows-1251 too.
#include "sync/workers/unFTPClient.h"
#include "sync/workers/unFTPListing.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *AData, size_t ASize)
{
    const QByteArray bytes(reinterpret_cast<const char *>(AData), qsizetype(ASize));
    const QList<TFTPListEntry> entries = ParseFTPListing(bytes);
    qsizetype index = 0;
    for (const QByteArray &line : bytes.split('\n')) {
        TFTPListEntry entry;
        if (!ParseFTPListLine(line, entry))
            continue;
        if (index >= entries.size() || entries[index].Name != entry.Name ||
            entries[index].IsDirectory != entry.IsDirectory)
            std::abort();
        ++index;
    }
    if (index != entries.size())
        std::abort();
    static const TFTPNameCodec codec(QStringLiteral("CP1251"));
    for (const TFTPListEntry &entry : entries) {
        if (entry.Name.isEmpty() || entry.Name == "." || entry.Name == ".." ||
            entry.Name.contains('\n'))
            std::abort();
        const QString name = codec.Decode(entry.Name);
        if (codec.Encode(name).size() != name.size())
            std::abort();
    }
    return 0;
}
