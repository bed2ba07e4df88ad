#include "engine/storage/unTlmTransactionChanges.h"

#include "base/cuCodeWriter.h"
#include "base/cuKnot.h"
#include "base/cuTextUtils.h"
#include "base/cuTreeFile.h"
#include "engine/storage/unTlmTransaction.h"

#include <condition_variable>
#include <cstring>
#include <mutex>
#include <optional>
#include <thread>

namespace
{

const QString TcDataBaseID = QStringLiteral("DataBaseID");
const QString TcAppVersion = QStringLiteral("AppVersion");

bool TcIsBlank(uchar c)
{
    return c == '\t' || c == '\n' || c == '\r' || c == ' ';
}

bool TcEndsName(uchar c)
{
    return TcIsBlank(c) || c == '"' || c == '/' || c == '<' || c == '=' || c == '>';
}

// UTF-8 of one- and two-byte characters only (Latin and Cyrillic text)
// decoded into the text's own memory, as QString::fromUtf8 decodes it; false
// for anything else, left to QString::fromUtf8.
bool TcDecodeShortUtf8(const char *ABytes, quint32 ALength, QString &AText)
{
    AText.resize(qsizetype(ALength)); // never more characters than bytes
    QChar *out = AText.data();
    const auto *bytes = reinterpret_cast<const uchar *>(ABytes);
    qsizetype count = 0;
    for (quint32 i = 0; i < ALength;) {
        const uchar c = bytes[i];
        if (c < 0x80) {
            out[count++] = QChar(c);
            ++i;
        } else if (c >= 0xC2 && c <= 0xDF && i + 1 < ALength && (bytes[i + 1] & 0xC0) == 0x80) {
            out[count++] = QChar(char16_t(((c & 0x1F) << 6) | (bytes[i + 1] & 0x3F)));
            i += 2;
        } else {
            return false;
        }
    }
    AText.resize(count);
    return true;
}

} // namespace

// ------------------------------------------------------------------- parsing

// The knot reader's grammar over the UTF-8 bytes: every character that
// structures the text is ASCII, and no byte of a longer character is. What
// the byte reader cannot take exactly as the knot reader would (a text value
// of a knot, a separator or a name outside ASCII, a parameter with quotes or
// entities to decode is taken through the knot reader's own decoding) makes
// it give up, and the caller reads the text through the knot reader.
class TTlmTransactionChanges::TParser
{
public:
    TParser(QByteArrayView AText, TTlmTransactionChanges &AChanges)
        : T(reinterpret_cast<const uchar *>(AText.data())), N(AText.size()), C(AChanges)
    {
    }
    bool Parse();

private:
    bool StartsWith(const char *AText) const
    {
        const qsizetype n = qsizetype(std::strlen(AText));
        return P + n <= N && std::memcmp(T + P, AText, size_t(n)) == 0;
    }
    qsizetype IndexOf(const char *AText, qsizetype AFrom) const
    {
        const qsizetype n = qsizetype(std::strlen(AText));
        for (qsizetype i = AFrom; i + n <= N; ++i)
            if (T[i] == uchar(AText[0]) && std::memcmp(T + i, AText, size_t(n)) == 0)
                return i;
        return -1;
    }
    // Appends to the pool, growing it by half at the least.
    void Pool(const char *ABytes, qsizetype ACount)
    {
        C.FPool.append(ABytes, size_t(ACount));
    }
    bool Skip();
    bool ReadElementName(quint32 &AName);
    bool ReadAttributes(int AKnot, bool &AClosed);
    int AddKnot(quint32 AName, int AParent);
    quint32 Name(qsizetype AStart, qsizetype AEnd);

    const uchar *T;
    qsizetype N;
    qsizetype P = 0;
    TTlmTransactionChanges &C;
    // Names met so far: an open table of name indexes by a hash of the bytes.
    std::vector<qint32> FSlots = std::vector<qint32>(256, -1);
    std::vector<QByteArray> FNameBytes;
    // The last child of each knot, to append the next.
    std::vector<qint32> FLastChild;
};

