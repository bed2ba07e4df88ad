/*
 * Runs the dialogs of tasks, task templates and task rules. Adding a task settles its target,
 * template and executors first; then TfOpenTask builds a TTaskForm and runs it. Editing and
 * finishing take the same path, and a nonzero finishing moment locks the task's own rows and
 * brings the finishing tab forward. Template values wait in a map keyed by form until DoNewRecord
 * puts them in the rows. With several targets or executors the dialog stores one task, and
 * WriteAdditTasks writes the remaining pairs as copies of it.
 */
#include "backoffice/tasks/unTaskForms.h"

#include "base/net/cuDateTimeObject.h"
#include "base/process/cuLayerImageIndexes.h"
#include "base/process/cuLog.h"
#include "base/process/cuSystemUtils.h"
#include "base/values/cuLocalization.h"
#include "base/values/cuTextUtils.h"
#include "controls/images/baImageList.h"
#include "controls/layout/baWrapEdits.h"
#include "controls/layout/baWrapKinds.h"
#include "controls/widgets/baActions.h"
#include "controls/widgets/baPlatform.h"
#include "engine/fields/unTlmDateFields.h"
#include "engine/fields/unTlmFormulaField.h"
#include "engine/fields/unTlmNumberFields.h"
#include "engine/fields/unTlmRefFields.h"
#include "engine/fields/unTlmStringFields.h"
#include "engine/services/unMarksTable.h"
#include "engine/services/unTriggerEvents.h"
#include "engine/tables/unTlmTableLocks.h"
#include "engine/tables/unTlmUserSession.h"
#include "forms/binds/unWrapperDB.h"
#include "forms/files/unFilesSubForm.h"
#include "forms/messaging/unMessagingFormRunner.h"
#include "forms/pickers/unGridForm.h"
#include "forms/pickers/unSelectClient.h"
#include "model/persons/unTasksTables.h"
#include "model/settings/unGenTable.h"
#include "shell/main/unMainForm.h"
#include "shell/unFieldRows.h"
#include "shell/unGlobal.h"
#include "shell/unTabFormInterfaces.h"

#include <QCoreApplication>
#include <QCursor>
#include <QDropEvent>
#include <QIcon>
#include <QMenu>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QVBoxLayout>

namespace
{

constexpr TLocalizedString sTaskFormMain{u"Main", u"Основное"};
constexpr int kTfCreatedImage = 169;
constexpr TLocalizedString sTaskPickerHint{u"You can pick several records holding Ctrl or Shift.",
                                           u"Можно выбрать несколько записей, удерживая Ctrl или Shift."};
const QString kTfRightOtherEmployees = QStringLiteral("Tasks.OtherEmployees");
constexpr int kTfFinishTemplateCaptionLength = 64;
constexpr int kTfResultFilesHeight = 200;

// The lines of the general setting offered while finishing.
QStringList TfFinishTemplates()
{
    // With no active settings table or field the list is empty, and Prepare then leaves the quick
    // insert button out.
    TGenTable *gen = Gen();
    if (!gen || !gen->Active() || !gen->TaskFinishTemplates() || !gen->TaskFinishTemplates()->Active())
        return {};
    QString text;
    {
        // The lock covers only the move to the first record and the read; the text is split after
        // it is released.
        TTableReadLock lock(gen);
        if (gen->IsEmpty())
            return {};
        gen->First();
        text = VarToText(gen->TaskFinishTemplates()->AsVariant());
    }
    QStringList lines;
    // Carriage returns are dropped and blank lines skipped, but leading spaces stay: "a", an empty
    // line and " b" give "a" and " b".
    for (const QString &line : text.split(u'\n'))
        if (const QString trimmed = QString(line).remove(u'\r'); !trimmed.trimmed().isEmpty())
            lines << trimmed;
    return lines;
}

// Needs both the table's option for attached files and the user's right to the file server;
// without a session only the option counts.
bool TfMayReadFiles(TTlmTable *ATable)
{
    if (!ATable->HasOption(etoAttachedFiles))
        return false;
    ITlmUserSession *session = TableUserSession();
    return !session || session->HasReadAccessItem(QStringLiteral("FileServer"));
}

// Holds the replacement for the executors' grid, empty until SetTaskExecutorsPicker fills it. It
// is returned by reference so that the setter can write to it.
TTaskExecutorsPicker &TfPicker()
{
    static TTaskExecutorsPicker picker;
    return picker;
}

TID TfUserEmployee()
{
    ITlmUserSession *session = TableUserSession();
    return session ? session->UserEmployee() : TID();
}

// Without a session nothing is restricted. Otherwise it takes god mode or the write right on other
// employees' tasks.
bool TfMayGiveOthers()
{
    ITlmUserSession *session = TableUserSession();
    return !session || session->GodMode() || session->HasWriteAccessItem(kTfRightOtherEmployees);
}

// Gives an empty variant for a row that was not made, such as the finish date while a task is
// being added.
TVariant TfBindValue(TEditForm *AForm, TCustomWrap *AWrap)
{
    TBind *bind = AWrap ? AForm->Binds()->Get(AWrap) : nullptr;
    return bind ? bind->AsVariant() : TVariant();
}

// Writes through the bind, so the row shows the value at once; a missing row is passed over.
void TfSetBindValue(TEditForm *AForm, TCustomWrap *AWrap, const TVariant &AValue)
{
    if (TBind *bind = AWrap ? AForm->Binds()->Get(AWrap) : nullptr)
        bind->SetAsVariant(AValue);
}

TID TfID(TTlmTable *ATable)
{
    return VarToText(ATable->ID()->AsVariant());
}


// Values waiting for the new record: the template's, applied once the
// dialog has shown its initial values.
struct TTfPending {
    TTaskTemplateValues Template;
    // Set when the caller gave a body of its own, which then wins over the template's.
    bool KeepBody = false;
    TID ForcedExecutor;
};

// The key is the form's address, so an entry must not outlive its form: a later form at the same
// address would take the values. DoNewRecord erases the entry it uses, and TfOpenTask removes what
// is left.
QHash<const TTaskForm *, TTfPending> &TfPending()
{
    static QHash<const TTaskForm *, TTfPending> pending;
    return pending;
}

} // namespace

