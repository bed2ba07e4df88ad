/*
 * Backs the assignment of clients to places in rooms with two in-memory views: a left row for each
 * place and a right row for each client. Fill builds both and must come before the other
 * operations. The association lists passed in through FClients are the real data: assigning and
 * unassigning edit them directly and bring the left rows into line. Most operations act on the
 * current rows of the two tables, so they depend on where the last Locate left them.
 */
#include "orders/tables/unClientToItemsAssocsTables.h"

#include "engine/fields/unTlmNumberFields.h"
#include "engine/fields/unTlmRefFields.h"
#include "engine/fields/unTlmStringFields.h"
#include "engine/tables/unTlmTableLocks.h"
#include "model/persons/unClientsTable.h"
#include "model/settings/unRoomsTables.h"

#include <limits>

namespace
{

// Free places sort after every guest's name.
const QString kCtiFreeSort = QString(12, QChar(0x044F));
constexpr int kCtiLeftImage = 56;

} // namespace

void TLeftAssocsTable::CreateFields()
{
    TTlmTable::CreateFields();
    FItem = AddLookupField(QStringLiteral("Item"), QStringLiteral("Позиция"), {foRequired}, Rooms());
    FPlace = AddIntegerField(QStringLiteral("Place"), QStringLiteral("Место"), {foHidden}, 0,
                             std::numeric_limits<qint32>::max());
    FClient = AddLookupField(QStringLiteral("Client"), QStringLiteral("Клиент"), {foHidden},
                             Clients());
    FSort = AddStringField(QStringLiteral("Sort"), QString(), {foHidden});
    SetDisplayNameField(FItem->Name());
    // Sort holds the guest's name or the free-place key, so occupied places come first by guest,
    // then the free ones by item and place.
    SetSortFieldsByDefault({FSort, FItem->Name(), FPlace});
    SetImageIndex(kCtiLeftImage);
}

// Changes the current left row only and leaves the association lists alone. An empty client, or
// one not found in the clients table, gets the sort key of a free place.
void TLeftAssocsTable::SetCurrentClient(const TID &AClient)
{
    Edit();
    FClient->ID()->SetValue(AClient);
    QString sort = kCtiFreeSort;
    if (!AClient.isEmpty() && Clients()) {
        // The lock covers both the Locate and the name read from the record it finds.
        TTableReadLock lock(Clients());
        if (Clients()->Locate(AClient))
            sort = Clients()->CurrentDisplayName();
    }
    FSort->SetValue(sort);
    Post();
}

void TRightAssocsTable::CreateFields()
{
    TTlmTable::CreateFields();
    FClient = AddLookupField(QStringLiteral("Client"), QStringLiteral("Клиент"), {foRequired},
                             Clients());
    // The client's index in FClients, which leads from a right row back to its association list.
    FData = AddIntegerField(QStringLiteral("Data"), QString(), {foHidden}, 0,
                            std::numeric_limits<qint32>::max());
    SetDisplayNameField(FClient->Name());
    SetSortFieldsByDefault({FClient->Name()});
    SetImageIndex(TClientsTable::GetImageIndexEx(false, false));
}

int TRightAssocsTable::CurrentImageIndex()
{
    return TClientsTable::GetImageIndexEx(false, false);
}

TClientToItemsAssocsModel::TClientToItemsAssocsModel()
    : FLeft(new TLeftAssocsTable), FRight(new TRightAssocsTable)
{
    FLeft->CreateIndependent({});
    FRight->CreateIndependent({});
}

// The model owns both tables but not the association lists.
TClientToItemsAssocsModel::~TClientToItemsAssocsModel()
{
    delete FRight;
    delete FLeft;
}

// Keeps the Assocs pointers of AClients for later edits, so the lists must outlive their use here.
// Items not found among the rooms get no rows.
void TClientToItemsAssocsModel::Fill(const TIDs &AItems, const QList<TAssocsClient> &AClients)
{
    FClients = AClients;
    FLeftOrder.clear();
    if (TRoomsTable *rooms = Rooms()) {
        TTableReadLock read(rooms);
        TTableUpdateLock update(FLeft, false);
        for (const TID &item : AItems) {
            if (!rooms->Locate(item))
                continue;
            const int places = rooms->Places()->Value();
            // A room with 3 places gives rows 1, 2 and 3; one with a single place or none gives
            // one row with place 0, meaning the room as a whole.
            for (int place = places > 1 ? 1 : 0; place <= (places > 1 ? places : 0); ++place) {
                FLeft->Append();
                FLeft->Item()->ID()->SetValue(item);
                FLeft->Place()->SetValue(place);
                FLeft->Sort()->SetValue(kCtiFreeSort);
                FLeft->Post();
                // Remembers the creation order, because the table itself is sorted by guest and
                // its order changes with each assignment.
                FLeftOrder << FLeft->Cur();
            }
        }
    }
    TTableUpdateLock update(FRight, false);
    for (int i = 0; i < FClients.size(); ++i) {
        const TAssocsClient &client = FClients[i];
        FRight->Append();
        FRight->Client()->ID()->SetValue(client.Client);
        FRight->Data()->SetValue(i);
        FRight->Post();
        if (!client.Assocs)
            continue;
        for (const TClientToItemAssoc &a : client.Assocs->Assocs)
            for (const TID &row : FLeftOrder) {
                FLeft->Locate(row);
                if (FLeft->Item()->ID()->Value() == a.Item && FLeft->Place()->Value() == a.Place) {
                    // When several clients hold the same place, the row shows the first of them in
                    // FClients order; the others keep it in their lists.
                    if (FLeft->Client()->ID()->Value().isEmpty())
                        FLeft->SetCurrentClient(client.Client);
                    break;
                }
            }
    }
}

