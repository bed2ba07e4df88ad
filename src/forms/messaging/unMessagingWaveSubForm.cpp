/*
 * Shows the rows of FTable, a table owned by the panel, in a grid and rebuilds them from the
 * values last given to ShowValues. Initialize has to come first, since Fill returns at once
 * without a table. SetFormShowing(true) starts listening to the source tables and fills; from then
 * on their change notices go through TableNotify and a posted DelayedFill back to Fill. A row
 * carries the id of the record it came from, which OpenCurrentSource uses to pick the dialog.
 * Sending asks the host for its data through OnGetSendingParams.
 */
#include "forms/messaging/unMessagingWaveSubForm.h"

#include "base/process/cuLog.h"
#include "base/process/cuSystemUtils.h"
#include "controls/widgets/baPlatform.h"
#include "engine/fields/unTlmRefFields.h"
#include "engine/tables/unTableLinks.h"
#include "engine/tables/unTlmTableLocks.h"
#include "engine/tables/unTlmUserSession.h"
#include "forms/edit/unEditFormOnce.h"
#include "forms/grid/unGridCore.h"
#include "forms/grid/unGridSubForm.h"
#include "forms/messaging/unMessagingTaskForm.h"
#include "forms/messaging/unPhoneView.h"
#include "forms/pickers/unSelectRecordForm.h"
#include "messaging/phone/unPhoneCallsTable.h"
#include "messaging/unEmail.h"
#include "messaging/unMessagingWave.h"
#include "messaging/unSMS.h"
#include "model/persons/unClientsTable.h"
#include "model/persons/unEmployeesTables.h"
#include "model/persons/unPartnersTable.h"
#include "shell/unPostProc.h"

#include <QApplication>
#include <QVBoxLayout>

namespace
{

constexpr int kWaveRefillDelay = 55;
constexpr int kSendSMSImage = 148;
constexpr int kSendEmailImage = 87;

// A null or closed table is refused before the session is asked. Without a user session there are
// no rights to check, so an active table counts as writable.
bool WaveTableWritable(TTlmTable *ATable)
{
    if (!ATable || !ATable->Active())
        return false;
    ITlmUserSession *session = TableUserSession();
    return !session || session->HasWriteAccess(ATable);
}

} // namespace

TMessagingWaveSubForm::TMessagingWaveSubForm(QWidget *AParent) : QWidget(AParent)
{
    setFont(QApplication::font());
    if (AParent)
        setPalette(AParent->palette());
}

TMessagingWaveSubForm::~TMessagingWaveSubForm()
{
    // Stops the listenings and gives back the table references while the members they use still
    // exist.
    SetFormShowing(false);
    // The grid was initialized with a raw pointer to FTable, so it has to go first. Left to
    // QWidget, it would be deleted after the members, with its table already gone.
    delete FGridSubForm;
    FGridSubForm = nullptr;
    FTable.reset();
}

void TMessagingWaveSubForm::Initialize()
{
    FTable = std::make_unique<TMessagingWaveFormTable>();
    FTable->CreateIndependent({});
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    FGridSubForm = new TGridSubForm(this);
    layout->addWidget(FGridSubForm);
    TGridCore &core = FGridSubForm->Core();
    core.Initialize(FTable.get(), {gfoHideAddButton, gfoHideEditButton, gfoHideDeleteButton,
                                   gfoHideAddCopyButton, gfoHideImportButton,
                                   gfoNoHorzLinesForGroupedSort, gfoForceEditFormByDblClick});
    core.SetReadOnly(true);
    // Rights are tested once, here: a command left out now does not appear when the rights change
    // later.
    if (WaveTableWritable(SMSTasksTable))
        core.AddCommand(
            QStringLiteral("Отправить сообщение"),
            QStringLiteral("Отправить сообщение через SMS или WhatsApp..."), kSendSMSImage,
            [this](QObject *) {
                try {
                    SendClick(false);
                } catch (...) {
                    ApplicationHandleException();
                }
            },
            cpAfterAdd);
    if (WaveTableWritable(EmailTasksTable))
        core.AddCommand(
            QStringLiteral("Отправить e-mail"), QStringLiteral("Отправить электронное письмо..."),
            kSendEmailImage,
            [this](QObject *) {
                try {
                    SendClick(true);
                } catch (...) {
                    ApplicationHandleException();
                }
            },
            cpAfterAdd);
    // Claims the edit, so that a row opens the dialog of its source record and not an editor of
    // the wave row itself.
    core.OnEditing = [this](QObject *, bool &AHandled) {
        AHandled = true;
        OpenCurrentSource();
    };
}

void TMessagingWaveSubForm::ShowValues(TTlmTable *APersonsTable, const TIDs &APersons,
                                       const QStringList &APhones, const QStringList &AEmails)
{
    FPersonsTable = APersonsTable;
    FPersons = APersons;
    FPhones = APhones;
    FEmails = AEmails;
    // While the panel is hidden nothing is read; the next SetFormShowing(true) fills from the
    // values stored here.
    if (FFormShowing)
        Fill();
}

QList<TTlmTable *> TMessagingWaveSubForm::SourceTables()
{
    QList<TTlmTable *> tables;
    for (TTlmTable *table :
         {static_cast<TTlmTable *>(PhoneCalls()), SMSTasksTable, EmailTasksTable})
        if (MessagingWaveTableReadable(table))
            tables << table;
    return tables;
}

