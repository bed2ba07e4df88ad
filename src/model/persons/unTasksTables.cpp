/*
 * Implements three linked tables: templates, rules that refer to a template, and the tasks
 * themselves. In the tasks table calculated fields derive the target name, the finished flag and
 * the display name from the stored ones. Edits pass through BeforeEdit, which remembers the old
 * finished flag, and AfterPost, which compares it with the new one to choose the event and then
 * recounts the user's open tasks. Bulk operations go through the same Edit and Post path, so they
 * fire the same events. Access checks and row colours share one idea of ownership: the executor is
 * empty, is the user's employee, or is somebody else.
 */
#include "model/persons/unTasksTables.h"

#include "base/net/cuDateTimeObject.h"
#include "base/process/cuLayerImageIndexes.h"
#include "base/values/cuLocalization.h"
#include "base/values/cuTextUtils.h"
#include "engine/storage/unTlmDataBase.h"
#include "engine/fields/unTlmDateFields.h"
#include "engine/fields/unTlmNumberFields.h"
#include "engine/fields/unTlmRefFields.h"
#include "engine/fields/unTlmStringFields.h"
#include "engine/tables/unTlmTableLocks.h"
#include "engine/tables/unTlmUserSession.h"
#include "engine/services/unTriggerEvents.h"
#include "engine/fields/unLookupFields.h"
#include "model/settings/unModuleDescriptors.h"
#include "engine/tables/unTableLinks.h"

#include <limits>

TTlmTable *TaskTemplatesTable = nullptr;
TTlmTable *TaskRulesTable = nullptr;
TTlmTable *TasksTable = nullptr;

namespace
{

constexpr TLocalizedString sTasksTemplates{u"Templates", u"Шаблоны"};
constexpr TLocalizedString sTasksRules{u"Rules", u"Правила"};
constexpr TLocalizedString sTasksMinutes{u"min.", u"мин."};
constexpr TLocalizedString sTasksDate{u"Date", u"Дата"};
constexpr TLocalizedString sTasksTime{u"Time", u"Время"};
constexpr TLocalizedString sTasksName{u"Name", u"Наименование"};

// The module number that the client cell of a task requires.
constexpr int kTasksClients = 16777216;
// Compared with QString::size(), so it counts UTF-16 units, not visible characters.
constexpr int kBodyShown = 64;
constexpr qint32 kFinishedFontColor = 8421504; // $00808080
// The employees table is searched for fields with this many numbered names, from
// TaskValuesByMACRO1 to TaskValuesByMACRO8; see DataChanged.
constexpr int kEmployeeTaskFigures = 8;

// Shared by the templates and the rules, so one access item governs both tables.
const QString kDictsAccessItem = QStringLiteral("Tasks.Dicts");
const QString kRightOtherEmployees = QStringLiteral("Tasks.OtherEmployees");
const QString kRightDelete = QStringLiteral("Tasks.Delete");
const QString kRightFinishDateTime = QStringLiteral("Tasks.FinishDateTime");

// A named right of the user; the administrator session and a run without a
// session have every one.
bool NamedRight(bool AWrite, const QString &AItemName)
{
    ITlmUserSession *session = TableUserSession();
    if (!session || session->GodMode())
        return true;
    return AWrite ? session->HasWriteAccessItem(AItemName)
                  : session->HasReadAccessItem(AItemName);
}

// Empty without a session. An empty id also means "no executor" in a task, so callers must test
// for a free task before they compare the two.
TID UserEmployee()
{
    ITlmUserSession *session = TableUserSession();
    return session ? session->UserEmployee() : TID();
}

// The display name of the record a reference holds, empty when the reference
// has no table.
QString RefDisplayName(TTlmRefField *ARef, const TID &AID)
{
    auto *table = dynamic_cast<TTlmTable *>(ARef->RefTo());
    return table ? table->DisplayNameByID(AID) : QString();
}

} // namespace

