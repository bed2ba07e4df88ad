/*
 * Sets up the tariff, day and rooms tables in a fake database, so that tests can save prices for a
 * room and read them back. The constructor registers the tables first, then creates them and takes
 * a reference to each.
 */
#pragma once
// A database with the tariff table and a rooms table whose price field keeps
// its tariffs there.
#include "../engine/TlmTableFixture.h"
#include "engine/fields/unTlmPricesField.h"
#include "model/settings/unGeneralValues.h"
#include "orders/pricing/unPricesTable.h"

class PricesTestRooms : public TTlmTable
{
public:
    TTlmPricesField *Price = nullptr;

protected:
    void CreateFields() override
    {
        AddNameField();
        Price = AddPricesField(this, QStringLiteral("Price"), QStringLiteral("Цена"), pfmDays);
    }
};

struct PricesTestDataBase : FakeDataBase {
    TPricesTable *prices = nullptr;
    PricesTestRooms *rooms = nullptr;
    PricesTestDataBase()
    {
        RegisterPricesTable();
        RegisterGeneralSettingsTables();
        CheckTableCreated(&PricesTable);
        CheckTableCreated(&DaysTable);
        prices = static_cast<TPricesTable *>(PricesTable);
        rooms = Add<PricesTestRooms>(QStringLiteral("Rooms"), QStringLiteral("R"));
        for (int i = 0; i < TableCount(); ++i)
            Tables(i)->IncRefCount();
    }
    ~PricesTestDataBase() override
    {
        // Releases the references in the reverse order of taking them.
        for (int i = TableCount() - 1; i >= 0; --i)
            Tables(i)->DecRefCount();
        // These pointers are global, so they are cleared to keep the next test from reaching
        // tables of this database.
        PricesTable = nullptr;
        DaysTable = nullptr;
    }
    PricesTestDataBase(const PricesTestDataBase &) = delete;
    PricesTestDataBase &operator=(const PricesTestDataBase &) = delete;
};

