/*
 * Keeps a row of icons, each a child node of the bar, and reports their changes to one handler. A
 * setter that changes a value passes through Changed and Items to ItemsChanged, which every report
 * goes through and which is silent while FLockCount is above zero.
 */
#include "shell/unNotifyItems.h"

TNotifyItems *TNotifyItem::Items() const
{
    return dynamic_cast<TNotifyItems *>(Owner());
}

void TNotifyItem::Changed()
{
    if (TNotifyItems *items = Items())
        items->ItemsChanged();
}

void TNotifyItem::SetImageIndex(int AValue)
{
    if (AValue == FImageIndex)
        return;
    FImageIndex = AValue;
    Changed();
}

void TNotifyItem::SetCount(int AValue)
{
    if (AValue == FCount)
        return;
    FCount = AValue;
    Changed();
}

void TNotifyItem::SetBlink(bool AValue)
{
    if (AValue == FBlink)
        return;
    FBlink = AValue;
    Changed();
}

void TNotifyItem::SetVisible(bool AValue)
{
    if (AValue == FVisible)
        return;
    FVisible = AValue;
    Changed();
}

TNotifyItems::TNotifyItems()
{
    FBlinkTimer.setInterval(BlinkInterval);
    QObject::connect(&FBlinkTimer, &QTimer::timeout, [this] { BlinkTimerTick(); });
    FBlinkTimer.start();
}

TNotifyItems::~TNotifyItems()
{
    FBlinkTimer.stop();
    // The lock is raised for good, so a SubChanged that comes while the icons are removed does not
    // reach the handler.
    ++FLockCount;
    ClearSub();
}

TNotifyItem *TNotifyItems::Add()
{
    auto *item = new TNotifyItem;
    item->SetLocation(this, nullptr);
    return item;
}

void TNotifyItems::Notify(const QString &AText)
{
    FNotifyText = AText;
    if (FOnNotify)
        FOnNotify(this);
}

void TNotifyItems::BlinkTimerTick()
{
    bool toggled = false;
    for (TNode *n = FirstSub(); n; n = n->NextSibling()) {
        auto *item = static_cast<TNotifyItem *>(n);
        if (item->Visible() && item->Blink()) {
            // SetBlinkHideStage reports nothing itself, so a tick gives one report however many
            // icons flip.
            item->SetBlinkHideStage(!item->BlinkHideStage());
            toggled = true;
        }
    }
    if (toggled)
        ItemsChanged();
}

void TNotifyItems::ItemsChanged()
{
    // A change under the lock is not remembered: EndUpdate only lowers the count.
    if (FLockCount == 0 && FOnItemsChange)
        FOnItemsChange(this);
}

void TNotifyItems::SubChanged(TNode *, TNode *)
{
    ItemsChanged();
}