// A body of exactly 64 units is shown whole; one of 65 is cut and gets the dots. With the body
// Call, no executor and the creation text T the result is "Call" свободно T, the quotes included.
QString TaskFullName(const QString &ABody, const QString &AExecutorName,
                     const QString &ACreateText)
{
    const QString body =
        ABody.size() > kBodyShown ? LeftWholeChars(ABody, kBodyShown) + QStringLiteral("...") : ABody;
    QString text = QLatin1Char('"') + body + QLatin1Char('"');
    text += AExecutorName.isEmpty() ? QStringLiteral(" свободно")
                                    : QStringLiteral(" для ") + AExecutorName;
    return text + QLatin1Char(' ') + ACreateText;
}

// ---------------------------------------------------------------- templates

void TTaskTemplatesTable::Create()
{
    NeedModule(ModuleTasks);
    SetImageIndex(ImageIndexWithOver16(197, 86, locTopLeft));
    SetTableCaption(QStringLiteral("Шаблоны заданий"));
    SetTableDescription(QStringLiteral("Таблица содержит шаблоны заданий. Шаблон позволяет "
                                       "быстро создавать однотипные задания."));
    SetViewNodeCaption(LoadLocalizedString(sTasksTemplates));
    SetTableUserAccessItemName(kDictsAccessItem);
    TTlmTable::Create();
}

void TTaskTemplatesTable::CreateFields()
{
    AddActualPeriodFields();
    TTlmStringField *name = AddNameField();
    FBody = AddMemoField(QStringLiteral("Body"), QStringLiteral("Задание"),
                         {foRequired, foWidthLongest, foShowInSelectForm});
    FBody->SetMacro(QStringLiteral("BODY"));
    // The items are added under the TTaskExecutorMode constants, so a reader of the field can
    // compare its value with them; the captions serve display.
    FExecutorMode = AddEnumField(QStringLiteral("ExecutorMode"), QStringLiteral("Исполнитель"),
                                 {foMinor, foRequired});
    FExecutorMode->Enum().Add(temAsk, -1, QStringLiteral("Спросить"));
    FExecutorMode->Enum().Add(temCurrentUser, -1, QStringLiteral("Текущий пользователь"));
    FExecutorMode->Enum().Add(temListed, -1, QStringLiteral("Указанные"));
    FExecutorMode->Enum().Add(temFree, -1, QStringLiteral("Свободное задание"));
    // The helper makes either a lookup or plain references, and its IDs member is kept, so the
    // getter works the same way in both cases.
    FExecutors = AddLookupArrOrRefs(this, QStringLiteral("Executors"), QStringLiteral("Исполнители"),
                                    {foMinor, foRefsUnique},
                                    LinkedTable(this, QStringLiteral("Persons")))
                     .IDs;
    // The bounds rule out negative terms and allow up to 2147483647 minutes. The term counts from
    // the creation of the task: 90 means an hour and a half after it.
    FTargetMinutes = AddIntegerField(QStringLiteral("TargetMinutes"),
                                     QStringLiteral("Срок исполнения"), {foMinor}, 0,
                                     std::numeric_limits<qint32>::max());
    FTargetMinutes->SetDescription(
        QStringLiteral("Требуемый срок исполнения с момента создания задания."));
    FTargetMinutes->SetMeasure(LoadLocalizedString(sTasksMinutes));
    FIsImportant =
        AddBooleanField(QStringLiteral("IsImportant"), QStringLiteral("Важное"), {foHideByDefault});
    SetSortFieldsByDefault({name});
}

// ---------------------------------------------------------------- rules

void TTaskRulesTable::Create()
{
    NeedModule(ModuleTasks);
    SetImageIndex(ImageIndexWithOver16(197, 172, locTopLeft));
    SetTableCaption(QStringLiteral("Правила создания заданий"));
    SetTableDescription(QStringLiteral(
        "Таблица содержит правила создания заданий по определенным событиям."));
    SetViewNodeCaption(LoadLocalizedString(sTasksRules));
    SetTableUserAccessItemName(kDictsAccessItem);
    TCustomRulesWithBackgroundModeTable::Create();
}

