/*
 * Builds the record window for accruals, advances and general settlements, with the works grid,
 * the sums, printing and a payments tab. The two executors at the end settle the workers, mode and
 * caption, then CalcsRun creates a TCalcsForm and runs its window. The window calls back into the
 * form: NewRecord or ShowValues fills the edits, CheckValues hands typed sums to the model, and
 * ApplyValues and AfterApply store the result. Model totals come back through ShowSums. The shared
 * FShowing counter marks the form's own writes into the edits, so that filling them does not flag
 * the record as changed.
 */
#include "forms/persons/unCalcsForm.h"

#include "base/process/cuLog.h"
#include "base/values/cuLocalization.h"
#include "base/process/cuSystemUtils.h"
#include "controls/widgets/baPlatform.h"
#include "engine/fields/unTlmFloatFields.h"
#include "engine/fields/unTlmNumberFields.h"
#include "engine/fields/unTlmRefFields.h"
#include "engine/fields/unTlmStringFields.h"
#include "engine/tables/unTableLinks.h"
#include "engine/tables/unTlmTableLocks.h"
#include "engine/tables/unTlmUserSession.h"
#include "forms/edit/unEditForm.h"
#include "forms/grid/unGridCore.h"
#include "forms/grid/unGridSubForm.h"
#include "forms/money/unPaymentsSubForm.h"
#include "forms/pickers/unSelectRecordForm.h"
#include "forms/print/unGridPrint.h"
#include "base/process/cuApplicationSession.h"
#include "documents/unWordWriter.h"

#include <QApplication>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace
{

constexpr TLocalizedString sCalcsMain{u"Main", u"Основное"};
constexpr int CalcsMinWidth = 640;
// Set by Initialize. QPointer turns null by itself when the form is destroyed, so LastCalcsForm
// never hands out a dangling pointer.
QPointer<TCalcsForm> gLastCalcsForm;

// Without a user session there is nobody to restrict, so writing counts as allowed.
bool CalcsMayWrite(TTlmTable *ATable)
{
    ITlmUserSession *session = TableUserSession();
    return !session || session->HasWriteAccess(ATable);
}

// The font is enlarged by a quarter so that the sums stand out: 8 pt becomes 10 pt.
QLineEdit *CalcsSumEdit(QWidget *AParent, bool AReadOnly)
{
    auto *edit = new QLineEdit(AParent);
    edit->setAlignment(Qt::AlignRight);
    edit->setReadOnly(AReadOnly);
    QFont font = edit->font();
    font.setPointSizeF(font.pointSizeF() * 1.25);
    edit->setFont(font);
    edit->setMinimumWidth(140);
    return edit;
}

// The link to follow depends on the concrete class of the table: a TSalaryTable settles with
// "Persons", any other settlement table with "Partners". The result can be null, which PrintStage
// and the executors check before asking it for names.
TTlmTable *CalcsWorkerTable(TCustomCalcsTable *ACalcs)
{
    return LinkedTable(ACalcs, dynamic_cast<TSalaryTable *>(ACalcs) ? QStringLiteral("Persons")
                                                                    : QStringLiteral("Partners"));
}

} // namespace

// Returns a reference to the one shared picker, so assigning to it replaces the dialog for later
// calls of CalcsFormExecuteAdd. The default, made on the first call, opens the record selection
// window; note that it passes AIDs before AMultiple, the reverse of its own parameter order.
TCalcsWorkerPicker &CalcsFormWorkerPicker()
{
    static TCalcsWorkerPicker picker = [](const QString &ACaption, TTlmTable *AWorkers,
                                          bool AMultiple, TIDs &AIDs) {
        return RecordsPickerExecute(ACaption, AWorkers, AIDs, AMultiple, TGridFormData());
    };
    return picker;
}

TCalcsForm *LastCalcsForm()
{
    return gLastCalcsForm;
}

TCalcsForm::TCalcsForm() = default;