bool TTlmTransactionChanges::TParser::Skip()
{
    for (;;) {
        while (P < N && TcIsBlank(T[P]))
            ++P;
        if (P >= N)
            return false;
        if (StartsWith("<?")) {
            const qsizetype end = IndexOf("?>", P + 2);
            P = end < 0 ? N : end + 2;
        } else if (StartsWith("<!--")) {
            const qsizetype end = IndexOf("-->", P + 4);
            P = end < 0 ? N : end + 3;
        } else {
            return true;
        }
    }
}

quint32 TTlmTransactionChanges::TParser::Name(qsizetype AStart, qsizetype AEnd)
{
    const QByteArrayView bytes(reinterpret_cast<const char *>(T + AStart), AEnd - AStart);
    quint32 hash = 2166136261u;
    for (char c : bytes)
        hash = (hash ^ uchar(c)) * 16777619u;
    const size_t mask = FSlots.size() - 1;
    for (size_t slot = hash & mask;; slot = (slot + 1) & mask) {
        const qint32 index = FSlots[slot];
        if (index < 0) {
            const quint32 name = C.NameIndex(QString::fromUtf8(bytes));
            FNameBytes.resize(qMax(FNameBytes.size(), size_t(name) + 1));
            FNameBytes[name] = bytes.toByteArray();
            FSlots[slot] = qint32(name);
            // Kept at most a quarter full.
            if (FNameBytes.size() * 4 > FSlots.size()) {
                std::vector<qint32> slots(FSlots.size() * 2, -1);
                const size_t grown = slots.size() - 1;
                for (size_t i = 0; i < FNameBytes.size(); ++i) {
                    if (FNameBytes[i].isNull())
                        continue;
                    quint32 h = 2166136261u;
                    for (char c : std::as_const(FNameBytes[i]))
                        h = (h ^ uchar(c)) * 16777619u;
                    size_t s = h & grown;
                    while (slots[s] >= 0)
                        s = (s + 1) & grown;
                    slots[s] = qint32(i);
                }
                FSlots = std::move(slots);
            }
            return name;
        }
        if (FNameBytes[size_t(index)] == bytes)
            return quint32(index);
    }
}

bool TTlmTransactionChanges::TParser::ReadElementName(quint32 &AName)
{
    ++P; // "<"
    if (!Skip() || T[P] == '<')
        return false;
    const qsizetype start = P;
    while (P < N && !TcEndsName(T[P])) {
        if (T[P] >= 0x80)
            return false;
        ++P;
    }
    if (P == start)
        return false;
    AName = Name(start, P);
    return true;
}

