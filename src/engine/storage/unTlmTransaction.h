#pragma once
// Transactions and transaction files. Every change a workstation makes to the
// tables of a database is collected in one transaction: a knot document whose
// root "Transaction" holds one child per action ("Orders.Add", "Orders.Edit",
// "Orders.Delete", each with the record's "ID" and the field values). The
// outermost end of the transaction writes it as one tree file in the data
// folder, named from the network-corrected GMT time, the char names of the
// changed tables and the machine identifier:
//
//   20261210_154512345{OL}A1F.ts
//
// The file is the only road by which changes reach the other workstations;
// the names sort by GMT time, and the char names in braces let a table skip
// the files that cannot concern it.
#include "base/values/cuDateTime.h"
#include "base/values/cuID.h"

#include <QString>

class QMutex;

#include <memory>
#include <optional>
#include <vector>

class TKnot;
class TKnotLineWriter;
class TParamWriter;
struct TTreeFileLimits;

// Priority of a transaction: a low one does not wake the synchronisation for
// an early upload.
enum TTlmTransactionPriority { etpNormal, etpLow };

// The program name and version written into every new transaction.
inline const QString TransactionAppName = QStringLiteral("Tellomar");
inline const QString TransactionAppVersion = QStringLiteral("8.39");

class TTlmTransaction
{
public:
    // Create: an empty document with the root "Transaction" (before loading).
    TTlmTransaction();
    // CreateNew: a transaction for new changes: a new identifier, and the root
    // params "DataBaseID", "AppName", "AppVersion" (each only when not empty)
    // and "ID".
    TTlmTransaction(const TID &ADataBaseID, const QString &AAppName, const QString &AAppVersion);
    ~TTlmTransaction();
    TTlmTransaction(const TTlmTransaction &) = delete;
    TTlmTransaction &operator=(const TTlmTransaction &) = delete;

    // The document. Actions written straight as text (TTransactionActionText)
    // become knots first; from then on the transaction writes knots.
    TKnot *Data() const;
    // Actions are still written straight as text: no action was written as
    // a knot and nobody asked for the document.
    bool WritesText() const { return FWritesText; }
    // The char names of the changed tables, each once, in the order of first use.
    const QString &CharNames() const { return FCharNames; }
    int CreatedInAppVersionMajor() const { return FCreatedInAppVersionMajor; }
    int CreatedInAppVersionMinor() const { return FCreatedInAppVersionMinor; }
    const TID &DataBaseID() const { return FDataBaseID; }
    const TID &TransactionID() const { return FTransactionID; }
    // The document holds at least one action.
    bool HasActions() const;
    // The number of actions (children of the root).
    int ActionCount() const;
    // Drops the actions after the first ACount and puts the char names back
    // (an atomic save that failed takes its actions out).
    void TruncateActions(int ACount, const QString &ACharNames);

    // Append the child table name + ".Add" / ".Edit" / ".Delete" with the
    // param "ID"; the caller writes the field values into the child returned.
    TKnot *WriteActionAdd(const QString &ATableName, const TID &AID);
    TKnot *WriteActionEdit(const QString &ATableName, const TID &AID);
    TKnot *WriteActionDelete(const QString &ATableName, const TID &AID);
    TKnot *WriteAction(const QString &ATableName, const QString &AAction, const TID &AID);
    // The deletion of a record: straight as text while WritesText.
    void WriteDelete(const QString &ATableName, const TID &AID);

    // Appends the char name unless the names already mention it by the
    // substring and letter rules of ContainsCharName; "L" is listed like any
    // other name (so a change of the O and L tables gives "OL").
    void AddTableCharNameUsed(const QString &ACharName);

    // Writes the document as a tree file, atomically. A failure is logged and
    // raised as EFileError with the localised "Can't save file" text, two line
    // breaks and the cause: a transaction that could not be written must not
    // pass for saved.
    void SaveToFile(const QString &AFileName) const;
    // The same as a new file that never replaces another: False when the
    // name is taken.
    bool CreateFile(const QString &AFileName) const;
    // The bytes of the file (made once for all the copies of a transaction);
    // failures raise as SaveToFile's do.
    QByteArray FileBytes() const;
    // Reads a tree file; takes "DataBaseID", "ID" and "AppVersion" (0.0 when
    // missing or not a version) from the root. Read errors propagate.
    void LoadFromFile(const QString &AFileName);

private:
    friend class TTransactionActionText;
    // The actions written as text become children of the document.
    void MakeKnots() const;
    void AppendParsedActions(const QString &AText) const;
    // The whole text of the document in text mode.
    QString Text() const;

    std::unique_ptr<TKnot> FData;
    // Text mode: the actions' lines, and where each starts.
    mutable QString FActionsText;
    mutable std::vector<qsizetype> FActionStarts;
    mutable bool FWritesText = true;
    // Where the action being written starts; -1 when none is.
    mutable qsizetype FOpenActionStart = -1;
    QString FCharNames;
    int FCreatedInAppVersionMajor = 0;
    int FCreatedInAppVersionMinor = 0;
    TID FDataBaseID;
    TID FTransactionID;
};

