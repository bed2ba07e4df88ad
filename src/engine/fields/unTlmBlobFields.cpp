/*
 * Keeps one heap-allocated byte array per record in an object column and moves it in and out as
 * hexadecimal text. Setters for the current record end in SetAsStream, which puts the change calls
 * around StoreStream; column loading goes to StoreStream directly and reports nothing.
 * StoredStream and StoredHex read a record by index without preparing the access, which is left to
 * their callers. The column is made by the first non-empty write, and until then a null FValues
 * stands for a table in which no record has bytes.
 */
#include "engine/fields/unTlmBlobFields.h"

#include "base/knots/cuKnot.h"
#include "engine/storage/unColumns.h"
#include "engine/fields/unTlmFieldValues.h"

namespace
{

// Takes both letter cases, though BytesToHex writes capitals only. The -1 for any other character
// is what HexToBytes tests to refuse the whole text.
int HexDigit(QChar AChar)
{
    const char16_t c = AChar.unicode();
    if (c >= u'0' && c <= u'9')
        return c - u'0';
    if (c >= u'A' && c <= u'F')
        return c - u'A' + 10;
    if (c >= u'a' && c <= u'f')
        return c - u'a' + 10;
    return -1;
}

QString BytesToHex(const QByteArray &ABytes)
{
    return QString::fromLatin1(ABytes.toHex().toUpper());
}

} // namespace

bool HexToBytes(const QString &AText, QByteArray &ABytes)
{
    // Emptied before the first check, so both failure returns leave no bytes. Callers that ignore
    // the result rely on this: a bad text then reaches them as empty bytes, which clear the
    // record.
    ABytes.clear();
    if (AText.size() % 2 != 0)
        return false;
    // Decoded into a local array and handed over only when the last pair is good, so a bad digit
    // halfway gives no partial result. For "0AFF" the size is 4 / 2 = 2.
    QByteArray bytes(AText.size() / 2, Qt::Uninitialized);
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const int high = HexDigit(AText[2 * i]);
        const int low = HexDigit(AText[2 * i + 1]);
        if (high < 0 || low < 0)
            return false;
        // For "0AFF" the pairs give 0 * 16 + 10 = 10 and 15 * 16 + 15 = 255.
        bytes[i] = char(high * 16 + low);
    }
    ABytes = bytes;
    return true;
}

// ---------------------------------------------------------------- blob

TTlmCustomBlobField::~TTlmCustomBlobField()
{
    // The column was told to own its objects, so the streams still in it go with it. FValues is
    // null when nothing was ever stored, and deleting null does nothing.
    delete FValues;
}

const QByteArray *TTlmCustomBlobField::StoredStream(qint32 AIndex) const
{
    // A negative index means no record and reads like a record without bytes.
    return FValues && AIndex >= 0 ? FValues->Values(AIndex) : nullptr;
}

QString TTlmCustomBlobField::StoredHex(qint32 AIndex) const
{
    const QByteArray *bytes = StoredStream(AIndex);
    return bytes ? BytesToHex(*bytes) : QString();
}

void TTlmCustomBlobField::StoreStream(qint32 AIndex, const QByteArray &AValue)
{
    // An empty array is never put into the column: removal stores nullptr instead, so a non-null
    // pointer always means at least one byte. IsNull relies on that.
    if (AValue.isEmpty()) {
        if (FValues) {
            delete FValues->Values(AIndex);
            FValues->SetValues(AIndex, nullptr);
        }
        return;
    }
    if (!FValues) {
        FValues = FTable->DataTable()->AddObjectColumn<QByteArray>();
        FValues->SetOwnsObjects(true);
    }
    const QByteArray *old = FValues->Values(AIndex);
    // The copy is made before the old stream is deleted, so AValue may even refer to the stored
    // array itself.
    FValues->SetValues(AIndex, new QByteArray(AValue));
    delete old;
}

QByteArray TTlmCustomBlobField::AsStream()
{
    BeforeValueAccess();
    const QByteArray *bytes = StoredStream(ValueIndex());
    return bytes ? *bytes : QByteArray();
}

void TTlmCustomBlobField::SetAsStream(const QByteArray &AValue)
{
    // Announced before the index is read and before anything is stored; ValueChanged follows only
    // when StoreStream has run, so both early returns leave without it.
    ValueChanging();
    const qint32 index = ValueIndex();
    if (index < 0)
        return;
    if (AValue.isEmpty() && !StoredStream(index))
        return;
    StoreStream(index, AValue);
    ValueChanged();
}

qint64 TTlmCustomBlobField::StreamSize()
{
    BeforeValueAccess();
    const QByteArray *bytes = StoredStream(ValueIndex());
    return bytes ? bytes->size() : 0;
}

void TTlmCustomBlobField::SetAsHex(const QString &AText)
{
    QByteArray bytes;
    HexToBytes(AText, bytes);
    SetAsStream(bytes);
}

QString TTlmCustomBlobField::AsHex()
{
    BeforeValueAccess();
    return StoredHex(ValueIndex());
}