bool TTlmTransactionChanges::TParser::ReadAttributes(int AKnot, bool &AClosed)
{
    TKnotEntry &knot = C.FKnots[size_t(AKnot)];
    knot.FirstParam = quint32(C.FParams.size());
    for (;;) {
        if (P >= N)
            return false;
        const uchar c = T[P];
        if (c == '>') {
            ++P;
            AClosed = false;
            break;
        }
        if (c == '/') {
            ++P;
            if (!Skip() || T[P] != '>')
                return false;
            ++P;
            AClosed = true;
            break;
        }
        if (c >= 0x80)
            return false; // a separator of more than one byte
        ++P;
        if (!Skip())
            return false;
        const qsizetype nameStart = P;
        // Scanned in locals: the bytes could alias the parser's members.
        {
            qsizetype at = P;
            while (at < N && !TcEndsName(T[at])) {
                if (T[at] >= 0x80)
                    return false;
                ++at;
            }
            P = at;
        }
        const bool hasValue = P < N && T[P] == '=';
        if (P == nameStart && !hasValue)
            continue;
        TParamEntry param;
        param.Name = Name(nameStart, P);
        if (hasValue) {
            ++P; // "="
            const qsizetype valueStart = P;
            int quotes = 0;
            int amps = 0;
            bool quoted = false;
            bool ascii = true;
            // The common value, quoted once and followed by a separator: its
            // closing quote found at once, its bytes looked over in one pass.
            if (P < N && T[P] == '"') {
                const uchar *text = T;
                const auto *close = static_cast<const uchar *>(
                    std::memchr(text + P + 1, '"', size_t(N - P - 1)));
                const qsizetype after = close ? close - text + 1 : N;
                if (after < N && text[after] != '"' &&
                    (TcIsBlank(text[after]) || text[after] == '/' || text[after] == '>')) {
                    const qsizetype length = after - P - 2;
                    uchar high = 0;
                    for (qsizetype i = 0; i < length; ++i)
                        high |= text[P + 1 + i];
                    quotes = 2;
                    amps = length > 0 && std::memchr(text + P + 1, '&', size_t(length)) ? 1 : 0;
                    ascii = high < 0x80;
                    P = after;
                }
            }
            for (; P < N; ++P) {
                const uchar v = T[P];
                if (v == '"') {
                    ++quotes;
                    quoted = !quoted;
                } else if (v == '&') {
                    ++amps;
                } else if (v >= 0x80) {
                    ascii = false;
                } else if (!quoted && (TcIsBlank(v) || v == '/' || v == '>')) {
                    break;
                }
            }
            if (quoted)
                return false;
            qsizetype from = valueStart, to = P;
            if (to > from) {
                if (to - from > 1 && T[from] == '"' && T[to - 1] == '"') {
                    ++from;
                    --to;
                    quotes -= 2;
                }
                param.Offset = quint32(C.FPool.size());
                if (quotes != 0 || amps != 0) {
                    // Doubled quotes and entities: decoded as the knot
                    // reader decodes them.
                    const QString text = QString::fromUtf8(
                        reinterpret_cast<const char *>(T + from), to - from);
                    const QByteArray decoded =
                        TXmlCodeWriter::XmlStringToString(text, quotes, amps).toUtf8();
                    Pool(decoded.constData(), decoded.size());
                    param.Length = quint32(decoded.size());
                    ascii = ascii && decoded.size() == text.size();
                } else {
                    Pool(reinterpret_cast<const char *>(T + from), to - from);
                    param.Length = quint32(to - from);
                }
                param.Kind = ascii ? 2 : 1;
                if (C.FPool.size() > size_t(0xFFFFFFF0))
                    return false;
            }
        }
        C.FParams.push_back(param);
    }
    C.FKnots[size_t(AKnot)].ParamCount = quint32(C.FParams.size()) - knot.FirstParam;
    return true;
}

int TTlmTransactionChanges::TParser::AddKnot(quint32 AName, int AParent)
{
    const int index = int(C.FKnots.size());
    TKnotEntry knot;
    knot.Name = AName;
    C.FKnots.push_back(knot);
    FLastChild.push_back(-1);
    if (AParent >= 0) {
        const qint32 last = FLastChild[size_t(AParent)];
        if (last < 0)
            C.FKnots[size_t(AParent)].FirstChild = index;
        else
            C.FKnots[size_t(last)].Next = index;
        FLastChild[size_t(AParent)] = index;
    }
    return index;
}

bool TTlmTransactionChanges::TParser::Parse()
{
    if (!Skip() || T[P] != '<')
        return false;
    quint32 name = 0;
    if (!ReadElementName(name))
        return false;
    const int root = AddKnot(name, -1);
    bool closed = false;
    if (!ReadAttributes(root, closed))
        return false;
    std::vector<int> open;
    if (!closed)
        open.push_back(root);
    while (!open.empty()) {
        const int knot = open.back();
        if (!Skip())
            return false;
        if (T[P] != '<')
            return false; // a text value: the knot reader's
        const qsizetype tagStart = P;
        ++P;
        if (!Skip())
            return false;
        if (T[P] == '/') {
            ++P;
            if (!Skip())
                return false;
            const QByteArray &own = FNameBytes[C.FKnots[size_t(knot)].Name];
            if (P + own.size() > N ||
                std::memcmp(T + P, own.constData(), size_t(own.size())) != 0)
                return false;
            P += own.size();
            if (P >= N || T[P] != '>')
                return false;
            ++P;
            // Text after a closing tag is ignored.
            while (P < N && T[P] != '<')
                ++P;
            open.pop_back();
            continue;
        }
        P = tagStart;
        if (!ReadElementName(name))
            return false;
        const int child = AddKnot(name, knot);
        if (!ReadAttributes(child, closed))
            return false;
        if (!closed)
            open.push_back(child);
    }
    // Only skippable text may follow the root.
    return !Skip();
}