TCalcsForm::~TCalcsForm()
{
    // The grid goes first, while FModel is still alive: its callbacks use the model, and members
    // are destroyed only after this body has run.
    if (FGridSubForm) {
        FGridSubForm->SetFormShowing(false);
        delete FGridSubForm;
        FGridSubForm = nullptr;
    }
    delete FPaymentsSubForm;
    FPaymentsSubForm = nullptr;
    // FEditForm is a QPointer, so it is null here if the window has already been destroyed.
    // Otherwise deleteLater keeps the window alive until control returns to the event loop.
    if (FEditForm)
        FEditForm->deleteLater();
}

// Must run once before anything else is used, since it creates the model, the window and the
// edits. The order matters: the model comes first because the window's callbacks, the read-only
// state and the choice of controls all ask it. ADetails must not be null when the model has works,
// because its table name keys the print settings.
void TCalcsForm::Initialize(TCustomCalcsTable *ACalcs, TCustomCalcsDetailsTable *ADetails,
                            bool AFullyPaid, bool AUsedPrepay, TCalcsFormMode AMode,
                            const TIDs &AWorkers,
                            const QList<TTlmCustomRefField *> &APaymentSourceFields)
{
    TWaitCursor wait;
    gLastCalcsForm = this;
    FCalcs = ACalcs;
    FMode = AMode;
    FPaymentSourceFields = APaymentSourceFields;
    FModel = std::make_unique<TCalcsFormModel>(ACalcs, ADetails, AMode, AWorkers, AFullyPaid,
                                               AUsedPrepay);
    // Done before the grid is built on the works table.
    if (FModel->Works())
        FModel->Works()->UpdateActiveByModules();
    // The model may call this before the window exists; ShowSums returns early as long as
    // FEditForm is null.
    FModel->OnTotalChanged = [this] { ShowSums(); };

    FEditForm = new TEditForm();
    // The callbacks are, in order: new record, show, check, apply and after apply. Files, history
    // and deletion are switched off for this window.
    FEditForm->Initialize(
        this, ACalcs, [this](TEditForm *) { NewRecord(); },
        [this](TEditForm *, bool) { ShowValues(); }, [this](TEditForm *) { CheckValues(); },
        [this](TEditForm *) { ApplyValues(); }, [this](TEditForm *) { AfterApply(); }, {},
        TEditFormViewParams::Create(efoNoFiles | efoNoHistory | efoDisableDelete));
    FEditForm->SetReadOnly(FModel->ReadOnly());

    auto *panel = new QWidget();
    auto *layout = new QVBoxLayout(panel);
    if (FModel->Works()) {
        FGridSubForm = new TGridSubForm(panel);
        FGridSubForm->Core().Initialize(
            FModel->Works(), {gfoHideAddButton, gfoHideEditButton, gfoForceEditing,
                              gfoNoHorzLinesForGroupedSort, gfoDeleteWithoutConfirm});
        // The model can only narrow the grid's own decision: a cell the grid has already refused
        // stays refused.
        FGridSubForm->Core().OnCanEditCell = [this](TGridCore *, TTlmField *AField, bool &ACan) {
            ACan = ACan && FModel->CanEditCell(AField);
        };
        if (FModel->ReadOnly())
            FGridSubForm->Core().SetReadOnly(true);
        FGridSubForm->Core().PrintStoreName = ADetails->TableName();
        // Only the text writer is passed on. For output without one PrintStage gets null and adds
        // no lines.
        FGridSubForm->Core().OnPrint = [this](QObject *, TWordWriter *AWord, TExcelWriter *,
                                              TDateTime, TGridPrintStage AStage) {
            PrintStage(AWord, AStage);
        };
        layout->addWidget(FGridSubForm, 1);
        // The commands go in before the grid first shows: it lays out its
        // command strip then.
        if (FModel->WorkCommandsShown(CalcsMayWrite(ACalcs)))
            AddWorkCommands();
        FGridSubForm->SetFormShowing(true);
    }
    pnBottom = new QWidget(panel);
    auto *grid = new QGridLayout(pnBottom);
    grid->setContentsMargins(0, 0, 0, 0);
    const auto label = [this](const QString &AText) { return new QLabel(AText, pnBottom); };
    lbTotal = label(AMode == cfmPrepay ? QStringLiteral("Аванс") : QStringLiteral("Итого"));
    // Which sums can be typed depends on the mode. For an advance it is the total, and the use of
    // an advance is locked; for an accrual the total comes from the model and the use of an
    // advance is typed, unless the model is read-only. The available advance and the sum to pay
    // are display only.
    edTotal = CalcsSumEdit(pnBottom, AMode != cfmPrepay);
    edCurrentPrepay = CalcsSumEdit(pnBottom, true);
    edUsePrepay = CalcsSumEdit(pnBottom, AMode == cfmPrepay || FModel->ReadOnly());
    edMoney = CalcsSumEdit(pnBottom, true);
    edText = new QLineEdit(pnBottom);
    edText->setToolTip(QStringLiteral("Назначение оплаты, например, премия или за какой месяц"));
    mmNotes = new QPlainTextEdit(pnBottom);
    mmNotes->setMaximumHeight(70);
    grid->addWidget(lbTotal, 0, 0);
    grid->addWidget(edTotal, 0, 1);
    grid->addWidget(label(QStringLiteral("Имеющийся аванс")), 1, 0);
    grid->addWidget(edCurrentPrepay, 1, 1);
    QLabel *lbUse = label(QStringLiteral("Использовать аванс"));
    grid->addWidget(lbUse, 2, 0);
    grid->addWidget(edUsePrepay, 2, 1);
    QLabel *lbMoney = label(QStringLiteral("К выдаче"));
    grid->addWidget(lbMoney, 3, 0);
    grid->addWidget(edMoney, 3, 1);
    QLabel *lbText = label(QStringLiteral("Назначение"));
    grid->addWidget(lbText, 0, 2);
    grid->addWidget(edText, 0, 3);
    QLabel *lbNotes = label(QStringLiteral("Примечание"));
    grid->addWidget(lbNotes, 1, 2);
    // Spans rows 1 to 3, beside the available advance, its use and the sum to pay.
    grid->addWidget(mmNotes, 1, 3, 3, 1);
    btPrint = new QPushButton(QStringLiteral("Печать"), pnBottom);
    btPrint->setToolTip(QStringLiteral("Печать расчета..."));
    btPrint->setAutoDefault(false);
    connect(btPrint, &QPushButton::clicked, this, [this] { RunHandlingExceptions([this] { btPrintClick(); }); });
    grid->addWidget(btPrint, 4, 3, Qt::AlignRight);
    grid->setColumnStretch(3, 1);
    grid->setHorizontalSpacing(12);
    // Printing goes through the works grid, so the button is shown only for an accrual that has
    // one.
    if (AMode != cfmSalary || !FGridSubForm)
        btPrint->hide();
    // A general settlement keeps just the total and the available advance on view. ApplyValues
    // matches this by not writing the hidden purpose and notes.
    if (AMode == cfmMultiSalary)
        for (QWidget *w : std::initializer_list<QWidget *>{lbUse, edUsePrepay, lbMoney, edMoney,
                                                           lbText, edText, lbNotes, mmNotes})
            w->hide();
    if (FModel->ReadOnly()) {
        edText->setReadOnly(true);
        mmNotes->setReadOnly(true);
    }
    layout->addWidget(pnBottom);
    // Without the grid nothing else would take up the spare height, so a stretch keeps the sums at
    // the top.
    if (!FGridSubForm)
        layout->addStretch(1);
    // textEdited fires for typing but not for setText, so ShowSums can rewrite edits from inside
    // this handler without calling it again. Both sums go to the model before ShowSums, which
    // reads the recalculated sum to pay from it. Typing in the purpose takes the same path, though
    // there only the change mark matters.
    for (QLineEdit *edit : {edTotal, edUsePrepay, edText})
        connect(edit, &QLineEdit::textEdited, this, [this] {
            if (FShowing)
                return;
            FModel->TotalText = edTotal->text();
            FModel->UsePrepayText = edUsePrepay->text();
            ShowSums();
            CtrlChange();
        });
    // Unlike textEdited, this signal also fires when ShowValues fills the notes; the FShowing test
    // in CtrlChange keeps that from marking the record changed.
    connect(mmNotes, &QPlainTextEdit::textChanged, this, [this] { CtrlChange(); });
    // The grid is told when its tab is entered and left, so its showing state follows the tab.
    FEditForm->AddTab(
        LoadLocalizedString(sCalcsMain), panel, -1, CalcsMinWidth,
        [this](TEditFormTabObject *) {
            if (FGridSubForm)
                FGridSubForm->SetFormShowing(true);
        },
        [this](TEditFormTabObject *) {
            if (FGridSubForm)
                FGridSubForm->SetFormShowing(false);
        });
    // With no budget or cashbox field pointing at the settlement there is nothing to list, so the
    // tab is not added and FPaymentsTab stays null.
    if (FModel->PaymentsTabShown() && !FPaymentSourceFields.isEmpty())
        FPaymentsTab = FEditForm->AddTab(QStringLiteral("Платежи"), 27, CalcsMinWidth,
                                         [this](TEditFormTabObject *) { PaymentsTabShow(); },
                                         [this](TEditFormTabObject *) {
                                             if (FPaymentsSubForm)
                                                 FPaymentsSubForm->SetShowing(false);
                                         });
    ShowSums();
}