bool TTlmCustomBlobField::IsNull()
{
    BeforeValueAccess();
    return !StoredStream(ValueIndex());
}

TVariant TTlmCustomBlobField::AsVariant()
{
    return TextToVar(AsHex());
}

// Another blob field passes its bytes on as hexadecimal text, which SetAsHex turns back without
// loss; a source of any other kind takes the general way of TTlmField.
void TTlmCustomBlobField::Copy(TTlmCustomDataCell *ASource)
{
    if (auto *blob = dynamic_cast<TTlmCustomBlobField *>(ASource))
        SetAsHex(blob->AsHex());
    else
        TTlmField::Copy(ASource);
}

qint32 TTlmCustomBlobField::IndexOf(const TVariant &AValue, qint32 AFromIndex)
{
    BeforeAllValuesAccess();
    // Without the column every record is null, so the record at AFromIndex already matches an
    // empty value. Once the column exists the answer is -1, even if all streams have been removed
    // since.
    if (!FValues && RecordCount() > 0 && VarToText(AValue).isEmpty())
        return AFromIndex;
    return -1;
}

void TTlmCustomBlobField::WriteValue(TParamWriter &AOut)
{
    AOut.WriteStr(FieldName(), AsHex());
}

void TTlmCustomBlobField::LoadValueText(const QString *AText)
{
    SetAsHex(AText ? *AText : QString());
}

void TTlmCustomBlobField::WriteRecordValue(ByteWriter &AStream, QStringList &AStrings,
                                           TStringIndexLookup &AStringIndex, int &AWidth)
{
    AWidth = WriteStringPosition(AStream, AStrings, AStringIndex, AsHex());
}

void TTlmCustomBlobField::ReadRecordValue(ByteReader &AStream, int AWidth,
                                          const QStringList &AStrings)
{
    SetAsHex(ReadStringPosition(AStream, AWidth, AStrings));
}

void TTlmCustomBlobField::WriteColumnValues(ByteWriter &AStream,
                                            const TBooleanDynArray &ARecordsToSave,
                                            QStringList &AStrings, TStringIndexLookup &AStringIndex)
{
    BeforeAllValuesAccess();
    QStringList values;
    // A record without bytes adds an empty text, so the list keeps one entry for each selected
    // record and the order of the rows.
    for (qint32 index : SelectedRecords(ARecordsToSave))
        values.append(StoredHex(index));
    WriteIndexedStringValues(AStream, values, AStrings, AStringIndex);
}

void TTlmCustomBlobField::ReadColumnValues(ByteReader &AStream, const QStringList &AStrings,
                                           TVariantDynArray &AValues,
                                           const TBooleanDynArray &ARecordsToLoad,
                                           qint64 AExpectedCount)
{
    // Only hands the texts back in AValues; nothing is stored in the field here, unlike in
    // LoadColumnValues.
    AValues = ReadIndexedTextColumn(AStream, AStrings, ARecordsToLoad, AExpectedCount);
}

void TTlmCustomBlobField::LoadColumnValues(qint32 ABeginIndex, qint32 ACount,
                                           const TBooleanDynArray &ARecordsToLoad,
                                           const QStringList &AStrings, ByteReader &AStream)
{
    const QStringList values =
        ReadIndexedStringValues(AStream, AStrings, ExpectedBlockCount(ACount, ARecordsToLoad));
    // Each text goes to its own row, past the current record and without change reports. An empty
    // or unreadable text leaves bytes empty, and StoreStream then removes what the row had.
    ForEachLoadedEntry(values.size(), ABeginIndex, ARecordsToLoad, [&](qsizetype e, qint32 row) {
        QByteArray bytes;
        HexToBytes(values[e], bytes);
        StoreStream(row, bytes);
    });
}

bool TTlmCustomBlobField::SameValueAsRecord(qint32 AIndex)
{
    // Two records without bytes count as equal, since both give an empty text.
    return AsHex() == StoredHex(AIndex);
}

void TTlmCustomBlobField::AssignValueFromRecord(qint32 AIndex)
{
    SetAsHex(StoredHex(AIndex));
}

// ---------------------------------------------------------------- image

TTlmImageField::TTlmImageField(TTlmCustomFieldsContainer *AOwner, const QString &AFieldName,
                               const QString &ACaption, const TTlmFieldOptions &AOptions,
                               int AImageMaxWidth, int AImageMaxHeight)
    : TTlmCustomBlobField(AOwner, AFieldName, ACaption, AOptions), FImageMaxWidth(AImageMaxWidth),
      FImageMaxHeight(AImageMaxHeight)
{
}

TTlmImageField *AddImageField(TTlmCustomFieldsContainer *AOwner, const QString &AFieldName,
                              const QString &ACaption, int AImageMaxWidth, int AImageMaxHeight,
                              const TTlmFieldOptions &AOptions)
{
    return new TTlmImageField(AOwner, AFieldName, ACaption, AOptions, AImageMaxWidth,
                              AImageMaxHeight);
}
