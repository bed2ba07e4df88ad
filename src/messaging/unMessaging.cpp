/*
 * Holds what the message channels share: the fields of templates, rules, tasks and recipients, and
 * helpers that choose recipients, judge the send time and handle attached files. A rule narrows an
 * event's persons to recipients; a task moves between running, paused and finished, its texts are
 * calculated from its counters, and an edit that changes its state fires a trigger event. The
 * tasks table caches which recipient rows belong to which task, and the recipients table drops
 * that cache whenever its data changes. The tasks table also watches the tasks running on this
 * computer and remembers how they ended.
 */
#include "messaging/unMessaging.h"

#include "base/files/cuAtomicFile.h"
#include "base/net/cuDateTimeObject.h"
#include "base/process/cuApplicationSession.h"
#include "base/process/cuLog.h"
#include "base/values/cuLocalization.h"
#include "base/values/cuMoneyText.h"
#include "engine/fields/unLookupFields.h"
#include "engine/fields/unTlmDateFields.h"
#include "engine/fields/unTlmNumberFields.h"
#include "engine/fields/unTlmRefFields.h"
#include "engine/fields/unTlmStringFields.h"
#include "engine/tables/unMacros.h"
#include "engine/tables/unTableLinks.h"
#include "engine/tables/unTlmTableLocks.h"
#include "model/persons/unCustomPersonsTable.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cmath>
#include <limits>

namespace
{

constexpr TLocalizedString sMessagingHours{u"h.", u"ч."};
constexpr TLocalizedString sMessagingDate{u"Date", u"Дата"};
constexpr TLocalizedString sMessagingTime{u"Time", u"Время"};

constexpr int kMessagingRunningImage = 96;
constexpr int kMessagingPausedImage = 97;

// State and PrevState are both filled from here, so a previous state is shown in the same words as
// the current one.
void MessagingAddStateItems(TTlmEnumField *AField)
{
    AField->Enum().Add(mtsRunning, -1, QStringLiteral("Выполнение"));
    AField->Enum().Add(mtsPaused, -1, QStringLiteral("Приостановлено"));
    AField->Enum().Add(mtsFinished, -1, QStringLiteral("Завершено"));
}

// The marks table of a persons table of the database, nullptr when either is
// missing.
TTlmTable *MessagingPersonsMarks(const TTlmCustomTable *AFrom, const QString &APersonsTable)
{
    // A nullptr result is passed on as the link target by the callers, which create their field
    // all the same.
    TTlmTable *persons = LinkedTable(AFrom, APersonsTable);
    return persons ? persons->MarksTable() : nullptr;
}

} // namespace

// ---------------------------------------------------------------- helpers

TIDs MessagingPersonsByMode(int AMode, bool AFirstOnly, const TIDs &APersons,
                            const TIDs &ACompanies, const TIDs &AIndividuals)
{
    // Tested before anything else, so this mode gives nobody whatever the lists hold.
    if (AMode == mrmNone)
        return {};
    TIDs result = APersons;
    // Example: persons 1, 2, 3 with company 2 and individuals 1 and 3. mrmCompanies gives 2,
    // mrmIndividualsElseCompanies gives 1 and 3, and falls back to the companies only when there
    // are no individuals. An empty APersons stays empty, and the two split lists are not
    // consulted.
    if (!result.isEmpty() && AMode != mrmAll) {
        switch (AMode) {
        case mrmCompanies:
            result = ACompanies;
            break;
        case mrmIndividuals:
            result = AIndividuals;
            break;
        case mrmCompaniesElseIndividuals:
            result = ACompanies.isEmpty() ? AIndividuals : ACompanies;
            break;
        case mrmIndividualsElseCompanies:
            result = AIndividuals.isEmpty() ? ACompanies : AIndividuals;
            break;
        // A mode number unknown here keeps all the persons.
        default:
            break;
        }
    }
    // Cut after the choice by mode, so the first one is the first among the matching persons. In
    // the example above AFirstOnly with individuals leaves 1, and with companies 2.
    if (result.size() > 1 && AFirstOnly)
        result = {result.first()};
    return result;
}