// Each command runs inside RunHandlingExceptions and ends with CtrlChange, because changing the
// works changes the settlement even though no edit was typed in.
void TCalcsForm::AddWorkCommands()
{
    TGridCore &core = FGridSubForm->Core();
    core.AddCommand(QStringLiteral("Особое"), QStringLiteral("Добавить запись о премии, штрафе и т.п..."),
                    183, [this](QObject *) {
                        RunHandlingExceptions([this] {
                            FModel->AddCustomWork();
                            CtrlChange();
                        });
                    },
                    cpAfterAdd);
    core.AddCommand(QStringLiteral("Обновить запись"), QStringLiteral("Пересчитать текущую запись"),
                    -1, [this](QObject *) {
                        RunHandlingExceptions([this] {
                            // FillWorks gets no record ID, so the selected work is made the
                            // table's current one first. If none or several are selected, or the
                            // work is no longer in the table, nothing is changed. The lock is
                            // taken before the lookup and held through the refill.
                            TTableUpdateLock update(FModel->Works(), true);
                            const TIDs selected = FGridSubForm->Core().SelectedIDs();
                            if (selected.size() != 1 || !FModel->Works()->Locate(selected.first()))
                                return;
                            FModel->FillWorks(false, true);
                            CtrlChange();
                        });
                    },
                    cpAfterMore, coNeedSingleSelected);
    core.AddMenuItemCommand(QStringLiteral("Обновить все"), -1, [this](QObject *) {
        RunHandlingExceptions([this] {
            // Without the second argument that the single-record command passes, the refill is not
            // limited to the current record.
            FModel->FillWorks(false);
            CtrlChange();
        });
    });
    core.AddMenuItemCommand(QStringLiteral("Удалить скрытые записи"), -1, [this](QObject *) {
        RunHandlingExceptions([this] {
            TGridCore &grid = FGridSubForm->Core();
            // What is hidden is worked out as everything in the table minus what the grid shows.
            // With works 1, 2 and 3 and a filter that leaves only 2, the list becomes 1 and 3. The
            // IDs are collected first and deleted after the loop, so that deleting cannot disturb
            // the walk over the table.
            TIDs shown = grid.VisibleIDs();
            TIDs hidden;
            TTableReadLock lock(FModel->Works());
            for (FModel->Works()->First(); !FModel->Works()->Eof(); FModel->Works()->Next())
                if (!shown.contains(FModel->Works()->Cur()))
                    hidden.append(FModel->Works()->Cur());
            FModel->DeleteWorks(hidden);
            // The filters have done their job of choosing the records; resetting them shows the
            // works that remain.
            grid.ResetUserFilters();
            CtrlChange();
        });
    });
}

