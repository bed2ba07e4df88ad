#pragma once
// The read-only list of the money movements that belong to one source record
// (an order, an invoice, a settlement...), embedded on a tab of that record's
// window. The window tells it once which references of the money tables
// point to the source; a payment taken before the record is saved is added
// directly and stays until the next refill.
#include "base/values/cuID.h"
#include "forms/orders/unOrderForm.h"
#include "forms/money/unPaymentsFormTable.h"

#include <QWidget>

#include <memory>

class TGridSubForm;
class TTlmCustomRefField;

class TPaymentsSubForm : public QWidget, public IOrderPaymentsPanel
{
    Q_OBJECT
public:
    explicit TPaymentsSubForm(QWidget *AParent = nullptr);
    ~TPaymentsSubForm() override;

    QWidget *Widget() override { return this; }
    void Init(TTlmCustomRefField *ASourceField) override;
    void Init(const QList<TTlmCustomRefField *> &ASourceFields);
    void ShowValues(const TIDs &ASources, bool AHasPriceReceived, TMoney APriceReceived) override;
    void ShowValues(const TID &ASource, bool AHasPriceReceived, TMoney APriceReceived);
    void AddPayment(const TMoneyTransaction &ATransaction) override;
    void SetShowing(bool AValue) override;

    TPaymentsFormTable *Table() const { return FTable.get(); }
    TGridSubForm *GridSubForm() const { return FGridSubForm; }

private:
    QList<TTlmCustomRefField *> FSourceFields;
    std::unique_ptr<TPaymentsFormTable> FTable;
    TGridSubForm *FGridSubForm = nullptr;
};
