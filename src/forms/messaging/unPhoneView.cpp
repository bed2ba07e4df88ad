/*
 * Builds the calls section with its commands, the dialog of a single call with its player, and the
 * dispatch of an outgoing call to a telephony connector. The commands pass on the ids selected in
 * the grid, and the handlers look up the calls table again and read it under a read lock. In the
 * dialog, Build copies what it needs from the record and adds a player only when the call has a
 * recording URL. The player knows nothing of calls: a click without media goes through
 * OnFirstClick to MediaPlayerClick, which finds or downloads the file and sets it, and the same
 * click then starts playback.
 */
#include "forms/messaging/unPhoneView.h"

#include "base/process/cuLog.h"
#include "base/process/cuSystemUtils.h"
#include "base/values/cuLocalization.h"
#include "controls/images/baImageList.h"
#include "controls/widgets/baPlatform.h"
#include "engine/fields/unTlmDateFields.h"
#include "engine/fields/unTlmNumberFields.h"
#include "engine/fields/unTlmRefFields.h"
#include "engine/fields/unTlmStringFields.h"
#include "engine/storage/unDBServerProcessor.h"
#include "engine/tables/unTableLinks.h"
#include "engine/tables/unTlmTableLocks.h"
#include "engine/tables/unTlmUserSession.h"
#include "forms/binds/unWrapperDB.h"
#include "forms/grid/unGridCore.h"
#include "forms/grid/unGridSubForm.h"
#include "forms/messaging/unSMSSettingsForm.h"
#include "forms/persons/unPersonForm.h"
#include "forms/persons/unPersonForms.h"
#include "messaging/phone/unPhoneCallsTable.h"
#include "messaging/phone/unPhoneConnectors.h"
#include "messaging/phone/unPhoneNewCalls.h"
#include "model/persons/unClientsTable.h"
#include "model/rights/unAccessItems.h"
#include "model/settings/unGeneralValues.h"
#include "shell/unGlobal.h"

#include <QAudioOutput>
#include <QClipboard>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QIcon>
#include <QPixmap>
#include <QLabel>
#include <QMediaPlayer>
#include <QPushButton>
#include <QSlider>
#include <QStyle>
#include <QUrl>

