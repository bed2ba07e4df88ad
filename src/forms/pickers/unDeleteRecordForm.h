#pragma once
// The question asked before records that other tables may refer to are
// deleted: delete them, or mark them no longer actual after a last day.
// While any record of another table refers to them, deleting is not offered;
// "Найти ссылки" lists the referring records. The dialog deletes nothing.
#include "base/values/cuID.h"
#include "controls/layout/baWrappedForm.h"
#include "engine/tables/unTlmTable.h"

#include <functional>

class THyperlinkWrap;
class TTlmCustomDataBase;

// One record per referring record (its identifier the referring record's),
// made for one search.
class TRecordLinksTable : public TTlmTable
{
public:
    TTlmIntegerField *RecImageIndex = nullptr;
    TTlmTableNameField *Table = nullptr;
    TTlmStringField *TableDisplayName = nullptr;
    TTlmStringField *RecName = nullptr;

    static constexpr int LinksImageIndex = 35;

    int CurrentImageIndex() override;
    // The table of the current referring record; nullptr when it is gone.
    TTlmTable *CurrentLinkedTable();
    // Opens the current referring record in its table's edit window, once
    // (through the grid's record opener); false when there is none to open
    // it in.
    bool OpenCurrentLink();
    // The database of the referring tables.
    void SetLinkedDataBase(TTlmCustomDataBase *ADataBase) { FLinkedDataBase = ADataBase; }

protected:
    void CreateFields() override;

private:
    TTlmCustomDataBase *FLinkedDataBase = nullptr;
};

// One referring record.
struct TDeleteRecordLink {
    TTlmTable *Table = nullptr;
    TID Record;
};

// Whether any table of ATable's database refers to one of the records; a
// record that refers to one of the records and is one of them does not count.
bool DeleteRecordLinksExist(TTlmTable *ATable, const TIDs &ARecords);
// Every record of every table that refers to one of the records, the records
// themselves included when they refer to each other; false when the progress
// session was cancelled meanwhile.
bool DeleteRecordFindLinks(TTlmTable *ATable, const TIDs &ARecords,
                           QList<TDeleteRecordLink> &ALinks);
// Fills the links table (inside one update) from the links found.
void FillLinksTable(TRecordLinksTable *ALinksTable, const QList<TDeleteRecordLink> &ALinks);

// Shows the links table; the grid's window installs it (the list is not shown
// while none is installed).
using TDeleteRecordShowLinksProc = std::function<void(TRecordLinksTable *ALinks)>;
void SetDeleteRecordShowLinks(TDeleteRecordShowLinksProc AProc);

class TDeleteRecordForm1 : public TWrappedForm
{
public:
    TDeleteRecordForm1(TTlmTable *ATable, const TIDs &ARecordsToDelete);

    TRadioButtonWrap *InactualButton() const { return FInactual; }
    TRadioButtonWrap *DeleteButton() const { return FDelete; }
    TEditWrap *DateEdit() const { return FDate; }
    THyperlinkWrap *FindLinksLink() const { return FFindLinks; }
    bool DeleteChosen() const { return FDeleteChosen; }
    TDateTime LastActualDate() const { return FLastActualDate; }

    // Enables "Удалить" by the links and checks "Считать неактуальной" when
    // "Удалить" is no longer possible.
    void CheckLinks();
    // "Найти ссылки": lists the referring records; nothing when cancelled.
    void FindLinks();

    static constexpr int ProgressRecordCount = 100;

protected:
    void DoOK() override;

private:
    TRadioButtonWrap *FInactual = nullptr;
    TEditWrap *FDate = nullptr;
    TRadioButtonWrap *FDelete = nullptr;
    THyperlinkWrap *FFindLinks = nullptr;
    TTlmTable *FTable;
    TIDs FRecordsToDelete;
    bool FDeleteChosen = false;
    TDateTime FLastActualDate = 0;
};

// True when confirmed; ADelete then tells deleting from marking the records
// not actual, with the last actual day in ALastActualDate.
bool DeleteRecordFormExecute(TTlmTable *ATable, const TIDs &ARecords, bool &ADelete,
                             TDateTime &ALastActualDate);
