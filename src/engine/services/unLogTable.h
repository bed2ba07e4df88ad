#pragma once
// The action log: the table "Log" records who did what to which record:
// every add, edit and delete posted by a table that logs its changes, and
// every login and logout. Each entry is written in the same transaction as
// the change it describes, so entries travel between workstations like any
// other data, and each entry knows the name of that transaction's file. From
// the log the user may undo actions: undoing removes the whole transaction
// file, and the entry stays in the log marked as cancelled.
//
//   RegisterLogTable();          // once, at start: the table and its writer
//   …
//   log->UndoActions({entry});   // asks, removes the file, reloads
#include "engine/tables/unTlmTable.h"

#include <QSet>

#include <functional>

class TTlmBooleanField;
class TTlmDataBase;
class TTlmEnumField;
class TTlmRefField;
class TTlmStringField;
class TTlmTableNameField;

// The action codes of the log.
enum : int {
    LogActionLogin = 1,
    LogActionAdded = 2,
    LogActionEdited = 5,
    LogActionDeleted = 8,
    LogActionUndo = 9, // deprecated: no longer written
    LogActionLogout = 10,
};

class TLogTable : public TTlmTable
{
public:
    TLogTable();
    ~TLogTable() override;
    QString ClassName() const override { return QStringLiteral("TLogTable"); }

    TTlmEnumField *UserAction() const { return FUserAction; }
    TTlmBooleanField *Cancelled() const { return FCancelled; }
    TTlmTableNameField *Table() const { return FTable; }
    TTlmStringField *TableDisplayName() const { return FTableDisplayName; }
    TTlmStringField *MachineID() const { return FMachineID; }
    TTlmRefField *ChangedRecord() const { return FChangedRecord; }
    TTlmStringField *Details() const { return FDetails; }
    TTlmStringField *Transaction() const { return FTransaction; }
    // The entries this workstation added in the open transaction.
    const TIDs &LogRecords() const { return FLogRecords; }

    int MaxRecordsPerFile() override { return 12000; }
    // The image of an action code (176 for codes without one).
    int GetImageIndexEx(int AAction);
    int CurrentImageIndex() override;
    TTlmTableColoring CurrentColoring(TTlmField *AField) override;
    TTlmFieldDynArray RecordLookFields() const override;
    // The caption of the current entry's window: date " в " time, then ", "
    // and the user, the table and the action, and " (отменено)" for a
    // cancelled entry.
    QString CurrentItemCaption();

    // Adds an entry (unless the session works in the administrator mode):
    // a record of the table when the log is in memory, otherwise an "Add"
    // action written straight into a transaction of its own priority.
    void AddRecord(int AAction, TTlmTable *ATable, const TID &AChangedRecord,
                   const QString &ADetails);

    // Undoes the transactions of the entries: every entry is checked first
    // (the first refusal raises and nothing is undone), the user confirms
    // the list of what will be undone, then the files go (on an account with
    // a server their ".delete" copies are made instead), memory is brought
    // back in step, and each entry is written again marked as cancelled.
    // False when the user declines.
    bool UndoActions(const TIDs &AEntries);

    // The user's undo rights ("All.UndoOwn" for own entries, "All.UndoOther"
    // for those of others); the user session installs it. Without one every
    // undo is allowed.
    using TUndoAccess = std::function<bool(bool AOwnEntry)>;
    static void SetUndoAccess(TUndoAccess AAccess);

    // The transaction file (name without folder) of the data folder that
    // added the entry, empty when there is none.
    QString FindEntryTransaction(const TID &AEntry);

    // An applied add or edit of an entry: its transaction is the applied
    // file (name without folder).
    void AfterApplyTransactionRecord(const QString &AFileName, const TTlmTransactionChanges *ATransaction,
                                     bool ADeleted, bool AEdited, bool AAdded) override;

protected:
    void CreateFields() override;
    void Create() override;
    void BeforeAddCreateDateTimeFields(QString &ANamePrefix, QString &ADateCaption,
                                       QString &ATimeCaption, TTlmFieldOptions &AOptions) override;
    void BeforeAddOwnerEmployeeField(QString &AName, QString &ACaption,
                                     TTlmFieldOptions &AOptions) override;
    void BeforeAddOwnerNameField(QString &AName, QString &ACaption,
                                 TTlmFieldOptions &AOptions) override;
    void BeforeAddOwnerPartnerField(QString &AName, QString &ACaption,
                                    TTlmFieldOptions &AOptions) override;

private:
    friend void LogTableTransactionSaved(const QString &AFileName);
    // Every entry of FLogRecords gets the written file's name.
    void TransactionSaved(const QString &AFileName);
    bool InMemory();
    void WriteEntryDirectly(int AAction, TTlmTable *ATable, const TID &AChangedRecord,
                            const QString &ADetails);
    QString UndoListText(const QStringList &AFiles);

    TTlmEnumField *FUserAction = nullptr;
    TTlmBooleanField *FCancelled = nullptr;
    TTlmTableNameField *FTable = nullptr;
    TTlmStringField *FTableDisplayName = nullptr;
    TTlmStringField *FMachineID = nullptr;
    TTlmRefField *FChangedRecord = nullptr;
    TTlmStringField *FDetails = nullptr;
    TTlmStringField *FTransaction = nullptr;
    // The last transaction file applied and its name without the folder,
    // and the entry of the name in the column (SetRepeatedText).
    QString FAppliedFile, FAppliedName;
    quint32 FAppliedEntry = 0;
    TIDs FLogRecords;
};

// The table variable of the log and its registration with the writer of the
// database's action log and the transaction-saved handler.
extern TTlmTable *LogTable;
constexpr TTlmTableOptions LogTableOptions{etoArchiving | etoNoCancel | etoUseAccessCanRestrictBy};
void RegisterLogTable();
// The database's writer of action-log entries and the transaction-saved
// handler (RegisterLogTable installs them).
void InstallLogTableHandlers();

// The time in a transaction file's name ("yyyymmdd_hhnnss…", GMT), 0 when
// the name holds none.
TDateTime TransactionFileGMTTime(const QString &AFileName);
