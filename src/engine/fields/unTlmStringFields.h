#pragma once
// Text fields: one string per record; an empty text is the null value. The
// text column is created at the first non-empty text stored (a shared-string
// column with foDuplicatedValues; comparing without case with
// foNoCaseSensitive), so a field that never held a text keeps no storage.
#include "engine/fields/unTlmField.h"
#include "engine/storage/unColumns.h"

#include <functional>
#include <memory>
#include <optional>
#include <vector>

// The storage base of every field kept as text (also references).
class TTlmCustomStringBasedField : public TTlmField
{
public:
    using TTlmField::TTlmField;
    ~TTlmCustomStringBasedField() override;
    QString ClassName() const override { return QStringLiteral("TTlmCustomStringBasedField"); }

    // The column, nullptr while every text is empty.
    TCustomStringColumn *Values() const { return FValues; }

    bool IsNull() override;
    void Clear() override { SetStringValue(QString()); }
    // Null for an empty text.
    TVariant AsVariant() override;
    void SetAsVariant(const TVariant &AValue) override;
    using TTlmField::Copy;
    // A source of the same class gives its raw text.
    void Copy(TTlmCustomDataCell *ASource) override;
    qint32 IndexOf(const TVariant &AValue, qint32 AFromIndex) override;
    qint32 IndexOfString(const QString &AValue, qint32 AFromIndex);
    // Hands every stored text to AProc, in record order (one pass over the
    // column, for callers that gather the texts into a set).
    void ForEachStoredText(const std::function<void(const QString &AText)> &AProc);

    void WriteValue(TParamWriter &AOut) override;
    void LoadValueText(const QString *AText) override;
    void LoadValueView(QStringView AText) override;
    // SetStringValue of a text given again and again (each log entry a
    // transaction file brings gets its name): AEntry, kept by the caller
    // from call to call (0 at first), spares looking the text up in the
    // column each time.
    void SetRepeatedText(const QString &AText, quint32 &AEntry);
    bool MissingValueKeepsEmpty() const override { return true; }
    void WriteRecordValue(ByteWriter &AStream, QStringList &AStrings,
                          TStringIndexLookup &AStringIndex, int &AWidth) override;
    void ReadRecordValue(ByteReader &AStream, int AWidth, const QStringList &AStrings) override;
    void WriteColumnValues(ByteWriter &AStream, const TBooleanDynArray &ARecordsToSave,
                           QStringList &AStrings, TStringIndexLookup &AStringIndex) override;
    // The table straight from the column's text store.
    void WriteColumnBlock(const TTlmSavedRecords &ARecords, TTlmFieldBlockOutput &AOut) override;
    qint64 StoredTextBytes(const TTlmSavedRecords &ARecords) override;
    void ReadColumnValues(ByteReader &AStream, const QStringList &AStrings,
                          TVariantDynArray &AValues, const TBooleanDynArray &ARecordsToLoad,
                          qint64 AExpectedCount = AnyColumnCount) override;
    void LoadColumnValues(qint32 ABeginIndex, qint32 ACount, const TBooleanDynArray &ARecordsToLoad,
                          const QStringList &AStrings, ByteReader &AStream) override;
    void LoadColumnBlock(qint32 ABeginIndex, qint32 ACount, const TBooleanDynArray &ARecordsToLoad,
                         TTlmFieldBlockData &ABlock) override;
    bool SameValueAsRecord(qint32 AIndex) override;
    void AssignValueFromRecord(qint32 AIndex) override;
    void PrepareColumnLoad() override;
    void TrimLoadedColumns() override;
    bool CanLoadInParallel() const override { return StoresTextsAsRead(); }
    // Reads the block's text indexes and the places of its table's texts.
    TBlockPreparer BlockPreparer() const override;