// ------------------------------------------------------------------- changes

quint32 TTlmTransactionChanges::NameIndex(const QString &AName)
{
    // Few names, looked up only while copying a knot over or once a name
    // per parse.
    const qsizetype found = FNames.indexOf(AName);
    if (found >= 0)
        return quint32(found);
    FNames.append(AName);
    return quint32(FNames.size() - 1);
}

void TTlmTransactionChanges::ReadRoot()
{
    FDataBaseID = ReadStr(Root(), TcDataBaseID);
    if (!TryParseVersion(ReadStr(Root(), TcAppVersion), FAppVersionMajor, FAppVersionMinor)) {
        FAppVersionMajor = 0;
        FAppVersionMinor = 0;
    }
}

std::unique_ptr<TTlmTransactionChanges> TTlmTransactionChanges::Parse(QByteArrayView AUtf8)
{
    if (!AUtf8.startsWith("\xEF\xBB\xBF"))
        return nullptr;
    auto changes = std::make_unique<TTlmTransactionChanges>();
    // About one knot a hundred bytes, one parameter a twenty.
    changes->FKnots.reserve(size_t(AUtf8.size() / 100 + 1));
    changes->FParams.reserve(size_t(AUtf8.size() / 20 + 1));
    changes->FPool.reserve(size_t(AUtf8.size() / 2));
    TParser parser(AUtf8.sliced(3), *changes);
    if (!parser.Parse())
        return nullptr;
    // Not shrunk: a file's changes are split by table (SplitByTable) and
    // released at once, and shrinking would copy them once more.
    changes->ReadRoot();
    return changes;
}

std::unique_ptr<TTlmTransactionChanges> TTlmTransactionChanges::FromKnot(const TKnot &ARoot)
{
    auto changes = std::make_unique<TTlmTransactionChanges>();
    TTlmTransactionChanges &c = *changes;
    // Knots in document order, each appended after its parent's last child.
    std::vector<qint32> lastChild;
    struct TVisit {
        const TKnot *Knot;
        int Parent;
    };
    std::vector<TVisit> stack{{&ARoot, -1}};
    while (!stack.empty()) {
        const TVisit visit = stack.back();
        stack.pop_back();
        const int index = int(c.FKnots.size());
        TKnotEntry entry;
        entry.Name = c.NameIndex(visit.Knot->Name());
        entry.FirstParam = quint32(c.FParams.size());
        for (const TKnotParam *p = visit.Knot->FirstParam(); p; p = p->Next()) {
            TParamEntry param;
            param.Name = c.NameIndex(p->Name());
            if (p->ValueMode() != kpvmNone) {
                const QString value = p->StringValue();
                const QByteArray utf8 = value.toUtf8();
                param.Offset = quint32(c.FPool.size());
                param.Length = quint32(utf8.size());
                param.Kind = utf8.size() == value.size() ? 2 : 1;
                c.FPool.append(utf8.constData(), size_t(utf8.size()));
            }
            c.FParams.push_back(param);
        }
        entry.ParamCount = quint32(c.FParams.size()) - entry.FirstParam;
        c.FKnots.push_back(entry);
        lastChild.push_back(-1);
        if (visit.Parent >= 0) {
            const qint32 last = lastChild[size_t(visit.Parent)];
            if (last < 0)
                c.FKnots[size_t(visit.Parent)].FirstChild = index;
            else
                c.FKnots[size_t(last)].Next = index;
            lastChild[size_t(visit.Parent)] = index;
        }
        // Children pushed last first, so that the first comes out first.
        std::vector<const TKnot *> children;
        for (const TNode *sub = visit.Knot->FirstSub(); sub; sub = sub->NextSibling())
            if (const auto *child = dynamic_cast<const TKnot *>(sub))
                children.push_back(child);
        for (auto it = children.rbegin(); it != children.rend(); ++it)
            stack.push_back({*it, index});
    }
    c.ReadRoot();
    return changes;
}