// Hour kinds count from ANow to the minute; the others land on noon of their day. On Monday at
// 15:30, tdkIn2Hours gives Monday 17:30 and tdkTomorrow gives Tuesday 12:00. An unknown kind
// returns ANow unchanged.
TDateTime TaskDeadline(TTaskDeadlineKind AKind, TDateTime ANow)
{
    // Time is counted in days, so hours are divided by 24; DateOf drops the time of day and 0.5
    // adds noon.
    auto atNoon = [&](int AHours) { return DateOf(ANow + AHours / 24.0) + 0.5; };
    switch (AKind) {
    case tdkIn1Hour:
        return ANow + 60 / 1440.0;
    case tdkIn2Hours:
        return ANow + 120 / 1440.0;
    case tdkIn3Hours:
        return ANow + 180 / 1440.0;
    case tdkTomorrow:
        return atNoon(24);
    case tdkAfterTomorrow:
        return atNoon(48);
    case tdkIn3Days:
        return atNoon(72);
    case tdkInWeek:
        return atNoon(168);
    case tdkInMonth:
        return DateOf(IncMonths(ANow, 1)) + 0.5;
    }
    return ANow;
}

// Two names A and B give "[2]: A, B".
QString TaskListText(int ACount, const QStringList &ANames)
{
    return QStringLiteral("[%1]: %2").arg(ACount).arg(ANames.join(QStringLiteral(", ")));
}

// Found stays false for an empty ID, an inactive table or a record that is gone, and the caller
// then goes on as without a template. The lock is held from Locate to the last read, because the
// values come from the table's current record.
TTaskTemplateValues ReadTaskTemplate(const TID &ATemplate)
{
    TTaskTemplateValues result;
    auto *templates = dynamic_cast<TTaskTemplatesTable *>(TaskTemplatesTable);
    if (ATemplate.isEmpty() || !templates || !templates->Active())
        return result;
    TTableReadLock lock(templates);
    if (!templates->Locate(ATemplate))
        return result;
    result.Found = true;
    result.Body = VarToText(templates->Body()->AsVariant());
    const TVariant mode = templates->ExecutorMode()->AsVariant();
    // A template with no mode set asks for the executors.
    result.ExecutorMode = mode.IsNull() ? temAsk : mode.ToInteger();
    result.Executors = templates->Executors()->GetIDs();
    const TVariant minutes = templates->TargetMinutes()->AsVariant();
    // Keeps an unset number of minutes apart from a stored zero; TargetMinutes is 0 in both cases.
    result.HasTargetMinutes = !minutes.IsNull();
    result.TargetMinutes = minutes.IsNull() ? 0 : minutes.ToInteger();
    result.IsImportant = templates->IsImportant()->AsVariant().ToBoolean();
    return result;
}

TID TaskUserEmployee()
{
    return TfUserEmployee();
}

bool TaskMayGiveOthers()
{
    return TfMayGiveOthers();
}

// False means the user cancelled. An installed picker replaces the grid entirely. With no
// employees table to choose from, the answer is true and AIDs stays as it came, so adding a task
// can still go on.
bool PickTaskExecutors(const QString &ACaption, const QString &AInfo, TIDs &AIDs)
{
    if (TfPicker())
        return TfPicker()(AIDs);
    auto *tasks = dynamic_cast<TTasksTable *>(TasksTable);
    auto *employees = tasks ? dynamic_cast<TTlmTable *>(tasks->Executor()->RefTo()) : nullptr;
    if (!employees)
        return true;
    TGridFormData data;
    data.Info = AInfo;
    return SelectRecordsFormExecute(ACaption, employees, AIDs, false, AInfo.isEmpty() ? nullptr : &data);
}

// Passing an empty picker brings the grid back.
void SetTaskExecutorsPicker(TTaskExecutorsPicker APicker)
{
    TfPicker() = std::move(APicker);
}

// ---- the task dialog

TTaskForm::TTaskForm(QWidget *AParent) : TSimpleEditForm(AParent) {}

// When the field's table can't be reached, the IDs themselves stand in for the names.
QString TTaskForm::NamesText(TTlmRefField *AField, const TIDs &AIDs)
{
    auto *table = AField ? dynamic_cast<TTlmTable *>(AField->RefTo()) : nullptr;
    QStringList names;
    for (const TID &id : AIDs)
        names << (table ? table->DisplayNameByID(id) : id);
    return TaskListText(int(AIDs.size()), names);
}