    // ---- whole passes (after PrepareWholePass): a record's text by row
    QString TextAt(qint32 ARow) const { return StoredText(ARow); }
    // The column of the stored texts (nullptr before there is one): a
    // record's entry in it names its text while the column's store
    // generation stays.
    const TStringColumn *StoredColumn() const
    {
        return static_cast<const TStringColumn *>(FValues);
    }
    // For a field looked up through references (TTlmFieldLookup::TextByRow):
    // the text its Value gives record ARow, read by row without moving the
    // current record of either table: the kept value when it is current,
    // else the looked-up one, left unkept. False (AOut untouched) when the
    // field cannot be read so; the caller reads the current record then.
    bool LookedUpTextAt(qint32 ARow, QString &AOut);
    bool IsEmptyAt(qint32 ARow) const;

protected:
    // Whether the kind keeps a decoded block's texts pending: the block's
    // text table stays as its UTF-8 bytes, and a record's text is entered
    // into the column when the record is first read or changed (each text
    // of the table once). Only for kinds whose texts TransformView gives and
    // that have no hook after storing.
    virtual bool KeepsTextsPending() const { return false; }
    bool KeepsBlocksPending() const override { return KeepsTextsPending(); }
    void KeepBlockPending(qint32 ABeginIndex, qint32 ACount, const TBooleanDynArray &ARecordsToLoad,
                          TTlmFieldBlockData &ABlock) override;
    qint32 LastPendingIndex() const override;
    void LoadPendingValue(qint32 AIndex) override;
    void LoadPendingValues() override;
    void ClearPendingValues() override;
    // Whether texts are stored as the block holds them (no transformation,
    // no hook after storing): then blocks are decoded straight into the
    // column.
    virtual bool StoresTextsAsRead() const { return true; }
    // A hook after a text was stored at a record.
    virtual void ValueStored(qint32 AIndex) {}
    // Applied to every text before it is stored.
    virtual void TransformValue(QString &AText) {}
    // TransformValue on a view, where the kind can tell the stored text
    // without making one; false where it cannot.
    virtual bool TransformView(QStringView &AText) const { return StoresTextsAsRead(); }
    // The current record's text (after BeforeValueAccess).
    QString GetStringValue();
    // The stored text of a record, without any protocol.
    QString StoredText(qint32 AIndex) const
    {
        if (!FValues || AIndex < 0 || AIndex >= FValues->Count())
            return QString();
        return static_cast<const TStringColumn *>(FValues)->TextAt(AIndex);
    }
    // The writer of every text-based field (an aggregate passes the text on
    // to its set-value field).
    void SetStringValue(QString AText);

private:
    struct TPendingTexts;
    struct TPendingTextsDeleter {
        void operator()(TPendingTexts *ABlock) const;
    };
    using TPendingBlocks = std::vector<std::unique_ptr<TPendingTexts, TPendingTextsDeleter>>;
    void CreateColumn();
    // The current record's text becomes AText (transformed already).
    void StoreText(QStringView AText);
    // Stores the pending text of a row of the block (ARow within it, still
    // pending).
    void StorePendingText(TPendingTexts &ABlock, qint32 ARow);
    // Stores every pending text of the block at once, as a block decoded
    // whole stores them: each text still wanted entered once, in the
    // table's order and into room made for them all, then the rows.
    void StorePendingBlock(TPendingTexts &ABlock);
    // Enters a text of a pending table into the column as a block decoded
    // whole enters it; its entry.
    quint32 EnterPendingText(QByteArrayView AUtf8);
    // Frees a block whose texts are all stored; after the last one the
    // column gives back its room and shares its repeated texts, as after a
    // load decoded whole.
    void PendingBlockStored(TPendingBlocks::iterator AIt);
    // AAddText(i) enters text i of the block's table into the column.
    // AIndexesRead: the indexes are in AIndexes already (read ahead of need),
    // with whether every text is empty.
    template <class AddText>
    void LoadTextsDirectly(qint32 ABeginIndex, qint32 ACount, const TBooleanDynArray &ARecordsToLoad,
                           ByteReader &AStream, qsizetype ATableSize, TBigArray<quint32> &AIndexes,
                           TBigArray<quint32> &AEntryOf, AddText AAddText,
                           std::optional<bool> AIndexesRead = std::nullopt);
    TCustomStringColumn *FValues = nullptr;
    // The blocks whose texts are pending, in the order of their rows.
    TPendingBlocks FPendingTexts;
};

class TTlmCustomStringField : public TTlmCustomStringBasedField
{
public:
    using TTlmCustomStringBasedField::TTlmCustomStringBasedField;
    QString ClassName() const override { return QStringLiteral("TTlmCustomStringField"); }