// The changes are applied before printing starts, so the paper matches the stored record. The
// grid's printing then calls back into PrintStage through OnPrint to add the settlement's lines.
void TCalcsForm::btPrintClick()
{
    if (!FGridSubForm || !FEditForm)
        return;
    FEditForm->NeedChangesApplied();
    GridPrintRecords(FGridSubForm->Core());
}

// Only two stages add anything: after the title come the workers and the purpose, taken from the
// edit as it stands, and after the table come the model's closing lines. At any other stage the
// list stays empty and nothing is written.
void TCalcsForm::PrintStage(TWordWriter *AWord, int AStage)
{
    if (!AWord)
        return;
    QList<TCalcsPrintLine> lines;
    if (AStage == gpsAfterTitle) {
        QStringList names;
        // Two workers A and B are printed as "A, B". Without a worker table the names stay empty.
        if (TTlmTable *workers = CalcsWorkerTable(FCalcs))
            for (const TID &worker : FModel->Workers())
                names << workers->DisplayNameByID(worker);
        lines = FModel->PrintLinesAfterTitle(names.join(QStringLiteral(", ")), edText->text());
    } else if (AStage == gpsAfterTable) {
        lines = FModel->PrintLinesAfterTable();
    }
    for (const TCalcsPrintLine &line : std::as_const(lines)) {
        // A size of 0 keeps the writer's current size. The label is written plain and the value
        // bold right after it, with no separator added here; a line with neither still ends the
        // line and so leaves a blank one.
        if (line.Size > 0)
            AWord->SetSize(float(ScaleByPrintFontSize(line.Size)));
        if (!line.Label.isEmpty())
            AWord->Write(line.Label);
        if (!line.Value.isEmpty())
            AWord->Write(line.Value, wfsBold, AWord->Color());
        AWord->Writeln();
    }
}

