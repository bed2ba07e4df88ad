/*
 * Turns delimited text into records and back. Reading runs bytes through DecodeTextWithBom,
 * SplitTextLines, NormalizeStrings and, for a null separator, AutoDetectSeparator, then parses
 * each joined line with SetAsText. That order matters: both detection and parsing expect one
 * string per record, so line breaks inside quotes must be joined first. Writing goes the other
 * way, from AsText through SaveToStrings to encoded bytes that replace the file.
 */
#include "base/files/cuCSVTable.h"

#include "base/files/cuAtomicFile.h"
#include "base/files/cuCodePage.h"
#include "base/knots/cuKnot.h"

#include <QStringEncoder>

// ---------------------------------------------------------------- TCSVRecord

QString TCSVRecord::Values(int AIndex) const
{
    // An index out of range on either side gives empty text, so callers may read short records
    // without checking ValueCount.
    return AIndex >= 0 && AIndex < FValues.size() ? FValues[AIndex] : QString();
}

void TCSVRecord::SetValues(int AIndex, const QString &AValue)
{
    // A negative index is ignored and the record stays as it was.
    if (AIndex < 0)
        return;
    // Setting index 3 in a record of one value adds empty values at 1, 2 and 3, then fills 3.
    while (FValues.size() <= AIndex)
        FValues.append(QString());
    FValues[AIndex] = AValue;
}

int TCSVRecord::AddValue(const QString &AValue)
{
    FValues.append(AValue);
    // The index of the value just added, usable with Values and SetValues.
    return int(FValues.size()) - 1;
}

bool TCSVRecord::IsEmpty() const
{
    for (const QString &v : FValues)
        if (!v.isEmpty())
            return false;
    return true;
}

QString TCSVRecord::AsText(QChar ASeparator) const
{
    // Written plainly, this record would be an empty line, which NormalizeStrings drops on
    // reading; the quotes bring it back as one empty value. A record with no values still gives an
    // empty line.
    if (FValues.size() == 1 && FValues[0].isEmpty())
        return QStringLiteral("\"\"");
    QString line;
    for (qsizetype i = 0; i < FValues.size(); ++i) {
        if (i > 0)
            line += ASeparator;
        const QString &v = FValues[i];
        bool quote = false;
        for (const QChar c : v)
            if (c == QChar(0) || c == u'\r' || c == u'\n' || c == u'"' || c == ASeparator) {
                quote = true;
                break;
            }
        if (quote) {
            QString q = v;
            // Inner quotes are doubled before the outer pair goes on, so a"b becomes "a""b" and
            // SetAsText can undo it.
            q.replace(u'"', QStringLiteral("\"\""));
            line += u'"' + q + u'"';
        } else {
            line += v;
        }
    }
    return line;
}

// Replaces the values. With ";" the line a;"b;""c"""; gives three: a, then b;"c", then an empty
// one. An empty line gives no values at all.
void TCSVRecord::SetAsText(QChar ASeparator, QStringView ALine)
{
    FValues.clear();
    const qsizetype n = ALine.size();
    qsizetype p = 0;
    while (p < n) {
        QString value;
        if (ALine[p] == u'"') {
            // Runs to the closing quote; two quotes inside stand for one.
            ++p;
            while (p < n) {
                if (ALine[p] == u'"') {
                    if (p + 1 < n && ALine[p + 1] == u'"') {
                        value += u'"';
                        p += 2;
                        continue;
                    }
                    ++p;
                    break;
                }
                value += ALine[p++];
            }
        } else {
            const qsizetype start = p;
            // Quotes count as ordinary characters here, since only a quote at the start of a value
            // opens quoting.
            while (p < n && ALine[p] != ASeparator)
                ++p;
            value = ALine.mid(start, p - start).toString();
        }
        FValues.append(value);
        if (p < n && ALine[p] == ASeparator) {
            ++p;
            // A separator at the very end announces one more empty value, which the outer loop
            // would miss because it stops at n: "a;" holds two values.
            if (p == n)
                FValues.append(QString());
        }
    }
}

// ----------------------------------------------------------------- TCSVTable

TCSVTable::~TCSVTable()
{
    Clear();
}

TCSVRecord *TCSVTable::Add()
{
    auto *record = new TCSVRecord;
    // The owner is set before the record has values; the caller fills it through the returned
    // pointer, which the table still owns.
    record->SetOwner(this);
    return record;
}

void TCSVTable::Clear()
{
    ClearSub();
}

int TCSVTable::FieldCount() const
{
    int result = 0;
    for (auto *r = FirstRecord(); r; r = r->NextRecord())
        result = qMax(result, r->ValueCount());
    return result;
}

// Also true for an empty table and for an index past every record's end, because Values gives
// empty text there.
bool TCSVTable::IsEmptyColumn(int AIndex) const
{
    for (auto *r = FirstRecord(); r; r = r->NextRecord())
        if (!r->Values(AIndex).isEmpty())
            return false;
    return true;
}

// Blank lines are kept, since NormalizeStrings needs those inside quoted values: "a", CR LF, LF,
// "b", LF gives "a", "" and "b".
QStringList SplitTextLines(const QString &AText)
{
    QStringList lines;
    const qsizetype n = AText.size();
    qsizetype start = 0;
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = AText[i];
        if (c != u'\r' && c != u'\n')
            continue;
        lines.append(AText.mid(start, i - start));
        // Skips the LF of a CR LF pair, which would otherwise count as a second, blank line.
        if (c == u'\r' && i + 1 < n && AText[i + 1] == u'\n')
            ++i;
        start = i + 1;
    }
    if (start < n)
        lines.append(AText.mid(start));
    return lines;
}