// The base fields come first, so the template and the attach flag follow the general settings of a
// rule.
void TTaskRulesTable::CreateMainFields()
{
    TCustomRulesWithBackgroundModeTable::CreateMainFields();
    // The template is found by the table name "TaskTemplates", which must stay equal to the name
    // given in RegisterTasksTables.
    FTemplate = AddLookupOrRef(this, QStringLiteral("Template"), QStringLiteral("Шаблон"),
                               {foRequired}, LinkedTable(this, QStringLiteral("TaskTemplates")))
                    .ID;
    FAttachRecord = AddBooleanField(QStringLiteral("AttachRecord"),
                                    QStringLiteral("Связать задание с исходной записью"), {foMinor});
    FAttachRecord->SetDescription(QStringLiteral(
        "Задание должно быть связано с записью, которая вызвала событие. Например, если правило "
        "отрабатывает на событие \"Создан клиент\", то назначить задание на этого созданного "
        "клиента."));
}

// ---------------------------------------------------------------- tasks

void TTasksTable::Create()
{
    NeedModule(ModuleTasks);
    SetImageIndex(197);
    SetImageIndex40(40);
    SetTableCaption(QStringLiteral("Задания"));
    SetTableDescription(
        QStringLiteral("Таблица содержит список заданий для выполнения сотрудниками."));
    SetTableUserAccessItemName(QStringLiteral("Tasks"));
    SetSelectRecordOnFirstShowing(srfsLast);
    TTlmTable::Create();
}