int TTlmTransactionChanges::FindChild(int AKnot, const QString &AName) const
{
    for (int k = FirstChild(AKnot); k >= 0; k = Next(k))
        if (Name(k) == AName)
            return k;
    return -1;
}

QString TTlmTransactionChanges::ReadStr(int AKnot, const QString &AName) const
{
    const TKnotEntry &knot = FKnots[size_t(AKnot)];
    for (quint32 i = 0; i < knot.ParamCount; ++i) {
        const TParamEntry &param = FParams[size_t(knot.FirstParam + i)];
        if (FNames[qsizetype(param.Name)] != AName)
            continue;
        return param.Kind == 0 ? QString()
                               : QString::fromUtf8(FPool.data() + param.Offset,
                                                   qsizetype(param.Length));
    }
    return QString();
}

void TTlmTransactionChanges::DecodeValue(const TParamEntry &AParam, QString &AText) const
{
    const char *bytes = FPool.data() + AParam.Offset;
    if (AParam.Kind == 2) {
        // ASCII: widened into the text's own memory.
        AText.resize(qsizetype(AParam.Length));
        QChar *out = AText.data();
        for (quint32 j = 0; j < AParam.Length; ++j)
            out[j] = QChar(uchar(bytes[j]));
    } else if (!TcDecodeShortUtf8(bytes, AParam.Length, AText)) {
        AText = QString::fromUtf8(bytes, qsizetype(AParam.Length));
    }
}

void TTlmTransactionChanges::ParamText(int AKnot, int AParam, QString &AText) const
{
    const TParamEntry &param = FParams[size_t(FKnots[size_t(AKnot)].FirstParam) + size_t(AParam)];
    if (param.Kind == 0)
        AText.clear();
    else
        DecodeValue(param, AText);
}

void TTlmTransactionChanges::FillKnot(int AKnot, TKnot &ATarget) const
{
    const TKnotEntry &knot = FKnots[size_t(AKnot)];
    TKnotParam *p = ATarget.ReuseParams(int(knot.ParamCount));
    for (quint32 i = 0; i < knot.ParamCount; ++i, p = p->Next()) {
        const TParamEntry &param = FParams[size_t(knot.FirstParam + i)];
        p->SetName(FNames[qsizetype(param.Name)]);
        if (param.Kind == 0)
            p->ClearValue();
        else
            DecodeValue(param, p->StringValueForWrite());
    }
    // Names are indexes here: when no two are the same, the knot may find
    // each parameter where its last search left off.
    const TParamEntry *params = FParams.data() + knot.FirstParam;
    bool distinct = knot.ParamCount <= 64;
    for (quint32 i = 1; distinct && i < knot.ParamCount; ++i)
        for (quint32 j = 0; j < i; ++j)
            distinct = distinct && params[j].Name != params[i].Name;
    if (distinct)
        ATarget.NoteDistinctParamNames();
}

