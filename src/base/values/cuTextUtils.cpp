/*
 * Holds text helpers for splitting strings, recognising links and addresses, cutting at character
 * boundaries, ordering texts by the numbers in them and scrambling setting values. The cutting
 * functions measure in UTF-16 units and rest on WholeCharsLength, which rounds down, and
 * WholeCharsEnd, which rounds up. Numeric ordering exists twice, over plain strings and over
 * prepared keys, and both forms must give the same order. Scrambling and unscrambling share one
 * mask function and undo each other only with the same key.
 */
#include "base/values/cuTextUtils.h"

#include <QTextBoundaryFinder>

#include <algorithm>
#include <climits>

QString CutToken(QString &S, QStringView ASeparator)
{
    // An empty or absent separator makes the whole rest the token and clears S, so a loop that
    // runs until S is empty comes to an end. With ";" the text "a;b" gives "a" and then "b".
    const qsizetype pos = ASeparator.isEmpty() ? -1 : S.indexOf(ASeparator);
    QString token;
    if (pos < 0) {
        token = S;
        S.clear();
    } else {
        token = S.left(pos);
        S.remove(0, pos + ASeparator.size());
    }
    return token;
}

bool SplitNameValue(const QString &S, QString &AName, QString &AValue)
{
    // Only the first "=" divides, so later ones belong to the value.
    const qsizetype pos = S.indexOf(u'=');
    if (pos < 0) {
        AName = S;
        AValue.clear();
        return false;
    }
    AName = S.left(pos);
    AValue = S.mid(pos + 1);
    // One enclosing pair of quotes is removed and inner quotes stay. The size test keeps a value
    // that is a single quote mark from counting as both its start and its end.
    if (AValue.size() > 1 && AValue.startsWith(u'"') && AValue.endsWith(u'"'))
        AValue = AValue.mid(1, AValue.size() - 2);
    return true;
}

void AppendWithPlus(QString &S, const QString &AText)
{
    if (!S.isEmpty())
        S += QStringLiteral(" + ");
    S += AText;
}

bool IsWebLink(const QString &S)
{
    // The comparison is case-sensitive and the schemes are in lower case, so a caller has to lower
    // the text first, as FindLinkInText does.
    static const char *const schemes[] = {"http", "https",  "ftp",    "file", "news",
                                          "nntp", "gopher", "telnet", "wais", "url"};
    if (S.size() > 2056)
        return false;
    if (S.startsWith(QLatin1String("www.")))
        return true;
    for (const char *scheme : schemes) {
        const QLatin1String name(scheme);
        // Four more characters are the colon, two slashes and at least one character of address;
        // this also keeps S[n + 2] in range.
        if (S.size() < name.size() + 4 || !S.startsWith(name))
            continue;
        const qsizetype n = name.size();
        if (S[n] == u':' && S[n + 1] == S[n + 2] && (S[n + 1] == u'/' || S[n + 1] == u'\\'))
            return true;
    }
    return false;
}

bool IsEmailAddress(const QString &S)
{
    if (S.size() < 6)
        return false;
    const qsizetype at = S.indexOf(u'@');
    const qsizetype dot = S.lastIndexOf(u'.');
    if (at <= 0 || dot <= at + 1 || S.size() - dot - 1 < 2)
        return false;
    const auto validPart = [](QStringView part) {
        if (part.isEmpty() || part.front() == u'-' || part.front() == u'.')
            return false;
        return std::all_of(part.begin(), part.end(), [](QChar c) {
            return c.isLetterOrNumber() || c == u'-' || c == u'.' || c == u'_';
        });
    };
    const QStringView view(S);
    if (!validPart(view.left(at)) || !validPart(view.mid(at + 1, dot - at - 1)))
        return false;
    const QStringView top = view.mid(dot + 1);
    return std::all_of(top.begin(), top.end(), [](QChar c) { return c.isLetter(); });
}

