/*
 * Holds a settings file as a list of lines, each with its text, its original bytes and its line
 * end. The constructor loads the list once; reads search it in memory, while edits alter it and
 * end in Changed. That rewrites the whole file at once, or leaves it to the outermost EndUpdate
 * when BeginUpdate is in force. Untouched lines go out as their original bytes, new ones in the
 * encoding Load found. The destructor writes nothing, so each BeginUpdate needs its EndUpdate.
 */
#include "base/files/cuIniFile.h"

#include "base/files/cuAtomicFile.h"
#include "base/files/cuGuardedFile.h"
#include "base/formulas/cuVariant.h"
#include "base/process/cuLog.h"
#include "base/values/cuFormatSettings.h"


namespace {

bool SameName(const QString &A, const QString &B)
{
    return A.compare(B, Qt::CaseInsensitive) == 0;
}

QString ValueOf(const QString &ALine)
{
    // The first "=" splits the line, so Path=a=b gives a=b. Trimming comes before the quotes are
    // taken off, so spaces inside them survive: Name=" x " keeps both. Only one matching pair is
    // removed.
    QString value = ALine.mid(ALine.indexOf(u'=') + 1).trimmed();
    if (value.size() >= 2 && (value.front() == u'"' || value.front() == u'\'') &&
        value.back() == value.front())
        value = value.mid(1, value.size() - 2);
    return value;
}

} // namespace

TIniFile::TIniFile(const QString &AFileName) : FFileName(AFileName)
{
    Load();
    // Must come after Load, because Encoded depends on the encoding found there. FLineEnd is still
    // empty when no line of the file had a line end.
    if (FLineEnd.isEmpty())
        FLineEnd = Encoded(QStringLiteral("\n"));
}

TIniFile::~TIniFile() = default;

namespace {

// The largest settings file read; anything beyond is not a settings file.
constexpr qint64 MaxIniFileSize = qint64(16) << 20;

// A line of the file in code units: its start, its length without the line
// end and the length of its line end (CR LF, LF or a CR alone; 0 for a last
// line without one).
struct TIniLineSpan {
    qsizetype Start, Length, EndLength;
};

template <class Unit> QList<TIniLineSpan> IniLineSpans(qsizetype ACount, Unit &&AUnit)
{
    QList<TIniLineSpan> spans;
    qsizetype start = 0;
    for (qsizetype i = 0; i < ACount; ++i) {
        const char16_t c = AUnit(i);
        if (c != u'\n' && c != u'\r')
            continue;
        // Positions count code units: bytes for UTF-8, byte pairs for UTF-16. The text a, CR, LF,
        // b gives {0, 1, 2} and {3, 1, 0}; the LF is skipped together with its CR, or it would
        // make an empty line.
        const qsizetype endLength = c == u'\r' && i + 1 < ACount && AUnit(i + 1) == u'\n' ? 2 : 1;
        spans.append({start, i - start, endLength});
        i += endLength - 1;
        start = i + 1;
    }
    if (start < ACount)
        spans.append({start, ACount - start, 0});
    return spans;
}

const QByteArray IniUtf8Bom("\xEF\xBB\xBF");
const QByteArray IniUtf16LEBom("\xFF\xFE");
const QByteArray IniUtf16BEBom("\xFE\xFF");

} // namespace

QByteArray TIniFile::Encoded(const QString &AText) const
{
    if (FEncoding == TEncoding::Utf8)
        return AText.toUtf8();
    // The byte order is set by hand, independent of the machine: "A" (0x0041) becomes 41 00 in
    // little-endian and 00 41 in big-endian form. No byte-order mark is added here; UpdateFile
    // puts FBom in front.
    QByteArray bytes(AText.size() * 2, Qt::Uninitialized);
    const bool little = FEncoding == TEncoding::Utf16LE;
    for (qsizetype i = 0; i < AText.size(); ++i) {
        const char16_t c = AText[i].unicode();
        bytes[2 * i + (little ? 0 : 1)] = char(c & 0xFF);
        bytes[2 * i + (little ? 1 : 0)] = char(c >> 8);
    }
    return bytes;
}

