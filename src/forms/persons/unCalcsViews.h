#pragma once
// The settlement sections: salary of employees and settlements with
// partners. Each lists its settlements with their stored works below,
// opens the settlement dialog to add and edit, and offers "Аванс", "Общий
// расчет" and "Оплата" (from the cash box or, as the database settles, the
// budget). The salary section also declares the right to see the expected
// salary and gives the status bar its source.
#include "shell/unViews.h"

class TCustomCalcsTable;
class TCustomCalcsDetailsTable;
class TCustomCashboxTable;
class TTlmCustomRefField;
class TTlmRefField;

class TCalcsView : public TView
{
public:
    void FillAccessItems(TAccessItems &AItems) override;
    void CreateNodes() override;

    virtual TCustomCalcsTable *GetCalcsTable() = 0;
    virtual TCustomCalcsDetailsTable *GetCalcsDetailsTable() = 0;
    virtual TTlmRefField *GetBudgetCalcField() = 0;
    virtual TTlmRefField *GetCashboxCalcField() = 0;
    void AddPrepay();
    void AddMultiSalary();
    // The budget when the Gen setting of the section says 1, else the cash box.
    TCustomCashboxTable *GetFundTable();
    // "Оплата" of the settlement: the dialog of the fund, then the payment.
    void PayCurrentCalc(const TID &ACalc);

protected:
    virtual bool FundIsBudget() = 0;
    QList<TTlmCustomRefField *> PaymentSourceFields();
};

class TSalaryView : public TCalcsView
{
public:
    void FillAccessItems(TAccessItems &AItems) override;
    TCustomCalcsTable *GetCalcsTable() override;
    TCustomCalcsDetailsTable *GetCalcsDetailsTable() override;
    TTlmRefField *GetBudgetCalcField() override;
    TTlmRefField *GetCashboxCalcField() override;

protected:
    bool FundIsBudget() override;
};

class TPartnerCalcsView : public TCalcsView
{
public:
    TCustomCalcsTable *GetCalcsTable() override;
    TCustomCalcsDetailsTable *GetCalcsDetailsTable() override;
    TTlmRefField *GetBudgetCalcField() override;
    TTlmRefField *GetCashboxCalcField() override;

protected:
    bool FundIsBudget() override;
};

// Registers both views and the expected salary's source (once).
void RegisterCalcsViews();