void TCalcsForm::ShowSums()
{
    // The works' tables may announce changes after the window went (the
    // tables they name are freed later): its edits are gone with it.
    if (!FEditForm)
        return;
    // A counter rather than a flag, so that nested fills do not end the outer one early.
    ++FShowing;
    // For an advance the total is the user's own input, and rewriting it on each keystroke would
    // move the cursor. The null tests cover calls made after the window is created but before its
    // edits are.
    if (FMode != cfmPrepay && edTotal)
        edTotal->setText(FModel->TotalText);
    if (edCurrentPrepay)
        edCurrentPrepay->setText(FModel->CurrentPrepayText);
    if (edMoney)
        edMoney->setText(FModel->ToPayText());
    --FShowing;
}

// Ignored while the form itself fills the edits, and once the window is gone.
void TCalcsForm::CtrlChange()
{
    if (!FShowing && FEditForm)
        FEditForm->SetChanged();
}

// Asks the model for a default purpose and shows it without marking a change. An advance has no
// works to collect, so it ends there; for the other modes the works are filled a little later.
void TCalcsForm::NewRecord()
{
    QString purpose;
    FModel->NewRecord(&purpose);
    ++FShowing;
    edText->setText(purpose);
    --FShowing;
    ShowSums();
    if (FMode == cfmPrepay)
        return;
    QPointer<TCalcsForm> self(this);
    // The delay lets the window appear before the works are collected. The timer is bound to this
    // form and dropped with it, and the QPointer guards the call as well. Since this filling is
    // not the user's doing, the changed state is reset afterwards; otherwise an untouched new
    // record would count as edited.
    QTimer::singleShot(55, this, [self] {
        if (!self)
            return;
        RunHandlingExceptions([self] {
            self->FModel->FillWorks(true);
            self->ShowSums();
            if (self->FEditForm)
                self->FEditForm->Binds()->ResetChanged();
        });
    });
}