void TTasksTable::CreateFields()
{
    const TLookupOrRef client =
        AddLookupOrRef(this, QStringLiteral("Client"), QStringLiteral("Клиент"), {foHideByDefault},
                       LinkedTable(this, QStringLiteral("Clients")));
    // The requirement is put on the client cell alone; the order and item references below carry
    // none.
    client.Cell->NeedModule(kTasksClients);
    FClient = client.ID;
    FOrder = AddLookupOrRef(this, QStringLiteral("Order"), QStringLiteral("Заказ"),
                            {foHideByDefault}, LinkedTable(this, QStringLiteral("Orders")))
                 .ID;
    FItem = AddLookupOrRef(this, QStringLiteral("Item"), QStringLiteral("Позиция"),
                           {foHideByDefault}, LinkedTable(this, QStringLiteral("Rooms")))
                .ID;
    FTarget = AddStringField(QStringLiteral("Target"), QStringLiteral("Целевой объект"),
                             {foReadOnly, foShowInEditFormCaption});
    FTarget->SetMacro(QStringLiteral("TARGET"));
    // The first filled reference wins, in the order client, order, item. A task with both a client
    // and an order therefore shows the client's name. When all three are empty the handler leaves
    // without setting a value.
    FTarget->InitCalcByEvent({FClient, FOrder, FItem}, [this] {
        for (TTlmRefField *ref : {FClient, FOrder, FItem}) {
            const TID id = ref->Value();
            if (id.isEmpty())
                continue;
            FTarget->SetValue(RefDisplayName(ref, id));
            return;
        }
    });

    FBody = AddMemoField(QStringLiteral("Body"), QStringLiteral("Задание"),
                         {foRequired, foUseInFacadeSearch, foWidthLongest});
    FBody->SetMacro(QStringLiteral("BODY"));
    const TLookupOrRef executor =
        AddLookupOrRef(this, QStringLiteral("Executor"), QStringLiteral("Исполнитель"), {foFilter},
                       LinkedTable(this, QStringLiteral("Persons")));
    // Both parts are kept: the id field for reading and setting the executor, and the cell so that
    // UpdateAccessByUser can deny writing to it.
    FExecutor = executor.ID;
    FExecutorCell = executor.Cell;
    FExecutor->SetMacro(QStringLiteral("EXECUTOR"));

    FTargetDateTime =
        AddDateTimeFields(QStringLiteral("Target"), LoadLocalizedString(sTasksDate),
                          LoadLocalizedString(sTasksTime), {}, {foFilter, foDateFuture});
    FTargetDateTime->Date()->SetDescription(
        QStringLiteral("К какой дате необходимо выполнить задание."));
    FTargetDateTime->Date()->SetMacro(QStringLiteral("TARGETDATE"));
    FTargetDateTime->Time()->SetMacro(QStringLiteral("TARGETTIME"));
    FIsImportant = AddBooleanField(QStringLiteral("IsImportant"), QStringLiteral("Важное"),
                                   {foHideByDefault, foFilter});
    FIsImportant->SetMacro(QStringLiteral("ISIMPORTANT"));

    FFinishDateTime =
        AddDateTimeFields(QStringLiteral("Finish"), QStringLiteral("Дата завершения"),
                          QStringLiteral("Время завершения"), {foNoDuplicate});
    FFinishDateTime->Date()->SetMacro(QStringLiteral("FINISHDATE"));
    FFinishDateTime->Time()->SetMacro(QStringLiteral("FINISHTIME"));
    FFinished = AddBooleanField(QStringLiteral("Finished"), QStringLiteral("Завершено"),
                                {foHideByDefault, foFilter});
    FFinished->SetMacro(QStringLiteral("FINISHED"));
    // The date alone decides. A finish time without a date leaves the task open, and clearing the
    // date reopens it, so no code here sets the flag directly.
    FFinished->InitCalcByEvent({FFinishDateTime->Date()},
                               [this] { FFinished->SetValue(!FFinishDateTime->Date()->IsNull()); });
    // A working value for the time of one edit, hidden, not stored and not logged. BeforeEdit
    // fills it and AfterPost reads it.
    FPrevFinished =
        AddBooleanField(QStringLiteral("PrevFinished"),
                        QStringLiteral("Предыдущее значение Завершено"),
                        {foHidden, foNoLogChanges, foNoStore});
    FFinishNotes =
        AddMemoField(QStringLiteral("FinishNotes"), QStringLiteral("Замечания исполнителя"));
    FFinishNotes->SetMacro(QStringLiteral("FINISHNOTES"));

    // These fields must be added before FullName, whose calculation and the default sort both
    // refer to CreateDateTime().
    AddCreateDateTimeFields({}, {}, {foMinor});
    // Adds the filter option to those the date field already has, instead of replacing them.
    CreateDateTime()->Date()->SetOptions(CreateDateTime()->Date()->Options() + foFilter);
    AddOwnerFields();

    FFullName = AddStringField(QStringLiteral("FullName"), LoadLocalizedString(sTasksName));
    // The listed fields are the ones the text is built from. If TaskFullName starts to use another
    // field, that field has to join the list, or the name will not follow its changes.
    FFullName->InitCalcByEvent(
        {FBody, FExecutor, CreateDateTime()->Date(), CreateDateTime()->Time()}, [this] {
            const TID executor = FExecutor->Value();
            FFullName->SetValue(
                TaskFullName(FBody->Value(),
                             executor.isEmpty() ? QString() : RefDisplayName(FExecutor, executor),
                             CreateDateTime()->AsDisplayText()));
        });
    SetDisplayNameField(FFullName);
    SetSortFieldsByDefault({CreateDateTime()->Date(), CreateDateTime()->Time()});
}

// Fills the owner from the session. Loaded and imported records are left alone, so the owner that
// comes with their data is not overwritten. Either owner field may be absent, hence the two null
// checks.
void TTasksTable::SetNewRecordValues()
{
    TTlmTable::SetNewRecordValues();
    if (Loading() || Importing())
        return;
    if (ITlmUserSession *session = TableUserSession()) {
        if (OwnerEmployee())
            OwnerEmployee()->ID()->SetValue(session->UserEmployee());
        if (OwnerPartner())
            OwnerPartner()->ID()->SetValue(session->UserPartner());
    }
}

// Takes the finished flag before the user's changes reach the record. Without this step AfterPost
// could not tell a task that has just been finished from one finished long ago.
void TTasksTable::BeforeEdit()
{
    TTlmTable::BeforeEdit();
    if (!Loading() && !Duplicating() && !Importing())
        FPrevFinished->SetValue(FFinished->Value());
}