// Builds the text from plain values and reads no table, so the caller supplies the counters and
// whether the send time has come. The pause mode matters only in the paused state.
QString MessagingTaskStateText(int AState, bool ASendTimeReached, int APauseMode, int ASentCount,
                               int AToCount, int ALastFailCount, int AFailCount)
{
    switch (AState) {
    case mtsRunning:
        if (!ASendTimeReached)
            return QStringLiteral("Ожидание времени отправки...");
        // With one recipient, or none, a position in the list would say nothing, so no numbers are
        // shown.
        if (AToCount < 2)
            return QStringLiteral("Отправляется...");
        // ASentCount counts the recipients already handled, so the one in progress is the next: 4
        // handled out of 10 shows as 5 of 10. The sum is made in 64 bits so that the highest
        // counter value cannot overflow.
        return QStringLiteral("Отправляется %1 из %2...")
            .arg(IntToGroupedStr(qint64(ASentCount) + 1), IntToGroupedStr(AToCount));
    case mtsPaused:
        switch (APauseMode) {
        case mpmNoSettings:
            return QStringLiteral("Не заданы настройки");
        case mpmFailedInRow:
            return QStringLiteral("Приостановлено из-за %1 неудачных отправок подряд")
                .arg(ALastFailCount);
        case mpmFailedRecipients:
            return QStringLiteral("Не отправлено %1 из %2")
                .arg(IntToGroupedStr(AFailCount), IntToGroupedStr(AToCount));
        case mpmError:
            return QStringLiteral("Неизвестная ошибка");
        default:
            return QStringLiteral("Приостановлено");
        }
    // A finished task, like an unknown state, has no text.
    default:
        return QString();
    }
}

// A TDateTime holds the day in its whole part and the time of day in its fraction. A date and a
// time may each be missing, which gives four cases.
bool MessagingSendTimeReached(bool AHasDate, TDateTime ADate, bool AHasTime, TDateTime ATime,
                              TDateTime ANow)
{
    const double today = std::floor(ANow);
    const double timeOfDay = ANow - today;
    // The day comes from one value and the time from the other, so stray fractions or days in them
    // do not count. Day 45000 with time 0.75 is reached at 45000.75 and stays reached, also at
    // 45001.1.
    if (AHasDate && AHasTime)
        return ANow >= std::floor(ADate) + (ATime - std::floor(ATime));
    // A date alone is reached from the midnight that starts it.
    if (AHasDate)
        return std::floor(ADate) <= today;
    // A time alone is compared with the time of day and so holds anew each day. With 0.75 it is
    // reached at 45000.8, but not at 45001.1, where the time of day is only 0.1.
    if (AHasTime)
        return ATime - std::floor(ATime) <= timeOfDay;
    return true;
}

// ---------------------------------------------------------------- templates

void TMessagingTemplatesTable::CreateGeneralFields()
{
    TTlmTableWithNamedPeriodRecords::CreateGeneralFields();
    // This call and the one after Body surround the message field, so fields made in them come
    // before or after it.
    CreateFieldsBeforeBody();
    FBody = AddMemoField(QStringLiteral("Body"), QStringLiteral("Сообщение"));
    FBody->SetMacro(QStringLiteral("BODY"));
    CreateFieldsAfterBody();
    // The mark fields point to the marks tables of the persons tables. The client and partner
    // marks also need their modules, while the employee mark below has no such condition.
    const TLookupOrRef client =
        AddLookupOrRef(this, QStringLiteral("ClientGroup"), QStringLiteral("Метка клиентов"),
                       {foMinor}, MessagingPersonsMarks(this, QStringLiteral("Clients")));
    client.Cell->NeedModule(MessagingClientsModule);
    FClientGroup = client.ID;
    FEmployeeGroup =
        AddLookupOrRef(this, QStringLiteral("EmployeeGroup"), QStringLiteral("Метка сотрудников"),
                       {foMinor}, MessagingPersonsMarks(this, QStringLiteral("Persons")))
            .ID;
    const TLookupOrRef partner =
        AddLookupOrRef(this, QStringLiteral("PartnerGroup"), QStringLiteral("Метка партнеров"),
                       {foMinor}, MessagingPersonsMarks(this, QStringLiteral("Partners")));
    partner.Cell->NeedModule(MessagingPartnersModule);
    FPartnerGroup = partner.ID;
    // A delay in hours. The lower bound of 0 rules out a negative delay.
    FSendAfterHours =
        AddIntegerField(QStringLiteral("SendAfterHours"), QStringLiteral("Отложенная отправка"),
                        {foMinor}, 0, std::numeric_limits<qint32>::max());
    FSendAfterHours->SetMeasure(LoadLocalizedString(sMessagingHours));
}

// ---------------------------------------------------------------- rules

