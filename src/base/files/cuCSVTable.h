#pragma once
// Delimited text tables held in memory: TCSVTable is an owner tree whose subs
// are the records (TCSVRecord), each a list of text values. Reading joins the
// lines of a quoted value that spans several lines and can detect the
// separator; writing quotes what needs it.
//
//   TCSVTable t;
//   t.LoadFromFile(name, 0);            // 0: detect the separator
//   for (auto *r = t.FirstRecord(); r; r = r->NextRecord())
//       use(r->Values(0), r->Values(1));
#include "base/knots/cuNode.h"

#include <QStringConverter>
#include <QStringList>

class TCSVRecord : public TNode
{
public:
    // The empty text beyond the last value.
    QString Values(int AIndex) const;
    // Appends empty values until the index exists, then sets it.
    void SetValues(int AIndex, const QString &AValue);
    int ValueCount() const { return int(FValues.size()); }
    int AddValue(const QString &AValue);
    // Every value is empty (also when there are none).
    bool IsEmpty() const;

    // The record as one line: values quoted where they hold NUL, CR, LF, a
    // double quote or the separator; a lone empty value is written as "".
    QString AsText(QChar ASeparator) const;
    // Parses one line into the values (strict delimiter: only the separator
    // ends an unquoted value).
    void SetAsText(QChar ASeparator, QStringView ALine);

    TCSVRecord *NextRecord() const { return static_cast<TCSVRecord *>(NextSibling()); }
    TCSVRecord *PreviousRecord() const { return static_cast<TCSVRecord *>(PreviousSibling()); }

private:
    QStringList FValues;
};

class TCSVTable : public TNode
{
public:
    ~TCSVTable() override;

    TCSVRecord *Add();
    void Clear();
    int RecordCount() const { return int(SubCount()); }
    TCSVRecord *FirstRecord() const { return static_cast<TCSVRecord *>(FirstSub()); }
    TCSVRecord *LastRecord() const { return static_cast<TCSVRecord *>(LastSub()); }
    // The largest value count of any record.
    int FieldCount() const;
    bool IsEmptyColumn(int AIndex) const;

    // ASeparator 0: detected from the lines. AMaxRecordCount 0: no limit.
    // The file's encoding comes from its byte-order mark; without one it is
    // UTF-8 when the bytes are valid UTF-8, else Windows-1251. A file that
    // cannot be read raises.
    void LoadFromFile(const QString &AFileName, QChar ASeparator, int AMaxRecordCount = 0);
    void LoadFromStrings(QStringList &AStrings, QChar ASeparator, int AMaxRecordCount = 0);
    // Normalises the caller's lines first (see NormalizeStrings).
    void AddFromStrings(QStringList &AStrings, QChar ASeparator, int AMaxRecordCount = 0);
    void SaveToStrings(QStringList &AStrings, QChar ASeparator) const;
    // The lines with CR LF ends in the encoding, with its byte-order mark;
    // QStringConverter::System writes Windows-1251 without a mark. Replaces
    // the file atomically.
    void SaveToFile(const QString &AFileName, QChar ASeparator,
                    QStringConverter::Encoding AEncoding) const;

    // Drops empty lines and joins the lines of a quoted value that spans
    // several lines with CR LF; blank lines inside such a value are kept.
    static void NormalizeStrings(QStringList &AStrings);
    // ";", tab or ","; see the source for the rules.
    static QChar AutoDetectSeparator(const QStringList &AStrings);
};

// The lines of a text: split at CR LF, LF or CR, without a last empty line
// after a final line end.
QStringList SplitTextLines(const QString &AText);