// A non-negative AInsertingIndex means a new record. It fires the created event and nothing else,
// even when the task is entered as already finished; such a task cannot change the count of open
// ones, so the recount is skipped.
void TTasksTable::AfterPost(qint32 AInsertingIndex, qint32 AEditingIndex)
{
    TTlmTable::AfterPost(AInsertingIndex, AEditingIndex);
    if (Loading() || Importing())
        return;
    const bool finished = FFinished->Value();
    if (AInsertingIndex >= 0) {
        CallTriggerForCurrent(TriggerTaskCreated);
        if (!finished)
            UpdateUserTaskCount();
        return;
    }
    // Open to finished fires TriggerTaskFinished, finished to open fires TriggerTaskReturned, and
    // an edit that leaves the flag alone fires neither.
    const bool wasFinished = FPrevFinished->Value();
    if (finished && !wasFinished)
        CallTriggerForCurrent(TriggerTaskFinished);
    else if (!finished && wasFinished)
        CallTriggerForCurrent(TriggerTaskReturned);
    // Recounts after any edit, since a new executor, importance or deadline can change the figures
    // while the finished flag stays the same.
    UpdateUserTaskCount();
}

// The event fires before the deletion because its parameters, the executor and the attached files,
// are read from the current record. The recount waits for AfterDelete, when the record is gone
// from the scan.
void TTasksTable::BeforeDelete()
{
    TTlmTable::BeforeDelete();
    if (!Loading() && !Duplicating() && !Importing())
        CallTriggerForCurrent(TriggerTaskDeleting);
}

void TTasksTable::AfterDelete()
{
    TTlmTable::AfterDelete();
    if (!Loading())
        UpdateUserTaskCount();
}

// AfterPost and AfterDelete skip the recount during loading, so one full count is made here at the
// end.
void TTasksTable::AfterLoad()
{
    TTlmTable::AfterLoad();
    UpdateUserTaskCount();
}

// The event gets the executor as its person and the task's attached files. For a free task
// FPersons is left as the base set it.
void TTasksTable::CurrentFillTriggerParams(TTriggerEventParams &AParams)
{
    TTlmTable::CurrentFillTriggerParams(AParams);
    AParams.FPersonsTable = dynamic_cast<TTlmTable *>(FExecutor->RefTo());
    if (const TID executor = FExecutor->Value(); !executor.isEmpty())
        AParams.FPersons = {executor};
    if (auto *db = dynamic_cast<TTlmDataBase *>(DataBase())) {
        QStringList files;
        db->GetAttachedFiles(this, Cur(), files);
        AParams.SetFilesToAttach(files, {});
    }
}

void TTasksTable::DataChanged()
{
    TTlmTable::DataChanged();
    // Uses the employees table if it already exists; otherwise there are no calculated figures to
    // reset.
    TTlmTable *employees = ExistingTable(this, QStringLiteral("Persons"));
    if (!employees)
        return;
    // The notifications are held back while up to eight fields are reset, so the resets are
    // grouped between lock and unlock.
    employees->LockNotifies();
    // A field that is missing or is not calculated is passed over, so the employees table may have
    // fewer than eight figures.
    for (int i = 1; i <= kEmployeeTaskFigures; ++i)
        if (TTlmField *field =
                employees->FieldByName(QStringLiteral("TaskValuesByMACRO") + QString::number(i));
            field && field->Calc())
            field->ResetAllValuesCalculated();
    employees->UnlockNotifies();
}

TID TTasksTable::CurrentExecutor()
{
    return FExecutor->Value();
}

// For a user without an employee the comparison can match nothing beyond the free tasks.
bool TTasksTable::CurrentIsFreeOrOwn()
{
    const TID executor = CurrentExecutor();
    return executor.isEmpty() || executor == UserEmployee();
}

// Post is inside the try block, so an error raised while saving also cancels the edit, not just
// one raised by ASet. The bare throw passes on the original exception.
void TTasksTable::EditCurrent(const std::function<void()> &ASet)
{
    Edit();
    try {
        ASet();
        Post();
    } catch (...) {
        Cancel();
        throw;
    }
}