// Looser than IsEmailAddress: no dot is needed and signs such as "+" pass. The checks run in order
// and the first failure gives the reason; an empty result means the address is accepted.
QString EmailAddressProblem(const QString &S)
{
    if (S.isEmpty())
        return QStringLiteral("адрес не указан");
    if (S.size() > 254)
        return QStringLiteral("адрес длиннее 254 знаков");
    // Line breaks first: they are what ends a command.
    for (const QChar c : S)
        if (c.category() == QChar::Other_Control || c.isSurrogate() ||
            c == QChar::LineSeparator || c == QChar::ParagraphSeparator)
            return QStringLiteral("адрес содержит управляющие символы");
    // Tabs and line breaks were already reported as control characters, so this catches the
    // remaining blanks, such as the space and the no-break space.
    for (const QChar c : S) {
        if (c.isSpace())
            return QStringLiteral("адрес содержит пробелы");
        if (c == u'<' || c == u'>')
            return QStringLiteral("адрес содержит угловые скобки");
        if (QStringView(u"\"(),:;[]\\").contains(c))
            return QStringLiteral("адрес содержит недопустимый знак «%1»").arg(c);
    }
    const qsizetype at = S.indexOf(u'@');
    if (at <= 0 || at == S.size() - 1 || S.indexOf(u'@', at + 1) >= 0)
        return QStringLiteral("в адресе должен быть один знак @ с текстом до и после него");
    return QString();
}

// Rounds ALength down so that a cut never divides a visible character. For "e" followed by a
// combining accent, a length of 1 gives 0 and a length of 2 gives 2.
qsizetype WholeCharsLength(QStringView AText, qsizetype ALength)
{
    if (ALength <= 0)
        return 0;
    if (ALength >= AText.size())
        return AText.size();
    // Whether a place is a boundary depends on the text before it and the
    // character after it only: the finder reads no further.
    const QStringView head = AText.left(std::min(AText.size(), ALength + 2));
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, head.data(), head.size());
    finder.setPosition(ALength);
    if (finder.isAtBoundary())
        return ALength;
    // The finder returns -1 when there is no earlier boundary, which becomes 0.
    return std::max<qsizetype>(finder.toPreviousBoundary(), 0);
}

// Protects surrogate pairs only; a combining mark may still be cut from its letter, unlike with
// WholeCharsLength.
qsizetype WholeCodePointsLength(QStringView AText, qsizetype ALength)
{
    if (ALength <= 0)
        return 0;
    if (ALength >= AText.size())
        return AText.size();
    if (AText[ALength - 1].isHighSurrogate() && AText[ALength].isLowSurrogate())
        return ALength - 1;
    return ALength;
}

qsizetype WholeCharsEnd(QStringView AText, qsizetype APosition)
{
    if (APosition <= 0)
        return 0;
    if (APosition >= AText.size())
        return AText.size();
    // The whole text is given to the finder here, because the next boundary may lie any distance
    // after APosition.
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, AText.data(), AText.size());
    finder.setPosition(APosition);
    if (finder.isAtBoundary())
        return APosition;
    const qsizetype next = finder.toNextBoundary();
    return next < 0 ? AText.size() : next;
}

// Takes a limit in UTF-8 bytes but returns a length in UTF-16 units. For "aя" and 2 bytes, "a"
// takes one and "я" would make three, so the result is 1.
qsizetype Utf8WholeCharsLength(QStringView AText, qsizetype AMaxBytes)
{
    qsizetype bytes = 0;
    qsizetype units = 0;
    while (units < AText.size()) {
        const char32_t c = AText[units].unicode();
        const bool pair = AText[units].isHighSurrogate() && units + 1 < AText.size() &&
                          AText[units + 1].isLowSurrogate();
        // A lone half of a pair is written as U+FFFD, three bytes.
        const qsizetype size = pair ? 4 : c < 0x80 ? 1 : c < 0x800 ? 2 : 3;
        if (bytes + size > AMaxBytes)
            break;
        bytes += size;
        units += pair ? 2 : 1;
    }
    // The byte limit may fall inside a visible character, so the count is rounded down once more,
    // which can only shorten it.
    return WholeCharsLength(AText, units);
}

QString LeftWholeChars(const QString &AText, qsizetype ALength)
{
    return AText.left(WholeCharsLength(AText, ALength));
}