void TIniFile::Load()
{
    QByteArray data;
    try {
        data = ReadGuardedFile(FFileName, MaxIniFileSize);
    } catch (const EFileRefused &E) {
        LogErrorEx(QStringLiteral("IniFile.Refused ") + FFileName, E);
        // A non-empty FRefused makes UpdateFile leave the file alone. The line list stays empty,
        // so reads give their defaults.
        FRefused = E.Message();
        return;
    } catch (const Exception &) {
        return; // not there (yet), or unreadable: no settings
    }
    // Every line keeps its bytes and its line end, so that what is not
    // changed is written back as it was (a line in another encoding is never
    // turned into U+FFFD); the texts are what the keys are read from.
    QList<TIniLineSpan> spans;
    QStringList texts;
    QByteArray body;
    int unitSize = 1;
    if (data.startsWith(IniUtf16LEBom) || data.startsWith(IniUtf16BEBom)) {
        FEncoding = data.startsWith(IniUtf16LEBom) ? TEncoding::Utf16LE : TEncoding::Utf16BE;
        FBom = data.left(2);
        body = data.mid(2);
        if (body.size() % 2 != 0) {
            // UTF-16 needs byte pairs, so an odd last byte is set aside and UpdateFile writes it
            // back at the end.
            FTail = body.right(1);
            body.chop(1);
        }
        unitSize = 2;
        const bool little = FEncoding == TEncoding::Utf16LE;
        auto unit = [&](qsizetype AIndex) {
            const uchar first = uchar(body[2 * AIndex]), second = uchar(body[2 * AIndex + 1]);
            return little ? char16_t(first | (second << 8)) : char16_t((first << 8) | second);
        };
        spans = IniLineSpans(body.size() / 2, unit);
        for (const TIniLineSpan &span : spans) {
            QString text(span.Length, Qt::Uninitialized);
            for (qsizetype i = 0; i < span.Length; ++i)
                text[i] = QChar(unit(span.Start + i));
            texts.append(text);
        }
    } else {
        if (data.startsWith(IniUtf8Bom))
            FBom = IniUtf8Bom;
        body = data.mid(FBom.size());
        spans = IniLineSpans(body.size(), [&](qsizetype AIndex) { return char16_t(uchar(body[AIndex])); });
        for (const TIniLineSpan &span : spans)
            texts.append(QString::fromUtf8(body.mid(span.Start, span.Length)));
    }
    QString section;
    for (qsizetype n = 0; n < texts.size(); ++n) {
        const TIniLineSpan &span = spans[n];
        const QString &text = texts[n];
        TLine line;
        line.Text = text;
        // Spans count code units while body holds bytes: in UTF-16 a line at 10 with length 4 is
        // bytes 20 to 27.
        line.Raw = body.mid(span.Start * unitSize, span.Length * unitSize);
        line.End = body.mid((span.Start + span.Length) * unitSize, span.EndLength * unitSize);
        line.Kept = true;
        if (FLineEnd.isEmpty())
            FLineEnd = line.End;
        const QString trimmed = text.trimmed();
        if (trimmed.startsWith(u'[')) {
            const qsizetype close = trimmed.indexOf(u']');
            // For "[Main]" the bracket is at 5, so four characters from 1 are taken and text
            // behind the bracket is ignored. Without a closing bracket the whole rest of the line
            // is the name.
            section = trimmed.mid(1, close < 0 ? -1 : close - 1).trimmed();
            line.IsHeader = true;
        } else if (!trimmed.startsWith(u';') && trimmed.indexOf(u'=') > 0) {
            // A key needs text before "=", so "=5" has none. Such lines, like comments and blank
            // lines, stay in the list only to be written back.
            line.Key = trimmed.left(trimmed.indexOf(u'=')).trimmed();
        }
        line.Section = section;
        FLines.append(line);
    }
}

qsizetype TIniFile::FindHeader(const QString &ASection) const
{
    for (qsizetype i = 0; i < FLines.size(); ++i)
        if (FLines[i].IsHeader && SameName(FLines[i].Section, ASection))
            return i;
    return -1;
}

qsizetype TIniFile::FindKey(const QString &ASection, const QString &AKey) const
{
    // A later header of the same name switches the search on again, so repeated sections act as
    // one and the first match wins. Keys above the first header are not found.
    bool inSection = false;
    for (qsizetype i = 0; i < FLines.size(); ++i) {
        const TLine &line = FLines[i];
        if (line.IsHeader)
            inSection = SameName(line.Section, ASection);
        else if (inSection && !line.Key.isEmpty() && SameName(line.Key, AKey))
            return i;
    }
    return -1;
}

QString TIniFile::ReadString(const QString &ASection, const QString &AKey,
                             const QString &ADefault) const
{
    const qsizetype i = FindKey(ASection, AKey);
    // ADefault stands in only for a missing key; "Key=" gives an empty string.
    return i < 0 ? ADefault : ValueOf(FLines[i].Text);
}

