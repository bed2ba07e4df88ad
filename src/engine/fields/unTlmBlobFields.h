#pragma once
// Blob fields: a byte stream per record (pictures, documents). A record
// without bytes is null. Everywhere values leave memory (knots, rows, column
// blocks, Variants) the bytes travel as upper-case hexadecimal text, two
// characters a byte; a text that is not whole hexadecimal pairs clears the
// field.
#include "engine/fields/unTlmField.h"

#include <QByteArray>

template <class T> class TObjectColumn;

class TTlmCustomBlobField : public TTlmField
{
public:
    using TTlmField::TTlmField;
    ~TTlmCustomBlobField() override;
    QString ClassName() const override { return QStringLiteral("TTlmCustomBlobField"); }

    // The current record's bytes (empty without any).
    QByteArray AsStream();
    // Stores a copy of the bytes; empty bytes remove the record's stream
    // (reporting a change only when it had one).
    void SetAsStream(const QByteArray &AValue);
    qint64 StreamSize();
    // An empty text clears; a text of whole hexadecimal pairs stores its bytes;
    // any other text clears.
    void SetAsHex(const QString &AText);
    QString AsHex();

    bool IsNull() override;
    void Clear() override { SetAsStream(QByteArray()); }
    // The hexadecimal text, Null without bytes.
    TVariant AsVariant() override;
    void SetAsVariant(const TVariant &AValue) override { SetAsHex(VarToText(AValue)); }
    using TTlmField::Copy;
    // A blob source gives its hexadecimal text.
    void Copy(TTlmCustomDataCell *ASource) override;
    // Stored streams are never searched: AFromIndex only for an empty value
    // while no record has bytes, else -1.
    qint32 IndexOf(const TVariant &AValue, qint32 AFromIndex) override;

    void WriteValue(TParamWriter &AOut) override;
    void LoadValueText(const QString *AText) override;
    void WriteRecordValue(ByteWriter &AStream, QStringList &AStrings,
                          TStringIndexLookup &AStringIndex, int &AWidth) override;
    void ReadRecordValue(ByteReader &AStream, int AWidth, const QStringList &AStrings) override;
    void WriteColumnValues(ByteWriter &AStream, const TBooleanDynArray &ARecordsToSave,
                           QStringList &AStrings, TStringIndexLookup &AStringIndex) override;
    void ReadColumnValues(ByteReader &AStream, const QStringList &AStrings,
                          TVariantDynArray &AValues, const TBooleanDynArray &ARecordsToLoad,
                          qint64 AExpectedCount = AnyColumnCount) override;
    void LoadColumnValues(qint32 ABeginIndex, qint32 ACount, const TBooleanDynArray &ARecordsToLoad,
                          const QStringList &AStrings, ByteReader &AStream) override;
    bool SameValueAsRecord(qint32 AIndex) override;
    void AssignValueFromRecord(qint32 AIndex) override;

    // ---- whole passes (after PrepareWholePass): a record's bytes by row
    QByteArray StreamAt(qint32 ARow) const
    {
        const QByteArray *bytes = StoredStream(ARow);
        return bytes ? *bytes : QByteArray();
    }

private:
    // The stored bytes of a record, nullptr for none.
    const QByteArray *StoredStream(qint32 AIndex) const;
    QString StoredHex(qint32 AIndex) const;
    // Stores without change reports; empty bytes remove.
    void StoreStream(qint32 AIndex, const QByteArray &AValue);

    TObjectColumn<QByteArray> *FValues = nullptr;
};

class TTlmImageField : public TTlmCustomBlobField
{
public:
    TTlmImageField(TTlmCustomFieldsContainer *AOwner, const QString &AFieldName,
                   const QString &ACaption, const TTlmFieldOptions &AOptions,
                   int AImageMaxWidth = 0, int AImageMaxHeight = 0);
    QString ClassName() const override { return QStringLiteral("TTlmImageField"); }

    // The size limits that editors apply to pictures.
    int ImageMaxWidth() const { return FImageMaxWidth; }
    int ImageMaxHeight() const { return FImageMaxHeight; }

private:
    int FImageMaxWidth;
    int FImageMaxHeight;
};

// The image field of a container, as its other field kinds are added.
TTlmImageField *AddImageField(TTlmCustomFieldsContainer *AOwner, const QString &AFieldName,
                              const QString &ACaption, int AImageMaxWidth, int AImageMaxHeight,
                              const TTlmFieldOptions &AOptions = {});

// Whole hexadecimal pairs into bytes; false (and no bytes) for an odd length
// or a character that is no hexadecimal digit.
bool HexToBytes(const QString &AText, QByteArray &ABytes);