void TMessagingRulesTable::CreateAdditFields()
{
    TCustomRulesWithBackgroundModeTable::CreateAdditFields();
    // A list of templates, not a single one: as the description below tells the user, any number
    // other than one leads to a choice when the event occurs.
    const TLookupArrOrRefs templates =
        AddLookupArrOrRefs(this, QStringLiteral("TemplateID"), QStringLiteral("Шаблон"), {},
                           TemplatesTableOf());
    templates.SetDescription(QStringLiteral(
        "Если шаблон не указан или указано более одного шаблона, то при возникновении события "
        "будет предложен выбор шаблона."));
    FTemplates = templates.IDs;
    FTemplates->SetMacro(QStringLiteral("TEMPLATEIDS"));
    // The values are those MessagingPersonsByMode switches on; a mode added here needs a case
    // there, or it will behave as everybody.
    FRecipientMode = AddEnumField(QStringLiteral("RecipientMode"), QStringLiteral("Получатели"));
    FRecipientMode->Enum().Add(mrmAll, -1, QStringLiteral("Все"));
    FRecipientMode->Enum().Add(mrmCompanies, -1, QStringLiteral("Только юр. лица"));
    FRecipientMode->Enum().Add(mrmIndividuals, -1, QStringLiteral("Только физ. лица"));
    FRecipientMode->Enum().Add(mrmCompaniesElseIndividuals, -1,
                               QStringLiteral("Юр. лица, иначе физ. лица"));
    FRecipientMode->Enum().Add(mrmIndividualsElseCompanies, -1,
                               QStringLiteral("Физ. лица, иначе юр. лица"));
    FRecipientMode->Enum().Add(mrmNone, -1, QStringLiteral("Нет"));
    FRecipientsFirst = AddBooleanField(QStringLiteral("RecipientsFirst"),
                                       QStringLiteral("Только первому из получателей"), {foMinor});
    FRecipientContact = AddBooleanField(QStringLiteral("RecipientContact"),
                                        QStringLiteral("Контактное лицо"), {foMinor});
    FRecipientPromouter =
        AddBooleanField(QStringLiteral("RecipientPromouter"), QStringLiteral("Агент"), {foMinor});
}

// Splits the event's persons into companies and individuals where the rule's mode asks for it, and
// leaves the choice itself to MessagingPersonsByMode. The rule is the record current in this
// table.
TIDs TMessagingRulesTable::DefinePersonsByCurrentRule(TTlmTable *APersonsTable,
                                                      const TIDs &APersons)
{
    const int mode = FRecipientMode->Value();
    TIDs companies, individuals;
    // The modes for everybody and nobody do not look at the split, so the persons table is neither
    // locked nor searched for them.
    if (!APersons.isEmpty() && mode != mrmAll && mode != mrmNone) {
        if (auto *ext = dynamic_cast<TCustomExtPersonsTable *>(APersonsTable)) {
            TTableReadLock lock(ext);
            for (const TID &id : APersons) {
                // An id no longer in the table goes into neither list, so the modes that split
                // drop it, while mrmAll keeps it.
                if (!ext->Locate(id))
                    continue;
                (ext->IsCompany()->Value() ? companies : individuals).append(id);
            }
        } else {
            // A table that knows no companies counts everybody as an individual; a rule for
            // companies only then finds nobody in it.
            individuals = APersons;
        }
    }
    return MessagingPersonsByMode(mode, FRecipientsFirst->Value(), APersons, companies,
                                  individuals);
}

// ---------------------------------------------------------------- tasks

void TMessagingTasksTable::Create()
{
    SetTransactionsPriority(etpLow);
    SetSelectRecordOnFirstShowing(srfsLast);
    TTlmTable::Create();
}