void TIniFile::WriteString(const QString &ASection, const QString &AKey, const QString &AValue)
{
    QString value = AValue;
    // A line break in the value would split it over two lines of the file. CR and LF are replaced
    // separately, so a CR LF pair leaves two spaces.
    value.replace(u'\r', u' ').replace(u'\n', u' ');
    TLine line;
    line.Key = AKey.trimmed();
    line.Section = ASection;
    line.Text = line.Key + u'=' + value;
    line.End = FLineEnd;
    if (const qsizetype i = FindKey(ASection, AKey); i >= 0) {
        // The same text causes no write. Whole lines are compared, so an existing "Key = 1" is
        // still rewritten as "Key=1".
        if (FLines[i].Text == line.Text)
            return;
        line.Section = FLines[i].Section;
        line.End = FLines[i].End;
        FLines[i] = line;
    } else if (const qsizetype header = FindHeader(ASection); header >= 0) {
        // After the last key of the section (blank lines and comments at its end stay after).
        qsizetype at = header + 1;
        // With the lines [A], x=1, a blank line, a comment and [B], the last key is at index 1 and
        // the new line goes in at 2.
        for (qsizetype j = header + 1; j < FLines.size() && !FLines[j].IsHeader; ++j)
            if (!FLines[j].Key.isEmpty())
                at = j + 1;
        line.Section = FLines[header].Section;
        // The line end of the line it follows: what came after that line
        // still comes after the same line end, and reads as it did.
        if (!FLines[at - 1].End.isEmpty())
            line.End = FLines[at - 1].End;
        FLines.insert(at, line);
    } else {
        TLine head;
        head.IsHeader = true;
        head.Section = ASection;
        head.Text = u'[' + ASection + u']';
        head.End = FLineEnd;
        FLines.append(head);
        FLines.append(line);
    }
    Changed();
}

int TIniFile::ReadInteger(const QString &ASection, const QString &AKey, int ADefault) const
{
    QString text = ReadString(ASection, AKey, QString()).trimmed();
    bool ok = false;
    int value = 0;
    // The sign comes off first so that it works with hexadecimal too: "-$1F" gives -31 and "0x10"
    // gives 16. A second sign, a text such as "1F" or a number too large for int gives ADefault.
    const bool negative = text.startsWith(u'-');
    if (negative || text.startsWith(u'+'))
        text.remove(0, 1);
    if (text.startsWith(u'$'))
        value = text.mid(1).toInt(&ok, 16);
    else if (text.startsWith(QLatin1String("0x"), Qt::CaseInsensitive))
        value = text.mid(2).toInt(&ok, 16);
    else if (!text.startsWith(u'-') && !text.startsWith(u'+'))
        value = text.toInt(&ok, 10);
    return ok ? (negative ? -value : value) : ADefault;
}

void TIniFile::WriteInteger(const QString &ASection, const QString &AKey, int AValue)
{
    WriteString(ASection, AKey, QString::number(AValue));
}

bool TIniFile::ReadBool(const QString &ASection, const QString &AKey, bool ADefault) const
{
    return ReadInteger(ASection, AKey, ADefault ? 1 : 0) != 0;
}

void TIniFile::WriteBool(const QString &ASection, const QString &AKey, bool AValue)
{
    WriteString(ASection, AKey, AValue ? QStringLiteral("1") : QStringLiteral("0"));
}

double TIniFile::ReadFloat(const QString &ASection, const QString &AKey, double ADefault) const
{
    const QString text = ReadString(ASection, AKey, QString()).trimmed();
    double value = 0;
    if (text.isEmpty())
        return ADefault;
    // A text the first call rejects is tried once more with a comma as the separator; if that
    // fails too, ADefault is the answer.
    if (TryTextToFloatStrict(text, FormatSettings().DecimalSeparator, value) ||
        TryTextToFloatStrict(text, u',', value))
        return value;
    return ADefault;
}

void TIniFile::WriteFloat(const QString &ASection, const QString &AKey, double AValue)
{
    WriteString(ASection, AKey, FloatToGeneralText(AValue, FormatSettings().DecimalSeparator));
}

bool TIniFile::SectionExists(const QString &ASection) const
{
    return FindHeader(ASection) >= 0;
}

bool TIniFile::ValueExists(const QString &ASection, const QString &AKey) const
{
    return FindKey(ASection, AKey) >= 0;
}

void TIniFile::ReadSection(const QString &ASection, QStringList &AKeys) const
{
    AKeys.clear();
    bool inSection = false;
    for (const TLine &line : FLines) {
        if (line.IsHeader)
            inSection = SameName(line.Section, ASection);
        else if (inSection && !line.Key.isEmpty())
            AKeys.append(line.Key);
    }
}

void TIniFile::ReadSections(QStringList &ASections) const
{
    ASections.clear();
    for (const TLine &line : FLines)
        if (line.IsHeader)
            ASections.append(line.Section);
}