void TMessagingWaveSubForm::SetFormShowing(bool AValue)
{
    // A repeated call must not take a second reference or a second listening on the same tables.
    if (AValue == FFormShowing)
        return;
    if (AValue) {
        for (TTlmTable *table : SourceTables()) {
            // Each reference taken here is matched by the DecRefCount in the other branch.
            // Listening starts before Fill, so a change made after the fill has read its data
            // still brings a notice.
            table->IncRefCount();
            FFollowed.emplace_back().Listen(
                table, TItfNotifyEvent::Method(this, &TMessagingWaveSubForm::TableNotify));
        }
        FFormShowing = true;
        Fill();
        if (FGridSubForm)
            FGridSubForm->SetFormShowing(true);
    } else {
        // Lowered first, so that a DelayedFill still waiting finds the panel hidden and does
        // nothing.
        FFormShowing = false;
        if (FGridSubForm)
            FGridSubForm->SetFormShowing(false);
        // A table freed first is neither listened to nor held any more.
        for (auto it = FFollowed.rbegin(); it != FFollowed.rend(); ++it)
            if (auto *table = it->ObjectAs<TTlmTable>()) {
                // Listening ends before the reference is released, so the release cannot call back
                // into TableNotify. The tables are let go in the reverse of the order they were
                // taken.
                it->Stop();
                table->DecRefCount();
            }
        FFollowed.clear();
    }
}

void TMessagingWaveSubForm::Fill()
{
    // Without a persons table the present rows stay as they are and the fill is not counted.
    if (!FTable || !FPersonsTable)
        return;
    TWaitCursor wait;
    ++FFillCount;
    FTable->Fill(FPersonsTable, FPersons, FPhones, FEmails);
}

void TMessagingWaveSubForm::TableNotify(TItfObject *, NativeInt ANotify, NativeInt AParam1,
                                        NativeInt)
{
    if (ANotify != TlmTableNotifyChanges || !FFormShowing)
        return;
    const TTlmTableChanges changes = TTlmTableChanges::fromInt(quint32(AParam1));
    // Other kinds of change leave the rows alone. The work is posted and not done here, inside the
    // notice of the changing table.
    if (changes & (etcRecordCount | etcCurrentRecordData | etcData))
        PostProc(this, kWaveRefillDelay, this, &TMessagingWaveSubForm::DelayedFill);
}

void TMessagingWaveSubForm::DelayedFill(QObject *)
{
    // The panel may have been hidden during the delay.
    if (FFormShowing)
        Fill();
}

void TMessagingWaveSubForm::SendClick(bool AEmail)
{
    TTriggerEventParams params;
    // Without a handler the parameters keep their defaults and the message starts with no
    // recipients filled in.
    if (OnGetSendingParams)
        OnGetSendingParams(this, params);
    TMessagingTaskAddData data;
    if (!params.FContactClient.isEmpty())
        data.Clients << params.FContactClient;
    if (!params.FContactPartner.isEmpty())
        data.Partners << params.FContactPartner;
    // The class of the persons table decides which list the persons join. Contacts were added
    // before, so a contact client and the persons of a clients table end up in the same list.
    if (dynamic_cast<TClientsTable *>(params.FPersonsTable))
        data.Clients << params.FPersons;
    else if (dynamic_cast<TEmployeesTable *>(params.FPersonsTable))
        data.Employees << params.FPersons;
    else if (dynamic_cast<TPartnersTable *>(params.FPersonsTable))
        data.Partners << params.FPersons;
    if (params.FSourceTable)
        data.Macros = params.MacrosFilled();
    if (AEmail) {
        data.Files = params.FFilesToAttach;
        data.ShortNames = params.FNewFileNamesShort;
    }
    MessagingTaskAddAskingTemplate(AEmail, data);
}

void TMessagingWaveSubForm::OpenCurrentSource()
{
    if (!FGridSubForm || !FTable)
        return;
    // With several rows selected, the first one is opened.
    const TIDs rows = FGridSubForm->Core().SelectedIDs();
    if (rows.isEmpty())
        return;
    TID call, sms, email;
    {
        // The ids are copied under the lock and the lock ends with the block, so it is not held
        // while a dialog is open.
        TTableReadLock read(FTable.get());
        // A refill may have removed the row since it was selected.
        if (!FTable->Locate(rows.first()))
            return;
        call = FTable->PhoneCallID()->Value();
        sms = FTable->SMSTaskID()->Value();
        email = FTable->EmailTaskID()->Value();
    }
    // The first id that is set wins, in the order call, SMS, e-mail; a row with none opens
    // nothing.
    if (!call.isEmpty())
        ExecuteEditFormOnce(&PhoneCallFormExecuteEdit,
                            TEditFormParams(TableOfVar(&PhoneCallsTable), call));
    else if (!sms.isEmpty())
        ExecuteEditFormOnce(
            [](TEditFormParams &AParams) {
                return MessagingTaskFormExecuteEdit(
                    AParams, QStringLiteral("Задание отправки сообщения"), SMSChannelView());
            },
            TEditFormParams(SMSTasksTable, sms));
    else if (!email.isEmpty())
        ExecuteEditFormOnce(
            [](TEditFormParams &AParams) {
                return MessagingTaskFormExecuteEdit(
                    AParams, QStringLiteral("Задание отправки писем"), EmailChannelView());
            },
            TEditFormParams(EmailTasksTable, email));
}
