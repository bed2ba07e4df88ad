/*
 * Places the buildings table next to the room categories, both in the cell and in the section
 * tree, and adds nothing when the buildings table is inactive or no cell holds the rooms together
 * with the categories.
 */
#include "backoffice/rooms/unFilialsView.h"

#include "engine/tables/unTlmTable.h"
#include "model/persons/unBuildingsTables.h"
#include "model/settings/unRoomsTables.h"

TViewNode *FindViewNodeOfItem(TViewsContainer *AContainer, TViewItem *AItem)
{
    if (!AContainer || !AItem || !AContainer->Nodes())
        return nullptr;
    for (TNode *n = AContainer->Nodes()->FirstSub(); n; n = n->NextAbsolute())
        if (auto *node = dynamic_cast<TViewNode *>(n); node && node->Item() == AItem)
            return node;
    return nullptr;
}

void TFilialsView::CreateNodes()
{
    TView::CreateNodes();
    TTlmTable *buildings = BuildingsTable;
    if (!buildings || !buildings->Active())
        return;
    TViewCell *cell = Container()->Columns(2)->FindCell(RoomsTable);
    TViewItem *types = cell ? cell->FindItem(RoomTypesTable) : nullptr;
    if (!types)
        return;
    // The item after the categories marks where the buildings go; it stays nullptr when the
    // categories come last.
    TViewItem *next = nullptr;
    for (int i = 0; i + 1 < cell->ItemCount(); ++i)
        if (cell->Items(i) == types)
            next = cell->Items(i + 1);
    TViewItem *item = cell->Add(buildings, {}, {}, next);
    item->SetSiblingTo(types);
    // Taking the owner and next sibling from the categories' node puts the new node under the same
    // parent, directly behind them.
    TViewNode *typesNode = FindViewNodeOfItem(Container(), types);
    TViewNode *owner = typesNode ? dynamic_cast<TViewNode *>(typesNode->Owner()) : nullptr;
    TViewNode *before = typesNode ? dynamic_cast<TViewNode *>(typesNode->NextSibling()) : nullptr;
    AddNode(item, owner, before);
}

void RegisterFilialsView()
{
    // Right after the orders view, whose rooms cell it completes.
    RegisterView(11, ViewClassOf<TFilialsView>());
}
