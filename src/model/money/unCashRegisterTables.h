#pragma once
// The paper that payments produce: fiscal cash registers with the receipts
// printed on them, and acquiring terminals with the card slips they printed.
// The register driver layer appends receipts; slips are entered by the
// staff. A cash record may name its receipt or slip.
#include "engine/tables/unTlmRecordAccess.h"
#include "model/money/unCashboxDictionaries.h"

class TTlmBooleanField;
class TTlmCurrencyField;

constexpr int ModuleCashRegister = 17;
constexpr int ModuleAcquiring = 513;

// The devices: a name with a validity period.
class TCPOSDevicesTable : public TTlmTableWithNamedPeriodRecords
{
public:
    QString ClassName() const override { return QStringLiteral("TCPOSDevicesTable"); }

protected:
    void Create() override;
};

class TCashRegisterDevicesTable : public TTlmTableWithNamedPeriodRecords
{
public:
    QString ClassName() const override { return QStringLiteral("TCashRegisterDevicesTable"); }

protected:
    void Create() override;
};

// The fields slips and receipts share, and their display name: the number,
// then " на " and the income, then " расход " and the expense.
class TPaymentDocumentsTable : public TTlmTable
{
public:
    TTlmRefField *Device() const { return FDevice; }
    TTlmCurrencyField *MoneyIn() const { return FMoneyIn; }
    TTlmCurrencyField *MoneyOut() const { return FMoneyOut; }
    TTlmDateTimeFields *ReceiveDateTime() const { return FReceiveDateTime; }

    QString CurrentDisplayName() override;

protected:
    void AddDeviceField(const QString &ADevicesTable, const TTlmFieldOptions &AOptions);
    void AddMoneyFields();
    void AddReceiveFields(const QString &ANamePrefix);

    TTlmRefField *FDevice = nullptr;
    TTlmCurrencyField *FMoneyIn = nullptr;
    TTlmCurrencyField *FMoneyOut = nullptr;
    TTlmDateTimeFields *FReceiveDateTime = nullptr;
};

class TCPOSChecksTable : public TPaymentDocumentsTable, public TTlmRecordAccessHooks
{
public:
    QString ClassName() const override { return QStringLiteral("TCPOSChecksTable"); }

    TTlmDateTimeFields *ProcessDateTime() const { return FProcessDateTime; }
    TTlmRefField *Employee() const { return FEmployee; }
    TTlmRefsField *Orders() const { return FOrders; }
    TTlmStringField *OrderNames() const { return FOrderNames; }

    // A slip is the user's when its cashier is the user's employee, whoever
    // created the record.
    bool CurrentIsOwnedByUser(bool AStandard) override;

protected:
    void Create() override;
    void CreateFields() override;

private:
    TTlmDateTimeFields *FProcessDateTime = nullptr;
    TTlmRefField *FEmployee = nullptr;
    TTlmRefsField *FOrders = nullptr;
    TTlmStringField *FOrderNames = nullptr;
};

class TCashRegisterReceiptsTable : public TPaymentDocumentsTable
{
public:
    QString ClassName() const override { return QStringLiteral("TCashRegisterReceiptsTable"); }

    TTlmRefField *Order() const { return FOrder; }
    TTlmBooleanField *PayByCard() const { return FPayByCard; }

protected:
    void Create() override;
    void CreateFields() override;
    void BeforeAddCreateDateTimeFields(QString &ANamePrefix, QString &ADateCaption,
                                       QString &ATimeCaption, TTlmFieldOptions &AOptions) override;
    void BeforeAddOwnerEmployeeField(QString &AName, QString &ACaption,
                                     TTlmFieldOptions &AOptions) override;
    void BeforeAddOwnerNameField(QString &AName, QString &ACaption,
                                 TTlmFieldOptions &AOptions) override;

private:
    TTlmRefField *FOrder = nullptr;
    TTlmBooleanField *FPayByCard = nullptr;
};

extern TTlmTable *CPOSDevicesTable;
extern TTlmTable *CPOSChecksTable;
extern TTlmTable *CashRegisterDevicesTable;
extern TTlmTable *CashRegisterReceiptsTable;
void RegisterCashRegisterTables();