int TTlmTransactionChanges::CopyKnot(const TTlmTransactionChanges &ASource, int AKnot,
                                     int AParent, bool ASubtree)
{
    const TKnotEntry &from = ASource.FKnots[size_t(AKnot)];
    const int index = int(FKnots.size());
    // The source's names by index, looked up once each.
    FNameMap.resize(size_t(ASource.FNames.size()), -1);
    auto name = [&](quint32 ASourceName) {
        qint32 &mapped = FNameMap[ASourceName];
        if (mapped < 0)
            mapped = qint32(NameIndex(ASource.FNames[qsizetype(ASourceName)]));
        return quint32(mapped);
    };
    TKnotEntry entry;
    entry.Name = name(from.Name);
    entry.FirstParam = quint32(FParams.size());
    entry.ParamCount = from.ParamCount;
    // The values of a knot's parameters: one span of the source's pool,
    // copied at once.
    const TParamEntry *params = ASource.FParams.data() + from.FirstParam;
    quint32 low = ~quint32(0), high = 0;
    for (quint32 i = 0; i < from.ParamCount; ++i)
        if (params[i].Kind != 0) {
            low = qMin(low, params[i].Offset);
            high = qMax(high, params[i].Offset + params[i].Length);
        }
    const quint32 base = quint32(FPool.size());
    if (low < high)
        FPool.append(ASource.FPool, low, high - low);
    for (quint32 i = 0; i < from.ParamCount; ++i) {
        TParamEntry param = params[i];
        param.Name = name(param.Name);
        param.Offset = param.Kind != 0 ? base + (param.Offset - low) : base;
        if (param.Kind == 0)
            param.Length = 0;
        FParams.push_back(param);
    }
    FKnots.push_back(entry);
    FLastChild.push_back(-1);
    if (AParent >= 0) {
        const qint32 last = FLastChild[size_t(AParent)];
        if (last < 0)
            FKnots[size_t(AParent)].FirstChild = index;
        else
            FKnots[size_t(last)].Next = index;
        FLastChild[size_t(AParent)] = index;
    }
    if (ASubtree)
        for (int k = ASource.FirstChild(AKnot); k >= 0; k = ASource.Next(k))
            CopyKnot(ASource, k, index, true);
    return index;
}

std::vector<std::pair<QString, std::unique_ptr<TTlmTransactionChanges>>>
TTlmTransactionChanges::SplitByTable() const
{
    std::vector<std::pair<QString, std::unique_ptr<TTlmTransactionChanges>>> tables;
    const QString temporary = QStringLiteral("Temporary");
    auto section = [&](const QString &AAction) -> TTlmTransactionChanges * {
        const qsizetype dot = AAction.indexOf(u'.');
        if (dot <= 0 || dot + 1 >= AAction.size())
            return nullptr;
        const QStringView table = QStringView(AAction).left(dot);
        for (auto &entry : tables)
            if (entry.first == table)
                return entry.second.get();
        auto changes = std::make_unique<TTlmTransactionChanges>();
        changes->CopyKnot(*this, Root(), -1, false);
        changes->FDataBaseID = FDataBaseID;
        changes->FAppVersionMajor = FAppVersionMajor;
        changes->FAppVersionMinor = FAppVersionMinor;
        tables.emplace_back(table.toString(), std::move(changes));
        return tables.back().second.get();
    };
    for (int k = FirstChild(Root()); k >= 0; k = Next(k)) {
        if (Name(k) != temporary) {
            if (TTlmTransactionChanges *target = section(Name(k)))
                target->CopyKnot(*this, k, target->Root(), true);
            continue;
        }
        for (int a = FirstChild(k); a >= 0; a = Next(a))
            if (TTlmTransactionChanges *target = section(Name(a))) {
                int holder = target->FindChild(target->Root(), temporary);
                if (holder < 0)
                    holder = target->CopyKnot(*this, k, target->Root(), false);
                target->CopyKnot(*this, a, holder, true);
            }
    }
    for (auto &entry : tables) {
        entry.second->FLastChild = {};
        entry.second->FNameMap = {};
        entry.second->FKnots.shrink_to_fit();
        entry.second->FParams.shrink_to_fit();
        entry.second->FPool.shrink_to_fit();
    }
    return tables;
}

qint64 TTlmTransactionChanges::HeldBytes() const
{
    qint64 names = 0;
    for (const QString &name : FNames)
        names += name.size() * 2 + 32;
    return qint64(sizeof(*this)) + qint64(FKnots.capacity() * sizeof(TKnotEntry)) +
           qint64(FParams.capacity() * sizeof(TParamEntry)) + qint64(FPool.capacity()) + names;
}

std::unique_ptr<TTlmTransactionChanges> TryReadTransactionChanges(const QString &AFileName,
                                                                  QByteArray &AText)
{
    try {
        bool unitedRecords = false;
        if (TryInflateTreeFileText(ReadTransactionFileBytes(AFileName), AFileName,
                                   TransactionFileTreeLimits(), AText, unitedRecords))
            return TTlmTransactionChanges::Parse(AText);
    } catch (...) {
    }
    return nullptr;
}

