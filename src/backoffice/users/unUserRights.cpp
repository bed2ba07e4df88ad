/*
 * Turns the rights held in a tree of access items into stored or clipboard text and back, and
 * keeps owner and sub-item flags consistent when one item changes. TUserRights keeps plain
 * pointers to the tree's items, so edits write straight into the tree, which has to outlive it.
 * FromTexts loads the flags and restriction sets, SetState, AllowAll and DenyAll change them, and
 * ToTexts collects them again. The full or limited mode sits beside the flags and decides whether
 * ToTexts looks at them. The look and menu functions only read an item's current flags, so they
 * must be called again after a change.
 */
#include "backoffice/users/unUserRights.h"

#include "base/knots/cuKnot.h"
#include "base/process/cuExceptions.h"
#include "model/persons/unCustomPersonsTable.h"
#include "model/rights/unAccessItems.h"
#include "model/rights/unUserSession.h"

#include <QStringList>

namespace
{

const QString kUrReadKnot = QStringLiteral("Read");
const QString kUrWriteKnot = QStringLiteral("Write");

QString UrJoinLines(const QStringList &ALines)
{
    QString text = ALines.join(QStringLiteral("\r\n"));
    // Trailing white space goes too, so a list ending in blank entries gets no dangling line
    // breaks.
    while (!text.isEmpty() && text.back().isSpace())
        text.chop(1);
    return text;
}

QStringList UrSplitLines(const QString &AText)
{
    QStringList lines;
    for (const QString &line : AText.split(QLatin1Char('\n'))) {
        // Trimming also removes the "\r" left by splitting at "\n": "A\r\n\r\nB\r\n" gives A and
        // B.
        const QString trimmed = line.trimmed();
        if (!trimmed.isEmpty())
            lines << trimmed;
    }
    return lines;
}

void UrSetReadWrite(TAccessItem *AItem, bool ARead, bool AWrite)
{
    AItem->Read = ARead;
    AItem->Write = AWrite;
}

// Down the tree: dependent sub-items keep only what the item keeps.
void UrSpreadDown(TAccessItem *AItem)
{
    for (TNode *node = AItem->FirstSub(); node; node = node->NextSibling()) {
        // An item that stands on its own is skipped together with its whole branch, so nothing
        // below it changes either.
        auto *sub = dynamic_cast<TAccessItem *>(node);
        if (!sub || sub->Options.testFlag(aioNoDependentByOwner))
            continue;
        // The flags are only ever narrowed here: granting an owner does not grant its sub-items,
        // while denying it takes the right from them.
        sub->Read = sub->Read && AItem->Read;
        sub->Write = sub->Write && AItem->Write;
        // A write-access item is granted through Write alone, so a leftover Read would mean
        // nothing once Write is lost.
        if (sub->Mode == amWriteAccess && !sub->Write)
            sub->Read = false;
        UrSpreadDown(sub);
    }
}

} // namespace

TUserRights::TUserRights(TAccessItems &AItems)
{
    // NextAbsolute can step beyond the tree, and the IsOwnerOf check ends the walk there.
    for (TNode *node = AItems.FirstSub(); node && AItems.IsOwnerOf(node);
         node = node->NextAbsolute())
        if (auto *item = dynamic_cast<TAccessItem *>(node))
            FLines << item;
}

TUserRightsTexts TUserRights::ToTexts() const
{
    TUserRightsTexts texts;
    TKnot addits(QStringLiteral("Addits"));
    // Full rights are stored as the admin name in both lists with no restrictions; the flags of
    // single items are not written, so they are lost on saving in this mode.
    if (FMode == urmFull) {
        texts.ReadItems = AdminAccessItem;
        texts.WriteItems = AdminAccessItem;
    } else {
        QStringList read, write;
        for (const TAccessItem *item : FLines) {
            if (item->Read)
                read << item->ItemName;
            if (item->Write)
                write << item->ItemName;
            // Restrictions are saved only beside a granted right; a set left on a denied item is
            // dropped from the text.
            const bool readAddits = item->Read && !item->ReadAddits.IsEmpty();
            const bool writeAddits = item->Write && !item->WriteAddits.IsEmpty();
            if (!readAddits && !writeAddits)
                continue;
            TKnot *knot = addits.GetKnot(item->ItemName);
            if (readAddits)
                item->ReadAddits.SaveToKnot(*knot->GetKnot(kUrReadKnot));
            if (writeAddits)
                item->WriteAddits.SaveToKnot(*knot->GetKnot(kUrWriteKnot));
        }
        texts.ReadItems = UrJoinLines(read);
        texts.WriteItems = UrJoinLines(write);
    }
    texts.Addits = addits.AsText();
    return texts;
}