// The purpose and notes are read straight from the table, while the sums come from the model,
// which must load the record before its texts are copied. ShowSums runs after FShowing is lowered
// and raises it again for itself.
void TCalcsForm::ShowValues()
{
    const TID record = FEditForm->RecordID();
    ++FShowing;
    {
        TTableReadLock lock(FCalcs);
        if (FCalcs->Locate(record)) {
            edText->setText(FCalcs->Text()->Value());
            // The notes field is optional: a table without it shows an empty text.
            mmNotes->setPlainText(FCalcs->Notes() ? FCalcs->Notes()->AsVariant().ToText() : QString());
        }
    }
    FModel->ShowValues(record);
    edTotal->setText(FModel->TotalText);
    edUsePrepay->setText(FModel->UsePrepayText);
    --FShowing;
    ShowSums();
    if (FModel->Works()) {
        TTableReadLock lock(FModel->Works());
        // Selects the last work. In an empty table the current ID is empty and the selection is
        // left alone.
        FModel->Works()->Last();
        if (!FModel->Works()->Cur().isEmpty())
            FGridSubForm->Core().SetSelectedIDs({FModel->Works()->Cur()});
    }
}

// Copies the sums from the edits once more, so that the model checks exactly what is on the
// screen, whichever way the text got there.
void TCalcsForm::CheckValues()
{
    FModel->TotalText = edTotal->text();
    FModel->UsePrepayText = edUsePrepay->text();
    FModel->CheckValues(FEditForm->Appending());
}

void TCalcsForm::ApplyValues()
{
    // The model writes its part first, then the purpose and notes go into the same record.
    FModel->ApplyValues(FEditForm->Appending());
    if (FMode != cfmMultiSalary) {
        FCalcs->Text()->SetValue(edText->text());
        if (FCalcs->Notes())
            FCalcs->Notes()->SetAsVariant(TVariant(mmNotes->toPlainText()));
    }
}

void TCalcsForm::AfterApply()
{
    FModel->AfterApply(FCalcs->Cur(), FEditForm->Appending());
}

// The payments list is built on the first visit to the tab, so a window whose tab is never opened
// does not pay for it. A new record has no ID yet and therefore loads no payments; later visits
// only switch the list back on.
void TCalcsForm::PaymentsTabShow()
{
    if (!FPaymentsSubForm) {
        LogInfo(QStringLiteral("PaymentsTab.Showing"));
        FPaymentsSubForm = new TPaymentsSubForm(FEditForm->GetTabContainerControl(FPaymentsTab));
        auto *layout = new QVBoxLayout(FEditForm->GetTabContainerControl(FPaymentsTab));
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(FPaymentsSubForm);
        FEditForm->InitTabFormMargins(FPaymentsSubForm);
        FPaymentsSubForm->Init(FPaymentSourceFields);
        if (!FEditForm->RecordID().isEmpty())
            FPaymentsSubForm->ShowValues(FEditForm->RecordID(), false, TMoney());
        LogInfo(QStringLiteral("PaymentsTab.Showed"));
    }
    FPaymentsSubForm->SetShowing(true);
}

// ---------------------------------------------------------------- executors

namespace
{

// If building or running the window throws, the form is deleted here and the exception goes on to
// the caller; the deletion also clears LastCalcsForm.
bool CalcsRun(TCustomCalcsTable *ACalcs, TCustomCalcsDetailsTable *ADetails, bool AFullyPaid,
              bool AUsedPrepay, TCalcsFormMode AMode, const TIDs &AWorkers,
              const QList<TTlmCustomRefField *> &ASources,
              const std::function<bool(TEditForm *)> &ARun)
{
    auto *form = new TCalcsForm();
    try {
        form->Initialize(ACalcs, ADetails, AFullyPaid, AUsedPrepay, AMode, AWorkers, ASources);
        return ARun(form->EditForm());
    } catch (...) {
        delete form;
        throw;
    }
}

} // namespace

