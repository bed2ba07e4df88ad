#pragma once
// Row sources over the records of a table: the field names and values of a
// row are the table's own macros of that record (CurrentFillMacros), so a
// block "{DETAILS.SUMM}" reads the macro SUMM of each record in turn.
//
//   macros->AddRows("DETAILS", TTableMacroRows::CreateCur(details, calc,
//                   [](const TID &ACalc) { return LinesOf(ACalc); }, false),
//                   "Состав начисления");
#include "base/values/cuPeriods.h"
#include "engine/tables/unMacros.h"
#include "engine/tables/unTlmTableDescriptors.h"

class TTlmReportTable;

// The identifiers of the rows for an owner record.
using TTableMacroRowsGetRecordsProc = std::function<TIDs(const TID &AOwner)>;

class TCustomTableMacroRows : public TMacroRows
{
public:
    ~TCustomTableMacroRows() override;

    // The read lock of the table around a walk.
    void BeginRead() override;
    void EndRead(TMacroCellRules *ARules = nullptr) override;
    // "#", "#+1", then the macro names of the table's records.
    void GetFieldNames(QStringList &ANames, QStringList *ACaptions = nullptr) override;
    // The table's field of that macro is active, readable and summed in
    // footers.
    bool CanSumm(const QString &AFieldName) override;
    // The sum over the rows as the field's footer text (Null: no value).
    QString GetSumm(const QString &AFieldName) override;

    // The macro names (prefixed) of the table's first record; none for an
    // empty table.
    virtual void GetTableMacroNames(TTlmTable *ATable, const QString &APrefix,
                                    QStringList *ACaptions, QStringList &ANames);
    virtual TTlmTable *GetTable() = 0;
    // The value of the macro of the table's current record; false when the
    // record has no such macro.
    virtual bool GetMacroValue(const QString &AFieldName, QString &AValue);

protected:
    TMacrosTarget OwnerTarget() const;
    TMacrosFillMode OwnerFillMode() const;

private:
    TTlmTable *FCachedForTable = nullptr;
    TID FCachedForRecord;
    std::unique_ptr<TMacros> FCachedMacros;
};

class TTableMacroRows : public TCustomTableMacroRows
{
public:
    // Rows over the given records in the given order.
    TTableMacroRows(TTlmTable *ATable, const TIDs &AIDs, bool AOwnTable);
    ~TTableMacroRows() override;
    // Rows over the records the procedure gives for the owner record; it is
    // called at most once, and never while the set only defines its macros.
    static std::unique_ptr<TTableMacroRows> CreateCur(TTlmTable *ATable, const TID &ARecordsOwner,
                                                      TTableMacroRowsGetRecordsProc AProc,
                                                      bool AOwnTable);

    TTlmTable *Table() const { return FTable; }
    const TIDs &IDs() const { return FIDs; }
    void SetIDs(const TIDs &AIDs) { FIDs = AIDs; }
    bool RecordLocated() const { return FRecordLocated; }

    void BeginRead() override;
    bool Eof() override { return FIndex >= FIDs.size(); }
    void First() override;
    void Next() override;
    QString GetValue(const QString &AFieldName) override;
    void GetTableMacroNames(TTlmTable *ATable, const QString &APrefix, QStringList *ACaptions,
                            QStringList &ANames) override;
    TTlmTable *GetTable() override { return FTable; }

private:
    void LoadRecords();

    TTlmTable *FTable;
    bool FOwnTable;
    TTableMacroRowsGetRecordsProc FOnGetRecords;
    TID FRecordsOwner;
    TIDs FIDs;
    bool FRecordLocated = false;
};

// Every record of a report table, built on first use (once however many
// blocks and counts read it) and freed with the source.
class TReportTableMacroRows : public TCustomTableMacroRows
{
public:
    // AReportTableClass makes a TTlmReportTable descendant.
    TReportTableMacroRows(TTlmTableCreator AReportTableClass, TDateTime AOnDate,
                          const TDatePeriod &AOnPeriod, const TDatePeriod &AOnCreatePeriod,
                          const TDatePeriod &AOnExecutePeriod);
    ~TReportTableMacroRows() override;

    TTlmTable *GetTable() override;
    bool Eof() override;
    void First() override;
    void Next() override;
    QString GetValue(const QString &AFieldName) override;

private:
    std::unique_ptr<TTlmReportTable> FTable;
    TTlmTableCreator FReportTableClass;
    TDateTime FOnDate;
    TDatePeriod FOnPeriod, FOnCreatePeriod, FOnExecutePeriod;
};