    QString Value() { return GetStringValue(); }
    void SetValue(const QString &AValue) { SetStringValue(AValue); }

    // With foPassword as many "*" as the password has characters.
    QString AsDisplayText(TTlmDisplayValueOptions AOptions = {}) override;
    // In the table's user-data group: the display text.
    TVariant AsDisplayVariant() override;
    // Typed text: through TransformEditingString.
    void SetAsDisplayVariant(const TVariant &AValue) override;
    // The edit transformations of the options (upper and lower case, trims,
    // double and all spaces), in that order; an empty text stays empty.
    QString TransformEditingString(const QString &AValue) const;

protected:
    bool KeepsTextsPending() const override { return true; }
};

class TTlmStringField : public TTlmCustomStringField
{
public:
    using TTlmCustomStringField::TTlmCustomStringField;
    QString ClassName() const override { return QStringLiteral("TTlmStringField"); }

    // 0: no limit; longer texts are stored cut.
    int MaxLength() const { return FMaxLength; }
    void SetMaxLength(int AValue) { FMaxLength = AValue; }
    // Values offered in the field's editor.
    const QStringList &PredefinedValues() const { return FPredefinedValues; }
    void AddPredefinedValue(const QString &AValue) { FPredefinedValues.append(AValue); }
    void ClearPredefinedValues() { FPredefinedValues.clear(); }

protected:
    bool StoresTextsAsRead() const override;
    void TransformValue(QString &AText) override;
    bool TransformView(QStringView &AText) const override;

private:
    int FMaxLength = 0;
    QStringList FPredefinedValues;
};

class TTlmMemoField : public TTlmCustomStringField
{
public:
    using TTlmCustomStringField::TTlmCustomStringField;
    QString ClassName() const override { return QStringLiteral("TTlmMemoField"); }
};

// A list of words kept as strict delimited text (items holding a comma or a
// quote are quoted).
class TTlmCommaSeparatedStringField : public TTlmCustomStringBasedField
{
public:
    using TTlmCustomStringBasedField::TTlmCustomStringBasedField;
    QString ClassName() const override { return QStringLiteral("TTlmCommaSeparatedStringField"); }

    QStringList Value();
    // An empty list clears.
    void SetValue(const QStringList &AValue);
    QString ValueStr() { return GetStringValue(); }
    void SetValueStr(const QString &AValue) { SetStringValue(AValue); }
};

class TTlmPhoneField : public TTlmCustomStringField
{
public:
    using TTlmCustomStringField::TTlmCustomStringField;
    QString ClassName() const override { return QStringLiteral("TTlmPhoneField"); }

    // When set and False for a record, the stored number lacks its country code.
    TTlmBooleanField *FullSpecifiedField() const { return FFullSpecifiedField; }
    void SetFullSpecifiedField(TTlmBooleanField *AField) { FFullSpecifiedField = AField; }
    // The stored number; "+7 " and spaced groups when it lacks its country
    // code; for template macros of the designated account in the "8" form.
    QString AsDisplayText(TTlmDisplayValueOptions AOptions = {}) override;
    // The display text as "+" and digits.
    QString AsStrongPhoneNumber();

    // The account whose macro values write phones with "8" and spaces.
    static void SetMacroPhoneAccount(const QString &AAccount);
    static QString MacroPhoneAccount();

private:
    TTlmBooleanField *FFullSpecifiedField = nullptr;
};

class TTlmTableNameField : public TTlmCustomStringField
{
public:
    using TTlmCustomStringField::TTlmCustomStringField;
    QString ClassName() const override { return QStringLiteral("TTlmTableNameField"); }

    // The class that limits the choice; nullptr for any table.
    TTlmTableClass RootTableClass() const { return FRootTableClass; }
    void SetRootTableClass(TTlmTableClass AValue) { FRootTableClass = AValue; }
    // The database's table of the stored name, nullptr when none.
    TTlmFieldHostTable *ValueTable();
    // The table's name; nullptr clears.
    void SetValueTable(TTlmFieldHostTable *ATable);

private:
    TTlmTableClass FRootTableClass = nullptr;
};