void TIniFile::ReadSectionValues(const QString &ASection, QStringList &AValues) const
{
    AValues.clear();
    bool inSection = false;
    for (const TLine &line : FLines) {
        // Lines are rebuilt rather than copied: Name = "x" comes out as Name=x.
        if (line.IsHeader)
            inSection = SameName(line.Section, ASection);
        else if (inSection && !line.Key.isEmpty())
            AValues.append(line.Key + u'=' + ValueOf(line.Text));
    }
}

// Removes the first match only; a second line with the same key then becomes the one that is read.
void TIniFile::DeleteKey(const QString &ASection, const QString &AKey)
{
    const qsizetype i = FindKey(ASection, AKey);
    if (i < 0)
        return;
    FLines.removeAt(i);
    Changed();
}

void TIniFile::EraseSection(const QString &ASection)
{
    bool changed = false;
    // Removal shifts the lines behind it, so the search starts again until no header of that name
    // is left. Comments and blank lines up to the next header go too.
    for (qsizetype header = FindHeader(ASection); header >= 0; header = FindHeader(ASection)) {
        qsizetype end = header + 1;
        while (end < FLines.size() && !FLines[end].IsHeader)
            ++end;
        FLines.remove(header, end - header);
        changed = true;
    }
    if (changed)
        Changed();
}

void TIniFile::BeginUpdate()
{
    ++FUpdateCount;
}

void TIniFile::EndUpdate()
{
    // Calls may nest: after two BeginUpdate calls the second EndUpdate writes, if anything
    // changed. An extra EndUpdate does nothing, as the count stays at 0.
    if (FUpdateCount > 0 && --FUpdateCount == 0 && FDirty)
        UpdateFile();
}

void TIniFile::Changed()
{
    FDirty = true;
    if (FUpdateCount == 0)
        UpdateFile();
}

void TIniFile::UpdateFile()
{
    if (!FDirty)
        return;
    // A file that was not read is not ours to replace.
    if (!FRefused.isEmpty()) {
        LogWarning(QStringLiteral("IniFile.NotWritten ") + FFileName);
        FDirty = false;
        return;
    }
    QByteArray bytes;
    for (qsizetype i = 0; i < FLines.size(); ++i) {
        const TLine &line = FLines[i];
        bytes += line.Kept ? line.Raw : Encoded(line.Text);
        // A last line without a line end gets one once lines follow it.
        bytes += line.End.isEmpty() && i + 1 < FLines.size() ? FLineEnd : line.End;
    }
    // A UTF-8 file without a mark whose first bytes now look like one (an
    // earlier line was deleted) gets the UTF-8 mark, so that it reads as
    // UTF-8 again.
    if (FEncoding == TEncoding::Utf8 && FBom.isEmpty() &&
        (bytes.startsWith(IniUtf8Bom) || bytes.startsWith(IniUtf16LEBom) ||
         bytes.startsWith(IniUtf16BEBom)))
        FBom = IniUtf8Bom;
    ReplaceFileAtomically(FFileName, FBom + bytes + FTail);
    // Cleared last: if the replacement raises, FDirty stays set and the edits stay in memory, so
    // the next change writes them too.
    FDirty = false;
}

QString ReadLongIniString(const TIniFile &AIni, const QString &ASection, const QString &AKey,
                          const QString &ADefault)
{
    QString result = AIni.ReadString(ASection, AKey, ADefault);
    // The pieces are AKey, AKey2, AKey3 and so on; the first missing number ends the text, even if
    // higher ones exist.
    for (int n = 2; AIni.ValueExists(ASection, AKey + QString::number(n)); ++n)
        result += AIni.ReadString(ASection, AKey + QString::number(n), QString());
    return result;
}

void WriteLongIniString(TIniFile &AIni, const QString &ASection, const QString &AKey,
                        const QString &AValue)
{
    constexpr qsizetype piece = 2000;
    // The changes are collected in memory (nothing there raises) and written once.
    AIni.BeginUpdate();
    int n = 1;
    // An empty value is stored by removing the key, so ReadLongIniString answers its default
    // afterwards.
    if (AValue.isEmpty())
        AIni.DeleteKey(ASection, AKey);
    for (qsizetype at = 0; at < AValue.size(); at += piece, ++n)
        AIni.WriteString(ASection, n == 1 ? AKey : AKey + QString::number(n),
                         AValue.mid(at, piece));
    // n is one past the last piece written. A text of 4500 characters puts 2000 each in AKey and
    // AKey2 and 500 in AKey3, so n is 4 and leftovers of a longer earlier text go from AKey4 on.
    // The lower bound of 2 serves the empty value, where n is still 1.
    for (n = std::max(n, 2); AIni.ValueExists(ASection, AKey + QString::number(n)); ++n)
        AIni.DeleteKey(ASection, AKey + QString::number(n));
    AIni.EndUpdate();
}
