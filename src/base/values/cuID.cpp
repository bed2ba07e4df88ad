#include "base/values/cuID.h"

#include "base/process/cuLog.h"

#include <QRandomGenerator>
#include <QUuid>

#include <algorithm>
#include <cstring>
#include <mutex>

#include <pthread.h>
#include <sys/random.h>

namespace {

constexpr char16_t kBase62[] = u"0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";
constexpr int kIDLength = 22;

quint32 LittleEndianWord(const uchar *p)
{
    return quint32(p[0]) | quint32(p[1]) << 8 | quint32(p[2]) << 16 | quint32(p[3]) << 24;
}

bool IsLatinLetterOrDigit(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= '0' && u <= '9') || (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z');
}

bool IsUpperLatinOrDigit(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= '0' && u <= '9') || (u >= 'A' && u <= 'Z');
}

// The head of AFileName is an identifier of ALength characters followed by "-".
bool HasIDPrefix(const QString &AFileName, int ALength, bool (*AValid)(QChar))
{
    if (AFileName.size() < ALength + 2 || AFileName[ALength] != u'-')
        return false;
    return std::all_of(AFileName.begin(), AFileName.begin() + ALength, AValid);
}

// The system's random bytes, drawn a few kilobytes at a time by each thread
// that makes identifiers. A GUID made alone reads the processor's random
// seed for every 8 bytes, which takes microseconds on a virtual machine,
// and a report makes an identifier for each of its rows.
struct TIDRandomBytes {
    uchar Bytes[2048];
    int Next = 0;
    int End = 0;
};
thread_local TIDRandomBytes tIDRandomBytes;

// A child process forked from this thread would make its parent's next
// identifiers: it draws its own.
void ForgetIDRandomBytesInChild()
{
    tIDRandomBytes.Next = tIDRandomBytes.End = 0;
}

void TakeIDRandomBytes(uchar *AOut, int ACount)
{
    static std::once_flag forks;
    std::call_once(forks, [] { pthread_atfork(nullptr, nullptr, &ForgetIDRandomBytesInChild); });
    TIDRandomBytes &pool = tIDRandomBytes;
    if (pool.End - pool.Next < ACount) {
        // (A signal may cut a large draw short: the bytes drawn are whole.)
        const ssize_t got = getrandom(pool.Bytes, sizeof pool.Bytes, 0);
        pool.Next = 0;
        pool.End = got > 0 ? int(got) : 0;
        if (pool.End < ACount) {
            pool.End = 0;
            QRandomGenerator::system()->fillRange(reinterpret_cast<quint32 *>(AOut),
                                                  qsizetype(ACount / 4));
            return;
        }
    }
    std::memcpy(AOut, pool.Bytes + pool.Next, size_t(ACount));
    pool.Next += ACount;
}

// The identifier of a GUID's 16 bytes as they lie in memory.
TID IDFromGuidBytes(const uchar (&ABytes)[16])
{
    QString id(kIDLength, QChar(u'0'));
    // Written through the buffer: the index operator checks sharing per
    // character, and report tables make an identifier per row.
    QChar *out = id.data();
    int pos = 0;
    for (int w = 0; w < 4 && pos < kIDLength; ++w) {
        quint32 value = LittleEndianWord(ABytes + 4 * w);
        do {
            out[pos++] = QChar(kBase62[value % 62]);
            value /= 62;
        } while (value != 0 && pos < kIDLength);
    }
    while (pos < kIDLength)
        out[pos++] = QChar(kBase62[QRandomGenerator::global()->bounded(62)]);
    return id;
}

} // namespace

TID GenerateUniqueID()
{
    // A random GUID (version 4) as QUuid::createUuid makes it, of the
    // system's random bytes.
    alignas(4) uchar bytes[16];
    TakeIDRandomBytes(bytes, 16);
    bytes[7] = uchar((bytes[7] & 0x0F) | 0x40); // the version, in the third group's high byte
    bytes[8] = uchar((bytes[8] & 0x3F) | 0x80); // the variant
    return IDFromGuidBytes(bytes);
}

TID GenerateUniqueIDFrom(const QUuid &guid)
{
    try {
        // The GUID's 16 bytes as they lie in memory: the first group, the
        // second and third groups, then the eight bytes of the last two.
        uchar bytes[16];
        const quint32 d1 = guid.data1;
        const quint32 d23 = quint32(guid.data2) | quint32(guid.data3) << 16;
        for (int i = 0; i < 4; ++i) {
            bytes[i] = uchar(d1 >> (8 * i));
            bytes[4 + i] = uchar(d23 >> (8 * i));
        }
        std::copy(guid.data4, guid.data4 + 8, bytes + 8);
        return IDFromGuidBytes(bytes);
    } catch (...) {
        LogError(QStringLiteral("GenerateUniqueID ") + guid.toString(QUuid::WithBraces).toUpper());
        throw;
    }
}

