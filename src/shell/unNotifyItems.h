#pragma once
// The notification icons of the main window: each icon has an image, a count
// drawn on it, a hint, a click, and may blink. The bar owns its icons, blinks
// them every 550 ms and tells its owner when the icons changed.
#include "base/knots/cuNode.h"

#include <QString>
#include <QTimer>

#include <functional>

class TNotifyItems;

class TNotifyItem : public TNode
{
public:
    using TExecuteEvent = std::function<void(TNotifyItem *ASender)>;

    int ImageIndex() const { return FImageIndex; }
    void SetImageIndex(int AValue);
    int Count() const { return FCount; }
    void SetCount(int AValue);
    const QString &Hint() const { return FHint; }
    void SetHint(const QString &AValue) { FHint = AValue; }
    bool Blink() const { return FBlink; }
    void SetBlink(bool AValue);
    // The current phase of blinking: the icon is hidden in this phase.
    bool BlinkHideStage() const { return FBlinkHideStage; }
    void SetBlinkHideStage(bool AValue) { FBlinkHideStage = AValue; }
    bool Visible() const { return FVisible; }
    void SetVisible(bool AValue);
    const TExecuteEvent &OnExecute() const { return FOnExecute; }
    void SetOnExecute(TExecuteEvent AEvent) { FOnExecute = std::move(AEvent); }

    TNotifyItems *Items() const;

private:
    void Changed();

    int FImageIndex = -1;
    int FCount = 0;
    QString FHint;
    bool FBlink = false;
    bool FBlinkHideStage = false;
    bool FVisible = true;
    TExecuteEvent FOnExecute;
};

class TNotifyItems : public TNode
{
public:
    using TEvent = std::function<void(TNotifyItems *ASender)>;
    static constexpr int BlinkInterval = 550;

    // The blink timer runs from creation.
    TNotifyItems();
    // Freeing reports nothing.
    ~TNotifyItems() override;

    // A new last icon.
    TNotifyItem *Add();
    int ItemCount() const { return int(SubCount()); }
    TNotifyItem *Items(int AIndex) const { return static_cast<TNotifyItem *>(GetSub(AIndex)); }

    const QString &NotifyText() const { return FNotifyText; }
    // Stores the text and fires OnNotify.
    void Notify(const QString &AText);
    // The listeners' notification keeps its name beside the text's.
    using TNode::Notify;

    void BeginUpdate() { ++FLockCount; }
    void EndUpdate() { --FLockCount; }
    int LockCount() const { return FLockCount; }

    void SetOnItemsChange(TEvent AEvent) { FOnItemsChange = std::move(AEvent); }
    void SetOnNotify(TEvent AEvent) { FOnNotify = std::move(AEvent); }

    QTimer &BlinkTimer() { return FBlinkTimer; }
    // One blink: every visible blinking icon changes its phase; a change is
    // reported when at least one did.
    void BlinkTimerTick();
    // Fires OnItemsChange unless locked.
    void ItemsChanged();

protected:
    void SubChanged(TNode *AAdded, TNode *ARemoved) override;

private:
    QTimer FBlinkTimer;
    QString FNotifyText;
    int FLockCount = 0;
    TEvent FOnItemsChange;
    TEvent FOnNotify;
};