// Creates the stored fields first and ties the calculated ones to them at the end, because
// InitCalcByEvent needs its source fields to exist already.
void TMessagingTasksTable::CreateFields()
{
    FState = AddEnumField(QStringLiteral("State"), QStringLiteral("Статус"), {foFilter});
    MessagingAddStateItems(FState);
    FState->SetMacro(QStringLiteral("STATE"));
    // Neither stored nor logged: the value is set by BeforeEdit and read by AfterPost and by the
    // state trigger of the same edit.
    FPrevState = AddEnumField(QStringLiteral("PrevState"), QStringLiteral("Предыдущий статус"),
                              {foHideByDefault, foNoLogChanges, foNoStore});
    MessagingAddStateItems(FPrevState);
    FPrevState->SetMacro(QStringLiteral("STATE.PREV"));
    FPrevState->SetDescription(QStringLiteral(
        "Предыдущий статус. Значение актуально только для события об изменении статуса."));
    // Tells why a task is paused; MessagingTaskStateText turns it into words, and
    // UpdateProcessingTasks uses it to tell a stop for failures from other pauses.
    FPauseMode = AddIntegerField(QStringLiteral("PauseMode"), QString(), {foHidden}, 0,
                                 std::numeric_limits<qint32>::max());
    FDateTime = AddDateTimeFields(QString(), LoadLocalizedString(sMessagingDate),
                                  LoadLocalizedString(sMessagingTime), {}, {foFilter});
    FDateTime->Date()->SetMacro(QStringLiteral("DATE"));
    FDateTime->Time()->SetMacro(QStringLiteral("TIME"));
    // Names the computer that does the sending. CollectSendTasks and UpdateProcessingTasks skip
    // the tasks of other computers.
    FMachineID = AddStringField(
        QStringLiteral("MachineUniqueID"),
        LoadLocalizedString(TLocalizedString{u"Device identifier", u"Идентификатор компьютера"}),
        {foHideByDefault});
    FMachineID->SetDescription(QStringLiteral("Компьютер, выполняющий отправку."));
    FMachineID->SetMacro(QStringLiteral("MID"));
    CreateBodyFields();
    FSendAfter = AddDateTimeFields(QStringLiteral("SendAfter"), QStringLiteral("Отправить с"),
                                   QStringLiteral("Отправить с"), {foHideByDefault});
    FRecipientNames = AddStringField(QStringLiteral("RecipientNames"),
                                     QStringLiteral("Наименования получателей"),
                                     {foReadOnly, foNoStore, foWidthLong});
    FRecipientNames->SetMacro(QStringLiteral("RECIPIENTNAMES"));
    FRecipientContacts = AddStringField(QStringLiteral("RecipientContacts"),
                                        QStringLiteral("Контакты получателей"),
                                        {foReadOnly, foNoStore, foHideByDefault});
    FRecipientContacts->SetMacro(QStringLiteral("RECIPIENTCONTACTS"));
    const qint32 highest = std::numeric_limits<qint32>::max();
    FToCount = AddIntegerField(QStringLiteral("ToCount"), QStringLiteral("Число получателей"),
                               {foFooterSummary}, 0, highest);
    FToCount->SetMacro(QStringLiteral("TOCOUNT"));
    FSentCount = AddIntegerField(QStringLiteral("SentCount"), QStringLiteral("Обработано"),
                                 {foFooterSummary}, 0, highest);
    FSentCount->SetMacro(QStringLiteral("SENTCOUNT"));
    FSuccessCount = AddIntegerField(QStringLiteral("SuccessCount"), QStringLiteral("Успешно"),
                                    {foFooterSummary}, 0, highest);
    FSuccessCount->SetMacro(QStringLiteral("SUCCESSCOUNT"));
    FFailCount = AddIntegerField(QStringLiteral("FailCount"), QStringLiteral("Неуспешно"),
                                 {foReadOnly, foNoStore, foFooterSummary}, 0, highest);
    FFailCount->SetMacro(QStringLiteral("FAILCOUNT"));
    FLastFailCount = AddIntegerField(QStringLiteral("LastFailCount"), QString(), {foHidden}, 0,
                                     highest);
    FStateText = AddStringField(QStringLiteral("StateText"), QStringLiteral("Состояние"),
                                {foReadOnly, foNoStore, foWidthLong});
    FStateText->SetMacro(QStringLiteral("STATETEXT"));
    FStateText->SetDescription(QStringLiteral("Текущее состояние отправки или причина остановки."));

    // The recipients are in another table, so a change there is not seen through FToCount.
    // RecipientsChanged resets this field and the contacts below for that case.
    FRecipientNames->InitCalcByEvent({FToCount}, [this] {
        QString names, contacts;
        CurrentRecipientTexts(names, contacts);
        FRecipientNames->SetValue(names);
    });
    FRecipientContacts->InitCalcByEvent({FToCount}, [this] {
        QString names, contacts;
        CurrentRecipientTexts(names, contacts);
        FRecipientContacts->SetValue(contacts);
    });
    // Handled minus successful: 10 handled with 7 successful gives 3. When both are equal nothing
    // is set, so the field has no value of its own.
    FFailCount->InitCalcByEvent({FSentCount, FSuccessCount}, [this] {
        const qint32 sent = FSentCount->Value();
        const qint32 success = FSuccessCount->Value();
        if (sent != success)
            FFailCount->SetValue(sent - success);
    });
    // Lists each field that the text is made from; one left out would let the text grow stale
    // after an edit of it.
    FStateText->InitCalcByEvent({FState, FSendAfter->Date(), FSendAfter->Time(), FPauseMode,
                                 FSentCount, FToCount, FLastFailCount, FSuccessCount},
                                [this] {
                                    // The last argument works out the failures anew instead of
                                    // reading FFailCount, so this text does not depend on another
                                    // calculated field being up to date.
                                    FStateText->SetValue(MessagingTaskStateText(
                                        FState->Value(), CurrentCheckSendTime(),
                                        FPauseMode->Value(), FSentCount->Value(),
                                        FToCount->Value(), FLastFailCount->Value(),
                                        FSentCount->Value() - FSuccessCount->Value()));
                                });
    SetSortFieldsByDefault({FDateTime->Date(), FDateTime->Time()});
}