quint32 HashText(QStringView S, int ACount)
{
    qsizetype count = S.size();
    if (ACount > 0 && ACount < count)
        count = ACount;
    return HashTextUnits(S.utf16(), count);
}

int IndexOfIDObjectBy(int ACount, const std::function<const TNode *(int)> &AItem, const TID &AID)
{
    if (AID.isEmpty()) {
        for (int i = 0; i < ACount; ++i)
            if (!AItem(i))
                return i;
        return -1;
    }
    const quint32 hash = GetIDHash(AID);
    for (int i = 0; i < ACount; ++i) {
        const auto *object = dynamic_cast<const TIDObject *>(AItem(i));
        if (object && object->IDHash() == hash && object->ID() == AID)
            return i;
    }
    return -1;
}

TIDs IDToIDs(const TID &AID)
{
    return AID.isEmpty() ? TIDs() : TIDs{AID};
}

TVariant IDToVar(const TID &AID)
{
    return TextToVar(AID);
}

TVariant IDsToVar(const TIDs &AIDs)
{
    if (AIDs.isEmpty())
        return TVariant();
    return TVariant(QStringList(AIDs));
}

TIDs VarToIDs(const TVariant &AValue)
{
    switch (AValue.Type()) {
    case TVarType::Null:
        return {};
    case TVarType::TextArray:
        return AValue.AsTextArray();
    default:
        return {AValue.ToText()};
    }
}

int AddID(TIDs &AList, const TID &AID)
{
    AList.append(AID);
    return int(AList.size()) - 1;
}

void AddIDs(TIDs &AList, const TIDs &AOther)
{
    AList.append(AOther);
}

void AddUniqueID(TIDs &AList, const TID &AID)
{
    if (!AList.contains(AID))
        AList.append(AID);
}

void AddUniqueIDs(TIDs &AList, const TIDs &AOther)
{
    for (const TID &id : AOther)
        AddUniqueID(AList, id);
}

void InsertID(TIDs &AList, int AIndex, const TID &AID)
{
    AList.insert(AIndex, AID);
}

void DeleteIDAt(TIDs &AList, int AIndex)
{
    AList.removeAt(AIndex);
}

int RemoveID(TIDs &AList, const TID &AID)
{
    const int index = int(AList.indexOf(AID));
    if (index >= 0)
        AList.removeAt(index);
    return index;
}

void RemoveIDs(TIDs &AList, const TIDs &AOther)
{
    for (const TID &id : AOther)
        RemoveID(AList, id);
}

int IndexOfID(const TIDs &AList, const TID &AID)
{
    return int(AList.indexOf(AID));
}

bool ContainsID(const TIDs &AList, const TID &AID)
{
    return AList.contains(AID);
}

bool ContainsAllIDs(const TIDs &AList, const TIDs &AOther)
{
    return std::all_of(AOther.begin(), AOther.end(),
                       [&](const TID &id) { return AList.contains(id); });
}

namespace {

// The shorter list first (the first one when both are equally long).
std::pair<const TIDs &, const TIDs &> ShorterFirst(const TIDs &AFirst, const TIDs &ASecond)
{
    if (ASecond.size() < AFirst.size())
        return {ASecond, AFirst};
    return {AFirst, ASecond};
}

} // namespace

TIDs IntersectIDs(const TIDs &AFirst, const TIDs &ASecond)
{
    const auto pair = ShorterFirst(AFirst, ASecond);
    const TIDs &shorter = pair.first, &longer = pair.second;
    TIDs result;
    for (const TID &id : shorter)
        if (longer.contains(id))
            result.append(id);
    return result;
}

int CountCommonIDs(const TIDs &AFirst, const TIDs &ASecond)
{
    const auto pair = ShorterFirst(AFirst, ASecond);
    const TIDs &shorter = pair.first, &longer = pair.second;
    return int(std::count_if(shorter.begin(), shorter.end(),
                             [&](const TID &id) { return longer.contains(id); }));
}

