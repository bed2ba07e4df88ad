#pragma once
// The chat at the right edge of the main window: a collapsible box holding
// the chat panel, the read and unread messages of others per user, a
// notification icon counting the unread ones, a sound and a flash of the
// window when new messages of others arrive. Other windows send a record to
// the chat through EditFormHooks().SendToChat, which the view fills.
#include "base/values/cuID.h"
#include "base/knots/cuNode.h"
#include "shell/unViews.h"
#include "sync/chat/unChatMessages.h"
#include "controls/widgets/baSplitBox.h"

#include <QPointer>

#include <memory>

class QSoundEffect;
class QWidget;
class TChatSubForm;
class TIniFile;
class TNotifyItem;
class TNotifyItems;

class TChatView : public TView
{
public:
    TChatView() = default;
    ~TChatView() override;

    void FillAccessItems(TAccessItems &AItems) override;
    void CreateNodes() override;
    void OftenTimer() override;

    // Expands the box and links the record to the next message.
    void AttachRecord(TTlmTable *ATable, const TID &ARecordID);
    // Adds the new messages; with ASound a new message of another author
    // plays the sound.
    void Update(bool ASound);
    // The box was expanded.
    void Expanded();

    TSplitBox *Box() const { return FChatSplitBox; }
    TChatSubForm *SubForm() const { return FChatSubForm; }
    TNotifyItem *NotifyItem() const { return FNotifyItem; }
    const TChatReadState &ReadState() const { return FState; }
    // How often the sound was asked for (tests count it).
    int SoundsPlayed() const { return FSoundsPlayed; }

private:
    bool Shown() const;
    TIniFile *IniFile() const;
    QString UserKey() const;
    void Store();
    void TableNotify(TItfObject *ASender, NativeInt ANotify, NativeInt AParam1, NativeInt AParam2);
    void PlaySound();

    QPointer<TSplitBox> FChatSplitBox;
    TChatSubForm *FChatSubForm = nullptr;
    TNotifyItem *FNotifyItem = nullptr;
    TChatReadState FState;
    bool FListening = false;
    int FSoundsPlayed = 0;
    QSoundEffect *FSound = nullptr;
    // Without a main window (tests) the view keeps its icon itself.
    std::unique_ptr<TNotifyItems> FOwnNotifyItems;
};

// The account settings file of the view when the database has none of its
// own (tests); nullptr restores the database's.
void SetChatViewIniFile(TIniFile *AIniFile);

// The view of the main window; registers the chat's tables and fills the
// record windows' and grids' "Отправить в чат".
void RegisterChatView();