void TUserRights::FromTexts(const TUserRightsTexts &ATexts)
{
    const QStringList read = UrSplitLines(ATexts.ReadItems);
    const QStringList write = UrSplitLines(ATexts.WriteItems);
    TKnot addits;
    addits.SetTextBuf(ATexts.Addits);
    // Only the write list decides: the admin name in the read list alone still gives limited
    // rights.
    if (write.contains(AdminAccessItem)) {
        FMode = urmFull;
        return;
    }
    FMode = urmLimited;
    for (TAccessItem *item : FLines) {
        // The mode filters the lists, so a write-access item named in the read list stays without
        // Read.
        item->Read = (item->Mode == amReadWrite || item->Mode == amReadAccess) &&
                     read.contains(item->ItemName);
        item->Write = (item->Mode == amReadWrite || item->Mode == amWriteAccess) &&
                      write.contains(item->ItemName);
        // Clearing comes first because an item with no knot in the new text would otherwise keep
        // the restrictions of the previous rights.
        item->ReadAddits.Clear();
        item->WriteAddits.Clear();
        if (TKnot *knot = addits.FindKnot(item->ItemName)) {
            if (TKnot *r = knot->FindKnot(kUrReadKnot))
                item->ReadAddits.LoadFromKnot(*r);
            if (TKnot *w = knot->FindKnot(kUrWriteKnot))
                item->WriteAddits.LoadFromKnot(*w);
        }
    }
}

void TUserRights::AllowAll()
{
    // Each line is set directly by its mode, so no spreading is needed. FMode is left alone, and
    // while it is urmFull ToTexts ignores these flags.
    for (TAccessItem *item : FLines) {
        UrSetReadWrite(item, item->Mode == amReadWrite || item->Mode == amReadAccess,
                       item->Mode == amReadWrite || item->Mode == amWriteAccess);
        item->ReadAddits.Clear();
        item->WriteAddits.Clear();
    }
}

void TUserRights::DenyAll()
{
    for (TAccessItem *item : FLines) {
        UrSetReadWrite(item, false, false);
        item->ReadAddits.Clear();
        item->WriteAddits.Clear();
    }
}

TAccessItem *TUserRights::OwnerItem(const TAccessItem *AItem)
{
    return AItem ? dynamic_cast<TAccessItem *>(AItem->Owner()) : nullptr;
}

int TUserRights::Depth(const TAccessItem *AItem)
{
    int depth = 0;
    // The item itself counts, so a sub-item of a top-level item gives 2 and a null item gives 0.
    for (const TAccessItem *item = AItem; item; item = OwnerItem(item))
        ++depth;
    return depth;
}

void TUserRights::SetState(TAccessItem *AItem, TUserRightsChoice AChoice)
{
    if (!AItem)
        return;
    if (AChoice == urcNone) {
        AItem->ReadAddits.Clear();
        AItem->WriteAddits.Clear();
    }
    // For example, urcAccess gives a read-access item Read only, but a write-access item both
    // flags; urcNone clears both.
    AItem->Read = AChoice == urcRead || AChoice == urcWrite || AChoice == urcAccess;
    AItem->Write =
        AChoice == urcWrite || (AChoice == urcAccess && AItem->Mode == amWriteAccess);
    // Up: the owners get what the item got, unless an item on the way stands
    // on its own.
    for (TAccessItem *item = AItem; !item->Options.testFlag(aioNoDependentByOwner);) {
        TAccessItem *owner = OwnerItem(item);
        if (!owner)
            break;
        // Owners only gain rights here: denying an item leaves its owners as they were, since
        // other sub-items may still need them.
        owner->Read = owner->Read || item->Read;
        owner->Write = owner->Write || item->Write;
        item = owner;
    }
    // This runs after the item's own flags are set, because the sub-items are cut down to those
    // new values.
    UrSpreadDown(AItem);
}

