// libFuzzer target for the column block decoder and the primitive decoders.
// Input: one byte choosing the reader, two bytes of expected value count
// (little-endian), then the chunk. Every input must either decode or raise an
// Exception; anything else (a crash, a read past the end, a runaway
// allocation) is a fault.
#include "engine/storage/unColumnBlock.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 3)
        return 0;
    const int kind = data[0] % 11;
    const qint64 expected = data[1] | (data[2] << 8);
    ByteReader r(reinterpret_cast<const char *>(data + 3), qsizetype(size - 3));
    static const QStringList table = {QString(), QStringLiteral("a"), QStringLiteral("Ёж")};
    QList<bool> nulls;
    QList<qint32> ints;
    QList<double> doubles;
    QList<TMoney> money;
    QStringList strings;
    try {
        switch (kind) {
        case 0:
            ReadBooleanValues(r, expected);
            break;
        case 1:
            ReadIntegerValues(r, ints, nulls, expected);
            break;
        case 2:
            ReadFloatValues(r, doubles, nulls, expected);
            break;
        case 3:
            ReadCurrencyValues(r, money, nulls, expected);
            break;
        case 4:
            ReadDateValues(r, doubles, nulls, expected);
            break;
        case 5:
            ReadTimeValues(r, doubles, nulls, expected);
            break;
        case 6:
            ReadStringValues(r, expected);
            break;
        case 7:
            ReadIndexedStringValues(r, table, expected);
            break;
        case 8:
            ReadStrings(r, strings, true);
            break;
        case 9:
            ReadCountedBits(r);
            break;
        default:
            while (!r.AtEnd()) {
                ReadVarInt32(r);
                ReadVarUInt64(r);
            }
            break;
        }
        if (r.Position() > r.Size())
            __builtin_trap();
    } catch (const Exception &) {
    }
    return 0;
}