std::unique_ptr<TTlmTransactionChanges> LoadTransactionChanges(
    const TID &ADataBaseID, const QString &AFileName,
    std::unique_ptr<TTlmTransactionChanges> AReady, QByteArray *AText)
{
    std::unique_ptr<TTlmTransactionChanges> changes = std::move(AReady);
    if (!changes) {
        QByteArray own;
        changes = TryReadTransactionChanges(AFileName, AText ? *AText : own);
    }
    if (!changes) {
        // Whatever the byte reader does not take, the knot reader reads as
        // ever, with its errors.
        const std::unique_ptr<TTlmTransaction> transaction =
            LoadTransactionFile(ADataBaseID, AFileName);
        return transaction ? TTlmTransactionChanges::FromKnot(*transaction->Data()) : nullptr;
    }
    if (!TransactionFileOfDataBase(ADataBaseID, changes->DataBaseID(), AFileName))
        return nullptr;
    return changes;
}

std::unique_ptr<TTlmTransactionChanges> LoadTransactionChanges(const TID &ADataBaseID,
                                                               const QString &AFileName,
                                                               QByteArray *AText)
{
    return LoadTransactionChanges(ADataBaseID, AFileName, nullptr, AText);
}

// ------------------------------------------------------------ reading ahead

struct TTransactionReadAhead::TState {
    // How many files the reader may be ahead of the caller: enough to keep
    // it busy, few enough that the files read but not taken hold little.
    static constexpr qsizetype Ahead = 2;

    QStringList FileNames;
    // A file's changes once read (nullptr when the byte reader did not take
    // it), by position.
    std::vector<std::optional<std::unique_ptr<TTlmTransactionChanges>>> Files;
    qsizetype Taken = 0; // the files before are the caller's
    bool Stop = false;
    std::mutex Lock;
    std::condition_variable Changed;
    std::thread Reader;

    void Read()
    {
        QByteArray text;
        for (qsizetype i = 0; i < FileNames.size(); ++i) {
            {
                std::unique_lock<std::mutex> lock(Lock);
                Changed.wait(lock, [&] { return Stop || i - Taken < Ahead; });
                if (Stop)
                    return;
            }
            std::unique_ptr<TTlmTransactionChanges> file =
                TryReadTransactionChanges(FileNames[i], text);
            std::lock_guard<std::mutex> lock(Lock);
            Files[size_t(i)] = std::move(file);
            Changed.notify_all();
        }
    }
};

TTransactionReadAhead::TTransactionReadAhead(QStringList AFileNames)
    : FState(std::make_unique<TState>())
{
    FState->FileNames = std::move(AFileNames);
    FState->Files.resize(size_t(FState->FileNames.size()));
    FState->Reader = std::thread([state = FState.get()] { state->Read(); });
}

TTransactionReadAhead::~TTransactionReadAhead()
{
    {
        std::lock_guard<std::mutex> lock(FState->Lock);
        FState->Stop = true;
    }
    FState->Changed.notify_all();
    FState->Reader.join();
}

std::unique_ptr<TTlmTransactionChanges> TTransactionReadAhead::Take(const QString &AFileName)
{
    TState &state = *FState;
    std::unique_lock<std::mutex> lock(state.Lock);
    const qsizetype at = state.FileNames.indexOf(AFileName, state.Taken);
    if (at < 0)
        return nullptr;
    // The files passed over are dropped unread when not read yet.
    for (qsizetype i = state.Taken; i < at; ++i)
        state.Files[size_t(i)].reset();
    state.Taken = at;
    state.Changed.notify_all();
    state.Changed.wait(lock, [&] { return state.Files[size_t(at)].has_value(); });
    std::unique_ptr<TTlmTransactionChanges> file = std::move(*state.Files[size_t(at)]);
    state.Files[size_t(at)].reset();
    state.Taken = at + 1;
    state.Changed.notify_all();
    return file;
}
