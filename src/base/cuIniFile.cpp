/*
 * Keeps an INI file in memory as a list of lines and searches that list for every read. Load fills
 * the list once. Writes and deletions alter lines and call Changed, which saves the whole file at
 * once or, between BeginUpdate and EndUpdate, when the outermost update ends. Lines that were not
 * touched keep their place, comments and blank lines included. The typed methods work on top of
 * ReadString and WriteString, and the two functions at the end spread long values over numbered
 * keys.
 */
#include "cuIniFile.h"

#include "cuAtomicFile.h"
#include "cuFormatSettings.h"
#include "cuVariant.h"

#include <QFile>
#include <QStringDecoder>

namespace {

// Section and key names match without regard to case.
bool SameName(const QString &A, const QString &B)
{
    return A.compare(B, Qt::CaseInsensitive) == 0;
}

// Takes what follows the first equals sign, trimmed, and removes one pair of equal quotes: Name =
// "a b" gives a b. A lone quote character stays, because a pair needs two characters.
QString ValueOf(const QString &ALine)
{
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
}

TIniFile::~TIniFile() = default;

namespace {

// The lines of a text, ended by CR LF, LF or a CR alone; the split leaves no
// empty line after a final line end.
char16_t CodeOf(QChar AChar)
{
    return AChar.unicode();
}

char16_t CodeOf(char AChar)
{
    // Through uchar, a byte such as 0xE9 becomes 0x00E9; a signed char would extend to 0xFFE9.
    return char16_t(uchar(AChar));
}

// Serves both QString and QByteArray. For example, a CR LF b LF gives the two lines a and b, while
// two line ends in a row give an empty line between them.
template <class Text> QList<Text> SplitLines(const Text &AText)
{
    QList<Text> lines;
    qsizetype start = 0;
    for (qsizetype i = 0; i < AText.size(); ++i) {
        const char16_t c = CodeOf(AText[i]);
        if (c != u'\n' && c != u'\r')
            continue;
        lines.append(AText.mid(start, i - start));
        // The LF of a CR LF pair is skipped, otherwise it would count as a second, empty line.
        if (c == u'\r' && i + 1 < AText.size() && CodeOf(AText[i + 1]) == u'\n')
            ++i;
        start = i + 1;
    }
    if (start < AText.size())
        lines.append(AText.mid(start));
    return lines;
}

} // namespace

void TIniFile::Load()
{
    QFile file(FFileName);
    // A file that does not open is treated as empty: reads give their defaults, and the first
    // change writes the file.
    if (!file.open(QIODevice::ReadOnly))
        return;
    QByteArray data = file.readAll();
    // Lines as texts; for a UTF-8 file also as bytes, which are written back
    // unchanged (a line in another encoding is never turned into U+FFFD).
    QStringList texts;
    QList<QByteArray> raws;
    // The byte order mark decides the encoding: UTF-16 is decoded as a whole, and anything else is
    // split as bytes and read as UTF-8.
    if (data.startsWith("\xFF\xFE") || data.startsWith("\xFE\xFF")) {
        QStringDecoder decoder(data.startsWith("\xFF\xFE") ? QStringDecoder::Utf16LE
                                                              : QStringDecoder::Utf16BE);
        texts = SplitLines(QString(decoder.decode(QByteArrayView(data).sliced(2))));
    } else {
        if (data.startsWith("\xEF\xBB\xBF"))
            data.remove(0, 3);
        raws = SplitLines(data);
        for (const QByteArray &raw : raws)
            texts.append(QString::fromUtf8(raw));
    }
    QString section;
    for (qsizetype n = 0; n < texts.size(); ++n) {
        const QString &text = texts[n];
        TLine line;
        line.Text = text;
        if (n < raws.size())
            line.Raw = raws[n];
        // After UTF-16 input raws is empty, so no line is kept as bytes and a later save writes
        // the texts as UTF-8.
        line.Kept = n < raws.size();
        const QString trimmed = text.trimmed();
        if (trimmed.startsWith(u'[')) {
            const qsizetype close = trimmed.indexOf(u']');
            // Text after the bracket is ignored, so [Main] ; x gives Main. Without a closing
            // bracket the rest of the line is the name.
            section = trimmed.mid(1, close < 0 ? -1 : close - 1).trimmed();
            line.IsHeader = true;
        } else if (!trimmed.startsWith(u';') && trimmed.indexOf(u'=') > 0) {
            // A key needs at least one character before the equals sign. Comments, blank lines and
            // other text keep an empty Key, which is how the searches pass over them.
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

// The search goes on past the end of a matching section, so a section that occurs twice is read as
// one. The first matching key wins.
qsizetype TIniFile::FindKey(const QString &ASection, const QString &AKey) const
{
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

// The default stands in only for a missing key; a key with nothing after the equals sign gives an
// empty string.
QString TIniFile::ReadString(const QString &ASection, const QString &AKey,
                             const QString &ADefault) const
{
    const qsizetype i = FindKey(ASection, AKey);
    return i < 0 ? ADefault : ValueOf(FLines[i].Text);
}

void TIniFile::WriteString(const QString &ASection, const QString &AKey, const QString &AValue)
{
    QString value = AValue;
    // A value must stay on one line, since a break inside it would be read back as a separate key,
    // header or stray line.
    value.replace(u'\r', u' ').replace(u'\n', u' ');
    TLine line;
    line.Key = AKey.trimmed();
    line.Section = ASection;
    line.Text = line.Key + u'=' + value;
    if (const qsizetype i = FindKey(ASection, AKey); i >= 0) {
        // An identical line causes no save.
        if (FLines[i].Text == line.Text)
            return;
        // The section name keeps the spelling it has in the file.
        line.Section = FLines[i].Section;
        FLines[i] = line;
    } else if (const qsizetype header = FindHeader(ASection); header >= 0) {
        // After the last key of the section (blank lines and comments at its end stay after).
        qsizetype at = header + 1;
        // With the header at 3, keys at 4 and 5, a blank line at 6 and the next header at 7, the
        // new line goes in at 6, before the blank one.
        for (qsizetype j = header + 1; j < FLines.size() && !FLines[j].IsHeader; ++j)
            if (!FLines[j].Key.isEmpty())
                at = j + 1;
        line.Section = FLines[header].Section;
        FLines.insert(at, line);
    } else {
        // An unknown section is added at the end of the file, header first, so that the new key
        // falls under it.
        TLine head;
        head.IsHeader = true;
        head.Section = ASection;
        head.Text = u'[' + ASection + u']';
        FLines.append(head);
        FLines.append(line);
    }
    Changed();
}

// Accepts a sign and then decimal digits, or hexadecimal after $ or 0x: -$1F gives -31. Empty or
// unreadable text gives the default.
int TIniFile::ReadInteger(const QString &ASection, const QString &AKey, int ADefault) const
{
    QString text = ReadString(ASection, AKey, QString()).trimmed();
    bool ok = false;
    int value = 0;
    const bool negative = text.startsWith(u'-');
    if (negative || text.startsWith(u'+'))
        text.remove(0, 1);
    // The first sign is already removed, so a second one, as in --5, is refused here instead of
    // being taken by toInt.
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

// Any number but 0 is true. Words are not numbers, so a value such as yes gives the default.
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
    // The current decimal separator is tried first and the comma second, so 1,5 can be read where
    // the separator is a point.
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

// Names come in file order, and a section that occurs twice is listed twice.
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
        // Entries are rebuilt from key and value, without the spaces around the equals sign or the
        // quotes found in the file.
        if (line.IsHeader)
            inSection = SameName(line.Section, ASection);
        else if (inSection && !line.Key.isEmpty())
            AValues.append(line.Key + u'=' + ValueOf(line.Text));
    }
}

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
    // The header is searched for again after each removal, so every section of that name goes,
    // with the comments and blank lines up to the next header. The file is saved once, after the
    // loop.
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

// Calls may be nested; each needs its own EndUpdate, and only the last one saves.
void TIniFile::BeginUpdate()
{
    ++FUpdateCount;
}

void TIniFile::EndUpdate()
{
    // The count never falls below zero, so an extra EndUpdate does nothing.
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
    QByteArray bytes;
    for (const TLine &line : FLines)
        bytes += (line.Kept ? line.Raw : line.Text.toUtf8()) + '\n';
    ReplaceFileAtomically(FFileName, bytes);
    // Cleared only after the write succeeded. If it raises, the changes stay marked and the next
    // save tries them again.
    FDirty = false;
}

// Joins Key, Key2, Key3 and so on, stopping at the first missing number. The default applies to
// the first key alone.
QString ReadLongIniString(const TIniFile &AIni, const QString &ASection, const QString &AKey,
                          const QString &ADefault)
{
    QString result = AIni.ReadString(ASection, AKey, ADefault);
    for (int n = 2; AIni.ValueExists(ASection, AKey + QString::number(n)); ++n)
        result += AIni.ReadString(ASection, AKey + QString::number(n), QString());
    return result;
}

// A value of 4,500 characters becomes Key and Key2 with 2,000 each and Key3 with 500. Numbered
// keys left from a longer value are then deleted, otherwise ReadLongIniString would append them.
void WriteLongIniString(TIniFile &AIni, const QString &ASection, const QString &AKey,
                        const QString &AValue)
{
    constexpr qsizetype piece = 2000;
    // The changes are collected in memory (nothing there raises) and written once.
    AIni.BeginUpdate();
    int n = 1;
    if (AValue.isEmpty())
        AIni.DeleteKey(ASection, AKey);
    for (qsizetype at = 0; at < AValue.size(); at += piece, ++n)
        AIni.WriteString(ASection, n == 1 ? AKey : AKey + QString::number(n),
                         AValue.mid(at, piece));
    // After the pieces, n is the next free number, 4 in that example. For an empty value it is
    // still 1, and the search starts at 2 because the plain key was deleted above.
    for (n = std::max(n, 2); AIni.ValueExists(ASection, AKey + QString::number(n)); ++n)
        AIni.DeleteKey(ASection, AKey + QString::number(n));
    AIni.EndUpdate();
}
