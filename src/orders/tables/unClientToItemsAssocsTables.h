#pragma once
// The guests-to-places dialog's data: on the left every place of the order's
// items (an item of one place or none gives one row without a place number),
// on the right the guests; assigning pairs a place with a guest. The guests'
// assignments (TClientToItemsAssocs) belong to the caller and are changed in
// place; the tables only show them.
#include "base/values/cuID.h"
#include "engine/tables/unTlmTable.h"
#include "orders/tables/unOrdersTable.h"

#include <QList>
#include <QPair>

class TTlmIntegerField;
class TTlmLookupField;
class TTlmStringField;

// The place rows: item, place (0 for none), the guest shown on it and the
// sort text (the guest's name, free places last).
class TLeftAssocsTable : public TTlmTable
{
public:
    QString ClassName() const override { return QStringLiteral("TLeftAssocsTable"); }
    TTlmLookupField *Item() const { return FItem; }
    TTlmIntegerField *Place() const { return FPlace; }
    TTlmLookupField *Client() const { return FClient; }
    TTlmStringField *Sort() const { return FSort; }
    // Shows AClient on the current row (in edit) and sets its sort text.
    void SetCurrentClient(const TID &AClient);

protected:
    void CreateFields() override;

private:
    TTlmLookupField *FItem = nullptr;
    TTlmIntegerField *FPlace = nullptr;
    TTlmLookupField *FClient = nullptr;
    TTlmStringField *FSort = nullptr;
};

// The guest rows: the guest and the index of its entry in the caller's list.
class TRightAssocsTable : public TTlmTable
{
public:
    QString ClassName() const override { return QStringLiteral("TRightAssocsTable"); }
    TTlmLookupField *Client() const { return FClient; }
    TTlmIntegerField *Data() const { return FData; }
    // A person's image.
    int CurrentImageIndex() override;

protected:
    void CreateFields() override;

private:
    TTlmLookupField *FClient = nullptr;
    TTlmIntegerField *FData = nullptr;
};

// One guest of the order with its assignments (owned by the caller).
struct TAssocsClient {
    TID Client;
    QString Caption;
    TClientToItemsAssocs *Assocs = nullptr;
};

class TClientToItemsAssocsModel
{
public:
    TClientToItemsAssocsModel();
    ~TClientToItemsAssocsModel();
    TClientToItemsAssocsModel(const TClientToItemsAssocsModel &) = delete;
    TClientToItemsAssocsModel &operator=(const TClientToItemsAssocsModel &) = delete;

    TLeftAssocsTable *Left() const { return FLeft; }
    TRightAssocsTable *Right() const { return FRight; }
    // Something was assigned or removed.
    bool Changed() const { return FChanged; }

    // The place rows of the items found in the Rooms table, the guests in
    // list order, each existing pair shown on its row when the row shows no
    // guest yet (a pair without a row stays with the guest, unshown).
    void Fill(const TIDs &AItems, const QList<TAssocsClient> &AClients);
    // Pairs the left table's current row with the guest of the right
    // table's current row; nothing when the guest holds the pair already.
    void AssignCurrent();
    // Every guest loses the pair of the left table's current row, which
    // shows no guest afterwards.
    void UnassignLeftCurrent();
    // The right table's current guest loses all its pairs; the rows showing
    // it are cleared.
    void UnassignRightCurrent();
    // Each guest without any pair, in table order, gets the first row
    // without a guest in the order the rows were added.
    void AutoAssign();
    // The lines between the lists: for each guest row (in the right list's
    // order) and each of its pairs, the first left row (in the left list's
    // order) with that item and place; as (left index, right index).
    QList<QPair<int, int>> Lines(const TIDs &ALeftRows, const TIDs &ARightRows);

private:
    TClientToItemsAssocs *CurrentAssocs();
    TClientToItemsAssocs *AssocsOfRow(const TID &ARightRow);

    TLeftAssocsTable *FLeft;
    TRightAssocsTable *FRight;
    QList<TAssocsClient> FClients;
    TIDs FLeftOrder; // the left rows in the order they were added
    bool FChanged = false;
};