// The additional targets and executors leave out the first of each, which arrives as an initial
// value of the record. An AFinishing of 0 means the task is not being finished. Which rows exist
// depends on these arguments, so the other methods must expect null row pointers.
void TTaskForm::Prepare(TTasksTable *ATable, TTlmRefField *ATargetField, const TIDs &AAdditTargets,
                        const TIDs &AAdditExecutors, bool AAdding, TDateTime AFinishing)
{
    TWaitCursor wait;
    FTasks = ATable;
    FTargetField = ATargetField;
    FAdditTargets = AAdditTargets;
    FAdditExecutors = AAdditExecutors;
    FFinishing = AFinishing;
    Initialize(ATable);
    const bool finishing = AFinishing != 0;
    // Added to the options of the task's own rows, so that finishing changes the finish and not
    // the task.
    const TWrapOptions locked = ForceReadOnlyOption(finishing);

    TWrapperDB *main = AddWrapper(LoadLocalizedString(sTaskFormMain), -1, 0, true)->Wrapper;
    if (FTargetField) {
        if (!FAdditTargets.isEmpty()) {
            // The first target is known once the initial values are shown.
            TEditWrap *edit = main->AddEdit(QStringLiteral("Целевые объекты"), woWidthFull);
            edit->SetReadOnly(true);
            // This edit is tied to no field: it only lists names, which DoNewRecord fills in, and
            // saving takes nothing from it.
            FTarget = edit;
        } else {
            FTarget = AddField(main, FTargetField, TWrapOptions(woWidthFull) | woForceReadOnly);
        }
        // Offered for stored tasks only, since ShowTargetInMatrix reads the target from the
        // record, and only for an item or an order as the target.
        ITlmUserSession *session = TableUserSession();
        if (!AAdding && (FTargetField == ATable->Item() || FTargetField == ATable->Order()) &&
            (!session || session->HasReadAccessItem(QStringLiteral("All.Matrix"))))
            AddButton(main, QStringLiteral("Показать в Сводке"), -1, nullptr, {}, {}, woContinuesRow,
                      [this](QObject *) { RunHandlingExceptions([this] { ShowTargetInMatrix(); }); });
    }
    FBody = AddFieldAsMemo(main, ATable->Body(), TWrapOptions(woWidthFull) | locked);
    if (auto *memo = dynamic_cast<TMemoWrap *>(FBody))
        memo->SetHeight(FTargetField ? 182 : 230);
    auto *marks = dynamic_cast<TMarksTable *>(ATable->MarksTable());
    if (marks && ATable->Marks() && marks->HasManualMarks(0))
        AddField(main, ATable->Marks(), TWrapOptions(woWidthFull) | locked);
    // With several executors a text row replaces the field's own row. The field still gets the
    // first one as its initial value.
    if (!FAdditExecutors.isEmpty()) {
        FExecutors = main->AddEdit(QStringLiteral("Исполнители"), woWidthFull);
        FExecutors->SetReadOnly(true);
    } else {
        AddField(main, ATable->Executor(), TWrapOptions(woWidthFull) | locked);
    }
    FTargetDate = AddField(main, ATable->TargetDateTime()->Date(), locked);
    FTargetTime = AddField(main, ATable->TargetDateTime()->Time(), TWrapOptions(woContinuesRow) | locked);
    TButtonWrap *deadline = AddButton(
        main, QStringLiteral("Установить срок исполнения"), -1, nullptr, {}, {}, woContinuesRow,
        [this](QObject *) {
            // One line per menu entry: Name becomes the action's object name, by which it can be
            // found, and SeparatorBefore starts a new group.
            struct Item {
                const char16_t *Caption;
                const char *Name;
                TTaskDeadlineKind Kind;
                bool SeparatorBefore;
            };
            static const Item items[] = {
                {u"Через час", "mi1H", tdkIn1Hour, false},
                {u"Через 2 часа", "mi2H", tdkIn2Hours, false},
                {u"Через 3 часа", "mi3H", tdkIn3Hours, false},
                {u"Завтра", "miT", tdkTomorrow, true},
                {u"Послезавтра", "miAT", tdkAfterTomorrow, false},
                {u"Через 3 дня", "mi3D", tdkIn3Days, false},
                {u"Через неделю", "mi7D", tdkInWeek, false},
                {u"Через месяц", "mi1M", tdkInMonth, true},
            };
            QMenu menu(this);
            for (const Item &item : items) {
                if (item.SeparatorBefore)
                    menu.addSeparator();
                QAction *action = menu.addAction(QString::fromUtf16(item.Caption));
                action->setObjectName(QString::fromLatin1(item.Name));
                // Copied for the handler, which fires from menu.exec, after the loop has ended.
                const TTaskDeadlineKind kind = item.Kind;
                connect(action, &QAction::triggered, this, [this, kind] { SetDeadline(kind); });
            }
            // exec returns only when the menu closes, so the menu on the stack outlives its use.
            menu.exec(QCursor::pos());
        });
    // The button writes into the two deadline rows, so it is off whenever they are locked.
    if (deadline)
        deadline->SetCustomEnabled(!finishing);
    FIsImportant = AddField(main, ATable->IsImportant(), TWrapOptions(woDescription) | locked);
    if (auto *check = dynamic_cast<TCheckBoxWrap *>(FIsImportant))
        check->OnClick = [this](TCustomWrap *) { UpdateIcon(); };

    // The finishing and creation tabs are made for stored tasks only. While adding, their row
    // pointers stay null and CurrentIconIndex sees no finish.
    if (!AAdding) {
        FFinishTab = AddWrapper(QStringLiteral("Завершение"), -1, 0, true,
                                [this](TEditFormTabObject *) { FinishTabShow(); },
                                [this](TEditFormTabObject *) { FinishTabHide(); });
        TWrapperDB *finish = FFinishTab->Wrapper;
        FFinishDate = AddField(finish, ATable->FinishDateTime()->Date());
        if (auto *edit = dynamic_cast<TCustomEditWrap *>(FFinishDate))
            edit->OnChange = [this](TCustomWrap *) { UpdateIcon(); };
        FFinishTime = AddField(finish, ATable->FinishDateTime()->Time(), woContinuesRow);
        // Kept in a member because the button's handler uses the lines long after Prepare has
        // returned.
        FFinishTemplates = TfFinishTemplates();
        if (!FFinishTemplates.isEmpty())
            AddButton(finish, QStringLiteral("Быстрая вставка"), -1, nullptr, {}, {}, woContinuesRow,
                      [this](QObject *) {
                          QMenu menu(this);
                          menu.setToolTipsVisible(true);
                          for (const QString &line : std::as_const(FFinishTemplates)) {
                              // Escaping keeps an ampersand in the text from being taken as a
                              // shortcut mark. The caption may be cut, so the tooltip carries the
                              // whole line, which is also what gets inserted.
                              QAction *action = menu.addAction(EscapeMnemonics(FinishTemplateCaption(line)));
                              action->setToolTip(line);
                              connect(action, &QAction::triggered, this,
                                      [this, line] { InsertFinishTemplate(line); });
                          }
                          menu.exec(QCursor::pos());
                      });
        FFinishNotes = AddFieldAsMemo(finish, ATable->FinishNotes(), TWrapOptions(woWidthFull) | woHeightFull);
        if (TfMayReadFiles(ATable)) {
            finish->AddLabel(QStringLiteral("Файлы результата работы"), woWidthFull);
            // Only an empty place with a layout; FinishTabShow puts the files panel into it when
            // the tab is first shown.
            FFinishFilesPanel = finish->AddPanel(400, kTfResultFilesHeight, woWidthFull);
            auto *layout = new QVBoxLayout(FFinishFilesPanel->Panel());
            layout->setContentsMargins(0, 0, 0, 0);
        }

        TWrapperDB *created =
            AddWrapper(QStringLiteral("Создание"), StyleDependentImageIndex(kTfCreatedImage), 0, true)->Wrapper;
        created->AddLabel(QStringLiteral("Создано"));
        AddField(created, ATable->CreateDateTime()->Date(), woForceReadOnly);
        AddField(created, ATable->CreateDateTime()->Time(), TWrapOptions(woContinuesRow) | woForceReadOnly);
        if (ATable->OwnerEmployee())
            AddLookupField(created, ATable->OwnerEmployee(), TWrapOptions(woWidthFull) | woForceReadOnly);
    }
    UpdateIcon();
}