void TCSVTable::LoadFromFile(const QString &AFileName, QChar ASeparator, int AMaxRecordCount)
{
    QStringList lines = SplitTextLines(DecodeTextWithBom(ReadFileBytes(AFileName)));
    LoadFromStrings(lines, ASeparator, AMaxRecordCount);
}

void TCSVTable::LoadFromStrings(QStringList &AStrings, QChar ASeparator, int AMaxRecordCount)
{
    Clear();
    AddFromStrings(AStrings, ASeparator, AMaxRecordCount);
}

void TCSVTable::AddFromStrings(QStringList &AStrings, QChar ASeparator, int AMaxRecordCount)
{
    // Must come before detection and the record limit, so that both work on whole records and not
    // on pieces of a quoted value.
    NormalizeStrings(AStrings);
    if (ASeparator.isNull())
        ASeparator = AutoDetectSeparator(AStrings);
    int count = 0;
    for (const QString &line : std::as_const(AStrings)) {
        // Counts the records added by this call, not those already in the table.
        if (AMaxRecordCount > 0 && count >= AMaxRecordCount)
            break;
        Add()->SetAsText(ASeparator, line);
        ++count;
    }
}

// Appends to the list without clearing it. One string may itself contain line breaks when a value
// does.
void TCSVTable::SaveToStrings(QStringList &AStrings, QChar ASeparator) const
{
    for (auto *r = FirstRecord(); r; r = r->NextRecord())
        AStrings.append(r->AsText(ASeparator));
}

void TCSVTable::SaveToFile(const QString &AFileName, QChar ASeparator,
                           QStringConverter::Encoding AEncoding) const
{
    QStringList lines;
    SaveToStrings(lines, ASeparator);
    QString text;
    for (const QString &line : std::as_const(lines))
        text += line + QStringLiteral("\r\n");
    QByteArray bytes;
    if (AEncoding == QStringConverter::System) {
        bytes = EncodeWindows1251(text);
    } else {
        QStringEncoder encoder(AEncoding, QStringConverter::Flag::WriteBom);
        bytes = encoder.encode(text);
    }
    ReplaceFileAtomically(AFileName, bytes);
}

namespace
{

// Only odd or even matters to the caller: a doubled quote inside a value adds two and leaves the
// parity alone.
int QuoteCount(const QString &ALine)
{
    return int(ALine.count(u'"'));
}

} // namespace

void TCSVTable::NormalizeStrings(QStringList &AStrings)
{
    // Empty lines outside quoted values go; a line with an odd number of
    // quotes opens a value that the next line with an odd number closes, and
    // every line in between, blank ones included, belongs to it.
    QStringList result;
    result.reserve(AStrings.size());
    qsizetype i = 0;
    const qsizetype n = AStrings.size();
    while (i < n) {
        QString line = AStrings[i++];
        if (line.isEmpty())
            continue;
        if (QuoteCount(line) % 2 == 1) {
            // The lines a;"x then a blank one then y";b have 1, 0 and 1 quotes and become one
            // string. If no line closes the value, the rest of the list is joined to it.
            while (i < n && QuoteCount(AStrings[i]) % 2 == 0)
                line += QStringLiteral("\r\n") + AStrings[i++];
            if (i < n)
                line += QStringLiteral("\r\n") + AStrings[i++];
        }
        result.append(line);
    }
    AStrings = result;
}

QChar TCSVTable::AutoDetectSeparator(const QStringList &AStrings)
{
    // The Russian list separator is ";", already a candidate.
    const QList<QChar> candidates = {u';', u'\t', u','};
    const qsizetype probe = qMin<qsizetype>(10, AStrings.size());

    // A quoted value that does not start the line shows its separator.
    for (qsizetype i = 0; i < probe; ++i) {
        const QString &line = AStrings[i];
        const qsizetype q = line.indexOf(u'"');
        // In 1;"a,b" the first quote is at 2, so the ";" before it decides at once, whatever the
        // commas inside. A quote at position 0 tells nothing.
        if (q > 0 && candidates.contains(line[q - 1]))
            return line[q - 1];
    }

    struct TTrial {
        QChar Separator;
        int FieldCount;
    };
    QList<TTrial> left;
    // Parses the probed lines with each candidate and keeps those giving every record the same
    // count of at least two. For a;b,c and d;e, ";" gives 2 and 2 and stays, while "," gives 2 and
    // 1 and drops out.
    for (const QChar c : candidates) {
        TCSVTable trial;
        for (qsizetype i = 0; i < probe; ++i)
            trial.Add()->SetAsText(c, AStrings[i]);
        const int fields = trial.FieldCount();
        if (fields < 2)
            continue;
        bool even = true;
        for (auto *r = trial.FirstRecord(); r; r = r->NextRecord())
            if (r->ValueCount() != trial.FirstRecord()->ValueCount()) {
                even = false;
                break;
            }
        if (even)
            left.append({c, fields});
    }
    // Reached for single-column text and for an empty list too, so the result is never null.
    if (left.isEmpty())
        return candidates.last();
    int best = 0;
    for (const TTrial &t : left)
        best = qMax(best, t.FieldCount);
    QChar result = candidates.last();
    // No break on purpose of the tie rule: among equal counts the last candidate wins, so a comma
    // beats a tab and a tab beats ";".
    for (const TTrial &t : left)
        if (t.FieldCount == best)
            result = t.Separator;
    return result;
}