bool IDsIntersect(const TIDs &AFirst, const TIDs &ASecond)
{
    const auto pair = ShorterFirst(AFirst, ASecond);
    const TIDs &shorter = pair.first, &longer = pair.second;
    return std::any_of(shorter.begin(), shorter.end(),
                       [&](const TID &id) { return longer.contains(id); });
}

bool SameIDs(const TIDs &AFirst, const TIDs &ASecond)
{
    return AFirst == ASecond;
}

bool SameIDSets(const TIDs &AFirst, const TIDs &ASecond)
{
    return AFirst.size() == ASecond.size() && ContainsAllIDs(ASecond, AFirst);
}

QString IDsToCommaText(const TIDs &AIDs)
{
    return AIDs.join(u',');
}

TIDs CommaTextToIDs(const QString &S)
{
    if (S.isEmpty())
        return {};
    // One identifier (the usual case) shares the text.
    if (!S.contains(u','))
        return {S};
    return S.split(u',');
}

namespace {

QString QuoteIfNeeded(const QString &AItem, QChar ADelimiter)
{
    if (!AItem.contains(ADelimiter) && !AItem.contains(u'"'))
        return AItem;
    QString quoted = AItem;
    quoted.replace(u'"', QStringLiteral("\"\""));
    return u'"' + quoted + u'"';
}

QString JoinStrict(const QStringList &AItems, QChar ADelimiter)
{
    QString result;
    for (qsizetype i = 0; i < AItems.size(); ++i) {
        if (i > 0)
            result += ADelimiter;
        result += QuoteIfNeeded(AItems[i], ADelimiter);
    }
    return result;
}

// Strict delimited text as a string list reads it: a quoted item runs to its
// closing quote (doubled quotes stand for one); text left before the next
// delimiter starts an item of its own; a delimiter at the very end adds an
// empty item.
QStringList ParseStrict(const QString &S, QChar ADelimiter)
{
    QStringList items;
    const qsizetype n = S.size();
    qsizetype p = 0;
    while (p < n) {
        QString item;
        if (S[p] == u'"') {
            ++p;
            while (p < n) {
                if (S[p] == u'"') {
                    if (p + 1 < n && S[p + 1] == u'"') {
                        item += u'"';
                        p += 2;
                        continue;
                    }
                    ++p;
                    break;
                }
                item += S[p++];
            }
        } else {
            const qsizetype start = p;
            while (p < n && S[p] != ADelimiter)
                ++p;
            item = S.mid(start, p - start);
        }
        items.append(item);
        if (p < n && S[p] == ADelimiter) {
            if (p + 1 == n)
                items.append(QString());
            ++p;
        }
    }
    return items;
}

} // namespace

QString IDsToDelimitedText(const TIDs &AIDs, QChar ADelimiter)
{
    if (AIDs.isEmpty())
        return {};
    if (AIDs.size() == 1)
        return AIDs.first();
    return JoinStrict(AIDs, ADelimiter);
}

QStringList SplitText(const QString &S, QChar ADelimiter)
{
    if (S.isEmpty())
        return {};
    if (!S.contains(ADelimiter))
        return {S};
    return ParseStrict(S, ADelimiter);
}

bool CommaTextContains(const QString &S, const QString &AItem)
{
    if (S.isEmpty())
        return false;
    return ParseStrict(S, u',').contains(AItem, Qt::CaseInsensitive);
}

void CommaTextAdd(QString &S, const QString &AItem)
{
    if (S.isEmpty()) {
        S = AItem;
        return;
    }
    QStringList items = ParseStrict(S, u',');
    items.append(AItem);
    S = JoinStrict(items, u',');
}

bool CommaTextRemove(QString &S, const QString &AItem)
{
    QStringList items = ParseStrict(S, u',');
    for (qsizetype i = 0; i < items.size(); ++i) {
        if (items[i].compare(AItem, Qt::CaseInsensitive) == 0) {
            items.removeAt(i);
            S = JoinStrict(items, u',');
            return true;
        }
    }
    return false;
}

bool ExtractIDPrefix(const QString &AFileName, TID &AID)
{
    for (const auto &[length, valid] :
         {std::pair{22, &IsLatinLetterOrDigit}, std::pair{32, &IsUpperLatinOrDigit}}) {
        if (HasIDPrefix(AFileName, length, valid)) {
            AID = AFileName.left(length);
            return true;
        }
    }
    AID.clear();
    return false;
}

QString RemoveIDPrefix(const QString &AFileName)
{
    TID id;
    if (ExtractIDPrefix(AFileName, id))
        return AFileName.mid(id.size() + 1);
    return AFileName;
}