// The deadline lives in two rows, so the moment is split: the date from DateOf and the rest as a
// fraction of a day, 0.75 for 18:00. SetChanged marks the dialog as edited, since the values come
// from code and not from typing.
void TTaskForm::SetDeadline(TTaskDeadlineKind AKind)
{
    const TDateTime at = TaskDeadline(AKind, LocalDateTimeNow());
    TfSetBindValue(this, FTargetDate, TVariant(DateOf(at)));
    TfSetBindValue(this, FTargetTime, TVariant(at - DateOf(at)));
    SetChanged();
}

// Marks the files of the result among those of the task. The finishing tab shows only names with
// this prefix and the files tab leaves them out, so both must build it here.
QString TTaskForm::ResultFilesPrefix(const TID &ATask)
{
    return ATask + QStringLiteral("-Result-");
}

// A line of 64 characters stays whole; one of 65 is cut to the limit and gets three dots.
QString TTaskForm::FinishTemplateCaption(const QString &ALine)
{
    return ALine.size() > kTfFinishTemplateCaptionLength
               ? LeftWholeChars(ALine, kTfFinishTemplateCaptionLength) + QStringLiteral("...")
               : ALine;
}

void TTaskForm::InsertFinishTemplate(const QString &ALine)
{
    auto *memo = dynamic_cast<TMemoWrap *>(FFinishNotes);
    // The read-only test is needed because insertPlainText changes a read-only editor too.
    if (!memo || !memo->Memo() || memo->Memo()->isReadOnly())
        return;
    // Goes in at the cursor, replacing any selected text, and keeps the rest of the notes.
    memo->Memo()->insertPlainText(ALine);
    memo->Memo()->setFocus();
}

void TTaskForm::ShowTargetInMatrix()
{
    TMainForm *window = MainForm();
    if (!window || !FTargetField)
        return;
    TID target;
    {
        // The lock ends before the matrix is opened. If the record can't be found the target stays
        // empty, and nothing is shown.
        TTableReadLock lock(FTasks);
        if (FTasks->Locate(RecordID()))
            target = FTargetField->Value();
    }
    if (target.isEmpty())
        return;
    // An item is focused in the matrix itself; any other target is shown through the table that
    // its field refers to.
    if (FTargetField == FTasks->Item()) {
        if (ITabFormMatrix *matrix = window->ShowMatrix(true, false))
            matrix->FocusItem(target);
    } else if (auto *orders = dynamic_cast<TTlmTable *>(FTargetField->RefTo())) {
        window->ShowInMatrix(orders, target, TID(), true, false, false);
    }
}

TFilesSubForm *TTaskForm::FinishFilesSubForm() const
{
    return qobject_cast<TFilesSubForm *>(FFinishFilesWidget.data());
}

// The files panel is made at the first showing and then reused; later calls only tell it that it
// is visible again. Without the place for it, which Prepare makes only when files may be read,
// nothing happens.
void TTaskForm::FinishTabShow()
{
    if (!FFinishFilesPanel)
        return;
    if (!FFinishFilesWidget) {
        QWidget *host = FFinishFilesPanel->Panel();
        auto *panel = new TFilesSubForm(host);
        host->layout()->addWidget(panel);
        panel->Initialize(QString(),
                          TFilesFormOptions(ffoShowLevelUpButton) | ffoShowScanButton);
        panel->SetPrefixOnly(ResultFilesPrefix(RecordID()));
        panel->SetPath(FTasks->TableName() + QStringLiteral("Files\\"));
        panel->OnBeforeChange = [this, panel] {
            // The record must exist before files are attached to it. The prefix is set again
            // afterwards because it is built from the record's ID, which has to be the one valid
            // after that call.
            NeedRecordExisting();
            panel->Panel().SetPrefixOnly(ResultFilesPrefix(RecordID()));
        };
        panel->setAcceptDrops(true);
        panel->show();
        // From here on ForwardDrop has a receiver for files dropped on the dialog.
        FFinishFilesWidget = panel;
    }
    FinishFilesSubForm()->SetFormShowing(true);
}