QString RightWholeChars(const QString &AText, qsizetype ALength)
{
    if (ALength <= 0)
        return QString();
    if (ALength >= AText.size())
        return AText;
    // The start is moved forward, not back, so the result is never longer than ALength and may
    // even be empty when the last character takes more units than that.
    return AText.mid(WholeCharsEnd(AText, AText.size() - ALength));
}

QString EscapeControlChars(const QString &S)
{
    QString result;
    result.reserve(S.size());
    for (qsizetype i = 0; i < S.size(); ++i) {
        const QChar c = S[i];
        // Whole pairs are recognised first and copied unchanged, so the surrogate test below meets
        // only lone halves.
        const bool pair =
            c.isHighSurrogate() && i + 1 < S.size() && S[i + 1].isLowSurrogate();
        if (pair) {
            result += c;
            result += S[++i];
        } else if (c.category() == QChar::Other_Control || c.isSurrogate() ||
                   c == QChar::LineSeparator || c == QChar::ParagraphSeparator) {
            result += QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
        } else {
            result += c;
        }
    }
    return result;
}

// Finds the first link only. The output parameters are written just when it returns true and keep
// their values otherwise.
bool FindLinkInText(const QString &S, int AFlags, int &APos, int &ALength, int &AKind)
{
    const QString text = S.toLower();
    const bool web =
        (AFlags & flWebLinks) && (text.contains(u':') || text.contains(QLatin1String("www.")));
    const bool mail = (AFlags & flEmails) && text.indexOf(u'@') > 0;
    if (!web && !mail)
        return false;
    // Dots, colons and slashes are not separators, since links and addresses contain them.
    const auto isSeparator = [](QChar c) {
        return c.unicode() <= 32 || c == u'!' || c == u'(' || c == u')' || c == u',' || c == u';' ||
               c == u'<' || c == u'>';
    };
    qsizetype i = 0;
    while (i < text.size()) {
        while (i < text.size() && isSeparator(text[i]))
            ++i;
        qsizetype end = i;
        while (end < text.size() && !isSeparator(text[end]))
            ++end;
        if (end > i) {
            const QString token = text.mid(i, end - i);
            int kind = -1;
            if ((AFlags & flWebLinks) && IsWebLink(token))
                kind = lkWebLink;
            else if ((AFlags & flEmails) && IsEmailAddress(token))
                kind = lkEmail;
            if (kind >= 0) {
                APos = int(i);
                ALength = int(end - i);
                AKind = kind;
                return true;
            }
        }
        i = end;
    }
    return false;
}

bool TryParseVersion(const QString &S, int &AMajor, int &AMinor)
{
    // The outputs are written even on failure, so they mean something only when the result is
    // true. "5" reads as 5.0, while "5.1.2" fails because "1.2" is not an integer.
    bool ok = false;
    const qsizetype dot = S.indexOf(u'.');
    if (dot < 0) {
        AMajor = S.toInt(&ok);
        AMinor = 0;
        return ok;
    }
    bool okMinor = false;
    AMajor = S.left(dot).toInt(&ok);
    AMinor = S.mid(dot + 1).toInt(&okMinor);
    return ok && okMinor;
}

bool IsNewerVersion(int AMajor1, int AMinor1, int AMajor2, int AMinor2)
{
    // The minor parts compare as numbers, not as decimals: 5.10 is newer than 5.9.
    return AMajor1 > AMajor2 || (AMajor1 == AMajor2 && AMinor1 > AMinor2);
}