// The access check covers the whole list before the first change, so a refusal does not come
// halfway through. Given one free task and one with an executor, the call changes the first and
// does not even open the second for editing.
void TTasksTable::TakeTasks(const TIDs &ATasks, const TID &AExecutor)
{
    CheckRecordsWriteAccess(this, ATasks);
    // Held until the end of the method, so it spans the whole loop and is released on an exception
    // too.
    TTableUpdateLock lock(this, true);
    ForEach(ATasks, [&] {
        if (CurrentExecutor().isEmpty())
            EditCurrent([&] { FExecutor->SetValue(AExecutor); });
    });
}

void TTasksTable::ReturnTasks(const TIDs &ATasks)
{
    CheckRecordsWriteAccess(this, ATasks);
    TTableUpdateLock lock(this, true);
    ForEach(ATasks, [&] {
        // Clearing the moment makes the calculated Finished false, while PrevFinished still holds
        // true from BeforeEdit, so AfterPost fires TriggerTaskReturned. The test keeps open tasks
        // from being edited for nothing.
        if (!FFinishDateTime->Date()->IsNull())
            EditCurrent([&] { FFinishDateTime->SetValue(0); });
    });
}

int TTasksTable::GetImageIndexEx(bool AIsImportant, bool AFinished)
{
    // Tested first, so a finished task shows the same image whether or not it was important.
    if (AFinished)
        return 40;
    return AIsImportant ? ImageIndexWithOver16(196, 46, locTopLeft) : 196;
}

int TTasksTable::CurrentImageIndex()
{
    return GetImageIndexEx(FIsImportant->Value(), FFinished->Value());
}

// The empty executor is tested first; otherwise a free task would count as another employee's. The
// base colouring is reached just for the user's own tasks.
TTlmTableColoring TTasksTable::CurrentColoring(TTlmField *AField)
{
    const TID executor = CurrentExecutor();
    if (executor.isEmpty())
        return tclImportant;
    if (executor != UserEmployee())
        return tclBack;
    return TTlmTable::CurrentColoring(AField);
}

// Runs after the base so that the grey font and the strikeout replace whatever it chose. These
// attributes depend on the finished flag alone, not on the executor.
void TTasksTable::CurrentColoringAttribs(TTlmField *AField, TTlmTableColoringAttribs &AAttribs)
{
    TTlmTable::CurrentColoringAttribs(AField, AAttribs);
    if (!FFinished->Value())
        return;
    AAttribs.FontColor = kFinishedFontColor;
    AAttribs.SetStrikeout = true;
}

// Turning the watch off makes the recount return at once, so the last count and flag stay readable
// but are no longer updated.
void TTasksTable::SetWatchUserTasks(bool AValue)
{
    FWatchUserTasks = AValue;
    UpdateUserTaskCount();
}

// Scans the table anew instead of adjusting the old count, so it gives the right result whatever
// kind of change led to the call. The price is a full pass after a change while the watch is on.
void TTasksTable::UpdateUserTaskCount()
{
    if (!FWatchUserTasks)
        return;
    // Without an employee of the user no task is the user's (an empty
    // executor is a free task, not the user's).
    const TID user = UserEmployee();
    int count = 0;
    bool nearImportant = false;
    if (!user.isEmpty()) {
        // Read once before the scan, so all tasks are compared with the same day even if midnight
        // passes meanwhile.
        const TDateTime today = LocalDateToday();
        ForEachRead(
            [&] {
                // This return leaves the lambda for one record; the scan goes on with the next.
                if (FFinished->Value() || CurrentExecutor() != user)
                    return;
                ++count;
                const TDateTime due = FTargetDateTime->Date()->Value();
                // With three open tasks, one of them important and due yesterday, the count is 3
                // and the flag true. An important task without a deadline is counted but does not
                // raise the flag.
                if (FIsImportant->Value() && !FTargetDateTime->Date()->IsNull() && due <= today)
                    nearImportant = true;
            },
            feoNoSetWaitCursor);
    }
    // Compares both values, so the handler is called when the count stays at 3 but a deadline
    // moves to today.
    if (count == FUserTaskCount && nearImportant == FHasNearImportantTasks)
        return;
    // Stored before the handler runs, because it reads the new values through UserTaskCount() and
    // HasNearImportantTasks().
    FUserTaskCount = count;
    FHasNearImportantTasks = nearImportant;
    if (FOnUserTasksChange)
        FOnUserTasksChange();
}

