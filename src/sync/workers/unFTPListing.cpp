/*
 * Turns the raw text of a folder listing into entries with a name, a kind and a size.
 * ParseFTPListing cuts the text into lines and hands them to ParseFTPListLine, which tries the
 * Unix, the MS-DOS and the fact-line reader in that order and keeps the first that accepts the
 * line. The Unix and MS-DOS readers work on words with their byte offsets, so a name is cut from
 * the line itself and keeps its inner blanks. No state passes from one line to the next.
 */
#include "sync/workers/unFTPListing.h"

namespace
{

struct TFTPListToken {
    qsizetype Begin;
    qsizetype End;
};

// The blank-separated words of a line with where they stand.
QList<TFTPListToken> FTPListTokens(const QByteArray &ALine, int AMaxCount)
{
    QList<TFTPListToken> tokens;
    qsizetype i = 0;
    const qsizetype n = ALine.size();
    // Stops after AMaxCount words; what follows is reached through the offsets. End is one past
    // the word: "a  bc" gives 0 to 1 and 3 to 5.
    while (i < n && tokens.size() < AMaxCount) {
        while (i < n && (ALine[i] == ' ' || ALine[i] == '\t'))
            ++i;
        if (i >= n)
            break;
        const qsizetype begin = i;
        while (i < n && ALine[i] != ' ' && ALine[i] != '\t')
            ++i;
        tokens.append({begin, i});
    }
    return tokens;
}

QByteArray FTPListWord(const QByteArray &ALine, const TFTPListToken &AToken)
{
    return ALine.mid(AToken.Begin, AToken.End - AToken.Begin);
}

bool FTPListIsNumber(const QByteArray &AWord)
{
    // A qint64 holds any number of 18 digits but not all of 19, so the callers' toLongLong cannot
    // overflow.
    if (AWord.isEmpty() || AWord.size() > 18)
        return false;
    for (char c : AWord)
        if (c < '0' || c > '9')
            return false;
    return true;
}

bool FTPListIsMonth(const QByteArray &AWord)
{
    static const char *const months[] = {"jan", "feb", "mar", "apr", "may", "jun",
                                         "jul", "aug", "sep", "oct", "nov", "dec"};
    const QByteArray lower = AWord.toLower();
    // The start of the word is enough, so "Sept" is taken as well as "Sep".
    for (const char *m : months)
        if (lower.startsWith(m))
            return true;
    return false;
}

// The rest of the line after a token and the blanks that follow it. Unix
// listings put one blank before the name, which may itself begin with
// blanks; MS-DOS listings pad with several.
QByteArray FTPListRest(const QByteArray &ALine, const TFTPListToken &AToken, bool AOneBlank)
{
    qsizetype i = AToken.End;
    if (AOneBlank) {
        if (i < ALine.size())
            ++i;
    } else {
        while (i < ALine.size() && (ALine[i] == ' ' || ALine[i] == '\t'))
            ++i;
    }
    return ALine.mid(i);
}

bool FTPListUnixLine(const QByteArray &ALine, TFTPListEntry &AEntry)
{
    const char type = ALine[0];
    if (!QByteArrayView("-dlbcpsD").contains(type) || ALine.size() < 10)
        return false;
    // Owner and group columns differ between servers, so the date is searched for. In "-rw-r--r--
    // 1 ftp ftp 1024 Mar 05 10:15 a b.txt" it is found at m = 5; the word before it gives the size
    // 1024 and the rest of the line the name "a b.txt".
    const QList<TFTPListToken> tokens = FTPListTokens(ALine, 12);
    // The date is a month name, a day and a time or a year; the name follows.
    for (qsizetype m = 2; m + 2 < tokens.size(); ++m) {
        if (!FTPListIsMonth(FTPListWord(ALine, tokens[m])) ||
            !FTPListIsNumber(FTPListWord(ALine, tokens[m + 1])))
            continue;
        const QByteArray yearOrTime = FTPListWord(ALine, tokens[m + 2]);
        if (!yearOrTime.contains(':') && !FTPListIsNumber(yearOrTime))
            continue;
        QByteArray name = FTPListRest(ALine, tokens[m + 2], true);
        if (type == 'l') {
            // A link is listed as "name -> target"; the target is no part of the name.
            const qsizetype arrow = name.indexOf(" -> ");
            if (arrow >= 0)
                name.truncate(arrow);
        }
        const QByteArray size = FTPListWord(ALine, tokens[m - 1]);
        AEntry.Name = name;
        AEntry.IsDirectory = type == 'd' || type == 'D';
        AEntry.Size = FTPListIsNumber(size) ? size.toLongLong() : -1;
        return true;
    }
    return false;
}

bool FTPListDosLine(const QByteArray &ALine, TFTPListEntry &AEntry)
{
    const QList<TFTPListToken> tokens = FTPListTokens(ALine, 3);
    if (tokens.size() < 3)
        return false;
    const QByteArray date = FTPListWord(ALine, tokens[0]);
    const QByteArray time = FTPListWord(ALine, tokens[1]);
    // "03-05-25  10:15AM  <DIR>  docs" passes: a digit first, a date separator in the first word
    // and a colon in the second. The third word is then either <DIR> or a plain size.
    if (date.isEmpty() || date[0] < '0' || date[0] > '9' ||
        (!date.contains('-') && !date.contains('/') && !date.contains('.')) || !time.contains(':'))
        return false;
    const QByteArray kind = FTPListWord(ALine, tokens[2]);
    const bool isDir = kind.toUpper() == "<DIR>";
    if (!isDir && !FTPListIsNumber(kind))
        return false;
    AEntry.Name = FTPListRest(ALine, tokens[2], false);
    AEntry.IsDirectory = isDir;
    AEntry.Size = isDir ? -1 : kind.toLongLong();
    return true;
}

// "type=dir;modify=20250305101500; name"
bool FTPListFactsLine(const QByteArray &ALine, TFTPListEntry &AEntry)
{
    const qsizetype space = ALine.indexOf("; ");
    if (space < 0 || !ALine.left(space).contains('='))
        return false;
    // A line without a type fact is refused in the end, whatever else it holds.
    bool typed = false;
    AEntry.IsDirectory = false;
    AEntry.Size = -1;
    for (const QByteArray &fact : ALine.left(space).split(';')) {
        const qsizetype eq = fact.indexOf('=');
        if (eq <= 0)
            continue;
        const QByteArray name = fact.left(eq).toLower();
        const QByteArray value = fact.mid(eq + 1).toLower();
        if (name == "type") {
            typed = true;
            AEntry.IsDirectory = value == "dir" || value == "cdir" || value == "pdir" ||
                                 value.startsWith("os.unix=slink");
            // These stand for the listed folder itself and its parent, which are no entries of it.
            if (value == "cdir" || value == "pdir")
                return false;
        } else if (name == "size" && FTPListIsNumber(value)) {
            AEntry.Size = value.toLongLong();
        }
    }
    // Cut at the first "; ", so "type=file;size=12; a; b.txt" names "a; b.txt".
    AEntry.Name = ALine.mid(space + 2);
    return typed;
}

} // namespace

bool ParseFTPListLine(const QByteArray &ALine, TFTPListEntry &AEntry)
{
    QByteArray line = ALine;
    while (!line.isEmpty() && (line.back() == '\r' || line.back() == '\n'))
        line.chop(1);
    if (line.trimmed().isEmpty())
        return false;
    // The readers fill a local entry, since the fact-line reader changes it before it may refuse
    // the line; the caller's AEntry is written only on success.
    TFTPListEntry entry;
    const bool parsed = FTPListUnixLine(line, entry) || FTPListDosLine(line, entry) ||
                        FTPListFactsLine(line, entry);
    if (!parsed || entry.Name.isEmpty() || entry.Name == "." || entry.Name == "..")
        return false;
    AEntry = entry;
    return true;
}

QList<TFTPListEntry> ParseFTPListing(const QByteArray &AListing)
{
    QList<TFTPListEntry> entries;
    for (const QByteArray &line : AListing.split('\n')) {
        TFTPListEntry entry;
        if (ParseFTPListLine(line, entry))
            entries.append(entry);
    }
    return entries;
}
