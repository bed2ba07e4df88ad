// Speed of the column block codec (1,000,000 values per column kind) and of
// the stream cipher. Encoding and decoding report the chunk's bytes per
// second, the figure comparable with zlib's inflate on the same bytes
// (InflateChunk): on loading, inflate produces the chunk and the decoder
// consumes it.
#include "engine/storage/unColumnBlock.h"
#include "engine/storage/unStreamCipher.h"

#include <QBuffer>

#include <benchmark/benchmark.h>
#include <zlib.h>

#include <malloc.h>

#include <functional>
#include <random>

namespace
{

// The readers are told this count instead of finding it in the chunk, so the sample lists must
// hold exactly as many values.
constexpr int ValueCount = 1000000;

// Memory freed by one iteration stays with the process for the next: the
// figures are those of the codec, not of the system's first touch of fresh
// pages (which costs more than the decoding of a million texts on a virtual
// machine).
const bool KeepFreedMemory = [] {
    // The bool is only a hook: initialising it makes these calls run at start-up, ahead of the
    // large allocations of the samples and the loops.
    mallopt(M_MMAP_THRESHOLD, 512 << 20);
    mallopt(M_TRIM_THRESHOLD, 1 << 30);
    mallopt(M_TOP_PAD, 256 << 20);
    return true;
}();

// Parallel lists, one value per row in each. Nulls is the null mask handed to the integer, float,
// currency, date and time writers; booleans and texts are written without one.
struct TSample {
    QList<bool> Nulls;
    QList<bool> Bools;
    QList<qint32> Ints;
    QList<double> Floats;
    QList<TMoney> Money;
    QList<double> Dates;
    QList<double> Times;
    QStringList Texts;
};

const TSample &Sample()
{
    static const TSample sample = [] {
        TSample s;
        // The fixed seed gives repeated runs of one build the same data. All columns draw from
        // this one generator, so a draw added or removed changes every column after it.
        std::mt19937 random(42);
        double day = 44000;
        for (int i = 0; i < ValueCount; ++i) {
            s.Nulls.append(random() % 10 == 0);
            s.Bools.append(random() % 3 == 0);
            s.Ints.append(int(random() % 100000) - 50000);
            s.Floats.append(random() % 2 ? double(random() % 1000) : (random() % 100000) / 7.0);
            // Three in four amounts are whole units, the rest small fractions: a draw of 123
            // becomes raw 1230000, which is 123, or raw 123, which is 0.0123.
            s.Money.append(TMoney::FromRaw(qint64(random() % 100000) * (random() % 4 ? 10000 : 1)));
            // The day moves on about once in 20 rows and never goes back, while the time of day
            // added to it is random: 44000.75 may come before 44000.25.
            day += (random() % 20 == 0);
            s.Dates.append(day + (random() % 86400) / 86400.0);
            s.Times.append((random() % 86400) / 86400.0);
            // At most 5000 different texts, each repeated about 200 times, which gives the indexed
            // string kind something to share.
            s.Texts.append(QStringLiteral("Клиент %1").arg(random() % 5000));
        }
        return s;
    }();
    return sample;
}

using Writer = std::function<void(ByteWriter &)>;
using Reader = std::function<void(ByteReader &)>;

// One column kind behind a common signature, so that the benchmarks need not know the value type.
// Read has to take in exactly what Write put out.
struct TKind {
    const char *Name;
    Writer Write;
    Reader Read;
};

// The text table of the last indexed string encoding. It travels beside the chunk, not in it, so
// that kind's Write has to run before its Read; Decode sees to this by calling Encoded first.
QStringList &IndexTable()
{
    static QStringList table;
    return table;
}

const std::vector<TKind> &Kinds()
{
    static const std::vector<TKind> kinds = [] {
        const TSample *s = &Sample();
        // Static, so that the readers reach them without a capture and the lists live on between
        // iterations. Float, Date and Time share d, and all five kinds with a null mask share n.
        static QList<bool> n;
        static QList<qint32> i;
        static QList<double> d;
        static QList<TMoney> m;
        return std::vector<TKind>{
            {"Boolean", [s](ByteWriter &w) { WriteBooleanValues(w, s->Bools); },
             [](ByteReader &r) { benchmark::DoNotOptimize(ReadBooleanValues(r, ValueCount)); }},
            {"Integer", [s](ByteWriter &w) { WriteIntegerValues(w, s->Ints, s->Nulls); },
             [](ByteReader &r) { ReadIntegerValues(r, i, n, ValueCount); }},
            {"Float", [s](ByteWriter &w) { WriteFloatValues(w, s->Floats, s->Nulls); },
             [](ByteReader &r) { ReadFloatValues(r, d, n, ValueCount); }},
            {"Currency", [s](ByteWriter &w) { WriteCurrencyValues(w, s->Money, s->Nulls); },
             [](ByteReader &r) { ReadCurrencyValues(r, m, n, ValueCount); }},
            {"Date", [s](ByteWriter &w) { WriteDateValues(w, s->Dates, s->Nulls); },
             [](ByteReader &r) { ReadDateValues(r, d, n, ValueCount); }},
            {"Time", [s](ByteWriter &w) { WriteTimeValues(w, s->Times, s->Nulls, true); },
             [](ByteReader &r) { ReadTimeValues(r, d, n, ValueCount); }},
            {"String", [s](ByteWriter &w) { WriteStringValues(w, s->Texts); },
             [](ByteReader &r) { benchmark::DoNotOptimize(ReadStringValues(r, ValueCount)); }},
            {"IndexedString",
             [s](ByteWriter &w) {
                 // Both start empty on each call, so every encoding pays for building the table
                 // again.
                 QStringList table;
                 TStringIndexLookup lookup;
                 WriteIndexedStringValues(w, s->Texts, table, lookup);
                 IndexTable() = table;
             },
             [](ByteReader &r) {
                 benchmark::DoNotOptimize(ReadIndexedStringValues(r, IndexTable(), ValueCount));
             }},
        };
    }();
    return kinds;
}

QByteArray Encoded(const TKind &kind)
{
    QByteArray chunk;
    ByteWriter w(chunk);
    kind.Write(w);
    return chunk;
}

void Encode(benchmark::State &state)
{
    const TKind &kind = Kinds()[size_t(state.range(0))];
    state.SetLabel(kind.Name);
    qsizetype size = Encoded(kind).size(); // also the warm-up
    for (auto _ : state) {
        QByteArray chunk;
        ByteWriter w(chunk);
        kind.Write(w);
        size = chunk.size();
        benchmark::DoNotOptimize(chunk.data());
    }
    state.SetBytesProcessed(state.iterations() * size);
    state.SetItemsProcessed(state.iterations() * ValueCount);
}

void Decode(benchmark::State &state)
{
    const TKind &kind = Kinds()[size_t(state.range(0))];
    state.SetLabel(kind.Name);
    const QByteArray chunk = Encoded(kind);
    // An untimed first read, so that the output lists have been filled once before the clock
    // starts.
    ByteReader warmUp(chunk);
    kind.Read(warmUp);
    for (auto _ : state) {
        // Reading moves the reader through the chunk, so each pass needs a new one at the start.
        ByteReader r(chunk);
        kind.Read(r);
    }
    state.SetBytesProcessed(state.iterations() * chunk.size());
    state.SetItemsProcessed(state.iterations() * ValueCount);
    state.counters["chunk_bytes"] = double(chunk.size());
}

// zlib's inflate producing the same chunk, for comparison with Decode.
void InflateChunk(benchmark::State &state)
{
    const TKind &kind = Kinds()[size_t(state.range(0))];
    state.SetLabel(kind.Name);
    const QByteArray chunk = Encoded(kind);
    // Goes in as the room available, the worst case for this chunk, and comes back as the real
    // packed size. The array is not shortened, so the loop passes packedSize and not
    // packed.size().
    uLongf packedSize = compressBound(uLong(chunk.size()));
    QByteArray packed(qsizetype(packedSize), Qt::Uninitialized);
    compress2(reinterpret_cast<Bytef *>(packed.data()), &packedSize,
              reinterpret_cast<const Bytef *>(chunk.constData()), uLong(chunk.size()),
              Z_DEFAULT_COMPRESSION);
    QByteArray out(chunk.size(), Qt::Uninitialized);
    for (auto _ : state) {
        // uncompress overwrites this with the length produced, so the room available is set again
        // for each pass.
        uLongf outSize = uLongf(out.size());
        uncompress(reinterpret_cast<Bytef *>(out.data()), &outSize,
                   reinterpret_cast<const Bytef *>(packed.constData()), packedSize);
        benchmark::DoNotOptimize(out.data());
    }
    // Counts the inflated bytes and not the packed ones, the same measure as in Decode.
    state.SetBytesProcessed(state.iterations() * chunk.size());
}

void Cipher(benchmark::State &state)
{
    const bool encrypt = state.range(0) != 0;
    state.SetLabel(encrypt ? "encrypt" : "decrypt");
    // The 5 bytes beyond 16 MiB make the length odd, so the stream does not end on a power-of-two
    // block boundary.
    QByteArray plain(16 * 1024 * 1024 + 5, 'x');
    const QByteArray iv = GetRandomIV();
    for (auto _ : state) {
        QByteArray out;
        // Room for the whole output is taken at once, so that growing the array does not blur the
        // cipher's time.
        out.reserve(plain.size());
        QBuffer in(&plain), dest(&out);
        in.open(QIODevice::ReadOnly);
        dest.open(QIODevice::WriteOnly);
        // Both directions get the same plain bytes. Decrypting them yields no meaningful text, but
        // only the speed is measured and the output is not compared.
        if (encrypt)
            EncryptStreamWithPassword(in, dest, QStringLiteral("database"), false, iv);
        else
            DecryptStreamWithPassword(in, dest, QStringLiteral("database"), iv);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(state.iterations() * plain.size());
}

void AllKinds(benchmark::internal::Benchmark *b)
{
    // Has to match the number of entries in Kinds(), which is indexed without a range check: a new
    // kind is not measured until this grows, and a larger number reads past the end.
    for (int k = 0; k < 8; ++k)
        b->Arg(k);
    b->Unit(benchmark::kMillisecond);
}

BENCHMARK(Encode)->Apply(AllKinds);
BENCHMARK(Decode)->Apply(AllKinds);
BENCHMARK(InflateChunk)->Apply(AllKinds);
BENCHMARK(Cipher)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

} // namespace
