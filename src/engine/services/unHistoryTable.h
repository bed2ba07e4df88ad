#pragma once
// The history of a record: the action-log entries of the record being edited
// (who added, changed or deleted it and when, with the details of each
// change), gathered into an independent table that the history tab of the
// record window lists, and the undo of selected entries from there.
//
//   THistoryCore history;
//   history.Initialize(orders, {order, boundOrder});
//   if (history.SetFormShowing(true))   // never filled, or the log changed
//       history.Fill();                 // the tab does it a moment later
//   history.Undo(selectedEntries);
#include "engine/tables/unTlmTable.h"

#include <functional>
#include <memory>

class TLogTable;
class TTlmBooleanField;
class TTlmDateTimeFields;
class TTlmEnumField;
class TTlmLookupField;
class TTlmStringField;

// The entries of one record's history: fields named and captioned as those of
// the log they come from.
class THistoryTable : public TTlmTable
{
public:
    // The log whose fields the history copies; CreateIndependent follows.
    explicit THistoryTable(TLogTable *ALog);
    QString ClassName() const override { return QStringLiteral("THistoryTable"); }

    TTlmDateTimeFields *DateTime() const { return FDateTime; }
    TTlmEnumField *UserAction() const { return FUserAction; }
    TTlmBooleanField *Cancelled() const { return FCancelled; }
    // nullptr when the log has no such field.
    TTlmLookupField *UserEmployee() const { return FUserEmployee; }
    TTlmLookupField *UserPartner() const { return FUserPartner; }
    TTlmStringField *User() const { return FUser; }
    TTlmStringField *Details() const { return FDetails; }
    TTlmStringField *Transaction() const { return FTransaction; }

    // The log's image of the entry's action.
    int CurrentImageIndex() override;
    // A cancelled entry reads as deleted.
    TTlmTableColoring CurrentColoring(TTlmField *AField) override;

protected:
    void CreateFields() override;

private:
    TLogTable *FLog;
    TTlmDateTimeFields *FDateTime = nullptr;
    TTlmEnumField *FUserAction = nullptr;
    TTlmBooleanField *FCancelled = nullptr;
    TTlmLookupField *FUserEmployee = nullptr;
    TTlmLookupField *FUserPartner = nullptr;
    TTlmStringField *FUser = nullptr;
    TTlmStringField *FDetails = nullptr;
    TTlmStringField *FTransaction = nullptr;
};

// The part of the history tab that needs no window: which records, whether a
// fill is due, the fill, and the undo.
class THistoryCore
{
public:
    THistoryCore();
    ~THistoryCore();
    THistoryCore(const THistoryCore &) = delete;
    THistoryCore &operator=(const THistoryCore &) = delete;

    // The edited record's table and the identifiers whose history is shown.
    // The log of the table's database is held loaded from here on; a table
    // whose database keeps no log has no history.
    void Initialize(TTlmTable *ATable, const TIDs &ARecords);
    TTlmTable *Table() const { return FTable; }
    const TIDs &Records() const { return FRecords; }
    // nullptr before Initialize or without a log.
    TLogTable *Log() const { return FLog; }
    THistoryTable *History() const { return FHistory.get(); }

    bool FormShowing() const { return FFormShowing; }
    // Setting the same value again does nothing. Answers whether the tab
    // should fill the history now (shown, and never filled or the log changed
    // since).
    bool SetFormShowing(bool AValue);
    bool NeedsFill() const;
    // Only while showing: under the progress window, the history is emptied
    // and refilled with the entries that added, edited, deleted or undid one
    // of the records of exactly this table; logins and logouts never count.
    void Fill();
    // The log's version at the last fill, -1 before the first.
    int DataVersion() const { return FDataVersion; }

    // The user may undo entries ("All.UndoOwn" or "All.UndoOther").
    bool CanUndo() const;
    // OnBeforeUndo, then the log's undo of the entries; after an undo OnUndo,
    // or without one the advice to close the record window unchanged. False
    // when the user declined.
    bool Undo(const TIDs &AEntries);
    std::function<void()> OnBeforeUndo;
    std::function<void()> OnUndo;

private:
    TTlmTable *FTable = nullptr;
    TIDs FRecords;
    TLogTable *FLog = nullptr;
    std::unique_ptr<THistoryTable> FHistory;
    int FDataVersion = -1;
    bool FFormShowing = false;
};
