#include "forms/chat/unChatView.h"

#include "base/files/cuIniFile.h"
#include "base/process/cuLog.h"
#include "controls/widgets/baPlatform.h"
#include "controls/widgets/baSplitBox.h"
#include "engine/storage/unTlmDataBase.h"
#include "engine/tables/unTableLinks.h"
#include "engine/tables/unTlmTableLocks.h"
#include "engine/tables/unTlmUserSession.h"
#include "forms/chat/unChatSubForm.h"
#include "forms/edit/unEditForm.h"
#include "model/rights/unAccessItems.h"
#include "model/rights/unUserSession.h"
#include "shell/main/unMainForm.h"
#include "shell/unDBServerView.h"
#include "shell/unGlobal.h"
#include "shell/unNotifyItems.h"
#include "sync/chat/unChatTable.h"
#include "sync/unDBServerProcessor.h"
#include "sync/unDBServerThread.h"

#include <QApplication>
#include <QEventLoop>
#include <QHBoxLayout>
#include <QSoundEffect>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

namespace
{

constexpr int kCvOrder = 9901;
const QString kCvSettings = QStringLiteral("Settings");
const QString kCvWidth = QStringLiteral("ChatWidth");
const QString kCvVisible = QStringLiteral("ChatVisible");

TIniFile *&CvIniFile()
{
    static TIniFile *file = nullptr;
    return file;
}

// The chat's table while its module is on (the chat's panel is then on the
// first screen); with the module off the table is not made for this.
TChatTable *CvChat()
{
    return dynamic_cast<TChatTable *>(ActiveTableOfVar(&ChatTable));
}

// Qt's sample cache is torn down at exit while its loading thread may still
// be decoding a sample, and the two then wait for each other for ever: a
// sound still loading is let finish (two seconds at the most) before it goes.
void CvLetSoundFinishLoading(QSoundEffect *ASound)
{
    if (!ASound || ASound->status() != QSoundEffect::Loading)
        return;
    QEventLoop loop;
    QObject::connect(ASound, &QSoundEffect::statusChanged, &loop, &QEventLoop::quit);
    QTimer::singleShot(2000, &loop, &QEventLoop::quit);
    if (ASound->status() == QSoundEffect::Loading)
        loop.exec();
}

} // namespace

TChatView::~TChatView()
{
    TChatTable *chat = CvChat();
    if (FChatSplitBox) {
        CvLetSoundFinishLoading(FSound); // the panel's child
        if (TIniFile *ini = IniFile()) {
            ini->WriteInteger(kCvSettings, kCvWidth, FChatSplitBox->ExpandedSize());
            ini->WriteBool(kCvSettings, kCvVisible, FChatSplitBox->Expanded());
        }
        delete FChatSplitBox.data(); // the panel with it
        FChatSubForm = nullptr;
    }
    if (FListening && chat) {
        chat->UnregisterListener(TItfNotifyEvent::Method(this, &TChatView::TableNotify));
        chat->DecRefCount();
    }
    // The item goes with the main window's bar when that went first.
    if (FNotifyItem && !FOwnNotifyItems)
        if (TMainForm *main = MainForm(); main && main->NotifyItems())
            for (int i = 0; i < main->NotifyItems()->ItemCount(); ++i)
                if (main->NotifyItems()->Items(i) == FNotifyItem) {
                    delete FNotifyItem;
                    break;
                }
}

bool TChatView::Shown() const
{
    TChatTable *chat = CvChat();
    return chat && chat->UserHasReadAccess();
}

void SetChatViewIniFile(TIniFile *AIniFile)
{
    CvIniFile() = AIniFile;
}

TIniFile *TChatView::IniFile() const
{
    if (CvIniFile())
        return CvIniFile();
    auto *db = dynamic_cast<TTlmDataBase *>(ActiveDataBase());
    return db ? db->IniFile() : nullptr;
}

QString TChatView::UserKey() const
{
    return Global() ? Global()->UserSession().User() : QString();
}

void TChatView::FillAccessItems(TAccessItems &AItems)
{
    TView::FillAccessItems(AItems);
    if (TChatTable *chat = CvChat())
        AItems.Add(chat);
}