// The workers come from the first source that applies: the record being copied, the multiple
// choice of a general settlement, the given AWorker, or a question to the user. For example, an
// advance with an empty AWorker asks under "Добавление аванса" and then opens as "Добавление
// аванса для" plus the chosen name. Returns false for a table of another kind, and when the user
// cancels or picks nobody.
bool CalcsFormExecuteAdd(TAddFormParams &AParams, TCustomCalcsDetailsTable *ADetails,
                         TCalcsFormMode AMode, const TID &AWorker,
                         const QList<TTlmCustomRefField *> &APaymentSourceFields)
{
    LogInfo(QStringLiteral("CalcsFormExecuteAdd"));
    auto *calcs = dynamic_cast<TCustomCalcsTable *>(AParams.Table);
    if (!calcs)
        return false;
    TIDs workers;
    QString caption;
    if (!AParams.CopyBasedOn.isEmpty()) {
        TTableReadLock lock(calcs);
        if (calcs->Locate(AParams.CopyBasedOn))
            workers = {calcs->Worker()->Value()};
    } else if (AMode == cfmMultiSalary) {
        if (!CalcsFormWorkerPicker()(QStringLiteral("Общий расчет"), CalcsWorkerTable(calcs), true,
                                     workers) ||
            workers.isEmpty())
            return false;
    } else if (!AWorker.isEmpty()) {
        workers = {AWorker};
    } else {
        const QString ask = AMode == cfmPrepay ? QStringLiteral("Добавление аванса")
                                               : QStringLiteral("Добавление начисления");
        if (!CalcsFormWorkerPicker()(ask, CalcsWorkerTable(calcs), false, workers) ||
            workers.isEmpty())
            return false;
    }
    TTlmTable *workerTable = CalcsWorkerTable(calcs);
    const QString name = workerTable && !workers.isEmpty() ? workerTable->DisplayNameByID(workers.first())
                                                           : QString();
    if (AMode == cfmMultiSalary)
        caption = QStringLiteral("Общий расчет");
    else if (AMode == cfmPrepay)
        caption = QStringLiteral("Добавление аванса для %1").arg(name);
    else
        caption = QStringLiteral("Добавление начисления для %1").arg(name);
    return CalcsRun(calcs, ADetails, false, false, AMode, workers, APaymentSourceFields,
                    [&](TEditForm *AForm) { return AForm->ExecuteAdd(AParams, caption); });
}

// The mode is read from the record: a ckPrepay kind opens as an advance, anything else as an
// accrual, so a general settlement never comes through here. Throws when the record is not found,
// and returns whether changes were applied.
bool CalcsFormExecuteEdit(TEditFormParams &AParams, TCustomCalcsDetailsTable *ADetails,
                          const QList<TTlmCustomRefField *> &APaymentSourceFields)
{
    LogInfo(QStringLiteral("CalcsFormExecuteEdit"));
    auto *calcs = dynamic_cast<TCustomCalcsTable *>(AParams.Table);
    if (!calcs)
        return false;
    TIDs workers;
    TCalcsFormMode mode = cfmSalary;
    bool usedPrepay = false, fullyPaid = false;
    {
        TTableReadLock lock(calcs);
        if (!calcs->Locate(AParams.RecordID))
            throw Exception(QStringLiteral("Record not found"));
        workers = {calcs->Worker()->Value()};
        mode = calcs->Kind()->Value() == ckPrepay ? cfmPrepay : cfmSalary;
        usedPrepay = calcs->IsUsedPrepay()->Value();
        fullyPaid = calcs->PayState()->Value() == 4;
    }
    TTlmTable *workerTable = CalcsWorkerTable(calcs);
    const QString name = workerTable ? workerTable->DisplayNameByID(workers.first()) : QString();
    // A record that marks a used advance has its own caption, which takes precedence over the two
    // built from the worker's name.
    const QString caption = usedPrepay ? CalcsUsedPrepayText()
                            : mode == cfmPrepay ? QStringLiteral("Аванс для %1").arg(name)
                                                : QStringLiteral("Начисление для %1").arg(name);
    return CalcsRun(calcs, ADetails, fullyPaid, usedPrepay, mode, workers, APaymentSourceFields,
                    [&](TEditForm *AForm) {
                        AForm->ExecuteEdit(AParams, caption);
                        return AForm->Applyed();
                    });
}
