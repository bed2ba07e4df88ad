#pragma once
// The settlement dialog: an accrual (the works it pays, their total, the
// available advance, the use of it and the sum to pay), an advance (its sum
// typed) or a read-only general settlement of several workers; a tab with the
// settlement's payments. Its data and rules are TCalcsFormModel; this window
// renders them on a record window.
#include "engine/tables/unAddFormParams.h"
#include "model/money/unCalcsFormModel.h"

#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>

class QLabel;
class QLineEdit;
class QPushButton;
class TWordWriter;
class QPlainTextEdit;
class QWidget;
class TEditForm;
class TEditFormTabObject;
class TGridSubForm;
class TPaymentsSubForm;
class TTlmCustomRefField;

class TCalcsForm : public QObject
{
    Q_OBJECT
public:
    TCalcsForm();
    ~TCalcsForm() override;

    void Initialize(TCustomCalcsTable *ACalcs, TCustomCalcsDetailsTable *ADetails, bool AFullyPaid,
                    bool AUsedPrepay, TCalcsFormMode AMode, const TIDs &AWorkers,
                    const QList<TTlmCustomRefField *> &APaymentSourceFields);

    TEditForm *EditForm() const { return FEditForm; }
    TCalcsFormModel &Model() const { return *FModel; }
    TGridSubForm *WorksGrid() const { return FGridSubForm; }
    TPaymentsSubForm *PaymentsSubForm() const { return FPaymentsSubForm; }
    TEditFormTabObject *PaymentsTab() const { return FPaymentsTab; }

    QLabel *lbTotal = nullptr;
    QLineEdit *edTotal = nullptr;
    QLineEdit *edCurrentPrepay = nullptr;
    QLineEdit *edUsePrepay = nullptr;
    QLineEdit *edMoney = nullptr;
    QLineEdit *edText = nullptr;
    QPlainTextEdit *mmNotes = nullptr;
    QWidget *pnBottom = nullptr;
    QPushButton *btPrint = nullptr;

    // Applies pending changes and prints the works with the sums.
    void btPrintClick();
    // Writes the settlement's own lines into the printed works list.
    void PrintStage(TWordWriter *AWord, int AStage);

private:
    void NewRecord();
    void ShowValues();
    void CheckValues();
    void ApplyValues();
    void AfterApply();
    void ShowSums();
    void CtrlChange();
    void PaymentsTabShow();
    void AddWorkCommands();

    TCalcsFormMode FMode = cfmSalary;
    TCustomCalcsTable *FCalcs = nullptr;
    std::unique_ptr<TCalcsFormModel> FModel;
    QPointer<TEditForm> FEditForm;
    QList<TTlmCustomRefField *> FPaymentSourceFields;
    TGridSubForm *FGridSubForm = nullptr;
    TEditFormTabObject *FPaymentsTab = nullptr;
    TPaymentsSubForm *FPaymentsSubForm = nullptr;
    int FShowing = 0;
};

// Picks the worker (or, for a general settlement, the workers) of a new
// settlement among the records of the worker table; true when chosen.
using TCalcsWorkerPicker =
    std::function<bool(const QString &ACaption, TTlmTable *AWorkers, bool AMultiple, TIDs &AIDs)>;
TCalcsWorkerPicker &CalcsFormWorkerPicker();
// The dialog that was opened last while it lives (for tests).
TCalcsForm *LastCalcsForm();

// The executors the settlement sections install. AWorker empty: asked.
bool CalcsFormExecuteAdd(TAddFormParams &AParams, TCustomCalcsDetailsTable *ADetails,
                         TCalcsFormMode AMode, const TID &AWorker,
                         const QList<TTlmCustomRefField *> &APaymentSourceFields);
bool CalcsFormExecuteEdit(TEditFormParams &AParams, TCustomCalcsDetailsTable *ADetails,
                          const QList<TTlmCustomRefField *> &APaymentSourceFields);