void TTaskForm::FinishTabHide()
{
    if (TFilesSubForm *panel = FinishFilesSubForm())
        panel->SetFormShowing(false);
}

// Called on each showing of values, so the flag keeps the tab's handler from being wrapped twice.
// While the tab doesn't exist yet the flag stays off, and a later call can still hook it.
void TTaskForm::HookFilesTab()
{
    TEditFormTabObject *tab = FilesTab();
    if (!tab || FFilesTabHooked)
        return;
    FFilesTabHooked = true;
    // The handler already there is kept and runs first, so SetUpFilesTab works on whatever sub
    // form exists after it.
    TEditFormTabEvent shown = tab->OnShow;
    tab->OnShow = [this, shown](TEditFormTabObject *ATab) {
        if (shown)
            shown(ATab);
        SetUpFilesTab();
    };
    // Covers the case where the sub form is there already and no further OnShow would set it up.
    SetUpFilesTab();
}

// Does nothing until the sub form exists. While finishing, the task's ordinary files can only be
// looked at; new ones belong to the result.
void TTaskForm::SetUpFilesTab()
{
    if (auto *panel = qobject_cast<TFilesSubForm *>(FilesSubForm())) {
        panel->SetPrefixIgnore(ResultFilesPrefix(RecordID()));
        if (FFinishing != 0)
            panel->SetReadOnly(true);
    }
}

// Dropping on the dialog as a whole is turned on only while finishing, and only when there is a
// panel to take the files.
void TTaskForm::showEvent(QShowEvent *AEvent)
{
    TSimpleEditForm::showEvent(AEvent);
    if (FFinishing != 0 && FFinishFilesPanel)
        setAcceptDrops(true);
}

// While finishing, files dropped anywhere on the dialog are the results of
// the work: the "Завершение" tab comes forward and its panel takes them.
template <class E> void TTaskForm::ForwardDrop(E *AEvent)
{
    // An event that the panel does not accept can travel up through its parents to this dialog.
    // The flag stops it here; without it the dialog would send it down again without end.
    if (!FFinishFilesWidget || FForwardingDrop) {
        AEvent->ignore();
        return;
    }
    FForwardingDrop = true;
    QCoreApplication::sendEvent(FFinishFilesWidget, AEvent);
    FForwardingDrop = false;
}

void TTaskForm::dragEnterEvent(QDragEnterEvent *AEvent)
{
    if (FFinishing == 0 || !FFinishTab || !FFinishFilesPanel) {
        TSimpleEditForm::dragEnterEvent(AEvent);
        return;
    }
    // The same event coming back up from the panel is refused before the tab is switched again.
    if (FForwardingDrop) {
        AEvent->ignore();
        return;
    }
    // The tab must come forward before the event is sent on, since FinishTabShow is what makes the
    // receiving panel.
    SetActiveTab(FFinishTab);
    ForwardDrop(AEvent);
}

// No tab is switched here: a drag enters through dragEnterEvent, which has done it.
void TTaskForm::dragMoveEvent(QDragMoveEvent *AEvent)
{
    if (FFinishing == 0 || !FFinishFilesPanel)
        TSimpleEditForm::dragMoveEvent(AEvent);
    else
        ForwardDrop(AEvent);
}

// Passed on as well, so that the panel that saw the drag enter also sees it leave.
void TTaskForm::dragLeaveEvent(QDragLeaveEvent *AEvent)
{
    if (FFinishing == 0 || !FFinishFilesPanel)
        TSimpleEditForm::dragLeaveEvent(AEvent);
    else
        ForwardDrop(AEvent);
}

// By the same condition as for the other drag events, so the panel that was offered the files is
// the one that gets them.
void TTaskForm::dropEvent(QDropEvent *AEvent)
{
    if (FFinishing == 0 || !FFinishFilesPanel)
        TSimpleEditForm::dropEvent(AEvent);
    else
        ForwardDrop(AEvent);
}

// Reads the rows, so the icon follows edits before they are saved. A date above zero counts as
// finished, an empty one does not.
int TTaskForm::CurrentIconIndex()
{
    const bool important = TfBindValue(this, FIsImportant).ToBoolean();
    const TVariant finish = TfBindValue(this, FFinishDate);
    bool finished = false;
    if (!finish.IsNull()) {
        // The row's handler leads here on each change, when the text may not be a date yet; a
        // failed conversion then means not finished.
        try {
            finished = VarToDateTime(finish) > 0;
        } catch (const std::exception &) {
            finished = false;
        }
    }
    return TTasksTable::GetImageIndexEx(important, finished);
}

void TTaskForm::UpdateIcon()
{
    if (Global())
        setWindowIcon(QIcon(QPixmap::fromImage(Global()->iml16()->Image(CurrentIconIndex()))));
}

