/*
 * Hosts a grid over a payments table of its own, in a widget without margins. Init stores the
 * reference fields and ShowValues hands them to the table together with the source identifiers, so
 * Init has to come first; the received-price arguments are not used here.
 */
#include "forms/money/unPaymentsSubForm.h"

#include "forms/grid/unGridCore.h"
#include "forms/grid/unGridSubForm.h"

#include <QApplication>
#include <QVBoxLayout>

TPaymentsSubForm::TPaymentsSubForm(QWidget *AParent) : QWidget(AParent)
{
    setFont(QApplication::font());
    setMinimumSize(200, 100);
    FTable = std::make_unique<TPaymentsFormTable>(pftHistory);
    FTable->CreateIndependent({});
    FTable->UpdateActiveByModules();
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    FGridSubForm = new TGridSubForm(this);
    layout->addWidget(FGridSubForm);
    FGridSubForm->Core().Initialize(FTable.get(),
                                    {gfoHideAddButton, gfoHideEditButton, gfoHideDeleteButton,
                                     gfoNoHorzLinesForGroupedSort});
    FGridSubForm->Core().SetReadOnly(true);
}

TPaymentsSubForm::~TPaymentsSubForm()
{
    // The grid was initialized with a raw pointer to FTable, so it is hidden and deleted by hand
    // before the table goes. Left to QWidget's cleanup of children, it would outlive its data.
    FGridSubForm->SetFormShowing(false);
    delete FGridSubForm;
    FGridSubForm = nullptr;
    FTable.reset();
}

void TPaymentsSubForm::Init(TTlmCustomRefField *ASourceField)
{
    Init(QList<TTlmCustomRefField *>{ASourceField});
}

void TPaymentsSubForm::Init(const QList<TTlmCustomRefField *> &ASourceFields)
{
    FSourceFields = ASourceFields;
}

void TPaymentsSubForm::ShowValues(const TIDs &ASources, bool, TMoney)
{
    FTable->ShowValues(FSourceFields, ASources);
}

void TPaymentsSubForm::ShowValues(const TID &ASource, bool AHasPriceReceived,
                                  TMoney APriceReceived)
{
    // An empty identifier becomes an empty list, not a list holding one empty entry.
    ShowValues(ASource.isEmpty() ? TIDs() : TIDs{ASource}, AHasPriceReceived, APriceReceived);
}

void TPaymentsSubForm::AddPayment(const TMoneyTransaction &ATransaction)
{
    FTable->AddPayment(ATransaction);
}

void TPaymentsSubForm::SetShowing(bool AValue)
{
    FGridSubForm->SetFormShowing(AValue);
}