void TMessagingTasksTable::CreateBodyFields()
{
    FBody = AddMemoField(QStringLiteral("Body"), QStringLiteral("Сообщение"), {foWidthLongest});
    FBody->SetMacro(QStringLiteral("BODY"));
}

void TMessagingTasksTable::SetNewRecordValues()
{
    TTlmTable::SetNewRecordValues();
    // Loaded, imported and duplicated records bring their own values, which the defaults below
    // would overwrite.
    if (Loading() || Importing() || Duplicating())
        return;
    FState->SetValue(mtsRunning);
    FDateTime->SetValue(LocalDateTimeNow());
    FMachineID->SetValue(ApplicationSession()->MachineID());
}

TDateTime TMessagingTasksTable::CurrentCreateDate()
{
    return FDateTime->Date()->Value();
}

bool TMessagingTasksTable::CurrentCheckSendTime()
{
    // The null checks travel beside the values because a missing time must not be taken for
    // midnight, which is 0 as well.
    return MessagingSendTimeReached(!FSendAfter->Date()->IsNull(), FSendAfter->Date()->Value(),
                                    !FSendAfter->Time()->IsNull(), FSendAfter->Time()->Value(),
                                    LocalDateTimeNow());
}

int TMessagingTasksTable::GetImageIndexEx(int AState) const
{
    switch (AState) {
    case mtsRunning:
        return kMessagingRunningImage;
    case mtsPaused:
        return kMessagingPausedImage;
    // A finished task, like one with an unknown state, shows the table's own image.
    default:
        return ImageIndex();
    }
}

int TMessagingTasksTable::CurrentImageIndex()
{
    return GetImageIndexEx(FState->Value());
}

// Remembers the state from before the edit, which AfterPost compares with the posted one. Without
// this step no change of state would be noticed.
void TMessagingTasksTable::BeforeEdit()
{
    TTlmTable::BeforeEdit();
    if (!Loading() && !Duplicating() && !Importing()) {
        // A null state clears the field, so that AfterPost does not compare with a state left from
        // an earlier edit.
        if (FState->IsNull())
            FPrevState->Clear();
        else
            FPrevState->SetValue(FState->Value());
    }
}

void TMessagingTasksTable::AfterPost(qint32 AInsertingIndex, qint32 AEditingIndex)
{
    TTlmTable::AfterPost(AInsertingIndex, AEditingIndex);
    // The same three conditions as in BeforeEdit: in these modes no previous state was recorded,
    // so there is nothing to compare.
    if (Loading() || Duplicating() || Importing())
        return;
    // A new task has no previous state: its creation is no change of state
    // (and a rule on this event that makes a task cannot call itself on).
    if (AInsertingIndex < 0 && !FPrevState->IsNull() && FState->Value() != FPrevState->Value())
        CurrentTaskStateChanged();
}

void TMessagingTasksTable::CurrentTaskStateChanged()
{
    // The display text is taken before the trigger runs, so the macro carries the state as it was,
    // whatever the rules do to the record.
    const QString prevState = FPrevState->AsDisplayText();
    // The lambda holds prevState by reference and is therefore valid only until this method
    // returns; it must not be kept for a later call.
    CallTriggerForCurrent(StateTriggerEvent(), tepkAutomatic,
                          [&prevState](TTriggerEventParams &AParams) {
                              AParams.AddMacros()->Add(QStringLiteral("PREVSTATE"), prevState);
                          });
}

// A copy belongs to the computer on which it is made. With the original's identifier kept,
// CollectSendTasks here would pass it over and the other computer would send it.
void TMessagingTasksTable::DuplicateFieldValue(TTlmField *AField, TVariant &AValue)
{
    TTlmTable::DuplicateFieldValue(AField, AValue);
    if (AField == FMachineID)
        AValue = TVariant(ApplicationSession()->MachineID());
}

void TMessagingTasksTable::DataChanged()
{
    TTlmTable::DataChanged();
    UpdateProcessingTasks();
}