// The base call shows the initial values first, and the template's are laid over them; in the
// other order the initial values would win.
void TTaskForm::DoNewRecord()
{
    TSimpleEditForm::DoNewRecord();
    auto pending = TfPending().find(this);
    if (pending != TfPending().end()) {
        const TTaskTemplateValues &t = pending->Template;
        if (t.Found) {
            if (!pending->KeepBody)
                TfSetBindValue(this, FBody, TVariant(t.Body));
            // Minutes are turned into days. With 90 minutes at 23:00 the deadline is 0:30 of the
            // next day, so the date row changes too. Zero or an unset number leaves the deadline
            // alone.
            if (t.TargetMinutes > 0) {
                const TDateTime at = LocalDateTimeNow() + t.TargetMinutes / 1440.0;
                TfSetBindValue(this, FTargetDate, TVariant(DateOf(at)));
                TfSetBindValue(this, FTargetTime, TVariant(at - DateOf(at)));
            }
            TfSetBindValue(this, FIsImportant, TVariant(t.IsImportant));
        }
        // Erased only now because t refers to data inside the entry.
        TfPending().erase(pending);
    }
    // Several targets share one text row; a single target is its field's own
    // row, which shows the initial value already.
    if (auto *edit = dynamic_cast<TEditWrap *>(FTarget);
        edit && FTargetField && !FAdditTargets.isEmpty()) {
        const TVariant first = AddFormParams().GetInitialValue(FTargetField);
        // The first target is the one this dialog stores. The additional ones follow, so the count
        // shown covers them together.
        TIDs all{VarToText(first)};
        all << FAdditTargets;
        edit->SetValue(NamesText(FTargetField, all));
    }
    if (!FAdditExecutors.isEmpty()) {
        // The first executor comes from the initial value that TaskFormExecuteAddEx adds.
        TIDs all{VarToText(AddFormParams().GetInitialValue(FTasks->Executor()))};
        all << FAdditExecutors;
        if (FExecutors)
            FExecutors->SetValue(NamesText(FTasks->Executor(), all));
    }
    HookFilesTab();
    SetInitialControl(FBody);
    UpdateIcon();
}

void TTaskForm::DoShowValues(bool AIsRecordCopy)
{
    TSimpleEditForm::DoShowValues(AIsRecordCopy);
    HookFilesTab();
    // The rows are filled with the finishing moment for the user to see, and the cursor goes to
    // the notes; DoApplyValues sets the moment again when saving.
    if (FFinishing != 0) {
        TfSetBindValue(this, FFinishDate, TVariant(DateOf(FFinishing)));
        TfSetBindValue(this, FFinishTime, TVariant(FFinishing - DateOf(FFinishing)));
        if (FFinishTab)
            SetActiveTab(FFinishTab);
        SetInitialControl(FFinishNotes);
    }
    UpdateIcon();
}

void TTaskForm::DoApplyValues()
{
    // Must come first: the base applies the rows, which would otherwise write over the moment set
    // below.
    TSimpleEditForm::DoApplyValues();
    // The moment the user asked to finish is the finish, whatever the rows
    // hold and whether or not the user may change them.
    if (FFinishing != 0)
        FTasks->FinishDateTime()->SetValueLocal(FFinishing);
}

// The further tasks are copied from the stored record, so they can be written only after it has
// been applied.
void TTaskForm::DoAfterApply()
{
    TSimpleEditForm::DoAfterApply();
    WriteAdditTasks();
}

// Makes one task for each pair of target and executor. Two targets and three executors are six
// pairs: the dialog has stored the first, and five are written here.
void TTaskForm::WriteAdditTasks()
{
    if (FAdditTargets.isEmpty() && FAdditExecutors.isEmpty())
        return;
    TTasksTable *t = FTasks;
    // Some of these fields may be null; they keep their place in the list so that values and
    // fields match by index.
    const QList<TTlmField *> copied = {t->CreateDateTime()->Date(),
                                       t->CreateDateTime()->Time(),
                                       t->Client(),
                                       t->Order(),
                                       t->Item(),
                                       t->Body(),
                                       t->Executor(),
                                       t->TargetDateTime()->Date(),
                                       t->TargetDateTime()->Time(),
                                       t->IsImportant(),
                                       t->Marks()};
    QList<TVariant> values;
    TIDs targets, executors;
    {
        // Read in one go before any writing, because appending and editing move the table's
        // current record. If the stored task is gone, Locate throws and no copy is written.
        TTableReadLock lock(t);
        t->Locate(RecordID(), etloRaiseException);
        for (TTlmField *field : copied)
            values << (field ? field->AsVariant() : TVariant());
        // Without a target field the list still holds one empty ID, so the loop below runs once
        // over the executors.
        targets << (FTargetField ? FTargetField->Value() : TID());
        executors << t->Executor()->Value();
    }
    targets << FAdditTargets;
    executors << FAdditExecutors;

    TIDs written;
    TTableUpdateLock lock(t, true);
    int n = 0;
    for (int ti = 0; ti < targets.size(); ++ti)
        for (int ei = 0; ei < executors.size(); ++ei) {
            if (ti == 0 && ei == 0)
                continue; // the task the dialog stored
            // When the dialog is applied again, the n-th pair finds the task written for it before
            // and edits it. The lists keep their order, so pairs and tasks stay matched. A task
            // deleted meanwhile is appended anew.
            if (n < FAdditTasks.size() && t->Locate(FAdditTasks[n]))
                t->Edit();
            else
                t->Append();
            try {
                for (int i = 0; i < copied.size(); ++i)
                    if (copied[i])
                        copied[i]->SetAsVariant(values[i]);
                // The copied values include the first task's target and executor, so this pair's
                // own must be set after them.
                if (FTargetField)
                    FTargetField->SetValue(targets[ti]);
                t->Executor()->SetValue(executors[ei]);
                t->Post();
            } catch (...) {
                // Ends the unfinished edit before the exception goes on, so that the table is not
                // left in the middle of a record.
                t->Cancel();
                throw;
            }
            written << TfID(t);
            ++n;
        }
    FAdditTasks = written;
}