// One action written straight into a transaction's text while it
// WritesText: the element with its "ID", then the values through Params();
// Commit ends it. An action left without Commit leaves no trace, unless it is
// left by an exception.
class TTransactionActionText
{
public:
    TTransactionActionText(TTlmTransaction &ATransaction, const QString &ATableName,
                           const QString &AAction, const TID &AID);
    ~TTransactionActionText();
    TTransactionActionText(const TTransactionActionText &) = delete;
    TTransactionActionText &operator=(const TTransactionActionText &) = delete;

    TParamWriter &Params();
    void Commit();

private:
    TTlmTransaction &FTransaction;
    std::unique_ptr<TKnotLineWriter> FLine;
    int FUncaught;
    bool FCommitted = false;
};

// The text between the first "{" and the first "}"; False (and an empty
// result) when there is no "{" or the first "}" does not come after it.
bool ExtractBracedText(const QString &AText, QString &AResult);

// Whether the concatenated char names mention the char name: "L" (the action
// log's) always counts; a name of two or more characters counts as a
// substring; a one-letter name counts where its letter is last or followed by
// anything but a digit ("A" is in "AB" and "BA", not in "A1").
bool ContainsCharName(const QString &ACharNames, const QString &ACharName);

// A transaction file concerns a table when its name has no braced part or
// the braced part mentions the table's char name.
bool TransactionFileConcernsCharName(const QString &AFileName, const QString &ACharName);

// The names of the files of a data folder as QDir lists files (hidden ones
// too; a link unless it leads nowhere or to a folder; no pipe, socket or
// device), in the folder's own order; none when the folder cannot be read.
// One pass over the folder: an entry is looked at on its own only when it
// is a link or the folder does not tell its kind. An empty folder is the
// current one.
QStringList DataFolderFileNames(const QString &AFolder);

// The transaction files of a data folder (names without folder), in the
// order they are applied: by name. The second takes them from a listing of
// the folder (DataFolderFileNames) already made.
QStringList TransactionFileNames(const QString &AFolder);
QStringList TransactionFileNames(const QStringList &AFolderFiles);

// "yyyymmdd_hhnnsszzz" of the GMT time, "{", the char names, "}", the machine
// identifier, ".ts".
QString FormatTransactionFileName(TDateTime AGMTDateTime, const QString &ACharNames,
                                  const QString &AMachineID);
// The same from the network-corrected GMT clock and this workstation's
// machine identifier.
QString MakeTransactionFileName(const QString &ACharNames);

// Where the outermost end of a transaction writes it.
struct TTransactionFileTargets {
    QString DataPath;    // the data folder, with or without a trailing separator
    bool Upload = false; // the account has a server: also a ".upload" copy
    QString BackupsPath; // the "Backups" folder; empty when backups are off
};

// How the outermost end of a transaction names it (unTlmTransactionNaming).
struct TTransactionNaming {
    // The newest transaction name the workstation knows: the new name sorts
    // after it. Empty: the clock alone names it.
    QString After;
    // With an upload copy: the clock has not been checked, and the copy gets
    // a note of the moment of making and of CheckedAfter, the newest name a
    // checked clock made, to be named again before it goes up.
    bool Unchecked = false;
    QString CheckedAfter;
};

// Writes a transaction with at least one action: builds the name (after
// ANaming.After) and creates the file under it, never replacing a file (a
// name equal to the previous one written by this process, or held by a file
// already in the data folder, is built again to sort after it; a taken name
// is logged, as it means another workstation with the same identifier), logs
// "Save " + name, then the ".upload" copy (an existing one is an error),
// with the note of an unchecked clock before it, and the backup (its folder
// made when missing). Returns the name without folder. Errors propagate; the
// file written before a failing later step stays.
QString SaveTransactionFiles(const TTlmTransaction &ATransaction,
                             const TTransactionFileTargets &ATargets,
                             const TTransactionNaming &ANaming = {});
// Held while SaveTransactionFiles creates a transaction's ".upload" copy and
// its file: whoever holds it sees both of a new transaction's files or
// neither, so a copy without its file is one whose writer stopped between
// the two (nothing was committed).
QMutex &TransactionFilesLock();

// Reads one transaction file (its text may inflate to 64 MiB, and at most 200
// times its compressed size above 1 MiB). A file whose "DataBaseID" differs
// from a non-empty ADataBaseID belongs to another database: the error is
// logged, shown to the user (once a run per file) and nothing is returned. Other read errors propagate.
std::unique_ptr<TTlmTransaction> LoadTransactionFile(const TID &ADataBaseID,
                                                     const QString &AFileName);
// The check of LoadTransactionFile: False (logged and shown once a run per
// file) when the file's database identifier is not empty and differs from a
// non-empty ADataBaseID.
bool TransactionFileOfDataBase(const TID &ADataBaseID, const TID &AFileDataBaseID,
                               const QString &AFileName);
// The limits of a transaction file's text.
const TTreeFileLimits &TransactionFileTreeLimits();

// The largest transaction file the program reads or copies, compressed or
// not: 64 MiB.
constexpr qint64 MaxTransactionFileSize = qint64(64) << 20;
// The bytes of a transaction file, read guarded (cuGuardedFile): a file that
// is not a regular file or is larger than MaxTransactionFileSize raises
// EFileRefused before anything is read.
QByteArray ReadTransactionFileBytes(const QString &AFileName);