void TMessagingTasksTable::AfterLoad()
{
    TTlmTable::AfterLoad();
    UpdateProcessingTasks();
}

void TMessagingTasksTable::SetWatchProcessingTasks(bool AValue)
{
    if (FWatchProcessingTasks == AValue)
        return;
    FWatchProcessingTasks = AValue;
    // Changes made while the watch was off were not followed, so the lists are brought up to date
    // at once. Switching it off leaves the last lists as they are.
    if (AValue)
        UpdateProcessingTasks();
}

// Forgets only how earlier tasks ended; the running tasks and their count stay, so later endings
// are still noticed.
void TMessagingTasksTable::ResetLastResultTasks()
{
    FLastSuccessTasks.clear();
    FLastFailTasks.clear();
}

// Compares the tasks now running on this computer with those of the previous call. A task that has
// left the list is sorted into the successful or the failed ones, and the callback is told of any
// change in the list or the count.
void TMessagingTasksTable::UpdateProcessingTasks()
{
    // The counter stops a nested call, which could arise when the callback or a calculated field
    // changes this table and DataChanged leads back here.
    if (!FWatchProcessingTasks || FUpdatingProcessingTasks > 0 || !Active())
        return;
    ++FUpdatingProcessingTasks;
    try {
        const QString machine = ApplicationSession()->MachineID();
        TIDs tasks;
        qint64 count = 0;
        {
            // This first pass only reads by row index and leaves the current record alone; the
            // records that have ended are located in the second step.
            TTableReadLock lock(this);
            TTlmField::PrepareWholePass({FState, FMachineID, FToCount, FSentCount, ID()});
            const qint32 rows = RecordCount();
            for (qint32 row = 0; row < rows; ++row) {
                if (!FState->HasValueAt(row) || FState->ValueAt(row) != mtsRunning)
                    continue;
                if (FMachineID->TextAt(row) != machine)
                    continue;
                tasks.append(ID()->IDAt(row));
                // Adds the recipients still to be handled: a task with 10 recipients and 4 handled
                // adds 6. The sum is kept in 64 bits because many tasks together may exceed an
                // int.
                count += qint64(FToCount->ValueAt(row)) - FSentCount->ValueAt(row);
            }
        }
        // Clamping before the cast keeps an extreme sum at the limit of int and does not let it
        // wrap.
        const int newCount = int(std::clamp<qint64>(count, std::numeric_limits<int>::min(),
                                                    std::numeric_limits<int>::max()));
        // The count is compared as well as the list, so progress within the same tasks also
        // reaches the callback, while an unchanged state does not.
        if (newCount != FProcessingCount || tasks != FProcessingTasks) {
            TTableReadLock lock(this);
            for (const TID &task : std::as_const(FProcessingTasks)) {
                // Still running, or deleted in the meantime: in neither case is there an ending to
                // record.
                if (tasks.contains(task) || !Locate(task))
                    continue;
                // Ended: done, or stopped for its failures.
                const bool failedPause =
                    FState->Value() == mtsPaused && !FPauseMode->IsNull() &&
                    (FPauseMode->Value() == mpmFailedRecipients ||
                     FPauseMode->Value() == mpmFailedInRow);
                // A task paused for another reason, for instance for missing settings, may still
                // go on, so it is not counted as ended.
                if (FState->Value() != mtsFinished && !failedPause)
                    continue;
                // One failure is enough for the failed list: 9 letters sent and 1 refused is a
                // failed task. A task with neither failures nor successes goes into no list.
                if (FFailCount->Value() > 0) {
                    if (!FLastFailTasks.contains(task))
                        FLastFailTasks.append(task);
                } else if (FSuccessCount->Value() > 0) {
                    if (!FLastSuccessTasks.contains(task))
                        FLastSuccessTasks.append(task);
                }
            }
            // Stored before the callback runs, so that it sees the new list and count.
            FProcessingTasks = tasks;
            FProcessingCount = newCount;
            if (FOnProcessingTasksChange)
                FOnProcessingTasksChange();
        }
    } catch (...) {
        // The counter has to go down on this way out too; otherwise each later call would return
        // at once and the watch would stand still.
        --FUpdatingProcessingTasks;
        throw;
    }
    --FUpdatingProcessingTasks;
}