TUserRightsLineLook UserRightsLineLook(const TAccessItem &AItem)
{
    TUserRightsLineLook look;
    look.Restricted = !AItem.ReadAddits.IsEmpty() || !AItem.WriteAddits.IsEmpty();
    // Write is tested first, so an item with both flags shows the change state. A write-access
    // item with Read alone matches no branch and stays without text or image.
    if (AItem.Write) {
        look.Text = AItem.Mode == amReadWrite ? QStringLiteral("Редактирование")
                                              : QStringLiteral("Доступно");
        look.ImageIndex = UserRightsWriteImage;
    } else if (AItem.Read && AItem.Mode == amReadWrite) {
        look.Text = QStringLiteral("Просмотр");
        look.ImageIndex = UserRightsReadImage;
    } else if (AItem.Read && AItem.Mode == amReadAccess) {
        look.Text = QStringLiteral("Доступно");
        look.ImageIndex = UserRightsWriteImage;
    }
    return look;
}

bool AccessItemCanBeRestricted(const TAccessItem &AItem)
{
    return AItem.Options.testAnyFlags(aioCanRestrictByRecordOwner | aioCanRestrictByRecordDate |
                                      aioCanRestrictByExecutionPeriod | aioCanRestrictByMark);
}

TUserRightsMenu UserRightsMenu(const TAccessItem &AItem)
{
    TUserRightsMenu menu;
    menu.ReadVisible = AItem.Mode == amReadWrite;
    menu.WriteVisible = AItem.Mode == amReadWrite;
    menu.AccessVisible = AItem.Mode != amReadWrite;
    menu.AdditsVisible = AccessItemCanBeRestricted(AItem);
    // The entries follow the current flags, so a restriction can be edited only for a right
    // already granted.
    menu.ReadAdditsEnabled = AItem.Read;
    menu.WriteAdditsEnabled = AItem.Write;
    return menu;
}

QString UserRightsToClipboardText(const TUserRightsTexts &ATexts)
{
    TKnot root(QStringLiteral("UserRights"));
    root.AddKnot(QStringLiteral("ReadItems"))->WriteStr(QStringLiteral("Value"), ATexts.ReadItems);
    root.AddKnot(QStringLiteral("WriteItems"))
        ->WriteStr(QStringLiteral("Value"), ATexts.WriteItems);
    TKnot *addits = root.AddKnot(QStringLiteral("Addits"));
    addits->SetTextBuf(ATexts.Addits);
    // The name is set after loading, so the knot can be found as "Addits" whatever name the loaded
    // text carried.
    addits->SetName(QStringLiteral("Addits"));
    return root.AsText();
}

TUserRightsTexts UserRightsFromClipboardText(const QString &AText)
{
    TKnot root;
    root.SetTextBuf(AText);
    // Only the root name is checked; a part that is absent below simply leaves its text empty.
    if (root.Name() != QStringLiteral("UserRights"))
        throw Exception(QStringLiteral("Буфер обмена не содержит данных в требуемом формате"));
    TUserRightsTexts texts;
    if (TKnot *addits = root.FindKnot(QStringLiteral("Addits")))
        texts.Addits = addits->AsText();
    if (TKnot *write = root.FindKnot(QStringLiteral("WriteItems")))
        texts.WriteItems = write->ReadStr(QStringLiteral("Value"));
    if (TKnot *read = root.FindKnot(QStringLiteral("ReadItems")))
        texts.ReadItems = read->ReadStr(QStringLiteral("Value"));
    return texts;
}

QString DefaultUserLogin(const QString &APersonName)
{
    QString last, first, middle;
    TCustomPersonsTable::ExtractFIO(APersonName, last, first, middle);
    return first.isEmpty() ? last : first;
}