void TChatView::CreateNodes()
{
    TView::CreateNodes();
    TChatTable *chat = CvChat();
    if (!chat)
        return;
    Container()->AdminCell()->Add(chat, {}, vioLowLevel)->SetReadOnly();
    if (!Shown())
        return;
    TIniFile *ini = IniFile();
    if (ini)
        FState.Load(ini->ReadString(kCvSettings, QStringLiteral("ChatReadMessages") + UserKey(), {}),
                    ini->ReadString(kCvSettings, QStringLiteral("ChatUnreadMessages") + UserKey(),
                                    {}));
    TMainForm *main = MainForm();
    QWidget *edge = main ? main->RightEdge() : nullptr;
    FChatSplitBox = new TSplitBox(edge);
    FChatSplitBox->setObjectName(QStringLiteral("sbChat"));
    FChatSplitBox->SetAlign(alRight);
    FChatSplitBox->SetExpandedSize(ini ? ini->ReadInteger(kCvSettings, kCvWidth, 200) : 200);
    auto *layout = new QVBoxLayout(FChatSplitBox);
    FChatSubForm = new TChatSubForm(FChatSplitBox);
    layout->addWidget(FChatSubForm);
    const auto frame = [this, layout] {
        layout->setContentsMargins(FChatSplitBox->GetFrameSizes());
        FChatSubForm->setVisible(FChatSplitBox->Expanded());
    };
    FChatSplitBox->SetExpanded(ini && ini->ReadBool(kCvSettings, kCvVisible, false));
    frame();
    FChatSplitBox->OnExpand = [this, frame](TCustomExpandBox *) {
        frame();
        Expanded();
    };
    FChatSplitBox->OnCollapse = [frame](TCustomExpandBox *) { frame(); };
    if (edge && edge->layout())
        edge->layout()->addWidget(FChatSplitBox);
    FChatSubForm->OnlineUsers = [this]() -> TIDs {
        auto *server = dynamic_cast<TDBServerView *>(
            Container()->FindView(ViewClassOf<TDBServerView>()));
        TDBServerThread *thread = server ? server->Thread() : nullptr;
        return thread && thread->Processor() ? thread->Processor()->OnlineUsers() : TIDs();
    };
    FChatSubForm->FillUsers();
    TNotifyItems *items = main ? main->NotifyItems() : nullptr;
    if (!items) {
        FOwnNotifyItems = std::make_unique<TNotifyItems>();
        items = FOwnNotifyItems.get();
    }
    {
        FNotifyItem = items->Add();
        FNotifyItem->SetImageIndex(kChatImage);
        FNotifyItem->SetHint(QStringLiteral("Есть новые сообщения в чате"));
        FNotifyItem->SetOnExecute([this](TNotifyItem *) {
            if (FChatSplitBox)
                FChatSplitBox->SetExpanded(true);
        });
        FNotifyItem->SetCount(int(FState.Unread.size()));
        FNotifyItem->SetVisible(!FChatSplitBox->Expanded() && !FState.Unread.isEmpty());
    }
    chat->IncRefCount();
    chat->RegisterListener(TItfNotifyEvent::Method(this, &TChatView::TableNotify));
    FListening = true;
    Update(false);
}

void TChatView::OftenTimer()
{
    TView::OftenTimer();
    if (FChatSubForm)
        FChatSubForm->FillUsers();
}

void TChatView::TableNotify(TItfObject *, NativeInt ANotify, NativeInt AParam1, NativeInt)
{
    if (ANotify != TlmTableNotifyChanges ||
        !(TTlmTableChanges::fromInt(quint32(AParam1)) &
          (etcRecordCount | etcCurrentRecordData | etcData)))
        return;
    RunHandlingExceptions([this] { Update(true); });
}

void TChatView::Update(bool ASound)
{
    if (!FChatSubForm)
        return;
    TIDs others;
    FChatSubForm->FillChat(others);
    const bool expanded = FChatSplitBox->Expanded();
    const bool news = FState.Update(others, expanded);
    Store();
    // The first update shows the count of what was left unread.
    if (FNotifyItem && !expanded) {
        FNotifyItem->SetCount(int(FState.Unread.size()));
        FNotifyItem->SetVisible(!FState.Unread.isEmpty());
    }
    if (!news)
        return;
    if (ASound)
        PlaySound();
    if (QWidget *w = FChatSplitBox->window())
        QApplication::alert(w);
}

void TChatView::PlaySound()
{
    ++FSoundsPlayed;
    if (!FSound) {
        FSound = new QSoundEffect(FChatSplitBox);
        FSound->setSource(QUrl(QStringLiteral("qrc:/sounds/ChatIncomingMessage.wav")));
    }
    // A sound already playing is not interrupted.
    if (!FSound->isPlaying())
        FSound->play();
}

void TChatView::Expanded()
{
    if (FNotifyItem) {
        FNotifyItem->SetCount(0);
        FNotifyItem->SetVisible(false);
    }
    FState.Expanded();
    Store();
}

void TChatView::Store()
{
    if (TIniFile *ini = IniFile()) {
        ini->WriteString(kCvSettings, QStringLiteral("ChatReadMessages") + UserKey(),
                         FState.ReadText());
        ini->WriteString(kCvSettings, QStringLiteral("ChatUnreadMessages") + UserKey(),
                         FState.UnreadText());
    }
}

void TChatView::AttachRecord(TTlmTable *ATable, const TID &ARecordID)
{
    if (!FChatSplitBox || !FChatSubForm)
        return;
    FChatSplitBox->SetExpanded(true);
    FChatSubForm->AttachRecord(ATable, ARecordID);
}

void RegisterChatView()
{
    Q_INIT_RESOURCE(sounds);
    RegisterChatTables();
    RegisterView(kCvOrder, ViewClassOf<TChatView>());
    EditFormHooks().SendToChat = [](TTlmTable *ATable, const TID &ARecord) {
        TMainForm *main = MainForm();
        auto *view = main && main->ViewsContainer()
                         ? dynamic_cast<TChatView *>(main->ViewsContainer()->FindView(
                               ViewClassOf<TChatView>()))
                         : nullptr;
        if (view)
            view->AttachRecord(ATable, ARecord);
    };
}