// Gives, in row order, the ids of the tasks that are running, belong to this computer and have
// reached their send time. Nothing is changed and no record is made current.
TIDs TMessagingTasksTable::CollectSendTasks()
{
    const QString machine = ApplicationSession()->MachineID();
    // Taken once, so that all rows are judged by the same moment.
    const TDateTime now = LocalDateTimeNow();
    TIDs result;
    TTableReadLock lock(this);
    TTlmDateField *afterDate = FSendAfter->Date();
    TTlmTimeField *afterTime = FSendAfter->Time();
    TTlmField::PrepareWholePass({FState, FMachineID, afterDate, afterTime, ID()});
    const qint32 rows = RecordCount();
    for (qint32 row = 0; row < rows; ++row) {
        if (!FState->HasValueAt(row) || FState->ValueAt(row) != mtsRunning)
            continue;
        if (FMachineID->TextAt(row) != machine)
            continue;
        const bool hasDate = afterDate->HasValueAt(row);
        const bool hasTime = afterTime->HasValueAt(row);
        // A task with neither date nor time is due at once. A missing part is passed as 0, which
        // MessagingSendTimeReached ignores because its flag is false.
        if ((hasDate || hasTime) &&
            !MessagingSendTimeReached(hasDate, hasDate ? afterDate->ValueAt(row) : 0, hasTime,
                                      hasTime ? afterTime->ValueAt(row) : 0, now))
            continue;
        result.append(ID()->IDAt(row));
    }
    return result;
}

// Finds a task's recipient rows through an index built in one pass over the recipients table, so
// that texts for many tasks do not each search the whole table. The returned reference and the row
// numbers in it hold only until RecipientsChanged clears the index.
const QList<qint32> &TMessagingTasksTable::RecipientRowsOf(const TID &ATask)
{
    // Gives the empty results something lasting to refer to, as the method returns a reference.
    static const QList<qint32> none;
    TMessagingRecipientsTable *recipients = RecipientsTableOf();
    if (!recipients)
        return none;
    if (!FRecipientRowsValid) {
        FRecipientRows.clear();
        TTableReadLock lock(recipients);
        recipients->TaskID()->PrepareWholePass();
        const qint32 rows = recipients->RecordCount();
        for (qint32 row = 0; row < rows; ++row)
            FRecipientRows[recipients->TaskID()->TextAt(row)].append(row);
        // Set only after the pass is complete: if an exception ends it early, the next call clears
        // the partial index and starts again.
        FRecipientRowsValid = true;
    }
    const auto it = FRecipientRows.constFind(ATask);
    return it == FRecipientRows.constEnd() ? none : *it;
}

// Joins the names and contacts of the current task's recipients in row order. Both lists are
// filled together, so the same position in each belongs to the same recipient.
void TMessagingTasksTable::CurrentRecipientTexts(QString &ANames, QString &AContacts)
{
    ANames.clear();
    AContacts.clear();
    TMessagingRecipientsTable *recipients = RecipientsTableOf();
    if (!recipients)
        return;
    const QList<qint32> &rows = RecipientRowsOf(Cur());
    // The task's own counter limits the texts: with a count of 2 and three recipient rows only the
    // first two appear, and with 0 both texts are empty.
    const int limit = FToCount->Value();
    QStringList names, contacts;
    TTableReadLock lock(recipients);
    recipients->ToName()->PrepareWholePass();
    recipients->Contact()->PrepareWholePass();
    for (qint32 row : rows) {
        if (names.size() >= limit)
            break;
        names.append(recipients->ToName()->TextAt(row));
        contacts.append(recipients->Contact()->TextAt(row));
    }
    ANames = names.join(QStringLiteral(", "));
    AContacts = contacts.join(QStringLiteral(", "));
}

void TMessagingTasksTable::RecipientsChanged()
{
    // The index is dropped before the calculated texts are reset, since working them out again
    // goes through RecipientRowsOf and must not meet old row numbers.
    FRecipientRowsValid = false;
    FRecipientRows.clear();
    // Holds the notifications back until both fields are reset, so that nobody is told between the
    // two.
    LockNotifies();
    FRecipientNames->ResetAllValuesCalculated();
    FRecipientContacts->ResetAllValuesCalculated();
    UnlockNotifies();
}

// ---------------------------------------------------------------- recipients

void TMessagingRecipientsTable::Create()
{
    SetTransactionsPriority(etpLow);
    TTlmTable::Create();
    LockLogging();
}

