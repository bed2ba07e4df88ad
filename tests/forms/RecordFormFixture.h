/*
 * Sets up linked tables whose fields tests can bind to controls, fill and save. RecordFormDataBase
 * makes the prices table, then adds Tags and Things, takes a reference on both and makes itself
 * the active database until it is destroyed. Things looks up Tags by name while creating its
 * fields, so Tags has to be in the database by then. Tests add records through AddTag and
 * AddThing, each in a transaction of its own, and reach the fields through the public pointers
 * that CreateFields fills. A post to Things can be made to fail on demand through FailPost.
 */
#pragma once
// A database for record dialogs: tags (with a validity period), and things
// with a field of every class the field rows know, the tariff table and a
// window to put rows on. Used by the bind, field-row, edit-window and
// screenshot tests.
#include "../engine/TlmTableFixture.h"
#include "../model/SettingsFixture.h"
#include "base/process/cuEnum.h"
#include "base/process/cuExceptions.h"
#include "engine/fields/unTlmBlobFields.h"
#include "engine/fields/unTlmFormulaField.h"
#include "engine/fields/unTlmPricesField.h"
#include "orders/pricing/unPricesTable.h"

#include <QWidget>

class RecordFormTagsTable : public TTlmTable
{
protected:
    void CreateFields() override
    {
        AddNameField();
        // Supplies the ActualTo field that AddTag writes to.
        AddActualPeriodFields();
    }
};

class RecordFormThingsTable : public TTlmTable
{
public:
    // These pointers are null until CreateFields has run, so a test may use them only after the
    // table is set up. The class itself doesn't delete them.
    TTlmStringField *Name = nullptr;
    TTlmPhoneField *Phone = nullptr;
    TTlmMemoField *Notes = nullptr;
    TTlmIntegerField *Count = nullptr;
    TTlmPercentField *Share = nullptr;
    TTlmFloatField *Area = nullptr;
    TTlmCurrencyField *Amount = nullptr;
    TTlmDateField *Day = nullptr;
    TTlmDateField *ShortDay = nullptr;
    TTlmTimeField *Hour = nullptr;
    TTlmBooleanField *Flag = nullptr;
    TTlmEnumField *Kind = nullptr;
    TTlmEnumField *Level = nullptr;
    TTlmColorField *Color = nullptr;
    TTlmRefField *Parent = nullptr;
    TTlmRefsField *Tags = nullptr;
    TTlmRefsField *Links = nullptr;
    TTlmPricesField *Price = nullptr;
    TTlmPricesField *ExtraPrice = nullptr;
    TTlmFormulaField *Formula = nullptr;
    TTlmTableNameField *TableName = nullptr;
    TTlmImageField *Photo = nullptr;
    TTlmFloatField *Discount = nullptr;
    // The table that Parent, Tags and Links all refer to; CreateFields looks it up.
    TTlmTable *TagsTable = nullptr;
    // Set: the next post raises (a failure of the post itself).
    bool FailPost = false;

protected:
    // The base class does its own work first, so the exception comes on top of a normal
    // BeforePost. The flag isn't cleared here: posts go on failing until the test resets it.
    void BeforePost(qint32 AInsertingIndex, qint32 AEditingIndex) override
    {
        TTlmTable::BeforePost(AInsertingIndex, AEditingIndex);
        // Posts made while the table is loading are let through even with the flag set.
        if (FailPost && !Loading())
            throw Exception(QStringLiteral("сбой записи"));
    }

