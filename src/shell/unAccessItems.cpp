/*
 * Builds a tree of access items from tables or plain names and finds them by name. Both Add
 * methods fill a new item and then link it into the tree; the feature methods go through the
 * second one and only change the mode.
 */
#include "shell/unAccessItems.h"

#include "engine/unTlmTable.h"

TAccessItem *TAccessItems::Add(TTlmTable *ATable, TAccessItem *AOwner, TAccessItem *AInsertBefore,
                               TAccessItemOptions AOptions)
{
    if (!ATable || !ATable->Active())
        return nullptr;
    auto *item = new TAccessItem;
    item->ItemName = ATable->TableUserAccessItemName();
    // The section's caption and image win over the table's own; an empty caption or a negative
    // index means there is none.
    item->Caption = ATable->ViewNodeCaption().isEmpty() ? ATable->TableCaption()
                                                        : ATable->ViewNodeCaption();
    item->ImageIndex =
        ATable->ViewNodeImageIndex() < 0 ? ATable->ImageIndex() : ATable->ViewNodeImageIndex();
    item->Options = AOptions;
    // AInsertBefore alone decides the place: when both are given, AOwner is ignored.
    if (AInsertBefore)
        item->SetLocation(AInsertBefore->Owner(), AInsertBefore);
    else
        item->SetLocation(AOwner ? static_cast<TNode *>(AOwner) : this, nullptr);
    return item;
}

TAccessItem *TAccessItems::Add(const QString &AItemName, const QString &ACaption, int AImageIndex,
                               TAccessItemOptions AOptions)
{
    auto *item = new TAccessItem;
    item->ItemName = AItemName;
    item->Caption = ACaption;
    item->ImageIndex = AImageIndex;
    item->Options = AOptions;
    item->SetLocation(this, nullptr);
    return item;
}

TAccessItem *TAccessItems::AddReadFeature(const QString &AItemName, const QString &ACaption,
                                          int AImageIndex, TAccessItemOptions AOptions)
{
    TAccessItem *item = Add(AItemName, ACaption, AImageIndex, AOptions);
    item->Mode = amReadAccess;
    return item;
}

TAccessItem *TAccessItems::AddWriteFeature(const QString &AItemName, const QString &ACaption,
                                           int AImageIndex, TAccessItemOptions AOptions)
{
    TAccessItem *item = Add(AItemName, ACaption, AImageIndex, AOptions);
    item->Mode = amWriteAccess;
    return item;
}

TAccessItem *TAccessItems::Find(const QString &AItemName) const
{
    // The walk ends at the first node this container does not own, so a container inside a larger
    // tree does not search its neighbours. Nodes of other types are passed over.
    for (TNode *n = FirstSub(); n && IsOwnerOf(n); n = n->NextAbsolute())
        if (auto *item = dynamic_cast<TAccessItem *>(n); item && item->ItemName == AItemName)
            return item;
    return nullptr;
}