bool TTasksTable::CurrentCheckDeleteAccess(bool ARaiseException, bool AForceDisabled)
{
    // The leading :: selects the free function; without it the name would resolve to this method.
    // The general check comes first, and the right to delete tasks can only narrow its answer.
    if (!::CurrentCheckDeleteAccess(this, ARaiseException, AForceDisabled))
        return false;
    if (NamedRight(true, kRightDelete))
        return true;
    if (ARaiseException)
        throw Exception(QStringLiteral("У вас нет прав на удаление заданий.\r\n\r\n"
                                       "Для удаления такого задания обратитесь к "
                                       "администратору программы"));
    return false;
}

// Asks for the read form of the right, while the write check below asks for the write form. A user
// may thus see the tasks of colleagues without being able to change them.
bool TTasksTable::CurrentCheckReadAccessEx()
{
    return NamedRight(false, kRightOtherEmployees) || CurrentIsFreeOrOwn();
}

// A refusal is either an exception or a plain false, depending on ARaise, so callers that pass
// false must look at the result.
bool TTasksTable::CurrentCheckWriteAccessEx(bool ARaise)
{
    if (NamedRight(true, kRightOtherEmployees) || CurrentIsFreeOrOwn())
        return true;
    if (ARaise)
        throw Exception(
            QStringLiteral("У вас нет прав на изменение заданий других сотрудников"));
    return false;
}

// The base sets the general access first, and the two checks then take writing away from single
// fields. The finish moment is denied as a date and time together, the executor through its cell.
void TTasksTable::UpdateAccessByUser()
{
    TTlmTable::UpdateAccessByUser();
    if (!NamedRight(true, kRightFinishDateTime))
        FFinishDateTime->DenyWriteAccess();
    if (!NamedRight(true, kRightOtherEmployees))
        FExecutorCell->DenyWriteAccess();
}

// ---------------------------------------------------------------- registration

void RegisterTasksTables()
{
    static bool registered = false;
    if (registered)
        return;
    registered = true;
    ModuleDescriptors().Add(0, ModuleTasks, 50, 197, QStringLiteral("Задания"),
                            QStringLiteral("Назначение заданий сотрудникам, контроль выполнения."),
                            QStringLiteral("tasks"), {}, &TasksTable);
    // Each table is registered with the address of its global pointer and a creator. The names are
    // the ones that LinkedTable looks up, such as "TaskTemplates" in the rules.
    TTlmTableDescriptors &descriptors = TableDescriptors();
    descriptors.Add(&TaskTemplatesTable, TableCreatorOf<TTaskTemplatesTable>(),
                    etoAllowImport | etoSmallDictionary, QStringLiteral("TaskTemplates"),
                    QStringLiteral("U6"));
    descriptors.Add(&TaskRulesTable, TableCreatorOf<TTaskRulesTable>(), etoAllowImport,
                    QStringLiteral("TaskRules"), QStringLiteral("U7"));
    descriptors.Add(&TasksTable, TableCreatorOf<TTasksTable>(),
                    etoAllowTune | etoUseMarksTable | etoArchiving | etoAttachedFiles |
                        etoUseAccessCanRestrictBy,
                    QStringLiteral("Tasks"), QStringLiteral("U"));
    TTriggerEvents &events = TriggerEvents();
    // The four events match the calls in AfterPost and BeforeDelete; an event fired there needs
    // its entry here. Only the creation event carries meoRecordCreation.
    events.Add(&TasksTable, TriggerTaskCreated, QStringLiteral("Создано задание сотруднику"),
               meoRecordCreation)
        .NeedModule(ModuleTasks);
    events.Add(&TasksTable, TriggerTaskFinished, QStringLiteral("Задание завершено"))
        .NeedModule(ModuleTasks);
    events.Add(&TasksTable, TriggerTaskReturned, QStringLiteral("Задание возвращено в работу"))
        .NeedModule(ModuleTasks);
    events.Add(&TasksTable, TriggerTaskDeleting, QStringLiteral("Удаление задания"))
        .NeedModule(ModuleTasks);
}
