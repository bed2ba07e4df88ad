/*
 * Builds the tree of access items to which views contribute their tables and features. The public
 * adders differ only in the mode, the place and the source of the texts; they all end in NewItem,
 * which fills the item and hangs it in the tree. Find walks the same tree by name. Adding does not
 * check for a name already present.
 */
#include "model/rights/unAccessItems.h"

#include "engine/tables/unTlmTable.h"

TAccessItem *TAccessItems::NewItem(TAccessMode AMode, const QString &AItemName,
                                   const QString &ACaption, int AImageIndex,
                                   TAccessItemOptions AOptions, TNode *AOwner,
                                   TNode *AInsertBefore)
{
    auto *item = new TAccessItem;
    item->ItemName = AItemName;
    item->Caption = ACaption;
    item->ImageIndex = AImageIndex;
    item->Mode = AMode;
    item->Options = AOptions;
    // Linked last, so the item already carries its name, mode and options when it joins the tree.
    item->SetLocation(AOwner, AInsertBefore);
    return item;
}

TAccessItem *TAccessItems::Add(TTlmTable *ATable, TAccessItem *AOwner,
                               TAccessItem *AInsertBefore, TAccessItemOptions AOptions)
{
    if (!ATable || !ATable->Active())
        return nullptr;
    const QString caption =
        ATable->ViewNodeCaption().isEmpty() ? ATable->TableCaption() : ATable->ViewNodeCaption();
    // Image 0 counts as set; only a negative view index falls back. A view index of -1 with a
    // table index of 3 gives 3.
    const int image =
        ATable->ViewNodeImageIndex() < 0 ? ATable->ImageIndex() : ATable->ViewNodeImageIndex();
    // AInsertBefore outranks AOwner: the new item must share its sibling's parent, so a different
    // AOwner is ignored.
    TNode *owner = AInsertBefore ? AInsertBefore->Owner()
                   : AOwner      ? static_cast<TNode *>(AOwner)
                                 : static_cast<TNode *>(this);
    return NewItem(amReadWrite, ATable->TableUserAccessItemName(), caption, image, AOptions,
                   owner, AInsertBefore);
}

TAccessItem *TAccessItems::Add(const QString &AItemName, const QString &ACaption,
                               int AImageIndex, TAccessItemOptions AOptions)
{
    return NewItem(amReadWrite, AItemName, ACaption, AImageIndex, AOptions, this, nullptr);
}

TAccessItem *TAccessItems::AddUnder(TAccessItem *AOwner, const QString &AItemName,
                                    const QString &ACaption, int AImageIndex,
                                    TAccessItemOptions AOptions)
{
    return NewItem(amReadWrite, AItemName, ACaption, AImageIndex, AOptions,
                   AOwner ? static_cast<TNode *>(AOwner) : this, nullptr);
}

TAccessItem *TAccessItems::AddReadFeature(const QString &AItemName, const QString &ACaption,
                                          int AImageIndex, TAccessItemOptions AOptions)
{
    return NewItem(amReadAccess, AItemName, ACaption, AImageIndex, AOptions, this, nullptr);
}

TAccessItem *TAccessItems::AddWriteFeature(const QString &AItemName, const QString &ACaption,
                                           int AImageIndex, TAccessItemOptions AOptions)
{
    return NewItem(amWriteAccess, AItemName, ACaption, AImageIndex, AOptions, this, nullptr);
}

TAccessItem *TAccessItems::Find(const QString &AItemName) const
{
    // The IsOwnerOf test ends the walk at the first node outside this tree. Nodes that are not
    // access items are passed over, and of two items with one name the earlier is returned.
    for (TNode *node = FirstSub(); node && IsOwnerOf(node); node = node->NextAbsolute())
        if (auto *item = dynamic_cast<TAccessItem *>(node); item && item->ItemName == AItemName)
            return item;
    return nullptr;
}