    void CreateFields() override
    {
        // The cast is unchecked: whatever is registered under this name must be a TTlmTable.
        TagsTable = static_cast<TTlmTable *>(DataBase()->TableByName(QStringLiteral("Tags")));
        Name = AddNameField();
        Phone = AddPhoneField(QStringLiteral("Phone"), QStringLiteral("Телефон"));
        Notes = AddMemoField(QStringLiteral("Notes"), QStringLiteral("Примечание"));
        Count = AddIntegerField(QStringLiteral("Count"), QStringLiteral("Количество"), {}, 1,
                                1000);
        Share = AddPercentField(QStringLiteral("Share"), QStringLiteral("Доля"));
        Area = AddFloatField(QStringLiteral("Area"), QStringLiteral("Площадь"));
        Area->SetMeasure(QStringLiteral("м²"));
        Amount = AddCurrencyField(QStringLiteral("Amount"), QStringLiteral("Сумма"));
        Day = AddDateField(QStringLiteral("Day"), QStringLiteral("Дата заезда"));
        ShortDay = AddDateField(QStringLiteral("ShortDay"), QStringLiteral("Дата"), {foWidthShort});
        Hour = AddTimeField(QStringLiteral("Hour"), QStringLiteral("Время"));
        Flag = AddBooleanField(QStringLiteral("Flag"), QStringLiteral("Есть парковка"));
        // Kind is required and has one inactive value, 1, beside the active 2 and 3. Level below
        // is optional and has active values only, so the two show both cases of an enum field.
        Kind = AddEnumField(QStringLiteral("Kind"), QStringLiteral("Вид"), {foRequired});
        Kind->Enum().Add(1, -1, QStringLiteral("Старый")).SetActive(false);
        Kind->Enum().Add(2, -1, QStringLiteral("Квартира"));
        Kind->Enum().Add(3, -1, QStringLiteral("Дом"));
        Level = AddEnumField(QStringLiteral("Level"), QStringLiteral("Уровень"));
        Level->Enum().Add(1, -1, QStringLiteral("Эконом"));
        Level->Enum().Add(2, -1, QStringLiteral("Комфорт"));
        Color = AddColorField(QStringLiteral("Color"), QStringLiteral("Цвет"));
        Parent = AddRefField(QStringLiteral("Parent"), QStringLiteral("Метка"), TagsTable);
        // Tags and Links refer to the same table and differ in their options, so that one set of
        // tag records serves both variants of the field.
        Tags = AddRefsField(QStringLiteral("Tags"), QStringLiteral("Метки"), TagsTable,
                            {foRefsCheck});
        Links = AddRefsField(QStringLiteral("Links"), QStringLiteral("Связанные метки"), TagsTable,
                             {foRefsArrangeImportant, foRefsUnique});
        Price = AddPricesField(this, QStringLiteral("Price"), QStringLiteral("Цена за сутки"),
                               pfmDays);
        ExtraPrice = AddPricesField(this, QStringLiteral("ExtraPrice"),
                                    QStringLiteral("Доплата за сутки"), pfmDays);
        // The table is passed twice: first as the one that gets the field, last as the one the
        // formula works with.
        Formula = AddFormulaField(this, QStringLiteral("Formula"), QStringLiteral("Формула"),
                                  this);
        TableName = AddTableNameField(QStringLiteral("TableName"), QStringLiteral("Таблица"), {},
                                      nullptr);
        Photo = AddImageField(this, QStringLiteral("Photo"), QStringLiteral("Фото"), 800, 600,
                              {foImageIsPerson});
        Discount = AddFloatField(QStringLiteral("Discount"), QStringLiteral("Скидка"),
                                 {foUseOverrider});
    }
};

class RecordFormDataBase : public ModelDataBase
{
public:
    RecordFormTagsTable *tags = nullptr;
    RecordFormThingsTable *things = nullptr;
    TPricesTable *prices = nullptr;

    RecordFormDataBase()
    {
        // The class has to be registered before Make can create the table. Make gets the address
        // of the global PricesTable and fills it, which is why the pointer is read only on the
        // line after.
        RegisterPricesTable();
        Make({&PricesTable}, {});
        prices = static_cast<TPricesTable *>(PricesTable);
        // Tags goes in first, so that the lookup in the CreateFields of Things finds it.
        tags = Add<RecordFormTagsTable>(QStringLiteral("Tags"), QStringLiteral("G"));
        things = Add<RecordFormThingsTable>(QStringLiteral("Things"), QStringLiteral("H"));
        tags->SetTableCaption(QStringLiteral("Метки"));
        things->SetTableCaption(QStringLiteral("Вещи"));
        tags->IncRefCount();
        things->IncRefCount();
        // Done last, when the tables are in place.
        SetActiveDataBase(this);
    }
    // The active database is a global pointer; clearing it keeps it from pointing at a destroyed
    // object when the next test starts.
    ~RecordFormDataBase() override { SetActiveDataBase(nullptr); }

    // An AActualTo of 0 means no end of validity: the field is then not written at all.
    // AddTag("A") leaves ActualTo untouched, AddTag("B", day) sets it to that day.
    TID AddTag(const QString &AName, TDateTime AActualTo = 0)
    {
        BeginTransaction(etpNormal);
        const TID id = AddRecord(tags, [&] {
            tags->NameField()->SetValue(AName);
            if (AActualTo != 0)
                tags->ActualTo()->SetValue(AActualTo);
        });
        EndTransaction();
        return id;
    }
    // ASet is any callable without arguments. It runs while the new record is being filled and
    // sets the fields through the pointers of things, as the lambda in AddTag does for tags.
    template <class F> TID AddThing(F &&ASet)
    {
        BeginTransaction(etpNormal);
        const TID id = AddRecord(things, ASet);
        EndTransaction();
        return id;
    }
};
