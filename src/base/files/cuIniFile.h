#pragma once
// Settings files in the Windows INI form, read and written as the Windows
// profile functions do: section and key names compare ignoring case, values
// are kept raw (no quoting, no splitting at commas; a value standing in
// matching quotes loses them on reading), comments and unknown lines stay in
// the file. Every change reaches the disk at once, through an atomic
// replacement of the file; between BeginUpdate and EndUpdate the changes are
// collected and written once at the end.
#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

class TIniFile
{
public:
    // Reads the file when it exists: UTF-8 (with or without byte-order mark)
    // or UTF-16 with its byte-order mark; lines end in CR LF, LF or CR. The
    // file is written back in the encoding it was read in, with its
    // byte-order mark: lines not changed byte for byte with their own line
    // ends (also lines in another encoding), changed and new lines in the
    // file's encoding and with its first line end. A new file is UTF-8 with
    // LF line ends. The file is read guarded (cuGuardedFile, at most 16 MiB):
    // a refused file (a link, a pipe, too large) is logged and read as
    // empty, and it is never written: changes stay in memory, the file stays
    // as it is.
    explicit TIniFile(const QString &AFileName);
    ~TIniFile();
    TIniFile(const TIniFile &) = delete;
    TIniFile &operator=(const TIniFile &) = delete;

    const QString &FileName() const { return FFileName; }
    // Why the file was refused (the guarded read's message); empty when it
    // was read or did not exist.
    const QString &Refused() const { return FRefused; }

    QString ReadString(const QString &ASection, const QString &AKey, const QString &ADefault) const;
    // Line breaks in AValue become blanks (they would start new keys).
    void WriteString(const QString &ASection, const QString &AKey, const QString &AValue);
    // Decimal, or hexadecimal with "$" or "0x"; ADefault when not a number.
    int ReadInteger(const QString &ASection, const QString &AKey, int ADefault) const;
    void WriteInteger(const QString &ASection, const QString &AKey, int AValue);
    // Any integer but 0 is True; "1" and "0" are written.
    bool ReadBool(const QString &ASection, const QString &AKey, bool ADefault) const;
    void WriteBool(const QString &ASection, const QString &AKey, bool AValue);
    // Written in the regional format; read with "," or ".".
    double ReadFloat(const QString &ASection, const QString &AKey, double ADefault) const;
    void WriteFloat(const QString &ASection, const QString &AKey, double AValue);

    bool SectionExists(const QString &ASection) const;
    bool ValueExists(const QString &ASection, const QString &AKey) const;
    // The keys of a section in file order; all sections; "key=value" lines.
    void ReadSection(const QString &ASection, QStringList &AKeys) const;
    void ReadSections(QStringList &ASections) const;
    void ReadSectionValues(const QString &ASection, QStringList &AValues) const;
    void DeleteKey(const QString &ASection, const QString &AKey);
    void EraseSection(const QString &ASection);

    // Collects changes until the outermost EndUpdate writes them.
    void BeginUpdate();
    void EndUpdate();
    // Writes pending changes now.
    void UpdateFile();

private:
    struct TLine {
        QString Text;    // the line as it stands in the file
        QString Section; // the section it belongs to (lines before any: empty)
        QString Key;     // trimmed key of a "key=value" line, else empty
        bool IsHeader = false;
        QByteArray Raw;    // the bytes read from the file, without the line end
        QByteArray End;    // the line end read (empty for a last line without)
        bool Kept = false; // unchanged since read: written back as Raw
    };
    enum class TEncoding { Utf8, Utf16LE, Utf16BE };

    QByteArray Encoded(const QString &AText) const;

    void Load();
    void Changed();
    qsizetype FindKey(const QString &ASection, const QString &AKey) const;
    qsizetype FindHeader(const QString &ASection) const;

    QString FFileName;
    TEncoding FEncoding = TEncoding::Utf8;
    QByteArray FBom;      // the byte-order mark read, written back
    QByteArray FLineEnd;  // the line end of new lines, encoded
    QByteArray FTail;     // an odd last byte of a UTF-16 file
    QList<TLine> FLines;
    int FUpdateCount = 0;
    bool FDirty = false;
    QString FRefused;
};

// A value longer than one key can hold: AKey, then AKey + "2", AKey + "3", …
// joined without separator (ADefault when AKey is missing).
QString ReadLongIniString(const TIniFile &AIni, const QString &ASection, const QString &AKey,
                          const QString &ADefault);
// Writes AValue in pieces of at most 2000 characters under AKey, AKey + "2",
// …, and deletes the numbered keys left over from a longer value. An empty
// value deletes AKey and its continuation keys.
void WriteLongIniString(TIniFile &AIni, const QString &ASection, const QString &AKey,
                        const QString &AValue);