namespace {

// A missing number counts as INT_MAX and so sorts after any smaller one. Middle is a view into the
// source string, which must outlive this struct.
struct TNumericParts {
    qint64 Leading = INT_MAX;
    bool HasLeading = false;
    QStringView Middle;
    qint64 Trailing = INT_MAX;
};

bool TextUtilsIsDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

qint64 DigitsValue(QStringView S)
{
    qint64 value = 0;
    for (QChar c : S) {
        value = value * 10 + (c.unicode() - u'0');
        // Testing after each digit also keeps value far from overflowing 64 bits, however long the
        // run of digits is.
        if (value > INT_MAX) // beyond the integer range: the largest, as a missing number
            return INT_MAX;
    }
    return value;
}

// "12 кв. 5" gives Leading 12, Middle " кв. " and Trailing 5.
TNumericParts SplitNumeric(QStringView S)
{
    TNumericParts parts;
    qsizetype head = 0;
    while (head < S.size() && TextUtilsIsDigit(S[head]))
        ++head;
    if (head > 0) {
        parts.HasLeading = true;
        parts.Leading = DigitsValue(S.left(head));
    }
    qsizetype tail = S.size();
    // Stopping at head keeps digits from being counted twice: "12" has Leading 12, an empty Middle
    // and no trailing number.
    while (tail > head && TextUtilsIsDigit(S[tail - 1]))
        --tail;
    if (tail < S.size())
        parts.Trailing = DigitsValue(S.mid(tail));
    parts.Middle = S.mid(head, tail - head);
    return parts;
}

int Sign(qint64 AValue)
{
    return AValue < 0 ? -1 : AValue > 0 ? 1 : 0;
}

} // namespace

// Compares the leading numbers, then the middle text without regard to case, then the trailing
// numbers, so "2 этаж" precedes "10 этаж" and "Дом 2" precedes "Дом 10". Zero does not mean equal
// texts: "07" and "7" compare as equal.
int CompareTextNumeric(const QString &S1, const QString &S2)
{
    const TNumericParts a = SplitNumeric(S1);
    const TNumericParts b = SplitNumeric(S2);
    if (a.HasLeading && b.HasLeading) {
        if (a.Leading != b.Leading)
            return Sign(a.Leading - b.Leading);
    } else if (a.HasLeading != b.HasLeading) {
        // When only one text starts with a number there is nothing to compare it with, so the
        // whole texts are compared.
        return Sign(S1.compare(S2, Qt::CaseInsensitive));
    }
    if (const int c = a.Middle.compare(b.Middle, Qt::CaseInsensitive); c != 0)
        return Sign(c);
    return Sign(a.Trailing - b.Trailing);
}

// Does the splitting and case folding once, so that comparing the same text many times does not
// repeat them. Middle is kept as a start and a length, because the same range is applied to both
// FText and FFolded.
TTextNumericKey::TTextNumericKey(const QString &S) : FText(S)
{
    const TNumericParts parts = SplitNumeric(S);
    FHasLeading = parts.HasLeading;
    FLeading = parts.Leading;
    FTrailing = parts.Trailing;
    FMiddleLength = parts.Middle.size();
    // The data pointer of an empty view is not used for the offset.
    FMiddleStart = FMiddleLength > 0 ? parts.Middle.data() - S.constData() : 0;
    // A case-insensitive comparison folds each unit outside surrogate pairs
    // on its own: comparing the folded units as they are gives its order.
    QString folded(S.size(), Qt::Uninitialized);
    char16_t *out = reinterpret_cast<char16_t *>(folded.data());
    for (qsizetype i = 0; i < S.size(); ++i) {
        const char16_t unit = S[i].unicode();
        // Latin and Cyrillic capitals fold by a fixed step (the Unicode
        // tables say so); other letters as Qt folds them.
        char32_t fold;
        // The Cyrillic steps map U+0401 to U+0451 (adding 0x50) and U+0410 to U+0430 (adding
        // 0x20). The early returns below leave before FFoldable is set, and the comparison then
        // works on the raw text.
        if (unit < 0x80)
            fold = unit >= u'A' && unit <= u'Z' ? unit + 0x20 : unit;
        else if (unit >= 0x400 && unit < 0x430)
            fold = unit < 0x410 ? unit + 0x50 : unit + 0x20;
        else if (unit >= 0x430 && unit < 0x460)
            fold = unit;
        else if (QChar::isSurrogate(unit))
            return;
        else
            fold = QChar::toCaseFolded(char32_t(unit));
        // Such a folding does not fit one unit, and FFolded must keep the same length as the text
        // for the offsets to hold.
        if (fold > 0xFFFF)
            return;
        out[i] = char16_t(fold);
    }
    FFolded = std::move(folded);
    FFoldable = true;
}

