#pragma once
// The stored details of the salary and partner settlements: the works of the
// accruals, on a common class that also knows the works that come from
// services in orders and from rooms.
#include "model/money/unSalaryTables.h"
#include "model/settings/unModuleDescriptors.h"

class TTlmDateField;

constexpr int ModuleAgentsPromouters = 0x7FFFFF;

class TBookingCalcsDetailsTable : public TCustomCalcsDetailsTable
{
public:
    TTlmRefField *Service() const { return FService; }
    TTlmStringField *ServiceInOrderName() const { return FServiceInOrderName; }
    TTlmRefField *Item() const { return FItem; }
    TTlmDateField *ItemDate() const { return FItemDate; }

    // The accrual that already holds that work of the worker; empty when none.
    TID GetItemOnDateAccrue(int AKind, const TID &AItem, TDateTime ADate, const TID &AWorker);
    TID GetOrderItemAccrue(int AKind, const TID &AOrder, const TID &AItem, const TID &AWorker);
    TID GetOrderServiceAccrue(int AKind, const TID &AOrder, const TID &AService,
                              const TID &AWorker);

protected:
    void CreateLinkFields() override;
    // The image of the rooms table (-1 without it).
    int RoomsImageIndex();

    TTlmRefField *FService = nullptr;
    TTlmField *FServiceName = nullptr;
    TTlmStringField *FServiceInOrderName = nullptr;
    TTlmRefField *FItem = nullptr;
    TTlmField *FItemName = nullptr;
    TTlmDateField *FItemDate = nullptr;
};

class TSalaryDetailsTable : public TBookingCalcsDetailsTable
{
public:
    QString ClassName() const override { return QStringLiteral("TSalaryDetailsTable"); }
    QString CalcsTableName() const override { return QStringLiteral("Salary"); }

protected:
    void Create() override;
    TTlmRefField *CreateWorkerField() override;
    void AddKinds(TEnum &AEnum) override;
};

class TPartnerCalcsDetailsTable : public TBookingCalcsDetailsTable
{
public:
    QString ClassName() const override { return QStringLiteral("TPartnerCalcsDetailsTable"); }
    QString CalcsTableName() const override { return QStringLiteral("PartnerCalcs"); }

protected:
    void Create() override;
    TTlmRefField *CreateWorkerField() override;
    void AddKinds(TEnum &AEnum) override;
};

extern TTlmTable *SalaryDetailsTable;
extern TTlmTable *PartnerCalcsDetailsTable;
// Registers "SalaryDetails" and "PartnerCalcsDetails" (once).
void RegisterCalcsDetailsTables();