void TMessagingRecipientsTable::CreateFields()
{
    // Ties a recipient to its task. RecipientRowsOf groups the rows by the text of this field.
    FTaskID = AddRefField(QStringLiteral("TaskID"), QStringLiteral("Задание"), TasksTableOf(),
                          {foLinkToOwnerTable});
    FTaskID->SetMacro(QStringLiteral("TASK"));
    // A recipient may refer to a client, an employee or a partner; each reference has its own
    // field because the persons are in separate tables.
    FClientID = AddLookupOrRef(this, QStringLiteral("Client"), QStringLiteral("Клиент"), {},
                               LinkedTable(this, QStringLiteral("Clients")))
                    .ID;
    FEmployeeID = AddLookupOrRef(this, QStringLiteral("Employee"), QStringLiteral("Сотрудник"), {},
                                 LinkedTable(this, QStringLiteral("Persons")))
                      .ID;
    FPartnerID = AddLookupOrRef(this, QStringLiteral("Partner"), QStringLiteral("Партнер"), {},
                                LinkedTable(this, QStringLiteral("Partners")))
                     .ID;
    // The name and the contact are kept as text in the row itself, so the task's recipient texts
    // need no look into the persons tables.
    FToName = AddStringField(QStringLiteral("ToName"), QStringLiteral("Получатель"));
    FToName->SetMacro(QStringLiteral("TONAME"));
    // The field's name is ToAddr, while the code reaches it as Contact and texts through the
    // CONTACT macro.
    FContact = AddStringField(QStringLiteral("ToAddr"), QStringLiteral("Контакт"));
    FContact->SetMacro(QStringLiteral("CONTACT"));
    FSendStatus = AddEnumField(QStringLiteral("SendStatus"), QStringLiteral("Статус отправки"));
    FSendStatus->Enum().Add(mssNotDone, -1, QStringLiteral("Не выполнялось"));
    FSendStatus->Enum().Add(mssSuccess, -1, QStringLiteral("Успешно"));
    FSendStatus->Enum().Add(mssFailure, -1, QStringLiteral("Неудачно"));
    FSendStatus->Enum().Add(mssNotSupported, -1,
                            QStringLiteral("Получатель не поддерживает этот метод отправки"));
    FSendStatus->SetMacro(QStringLiteral("SENDSTATUS"));
    FSendError = AddStringField(QStringLiteral("SendError"), QStringLiteral("Причина неудачи"));
    FSendError->SetDescription(QStringLiteral("Почему сообщение не удалось отправить."));
    FSendError->SetMacro(QStringLiteral("SENDERROR"));
    SetDisplayNameField(FToName);
}

// Row numbers may have shifted after any change, so the tasks table has to drop its index of them
// and the texts made from it.
void TMessagingRecipientsTable::DataChanged()
{
    TTlmTable::DataChanged();
    if (TMessagingTasksTable *tasks = TasksTableOf())
        tasks->RecipientsChanged();
}

// ---------------------------------------------------------------- files

void TMessageFiles::GetFiles(const QString &AFolder, QStringList &AFiles)
{
    // Appends to AFiles without clearing it. An empty name has to be caught here because QDir
    // takes it for the current directory, whose files would be listed instead.
    if (AFolder.isEmpty())
        return;
    const QDir dir(AFolder);
    if (!dir.exists())
        return;
    // Hidden and system files are included, so that they are copied and deleted like the others.
    // Subfolders are left out, and sorting by name gives a stable order.
    const QFileInfoList entries =
        dir.entryInfoList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
    for (const QFileInfo &entry : entries)
        AFiles.append(entry.absoluteFilePath());
}

// Copies the files of one folder, without subfolders, into another under the same names. The
// destination folder is created only when there is something to copy.
void TMessageFiles::CopyFiles(const QString &ASourceFolder, const QString &ADestFolder)
{
    QStringList files;
    GetFiles(ASourceFolder, files);
    if (files.isEmpty())
        return;
    QDir().mkpath(ADestFolder);
    for (const QString &file : std::as_const(files)) {
        // Each file is copied on its own, so the set as a whole is not atomic: when the work
        // breaks off, the files copied before remain.
        CopyFileAtomically(file, QDir(ADestFolder).filePath(QFileInfo(file).fileName()));
    }
}

// Removes the files directly in the folder; the folder itself and any subfolders stay.
void TMessageFiles::DeleteFiles(const QString &AFolder)
{
    QStringList files;
    GetFiles(AFolder, files);
    for (const QString &file : std::as_const(files)) {
        QFile f(file);
        // Windows refuses to delete a read-only file, so the owner's write permission is added
        // first and the other permissions are kept.
        f.setPermissions(f.permissions() | QFileDevice::WriteOwner);
        // A file that cannot be removed is logged and the loop goes on, so one locked file does
        // not keep the rest from being deleted.
        if (!f.remove())
            LogError(QStringLiteral("MessageFiles.DeleteFiles ") + file + QStringLiteral(": ") +
                     f.errorString());
    }
}