// Must follow the same steps as the string overload, or a list sorted by keys would differ from
// one sorted by strings.
int CompareTextNumeric(const TTextNumericKey &A, const TTextNumericKey &B)
{
    // Both keys need folded text; folded units cannot be compared with raw ones.
    const bool folded = A.FFoldable && B.FFoldable;
    auto compare = [&](qsizetype AStartA, qsizetype ALengthA, qsizetype AStartB,
                       qsizetype ALengthB) {
        return folded ? QStringView(A.FFolded)
                            .sliced(AStartA, ALengthA)
                            .compare(QStringView(B.FFolded).sliced(AStartB, ALengthB),
                                     Qt::CaseSensitive)
                      : QStringView(A.FText)
                            .sliced(AStartA, ALengthA)
                            .compare(QStringView(B.FText).sliced(AStartB, ALengthB),
                                     Qt::CaseInsensitive);
    };
    if (A.FHasLeading && B.FHasLeading) {
        if (A.FLeading != B.FLeading)
            return Sign(A.FLeading - B.FLeading);
    } else if (A.FHasLeading != B.FHasLeading) {
        return Sign(compare(0, A.FText.size(), 0, B.FText.size()));
    }
    if (const int c = compare(A.FMiddleStart, A.FMiddleLength, B.FMiddleStart, B.FMiddleLength);
        c != 0)
        return Sign(c);
    return Sign(A.FTrailing - B.FTrailing);
}

void SortStringArrayNumeric(QStringList &AArray)
{
    if (AArray.size() < 2)
        return;
    // A stable sort keeps entries that compare as equal, such as "07" and "7", in their given
    // order.
    std::stable_sort(AArray.begin(), AArray.end(), [](const QString &a, const QString &b) {
        return CompareTextNumeric(a, b) < 0;
    });
}

namespace {

// Depends only on the key and the index, so both directions get the same mask. The unsigned
// arithmetic wraps by definition. Changing a constant would make values scrambled earlier
// unreadable.
quint16 ScrambleMask(int AKey, qsizetype AIndex)
{
    return quint16((quint32(AKey) * 2654435761u + quint32(AIndex) * 40503u + 0x5A3Cu) >> 7);
}

} // namespace

QString ScrambleSettingValue(const QString &S, int AKey)
{
    QString result;
    result.reserve(S.size() * 4);
    // Each unit is XORed with its mask and written as exactly four hex digits, padded with zeros;
    // the reader relies on that fixed width.
    for (qsizetype i = 0; i < S.size(); ++i)
        result += QStringLiteral("%1").arg(S[i].unicode() ^ ScrambleMask(AKey, i), 4, 16,
                                           QLatin1Char('0'));
    return result.toUpper();
}

QString UnscrambleSettingValue(const QString &S, int AKey)
{
    // A text that cannot be scrambled output, by its length or by a character that is no hex
    // digit, is returned unchanged.
    if (S.isEmpty() || S.size() % 4 != 0)
        return S;
    QString result;
    result.reserve(S.size() / 4);
    for (qsizetype i = 0; i < S.size(); i += 4) {
        const QStringView group = QStringView(S).mid(i, 4);
        // The digits are checked beforehand because the conversion below is not asked whether it
        // succeeded.
        for (QChar c : group)
            if (!TextUtilsIsDigit(c) && !(c.toUpper() >= u'A' && c.toUpper() <= u'F'))
                return S;
        const auto code = quint16(group.toUInt(nullptr, 16));
        // Applying the same XOR again restores the unit; i / 4 is its index in the original text.
        result += QChar(quint16(code ^ ScrambleMask(AKey, i / 4)));
    }
    return result;
}

QString GetImageMimeType(const QString &AExt)
{
    // The extension is expected without its dot, in any case; anything not listed gives an empty
    // string.
    const QString ext = AExt.toLower();
    if (ext == QLatin1String("png"))
        return QStringLiteral("image/png");
    if (ext == QLatin1String("gif"))
        return QStringLiteral("image/gif");
    if (ext == QLatin1String("bmp"))
        return QStringLiteral("image/bmp");
    if (ext == QLatin1String("jpg") || ext == QLatin1String("jpeg") ||
        ext == QLatin1String("jpe") || ext == QLatin1String("jfif"))
        return QStringLiteral("image/jpeg");
    return {};
}
