/*
 * Creates the tariff table and a small priced table in a fake database and writes tariffs for it.
 * The constructor registers and creates the global tables, adds the priced one and takes a
 * reference on every table; the destructor releases them and clears the global pointers. AddPrice
 * stores one tariff in a transaction of its own.
 */
#pragma once
// A tariff table and a table with two price-list fields (per day and per
// hour) in the small fake database, for the tariff tests and benchmarks.
#include "../engine/TlmTableFixture.h"
#include "engine/fields/unTlmPricesField.h"
#include "model/settings/unGeneralValues.h"
#include "orders/pricing/unPrices.h"
#include "orders/pricing/unPricesTable.h"

namespace PricesFixture
{

constexpr TDateTime kJan1 = 45292; // 2024-01-01, a Monday

class PricedTestTable : public TTlmTable
{
public:
    TTlmPricesField *Price = nullptr;
    TTlmPricesField *HourPrice = nullptr;

protected:
    // Sets both pointers, which are null until the fields have been created.
    void CreateFields() override
    {
        AddNameField();
        Price = AddPricesField(this, QStringLiteral("Price"), QStringLiteral("Цена"), pfmDays);
        HourPrice =
            AddPricesField(this, QStringLiteral("PricePerHour"), QStringLiteral("Час"), pfmHours);
    }
};

struct PricesDataBase : FakeDataBase {
    TPricesTable *prices = nullptr;
    PricedTestTable *rooms = nullptr;
    PricesDataBase()
    {
        RegisterPricesTable();
        RegisterGeneralSettingsTables();
        // Needs the registration above; PricesTable is read only after this call.
        CheckTableCreated(&PricesTable);
        CheckTableCreated(&DaysTable);
        prices = static_cast<TPricesTable *>(PricesTable);
        rooms = Add<PricedTestTable>(QStringLiteral("Rooms"), QStringLiteral("R"));
        // Runs after Rooms was added, so that table gets its reference too.
        for (int i = 0; i < TableCount(); ++i)
            Tables(i)->IncRefCount();
    }
    ~PricesDataBase() override
    {
        for (int i = TableCount() - 1; i >= 0; --i)
            Tables(i)->DecRefCount();
        // Cleared so that later code does not reach this database's tables through the globals.
        PricesTable = nullptr;
        DaysTable = nullptr;
    }
    PricesDataBase(const PricesDataBase &) = delete;
    PricesDataBase &operator=(const PricesDataBase &) = delete;

    // The table name is taken from rooms, so AField must be one of its fields; AText must already
    // be packed.
    void AddPrice(TTlmField *AField, const TID &AID, TDateTime AFrom, const QString &AText)
    {
        BeginTransaction(etpNormal);
        AddRecord(prices, [&] {
            prices->TableAndFieldName()->SetValue(
                TPricesTable::GetTableAndFieldName(rooms, AField));
            prices->ValueActualFrom()->SetValue(AFrom);
            prices->RefID()->SetValue(AID);
            prices->PeriodValues()->SetValue(AText);
        });
        EndTransaction();
    }
    // Packs the number as a single date item and passes it to the overload above.
    void AddPrice(TTlmField *AField, const TID &AID, TDateTime AFrom, double AValue)
    {
        TPricesTableDateItem item;
        item.Value = TVariant(AValue);
        AddPrice(AField, AID, AFrom, item.AsPackedString());
    }
};

} // namespace PricesFixture