namespace
{

constexpr int PhoneViewOrder = 7900;
constexpr int kSettingsImage = 31;
constexpr int kRefreshImage = 9;
constexpr int kCopyImage = 99;
constexpr int kClientImage = 100;
constexpr TLocalizedString sPcfMain{u"Main", u"Основное"};

// Rounds down to whole seconds and does not fold minutes into hours: 65999 ms gives "1:05" and
// 3725000 ms gives "62:05".
QString MinutesSeconds(qint64 AMilliseconds)
{
    const qint64 seconds = AMilliseconds / 1000;
    return QStringLiteral("%1:%2").arg(seconds / 60).arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

} // namespace

// ------------------------------------------------------------------ view

void TPhoneView::FillAccessItems(TAccessItems &AItems)
{
    TView::FillAccessItems(AItems);
    if (auto *calls = static_cast<TPhoneCallsTable *>(ActiveTableOfVar(&PhoneCallsTable)))
        AItems.Add(calls, nullptr, nullptr, aioCanRestrictByRecordDate);
}

void TPhoneView::CreateNodes()
{
    TView::CreateNodes();
    auto *calls = static_cast<TPhoneCallsTable *>(ActiveTableOfVar(&PhoneCallsTable));
    // Without an active calls table the section keeps only what the base class has created.
    if (!calls)
        return;
    TViewCell *cell = Container()->Columns(1)->AddCell();
    TViewItem *item = cell->Add(calls);
    // Editing a call in any grid of this table now leads to the call dialog below.
    calls->SetEditFormExecute(&PhoneCallFormExecuteEdit);
    AddNode(item);
    item->AddCommand(QStringLiteral("Настройки"), QStringLiteral("Настройки работы с телефонными звонками..."),
                     kSettingsImage,
                     [](QObject *) {
                         PhoneSettingsFormExecute(QStringLiteral("Настройки работы с телефонными звонками"));
                     },
                     cpBeforeAdd, TCommandOptions(coNeedWriteAccess) | coRightSeparator);
    item->AddCommand(QStringLiteral("Обновить"), QStringLiteral("Получить список новых звонков с сервера"),
                     kRefreshImage, [](QObject *) { CallListSubFormGetNewCallsClick(); }, cpAfterAdd,
                     coNeedWriteAccess);
    item->AddCommand(QStringLiteral("Копировать номер"),
                     QStringLiteral("Скопировать выбранный номер телефона в буфер обмена"), kCopyImage,
                     [](QObject *ASender) {
                         // The handler captures no view or grid; it finds the grid the command was
                         // clicked in from the sender.
                         if (TGridSubForm *grid = GridSubFormFromSender(ASender))
                             CallListSubFormCopyPhoneClick(grid->Core().SelectedIDs());
                     },
                     cpAfterMore, coNeedAnySelected);
    TClientsTable *clients = Clients();
    // Decided when the nodes are created: with no active clients table the command does not exist
    // at all, while a missing write right only disables it, below.
    if (clients && clients->Active()) {
        const int byPhone = item->AddCommand(
            QStringLiteral("Клиент по номеру"), QStringLiteral("Создать клиента на основе выбранного номера телефона"),
            kClientImage,
            [](QObject *ASender) {
                if (TGridSubForm *grid = GridSubFormFromSender(ASender))
                    CallListSubFormClientByPhoneClick(grid->Core().SelectedIDs());
            },
            cpAfterMore, coNeedSingleSelected);
        // The command number is captured by value because the handler outlives CreateNodes.
        item->OnUpdateCommand = [byPhone](QObject *, int ACommand, bool &, bool &AEnabled) {
            if (ACommand != byPhone)
                return;
            TClientsTable *table = Clients();
            ITlmUserSession *session = TableUserSession();
            // Only narrows the incoming state: a command already disabled, say because two calls
            // are selected, stays disabled whatever the rights are.
            AEnabled = AEnabled && table && (!session || session->HasWriteAccess(table));
        };
    }
}

void TPhoneView::CallListSubFormGetNewCallsClick()
{
    try {
        TPhoneCallsTable *calls = PhoneCalls();
        if (!calls)
            return;
        // Errors can come two ways. Those handed to the callback arrive as an exception_ptr and
        // are rethrown there, since ApplicationHandleException takes no argument and needs a
        // current exception. Those thrown by the start itself reach the outer catch.
        RunPhoneNewCalls(calls, RunningDBServerProcessor(), [](std::exception_ptr AError) {
            try {
                std::rethrow_exception(AError);
            } catch (...) {
                ApplicationHandleException();
            }
        });
    } catch (...) {
        ApplicationHandleException();
    }
}

void TPhoneView::CallListSubFormCopyPhoneClick(const TIDs &ACalls)
{
    TPhoneCallsTable *calls = PhoneCalls();
    if (!calls)
        return;
    QStringList phones;
    {
        // Phone() reads the record that Locate has just found, so the whole loop stays under one
        // lock.
        TTableReadLock read(calls);
        // Calls that are no longer in the table are skipped without a message.
        for (const TID &id : ACalls)
            if (calls->Locate(id))
                phones << calls->Phone()->Value();
    }
    // When none of the calls was found the joined text is empty, and it still replaces what the
    // clipboard held.
    QGuiApplication::clipboard()->setText(phones.join(QStringLiteral("\r\n")));
}

void TPhoneView::CallListSubFormClientByPhoneClick(const TIDs &ACalls)
{
    TPhoneCallsTable *calls = PhoneCalls();
    TClientsTable *clients = Clients();
    if (!calls || !clients || ACalls.isEmpty())
        return;
    QString phone;
    {
        // The number is copied out so that the lock is released before the client form opens.
        TTableReadLock read(calls);
        // Unlike in copying, a missing call is an error here, because the new card would have no
        // number to start from.
        if (!calls->Locate(ACalls.first()))
            throw Exception(QStringLiteral("Звонок не найден"));
        phone = calls->Phone()->Value();
    }
    ClientFormExecuteAddEx(TAddFormParams(clients), false, QString(), QString(), phone);
}

void PhoneCallExecute(const TPhoneCallRequest &ARequest)
{
    // Every service other than pcsZadarma takes the second branch, so a new service value needs a
    // branch of its own. The connector lives on the stack for this one call and takes its
    // credentials from the request.
    if (ARequest.Service == pcsZadarma) {
        TZadarmaConnector zadarma;
        zadarma.FKey = ARequest.Key;
        zadarma.FSecret = ARequest.Secret;
        // Without the general values table FCallFrom keeps the connector's default.
        if (TGeneralValuesTable *values = GeneralValues())
            zadarma.FCallFrom = values->GetValues(QStringLiteral("75"));
        zadarma.Call(ARequest.Number);
    } else {
        TVirIzorirConnector virIzorir;
        virIzorir.FAccount = ARequest.Account;
        virIzorir.FLogin = ARequest.Login;
        virIzorir.FAPIKey = ARequest.APIKey;
        virIzorir.Call(ARequest.Number);
    }
}

// ---------------------------------------------------------------- player

TPhoneCallPlayer::TPhoneCallPlayer(QWidget *AParent) : QWidget(AParent)
{
    // The player and the controls are children of this widget, so Qt deletes them with it and the
    // destructor has nothing to do.
    FPlayer = new QMediaPlayer(this);
    FAudio = new QAudioOutput(this);
    FPlayer->setAudioOutput(FAudio);
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    FPlay = new QPushButton(this);
    FPlay->setIcon(style()->standardIcon(QStyle::SP_MediaPlay));
    FPlay->setToolTip(QStringLiteral("Прослушать звукозапись"));
    FPosition = new QSlider(Qt::Horizontal, this);
    // There is nothing to seek in until a duration is known; the durationChanged handler enables
    // the slider.
    FPosition->setEnabled(false);
    FTime = new QLabel(QStringLiteral("0:00"), this);
    layout->addWidget(FPlay);
    layout->addWidget(FPosition, 1);
    layout->addWidget(FTime);
    connect(FPlay, &QPushButton::clicked, this, [this] { PlayClick(); });
    connect(FPlayer, &QMediaPlayer::durationChanged, this, [this](qint64 ADuration) {
        // The slider counts in milliseconds, as the player does. An int holds about 24 days of
        // them, so the narrowing loses nothing for a call.
        FPosition->setRange(0, int(ADuration));
        FPosition->setEnabled(ADuration > 0);
        UpdateTime();
    });
    connect(FPlayer, &QMediaPlayer::positionChanged, this, [this](qint64 APosition) {
        // While the user drags the handle, playback must not pull it back to the current position.
        if (!FPosition->isSliderDown())
            FPosition->setValue(int(APosition));
        UpdateTime();
    });
    // sliderMoved comes from the user's dragging and not from setValue, so the position updates
    // above do not return to the player as seeks.
    connect(FPosition, &QSlider::sliderMoved, FPlayer, [this](int AValue) { FPlayer->setPosition(AValue); });
    // The icon follows the player's state and not the click, so it also turns back when the
    // recording ends by itself.
    connect(FPlayer, &QMediaPlayer::playbackStateChanged, this, [this](QMediaPlayer::PlaybackState AState) {
        FPlay->setIcon(style()->standardIcon(AState == QMediaPlayer::PlayingState ? QStyle::SP_MediaPause
                                                                                   : QStyle::SP_MediaPlay));
    });
}

TPhoneCallPlayer::~TPhoneCallPlayer() = default;

bool TPhoneCallPlayer::HasMedia() const
{
    return !FPlayer->source().isEmpty();
}

void TPhoneCallPlayer::SetMediaFile(const QString &AFileName)
{
    FPlayer->setSource(QUrl::fromLocalFile(AFileName));
}

void TPhoneCallPlayer::PlayClick()
{
    // OnFirstClick has to set the media before it returns. If it does not, the click ends here and
    // the next one asks again.
    if (!HasMedia()) {
        if (OnFirstClick)
            OnFirstClick();
        if (!HasMedia())
            return;
    }
    // A paused or stopped player both go on to play, so a click that has just fetched the
    // recording starts it too.
    if (FPlayer->playbackState() == QMediaPlayer::PlayingState)
        FPlayer->pause();
    else
        FPlayer->play();
}

void TPhoneCallPlayer::UpdateTime()
{
    // For a position of 5000 ms in a recording of 90000 ms the label reads "0:05 / 1:30".
    FTime->setText(MinutesSeconds(FPlayer->position()) + QStringLiteral(" / ") +
                   MinutesSeconds(FPlayer->duration()));
}

// ----------------------------------------------------------- call dialog

QString TPhoneCallForm::CallCaption(bool AIncoming, bool AAnswered, const QString &ADateTime, int ADuration)
{
    QString result = AAnswered ? (AIncoming ? QStringLiteral("Входящий звонок") : QStringLiteral("Исходящий звонок"))
                               : (AIncoming ? QStringLiteral("Неотвеченный входящий звонок")
                                            : QStringLiteral("Неотвеченный исходящий звонок"));
    result += u' ' + ADateTime;
    // An unanswered call has no length to show. The seconds are widened before the multiplication,
    // so a large value cannot overflow an int; 75 seconds become 75000 ms and read "1:15".
    if (AAnswered)
        result += QStringLiteral(" продолжительность ") + MinutesSeconds(qint64(ADuration) * 1000);
    return result;
}

void TPhoneCallForm::Build(TPhoneCallsTable *ATable, const TID &ACall)
{
    // DoUpdateCaption and MediaPlayerClick find the call again by this id.
    FCall = ACall;
    bool hasRecording = false;
    TID client, employee, partner;
    {
        // Everything the layout depends on is copied under one lock, so the choices below rest on
        // a single state of the record and the controls are built without holding it.
        TTableReadLock read(ATable);
        if (!ATable->Locate(ACall))
            throw Exception(QStringLiteral("Звонок не найден"));
        FIncoming = ATable->Incoming()->Value();
        FAnswered = ATable->Answered()->Value();
        hasRecording = !ATable->URL()->Value().isEmpty();
        // The table may lack any of these three fields; a missing field counts as an empty
        // reference.
        client = ATable->Client() ? ATable->Client()->Value() : TID();
        employee = ATable->Employee() ? ATable->Employee()->Value() : TID();
        partner = ATable->Partner() ? ATable->Partner()->Value() : TID();
    }
    Initialize(ATable);
    if (Global())
        setWindowIcon(QIcon(QPixmap::fromImage(
            Global()->iml16()->Image(TPhoneCallsTable::GetImageIndexEx(FIncoming, FAnswered)))));
    TWrapperDB *main = AddWrapper(LoadLocalizedString(sPcfMain), -1, 0, true)->Wrapper;
    AddFieldAsString(main, ATable->UserAccount(), TWrapOptions(woWidthFull) | woForceReadOnly);
    // One line is shown for the other party, the first reference that is set, in the order client,
    // employee, partner. With none set, the name stored in the call is shown read-only.
    if (!client.isEmpty() && ATable->Client())
        AddFieldAsRef(main, ATable->Client(), woWidthFull);
    else if (!employee.isEmpty() && ATable->Employee())
        AddFieldAsRef(main, ATable->Employee(), woWidthFull);
    else if (!partner.isEmpty() && ATable->Partner())
        AddFieldAsRef(main, ATable->Partner(), woWidthFull);
    else
        AddFieldAsString(main, ATable->AbonentName(), TWrapOptions(woWidthFull) | woForceReadOnly);
    AddFieldAsPhone(main, ATable->Phone(), woWidthHalf);
    if (hasRecording) {
        // A player that cannot be created must not keep the dialog from opening. The error is
        // shown and the pointer reset, which MediaPlayerClick tests.
        try {
            FMediaPlayer = new TPhoneCallPlayer(main->Parent());
            FMediaPlayer->OnFirstClick = [this] { MediaPlayerClick(); };
            main->AddControl(FMediaPlayer, woWidthFull)->SetMarginBottom(12);
        } catch (...) {
            ApplicationHandleException();
            FMediaPlayer = nullptr;
        }
    }
    if (ATable->Notes())
        AddFieldAsMemo(main, ATable->Notes(), woWidthFull);
    AddUserDataFieldsTabs();
}

void TPhoneCallForm::DoUpdateCaption(QString &ACaption)
{
    TPhoneCallsTable *calls = PhoneCalls();
    if (!calls)
        return;
    // The kind of call comes from the flags read in Build, the date and length from the record as
    // it is now. When the call is gone the caption passed in stays.
    TTableReadLock read(calls);
    if (calls->Locate(FCall))
        ACaption = CallCaption(FIncoming, FAnswered, calls->DateTime()->AsDisplayText(), calls->Duration()->Value());
}

void TPhoneCallForm::MediaPlayerClick()
{
    TPhoneCallsTable *calls = PhoneCalls();
    // A player that already has its media needs no second fetch.
    if (!calls || !FMediaPlayer || FMediaPlayer->HasMedia())
        return;
    QString fileName;
    {
        TTableReadLock read(calls);
        if (!calls->Locate(FCall))
            throw Exception(QStringLiteral("Звонок не найден"));
        fileName = calls->CurrentPhoneCallFileName();
        // An empty name means there is nothing to fetch, and a file already on disk is used
        // without a download. The download works on the record just located, so it runs under the
        // lock.
        if (!fileName.isEmpty() && !QFileInfo::exists(fileName))
            DownloadCurrentPhoneCall(calls);
    }
    // The file is tested again because the download may have left none. The player then stays
    // without media, and another click repeats the attempt.
    if (!fileName.isEmpty() && QFileInfo::exists(fileName))
        FMediaPlayer->SetMediaFile(fileName);
    else
        MessageBoxHint(QStringLiteral("Для выбранного звонка нет сохраненной звукозаписи"));
}

bool PhoneCallFormExecuteEdit(TEditFormParams &AParams)
{
    LogInfo(QStringLiteral("PhoneCallFormExecuteEdit"));
    auto *calls = dynamic_cast<TPhoneCallsTable *>(AParams.Table);
    if (!calls)
        return false;
    // The form is deleted here only when building or opening it throws; after a normal return it
    // is left alone.
    auto *form = new TPhoneCallForm();
    try {
        form->Build(calls, AParams.RecordID);
        form->ExecuteEdit(AParams, calls->TableCaption());
    } catch (...) {
        delete form;
        throw;
    }
    // The result is false on each path that returns, so it does not tell the caller whether the
    // call was changed.
    return false;
}

void RegisterPhoneForms()
{
    RegisterView(PhoneViewOrder, ViewClassOf<TPhoneView>());
    PersonFormHooks().PhoneCall = &PhoneCallExecute;
}
