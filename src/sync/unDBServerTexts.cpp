// The texts of the store that workstations write for each other.
#include "sync/unDBServerTexts.h"

namespace
{

bool TextsNameIsPlain(const QString &AName)
{
    if (AName.isEmpty() || AName == QLatin1String(".") || AName == QLatin1String(".."))
        return false;
    for (const QChar c : AName)
        if (c == u'/' || c == u'\\' || c == u':' || c.unicode() < 0x20 || c.unicode() == 0x7F)
            return false;
    return true;
}

// The lines of a text, without their line ends.
QList<QByteArray> TextsLines(const QByteArray &AText)
{
    QList<QByteArray> lines = AText.split('\n');
    for (QByteArray &line : lines)
        if (line.endsWith('\r'))
            line.chop(1);
    return lines;
}

} // namespace

bool DBServerCommitEntryValid(const TDBServerCommitEntry &AEntry)
{
    const QLatin1String extension = AEntry.Replace ? QLatin1String(".dax") : QLatin1String(".ts");
    return TextsNameIsPlain(AEntry.Name) && AEntry.Name.size() > extension.size() &&
           AEntry.Name.endsWith(extension, Qt::CaseSensitive);
}

QByteArray DBServerCommitText(const TDBServerCommit &ACommit)
{
    QByteArray text;
    for (const TDBServerCommitEntry &entry : ACommit)
        text += (entry.Replace ? "R\t" : "D\t") + entry.Name.toUtf8() + '\n';
    return text;
}

TDBServerCommit ParseDBServerCommit(const QByteArray &AText)
{
    TDBServerCommit commit;
    for (const QByteArray &line : TextsLines(AText)) {
        if (line.size() < 3 || line[1] != '\t' || (line[0] != 'R' && line[0] != 'D'))
            continue;
        const TDBServerCommitEntry entry{line[0] == 'R', QString::fromUtf8(line.mid(2))};
        if (DBServerCommitEntryValid(entry))
            commit.append(entry);
    }
    return commit;
}

QByteArray DBServerMergedText(const QStringList &ANames)
{
    return ANames.isEmpty() ? QByteArray() : (ANames.join(u'\n') + u'\n').toUtf8();
}

QStringList ParseDBServerMerged(const QByteArray &AText)
{
    QStringList names;
    for (const QByteArray &line : TextsLines(AText)) {
        const QString name = QString::fromUtf8(line);
        if (DBServerCommitEntryValid({false, name}))
            names.append(name);
    }
    return names;
}

QByteArray DBServerLockerLine(const QString &AMachineID, const QString &AUser,
                              const QString &AToken)
{
    return (AMachineID + u'.' + AUser + u'.' + AToken).toLatin1() + "\r\n";
}

QString DBServerLockerToken(const QByteArray &AContent)
{
    const QString line = QString::fromLatin1(AContent).trimmed();
    const qsizetype dot = line.lastIndexOf(u'.');
    // Blanks around the token are no part of it (the line is cut at its
    // last "." only).
    return dot < 0 ? QString() : line.mid(dot + 1).trimmed();
}

int DBServerRequestDays(const QByteArray &AContent)
{
    const qsizetype end = AContent.indexOf('\n');
    bool ok = false;
    const int days = AContent.left(end < 0 ? AContent.size() : end).trimmed().toInt(&ok);
    return ok ? days : DBServerRequestDefaultDays;
}
