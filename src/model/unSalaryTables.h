#pragma once
// Salary and partner settlements: an accrual or an advance for a worker
// (an employee or a partner). Paying a settlement makes a money record that
// names it. Declared here with what the money tables read of them: the
// table, its modules, the worker and the display name; the details, kinds
// and paid sums come with the settlements themselves.
#include "engine/unTlmTable.h"

constexpr int ModuleSalary = 1048576;
constexpr int ModulePartnerCalcs = 33554432;
constexpr int ModulePartners = 32;

class TCustomCalcsTable : public TTlmTable
{
public:
    TTlmDateTimeFields *DateTime() const { return FDateTime; }
    TTlmRefField *Worker() const { return FWorker; }
    TTlmStringField *FullName() const { return FFullName; }

protected:
    void Create() override;
    void CreateFields() override;
    // The worker lookup of the subclass.
    virtual TTlmRefField *CreateWorkerField() = 0;

    TTlmDateTimeFields *FDateTime = nullptr;
    TTlmRefField *FWorker = nullptr;
    TTlmStringField *FFullName = nullptr;
};

class TSalaryTable : public TCustomCalcsTable
{
public:
    QString ClassName() const override { return QStringLiteral("TSalaryTable"); }

protected:
    void Create() override;
    TTlmRefField *CreateWorkerField() override;
};

class TPartnerCalcsTable : public TCustomCalcsTable
{
public:
    QString ClassName() const override { return QStringLiteral("TPartnerCalcsTable"); }

protected:
    void Create() override;
    TTlmRefField *CreateWorkerField() override;
};

extern TTlmTable *SalaryTable;
extern TTlmTable *PartnerCalcsTable;
void RegisterSalaryTables();