namespace
{

// The form is built first, then its pending values are stored, then ARun shows it, since
// DoNewRecord looks for them while it runs. The entry is removed on both ways out, and after an
// exception the form is deleted here too.
template <class TRun>
bool TfOpenTask(TTasksTable *ATable, TTlmRefField *ATargetField, const TIDs &AAdditTargets,
                const TIDs &AAdditExecutors, bool AAdding, TDateTime AFinishing,
                const TTfPending *APending, const TRun &ARun)
{
    auto *form = new TTaskForm();
    try {
        form->Prepare(ATable, ATargetField, AAdditTargets, AAdditExecutors, AAdding, AFinishing);
        if (APending)
            TfPending().insert(form, *APending);
        const bool result = ARun(form);
        TfPending().remove(form);
        return result;
    } catch (...) {
        TfPending().remove(form);
        delete form;
        throw;
    }
}

// Reads the table's current record, so the caller must have located it and must hold the lock. If
// more than one field is filled, the client goes before the order and the order before the item.
TTlmRefField *TfFirstFilled(TTasksTable *ATasks)
{
    for (TTlmRefField *field : {ATasks->Client(), ATasks->Order(), ATasks->Item()})
        if (field && field->Active() && !field->Value().isEmpty())
            return field;
    return nullptr;
}

} // namespace

bool TaskFormExecuteAdd(TAddFormParams &AParams)
{
    return TaskFormExecuteAddEx(AParams, TID(), {});
}

// Returns false without opening the dialog when there is no tasks table or the user cancels the
// choice of executors. ATemplate may be empty. AAdditTargets holds the targets after the first,
// which is expected among the initial values.
bool TaskFormExecuteAddEx(TAddFormParams &AParams, const TID &ATemplate, const TIDs &AAdditTargets)
{
    LogInfo(QStringLiteral("TaskFormExecuteAddEx"));
    auto *tasks = dynamic_cast<TTasksTable *>(AParams.Table ? AParams.Table : TasksTable);
    if (!tasks)
        return false;
    // Works on its own copy, because executors are added to the initial values below.
    TAddFormParams params = AParams;
    params.Table = tasks;
    const bool copying = !params.CopyBasedOn.isEmpty();
    const TID me = TfUserEmployee();
    TTlmRefField *targetField = nullptr;
    TIDs additTargets = AAdditTargets;
    // A copy takes its target from the record being copied and stays a single task, so additional
    // targets are dropped.
    if (copying) {
        TTableReadLock lock(tasks);
        if (tasks->Locate(params.CopyBasedOn))
            targetField = TfFirstFilled(tasks);
        additTargets.clear();
    } else {
        for (TTlmRefField *field : {tasks->Client(), tasks->Order(), tasks->Item()})
            if (field && field->Active() && !params.GetInitialValue(field).IsNull() &&
                !VarToText(params.GetInitialValue(field)).isEmpty()) {
                targetField = field;
                break;
            }
        // Additional targets need a field to go into; without a first target that field isn't
        // known.
        if (!targetField)
            additTargets.clear();
    }

    const TTaskTemplateValues t = ReadTaskTemplate(ATemplate);
    TIDs additExecutors;
    TTfPending pending;
    pending.Template = t;
    pending.KeepBody = params.IndexOfInitialValueField(tasks->Body()) >= 0;
    // Executors are settled here only for a new task whose caller has not named one; a named
    // executor is kept, and the template's mode is then not used.
    if (!copying && params.IndexOfInitialValueField(tasks->Executor()) < 0) {
        TIDs executors;
        if (TfMayGiveOthers()) {
            if (t.Found) {
                switch (t.ExecutorMode) {
                case temAsk:
                    // The current user is offered as a start for the choice, which may then be
                    // changed.
                    if (!me.isEmpty())
                        executors << me;
                    if (!SelectEmployees(executors))
                        return false;
                    break;
                case temCurrentUser:
                    if (!me.isEmpty())
                        executors << me;
                    break;
                case temListed:
                    // This list may be empty, and the task then starts with no executor.
                    executors = t.Executors;
                    break;
                default:
                    break;
                }
            } else {
                // Without a template the choice starts empty, and confirming it so makes a task
                // that is free for anyone. Only cancelling stops the adding.
                if (!PickTaskExecutors(QStringLiteral("Выберите исполнителей"),
                                       LoadLocalizedString(sTaskPickerHint) +
                                           QStringLiteral(" Или просто нажмите ОК для создания "
                                                          "свободного задания."),
                                       executors))
                    return false;
            }
        } else if (!me.isEmpty()) {
            // A user who may not give tasks to others gets the task himself, without being asked,
            // whatever the template says.
            executors << me;
        }
        // Of three executors the first becomes the dialog's own, and the other two wait for
        // WriteAdditTasks.
        if (!executors.isEmpty()) {
            params.AddInitialValue(tasks->Executor(), IDToVar(executors.takeFirst()));
            additExecutors = executors;
        }
    }
    // A copy would otherwise carry over the executor of its source, whom this user may not choose.
    if (copying && !TfMayGiveOthers() && !me.isEmpty())
        params.AddInitialValue(tasks->Executor(), IDToVar(me));

    return TfOpenTask(tasks, targetField, additTargets, additExecutors, true, 0, &pending,
                      [&](TTaskForm *AForm) {
                          return AForm->ExecuteAdd(params, QStringLiteral("Добавление задания"));
                      });
}

bool TaskFormExecuteAddForTarget(TAddFormParams &AParams, const TID &ATemplate,
                                 TTlmRefField *ATargetField, const TIDs &ATargets)
{
    TAddFormParams params = AParams;
    TIDs rest = ATargets;
    // Of targets A, B and C, A becomes the initial value and B and C are passed on as additional
    // ones.
    if (ATargetField && !rest.isEmpty())
        params.AddInitialValue(ATargetField, IDToVar(rest.takeFirst()));
    return TaskFormExecuteAddEx(params, ATemplate, rest);
}