// Makes the given right row current as a side effect. Gives null for an unknown row, an index out
// of range or a client without a list.
TClientToItemsAssocs *TClientToItemsAssocsModel::AssocsOfRow(const TID &ARightRow)
{
    if (!FRight->Locate(ARightRow))
        return nullptr;
    const int index = FRight->Data()->Value();
    return index >= 0 && index < FClients.size() ? FClients[index].Assocs : nullptr;
}

TClientToItemsAssocs *TClientToItemsAssocsModel::CurrentAssocs()
{
    if (FRight->Eof() && FRight->Bof())
        return nullptr;
    return AssocsOfRow(FRight->Cur());
}

// Adds the current left place to the current right client's list. A pair already there changes
// nothing and does not set FChanged. A place taken by someone else is still added to the list, but
// its row goes on showing the earlier client.
void TClientToItemsAssocsModel::AssignCurrent()
{
    if (FLeft->RecordCount() == 0 || FRight->RecordCount() == 0)
        return;
    TClientToItemsAssocs *assocs = CurrentAssocs();
    if (!assocs)
        return;
    const TID item = FLeft->Item()->ID()->Value();
    const int place = FLeft->Place()->Value();
    if (assocs->IndexOf(item, place) >= 0)
        return;
    assocs->Add(item, place);
    if (FLeft->Client()->ID()->Value().isEmpty())
        FLeft->SetCurrentClient(FRight->Client()->ID()->Value());
    FChanged = true;
}

void TClientToItemsAssocsModel::UnassignLeftCurrent()
{
    if (FLeft->RecordCount() == 0)
        return;
    const TID item = FLeft->Item()->ID()->Value();
    const int place = FLeft->Place()->Value();
    // Goes through all the clients, since several lists may hold this place although its row shows
    // one client.
    for (TAssocsClient &client : FClients)
        if (client.Assocs) {
            const int index = client.Assocs->IndexOf(item, place);
            if (index >= 0)
                client.Assocs->Delete(index);
        }
    FLeft->SetCurrentClient(TID());
    FChanged = true;
}

void TClientToItemsAssocsModel::UnassignRightCurrent()
{
    if (FRight->RecordCount() == 0)
        return;
    const TID client = FRight->Client()->ID()->Value();
    if (TClientToItemsAssocs *assocs = CurrentAssocs())
        assocs->Assocs.clear();
    // The loop below moves the current row, so it is remembered here and restored afterwards.
    const TID current = FLeft->RecordCount() ? FLeft->Cur() : TID();
    for (const TID &row : FLeftOrder)
        if (FLeft->Locate(row) && FLeft->Client()->ID()->Value() == client)
            FLeft->SetCurrentClient(TID());
    if (!current.isEmpty())
        FLeft->Locate(current);
    FChanged = true;
}

// Gives each client with an empty list the first free place in creation order. With places 1 to 3
// and the first guest already on 1, the second guest gets 2. Clients without a list, or with a
// place already, are passed over, and when no place is free the rest stay unassigned.
void TClientToItemsAssocsModel::AutoAssign()
{
    // The rows are collected first because AssocsOfRow and the Locate below move the current row
    // of the same table.
    TIDs guests;
    for (FRight->First(); !FRight->Eof(); FRight->Next())
        guests << FRight->Cur();
    for (const TID &guest : guests) {
        TClientToItemsAssocs *assocs = AssocsOfRow(guest);
        if (!assocs || !assocs->Assocs.isEmpty())
            continue;
        for (const TID &row : FLeftOrder) {
            if (!FLeft->Locate(row) || !FLeft->Client()->ID()->Value().isEmpty())
                continue;
            // AssignCurrent works on the current rows, so both tables must stand on the chosen
            // pair.
            FRight->Locate(guest);
            AssignCurrent();
            break;
        }
    }
    FLeft->First();
    FRight->First();
}

// Gives a pair of positions in ALeftRows and ARightRows for each association between them: if the
// second guest listed holds the first place listed, the pair is (0, 1). The current rows of both
// tables move and are not restored.
QList<QPair<int, int>> TClientToItemsAssocsModel::Lines(const TIDs &ALeftRows,
                                                        const TIDs &ARightRows)
{
    QList<QPair<int, int>> lines;
    QList<QPair<TID, int>> places;
    for (const TID &row : ALeftRows) {
        FLeft->Locate(row);
        places << qMakePair(FLeft->Item()->ID()->Value(), int(FLeft->Place()->Value()));
    }
    for (int r = 0; r < ARightRows.size(); ++r) {
        TClientToItemsAssocs *assocs = AssocsOfRow(ARightRows[r]);
        if (!assocs)
            continue;
        for (const TClientToItemAssoc &a : assocs->Assocs) {
            // An association whose place is not among the left rows given yields no line.
            const int l = places.indexOf(qMakePair(a.Item, a.Place));
            if (l >= 0)
                lines << qMakePair(l, r);
        }
    }
    return lines;
}
