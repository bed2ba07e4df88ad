#pragma once
// The watch of expiring person documents: guests staying (or about to) and
// employees whose passport, visa, stay limit, patent or medical certificate
// runs out within the lead time. It recomputes only when the clients,
// employees or order tables or the date changed, marks the warned persons in
// their two fields (writing only what changed, and clearing marks that no
// longer hold, also those of an earlier session) and shows the count on a
// notification icon whose click lists the persons.
#include "base/values/cuDateTime.h"
#include "base/values/cuID.h"
#include "shell/unViews.h"

#include <QHash>
#include <QList>
#include <QString>

#include <vector>

class IOrdersTable;
class IOrdersWithClientsTable;
class TCustomPersonsTable;
class TNotifyItem;
class TTlmTable;

constexpr int ModuleDocumentLimitsWatchView = 21;
// Sent to the view's listeners after every run that was due.
constexpr int PersonDocumentLimitsWatchNotify = 10;

// The documents that count for a person on a limit date.
struct TPersonDocumentLimits {
    QString Docs;           // the captions joined by ", "
    TDateTime NearDate = 0; // the earliest of their dates
    bool Counts() const { return !Docs.isEmpty(); }
};

// The current record of a clients or employees table against a limit: not
// counted when the record is not actual on the limit or the warning is put
// off past today; otherwise every set document dated on or before the limit.
TPersonDocumentLimits CheckPersonDocumentLimits(TCustomPersonsTable *APersons, TDateTime ALimit,
                                                TDateTime AToday);

struct TOrdersTableInfo {
    TTlmTable *Table = nullptr;
    IOrdersTable *OrdersTable = nullptr;
    IOrdersWithClientsTable *OrdersWithClientsTable = nullptr;
    int TableVersion = -1;
    // The guests of the working orders with each order's end (0: none).
    TIDs WorkingClients;
    QList<TDateTime> WorkingClientsDates;
    int WorkingClientsVersion = -1;
    // Where each guest's entries are.
    QHash<TID, QList<int>> WorkingClientsIndex;
};

class TPersonDocumentLimitsWatchView : public TView
{
public:
    ~TPersonDocumentLimitsWatchView() override;

    void Create() override;
    void FillAccessItems(TAccessItems &AItems) override;
    void CreateNodes() override;
    void FirstTimer() override;
    void SeldomTimer() override;

    // One run: nothing when neither table is due.
    void Process();
    void ShowWarnPersonsInNewTabs();

    TDateTime LimitDate() const { return FLimitDate; }
    const TIDs &WarnClients() const { return FWarnClients; }
    const TIDs &WarnEmployees() const { return FWarnEmployees; }
    TNotifyItem *NotifyItem() const { return FNotifyItem; }
    // Runs that were due, and person records written, since the view was made.
    int RunCount() const { return FRunCount; }
    int WriteCount() const { return FWriteCount; }

private:
    void BuildWorkingClients(TOrdersTableInfo &AInfo);
    bool HasWorkingOrder(TCustomPersonsTable *AClients, const TID &AClient, TDateTime AToday);
    void CheckPersons(TCustomPersonsTable *ATable, TIDs &AWarned, bool AClients, TDateTime AToday);

    TDateTime FLimitDate = 0;
    std::vector<TOrdersTableInfo> FOrdersTables;
    int FClientsVersion = -1;
    int FEmployeesVersion = -1;
    TIDs FWarnClients;
    TIDs FWarnEmployees;
    TNotifyItem *FNotifyItem = nullptr;
    int FRunCount = 0;
    int FWriteCount = 0;
};

void RegisterPersonDocumentLimitsWatchView();