// Returns false whatever happens in the dialog.
bool TaskFormExecuteEdit(TEditFormParams &AParams)
{
    LogInfo(QStringLiteral("TaskFormExecuteEdit"));
    TaskFormExecuteEditEx(AParams, 0);
    return false;
}

void TaskFormExecuteEditFinishing(TEditFormParams &AParams, TDateTime AFinishing)
{
    LogInfo(QStringLiteral("TaskFormExecuteEditFinishing"));
    TaskFormExecuteEditEx(AParams, AFinishing);
}

// Zero opens a plain edit, any other moment the finishing of the task. No additional targets or
// executors are passed, so WriteAdditTasks has nothing to do here.
void TaskFormExecuteEditEx(TEditFormParams &AParams, TDateTime AFinishing)
{
    auto *tasks = dynamic_cast<TTasksTable *>(AParams.Table ? AParams.Table : TasksTable);
    if (!tasks)
        return;
    TTlmRefField *targetField = nullptr;
    {
        // Held only to find the target field, and released before the dialog waits for the user.
        TTableReadLock lock(tasks);
        if (tasks->Locate(AParams.RecordID))
            targetField = TfFirstFilled(tasks);
    }
    TfOpenTask(tasks, targetField, {}, {}, false, AFinishing, nullptr, [&](TTaskForm *AForm) {
        AForm->ExecuteEdit(AParams, AFinishing != 0 ? QStringLiteral("Завершение задания")
                                                    : QStringLiteral("Задание"));
        return false;
    });
}

// ---- the template dialog

void TTaskTemplateForm::Build(TTaskTemplatesTable *ATable)
{
    TWaitCursor wait;
    Initialize(ATable);
    TWrapperDB *main = AddWrapper(LoadLocalizedString(sTaskFormMain), -1, 0, true)->Wrapper;
    AddField(main, ATable->NameField(), woWidthFull);
    if (auto *memo = dynamic_cast<TMemoWrap *>(AddFieldAsMemo(main, ATable->Body(), woWidthFull)))
        memo->SetHeight(230);
    auto *mode = dynamic_cast<TComboBoxFixedWrap *>(AddField(main, ATable->ExecutorMode(), woWidthFull));
    TCustomWrap *executors = AddFieldAsRefs(main, ATable->Executors(), woWidthFull);
    if (auto *memo = dynamic_cast<TMemoWrap *>(executors))
        memo->SetHeight(100);
    // The list of executors matters only in the listed mode, so its row is shown for that mode
    // alone.
    if (mode && executors)
        executors->SetVisibleDependent(mode, int(temListed));
    AddField(main, ATable->TargetMinutes());
    AddField(main, ATable->IsImportant(), woDescription);
}

// ---- the rule dialog

void TTaskRuleForm::Build(TTaskRulesTable *ATable)
{
    TWaitCursor wait;
    TWrapperDB *main = AddRuleMainRows(ATable);
    AddField(main, ATable->Template(), woWidthFull);
    // Kept in a member because EventChanged turns the row on and off with the chosen event.
    FAttachRecord = AddField(main, ATable->AttachRecord(), woDescription);
    if (ATable->Notes())
        AddField(main, ATable->Notes(), TWrapOptions(woWidthFull) | woHeightFull);
    AddRuleConditionsTab();
    TWrapperDB *more = AddRuleAdditionalTab();
    AddField(more, ATable->BackgroundMode(), woDescription);
    AddRuleTimeRows(more);
    UpdateIcon();
}

// For an event of the clients' table the row is enabled, because a task's client field refers to
// that table. With no event, no base table or no matching field it is disabled.
void TTaskRuleForm::EventChanged(TTriggerEvent *AEvent)
{
    TRuleEditForm::EventChanged(AEvent);
    // A record to attach only where a task can point at the event's record.
    TTlmTable *base = AEvent ? AEvent->BaseTable() : nullptr;
    bool attachable = false;
    if (auto *tasks = dynamic_cast<TTasksTable *>(TasksTable); tasks && base)
        for (TTlmRefField *field : {tasks->Client(), tasks->Order(), tasks->Item()})
            attachable = attachable || (field && field->RefTo() == base);
    EnableRow(FAttachRecord, attachable);
    // The mark is cleared along with the disabling, so that one set for an earlier event isn't
    // saved where the user can no longer change it.
    if (FAttachRecord && !attachable)
        TfSetBindValue(this, FAttachRecord, TVariant(false));
}

bool TaskTemplateFormExecuteAdd(TAddFormParams &AParams)
{
    return ExecuteAddRecordWindow<TTaskTemplateForm, TTaskTemplatesTable>(
        AParams, QStringLiteral("TaskTemplateFormExecuteAdd"), QStringLiteral("Добавление шаблона задания"));
}

bool TaskTemplateFormExecuteEdit(TEditFormParams &AParams)
{
    return ExecuteEditRecordWindow<TTaskTemplateForm, TTaskTemplatesTable>(
        AParams, QStringLiteral("TaskTemplateFormExecuteEdit"), QStringLiteral("Шаблон задания"));
}

bool TaskRuleFormExecuteAdd(TAddFormParams &AParams)
{
    return ExecuteAddRecordWindow<TTaskRuleForm, TTaskRulesTable>(
        AParams, QStringLiteral("TaskRuleFormExecuteAdd"), QStringLiteral("Добавление правила"));
}

bool TaskRuleFormExecuteEdit(TEditFormParams &AParams)
{
    return ExecuteEditRecordWindow<TTaskRuleForm, TTaskRulesTable>(
        AParams, QStringLiteral("TaskRuleFormExecuteEdit"), QStringLiteral("Правило"));
}
