/*
 * Defines two linked tables, the user's own companies and the zones that rooms belong to, and
 * registers both with their modules. A zone can refer to one of the own companies. Its totals are
 * not stored: each calculated field asks a shared figures object, which gathers the sums for all
 * zones in one pass over the rooms or the orders and answers later rows from memory. Access to
 * zones follows the rights on the Rooms table, and a rooms right limited to the user's own records
 * closes the zones altogether. Registration has to run before the tables can be found by their
 * registered names.
 */
#include "model/persons/unBuildingsTables.h"

#include "base/net/cuDateTimeObject.h"
#include "base/process/cuExceptions.h"
#include "base/values/cuLocalization.h"
#include "engine/tables/unTlmUserSession.h"
#include "engine/fields/unTlmAddressFields.h"
#include "engine/fields/unTlmFloatFields.h"
#include "engine/fields/unTlmNumberFields.h"
#include "engine/fields/unTlmRefFields.h"
#include "engine/fields/unTlmStringFields.h"
#include "engine/tables/unTlmTableLocks.h"
#include "model/settings/unModuleDescriptors.h"
#include "model/persons/unOrderFigures.h"
#include "model/settings/unRoomsTables.h"
#include "engine/tables/unTableLinks.h"

#include <QHash>

TTlmTable *OwnCompaniesTable = nullptr;
TTlmTable *BuildingsTable = nullptr;

namespace
{

constexpr qint32 kBuildingsMinInt = std::numeric_limits<qint32>::min();
constexpr qint32 kBuildingsMaxInt = std::numeric_limits<qint32>::max();
// The position in this array is the slot used by both the sums and the zone fields, so slot 0 is
// price 0 and slot 1 is price 2; price 1 has no slot. The loops and std::array sizes repeat the
// length 5 and must change together with it.
constexpr int kBuildingsPriceNumbers[] = {0, 2, 3, 4, 5};
constexpr TLocalizedString sNoWriteAccess{
    u"You do not have access to change records related to other users",
    u"У вас нет прав на изменение записей, относящихся к другим пользователям"};

QString BuildingsNum(int i)
{
    return QString::number(i);
}

} // namespace

// ---------------------------------------------------------------- own companies

TOwnCompaniesTable::TOwnCompaniesTable()
{
    // Before the fields are made: the company fields need no module here.
    SetIsOwnCompany(true);
}

// Names rather than field pointers, so one list serves any instance; it is built on the first call
// and then returned by reference.
const QStringList &TOwnCompaniesTable::SwitchedOffPersonFields()
{
    static const QStringList names{
        QStringLiteral("Name1"),          QStringLiteral("Name2"),
        QStringLiteral("Name3"),          QStringLiteral("NameF"),
        QStringLiteral("Name1Translit"),  QStringLiteral("Name2Translit"),
        QStringLiteral("Name3Translit"),  QStringLiteral("Gender"),
        QStringLiteral("Gender1"),        QStringLiteral("Gender2"),
        QStringLiteral("IsMale"),         QStringLiteral("IsFemale"),
        QStringLiteral("Birthday"),       QStringLiteral("Age"),
        QStringLiteral("Nationality"),    QStringLiteral("PassportKind"),
        QStringLiteral("PassportKindShort"), QStringLiteral("PassportNumber"),
        QStringLiteral("PassportNumberSer"), QStringLiteral("PassportNumberNum"),
        QStringLiteral("PassportGivenBy"), QStringLiteral("PassportGivenByCode"),
        QStringLiteral("PassportFrom"),   QStringLiteral("PassportTo"),
        QStringLiteral("BirthAddr"),      QStringLiteral("SNILS"),
        QStringLiteral("DocumentLimitsDelay"), QStringLiteral("DocumentLimitsDocs"),
        QStringLiteral("DocumentLimitsNearDate"), QStringLiteral("IsForeign"),
        QStringLiteral("NameEng"),        QStringLiteral("VisitDocType"),
        QStringLiteral("VisitDocNumber"), QStringLiteral("VisitDocFrom"),
        QStringLiteral("VisitDocTo"),     QStringLiteral("VisitTarget"),
        QStringLiteral("Profession"),     QStringLiteral("VisitFrom"),
        QStringLiteral("VisitTo"),        QStringLiteral("MigCard"),
        QStringLiteral("VisitKPPName"),   QStringLiteral("VisitKPPCode"),
        QStringLiteral("Patent"),         QStringLiteral("PatentBy"),
        QStringLiteral("PatentFrom"),     QStringLiteral("PatentTo"),
        QStringLiteral("PrevLivingAddr")};
    return names;
}

// The module, image and texts are set before the inherited Create is called, so they are already
// in place while it runs.
void TOwnCompaniesTable::Create()
{
    NeedModule(ModuleOwnCompanies);
    SetImageIndex(83);
    SetTableCaption(QStringLiteral("Собственные организации"));
    SetTableDescription(QStringLiteral("Таблица содержит перечень собственных организаций."));
    TCustomExtPersonsTable::Create();
}

// The switch-off runs ahead of the inherited step, which adds the main fields, and the user data
// fields come last.
void TOwnCompaniesTable::CreateMainFields()
{
    // The person fields are all made by now.
    SwitchOffFields(SwitchedOffPersonFields());
    TCustomExtPersonsTable::CreateMainFields();
    AddUserDataFields(QStringLiteral("95"));
}

// ---------------------------------------------------------------- figures

// What the buildings sum over the rooms (for today's date) and the orders:
// one pass over each, kept until that table changes (or the day does).
class TBuildingsFigures
{
public:
    // Prices is indexed by slot in kBuildingsPriceNumbers, and Values by macro number minus one,
    // so MACRO1 is at index 0. ItemCount and Prices cover only rooms that are actual today, while
    // Values takes in all rooms of the building.
    struct TRoomSums {
        qint32 ItemCount = 0;
        std::array<TNullableMoney, 5> Prices;
        std::array<TNullableSum, TFilialsTable::MacroFieldCount> Values;
    };

    // nullptr for a building without rooms.
    const TRoomSums *Rooms(TRoomsTable *ARooms, const TID &ABuilding, QList<bool> &AHasMacro)
    {
        // The day is part of the check because the count and prices depend on which rooms are
        // actual today: after midnight they can differ though no room record has changed.
        const TDateTime today = LocalDateToday();
        if (FRoomsPass.Stale(ARooms) || today != FToday) {
            FRooms.clear();
            FillRooms(ARooms, today);
            FRoomsPass.Done(ARooms);
            FToday = today;
        }
        // Filled on each call, also when the sums come from memory or the building has no rooms,
        // so the caller can tell a macro that no room field carries from a sum that is merely
        // empty.
        AHasMacro = FHasMacro;
        // The pointer leads into FRooms and holds only until the next refill clears it, so callers
        // read it at once and must not keep it.
        auto it = FRooms.constFind(ABuilding);
        return it == FRooms.cend() ? nullptr : &it.value();
    }

    // Empty when the orders have no field with the macro.
    TNullableSum Orders(TTlmTable *AOrders, const TID &ABuilding)
    {
        if (FOrdersPass.Stale(AOrders)) {
            FOrders.clear();
            TTlmField *field = FieldByMacro(AOrders, QStringLiteral("MACRO1"));
            // The link is found by name and may be missing, of another type or inactive. In each
            // of these cases the pass gathers nothing and every building gets an empty sum.
            auto *building = dynamic_cast<TTlmCustomRefField *>(
                AOrders->FieldByName(QStringLiteral("FilialByItemID")));
            if (field && building && building->Active()) {
                TTableReadLock lock(AOrders);
                AOrders->ForEachRead(
                    [&] {
                        // An order adds its value to one building at most, the one GetFirstID
                        // returns; orders without a building are left out.
                        const TID id = building->GetFirstID();
                        if (!id.isEmpty())
                            FOrders[id].Add(field->AsVariant());
                    },
                    {});
            }
            // Marked as done even when the fields were not found, so that the empty answer is kept
            // too and the field look-up is not repeated for each zone row.
            FOrdersPass.Done(AOrders);
        }
        // An unknown building gives a default TNullableSum, which the caller treats as no value.
        return FOrders.value(ABuilding);
    }

private:
    // Gathers the sums of all buildings in a single read of the rooms. The caller clears FRooms
    // beforehand, since the values are added to whatever is there.
    void FillRooms(TRoomsTable *ARooms, TDateTime AToday)
    {
        QList<TTlmField *> macroFields;
        FHasMacro.clear();
        // A null is appended for a macro without a field, so that positions in macroFields,
        // FHasMacro and Values stay aligned: MACRO3 is at index 2 in all three.
        for (int i = 1; i <= TFilialsTable::MacroFieldCount; ++i) {
            macroFields.append(FieldByMacro(ARooms, QStringLiteral("MACRO") + BuildingsNum(i)));
            FHasMacro.append(macroFields.last() != nullptr);
        }
        // Without the building link no room can be assigned. The macro flags are already filled by
        // then, and each building is reported as having no rooms.
        TTlmRefField *filial = ARooms->Filial();
        if (!filial)
            return;
        TTableReadLock lock(ARooms);
        ARooms->ForEachRead(
            [&] {
                const TID id = filial->Value();
                if (id.isEmpty())
                    return;
                // The entry is made before the date check, so a building whose rooms are all out
                // of date still has one, with ItemCount 0 and no prices.
                TRoomSums &sums = FRooms[id];
                for (int i = 0; i < macroFields.size(); ++i)
                    if (macroFields[i])
                        sums.Values[size_t(i)].Add(macroFields[i]->AsVariant());
                // Splits the sums in two. With three rooms in a building, one of them not actual
                // today, Values adds up all three, while ItemCount becomes 2 and Prices takes only
                // those two.
                if (!ARooms->CurrentIsActualOnDate(false, AToday))
                    return;
                ++sums.ItemCount;
                for (int p = 0; p < 5; ++p) {
                    TTlmCurrencyField *price = ARooms->PricePerDayToday(kBuildingsPriceNumbers[p]);
                    // Null prices are skipped instead of counted as zero, so a price that no
                    // actual room has stays without a value and its zone field stays unset.
                    if (price && price->Active() && !price->IsNull())
                        sums.Prices[size_t(p)].Add(price->Value());
                }
            },
            {});
    }

    TSourcePass FRoomsPass;
    TDateTime FToday = 0;
    QList<bool> FHasMacro;
    QHash<TID, TRoomSums> FRooms;
    TSourcePass FOrdersPass;
    QHash<TID, TNullableSum> FOrders;
};

// ---------------------------------------------------------------- buildings

TFilialsTable::TFilialsTable()
{
    SetImageIndex(51);
    SetTableCaption(QStringLiteral("Зоны"));
    SetTableDescription(QStringLiteral(
        "Таблица содержит перечень зон, в которых расположены апартаменты. Например, пригород, "
        "центр города, береговая линия и т.п."));
}

// Defined here, where TBuildingsFigures is a complete type, because the owning pointer needs that
// to delete it.
TFilialsTable::~TFilialsTable() = default;

// Made on first use and then shared by all calculated fields of this table; this sharing is what
// lets one pass over the rooms serve the count, the prices and the macro sums.
TBuildingsFigures &TFilialsTable::Figures()
{
    if (!FFigures)
        FFigures = std::make_unique<TBuildingsFigures>();
    return *FFigures;
}

void TFilialsTable::Create()
{
    NeedModule(ModuleBuildings);
    // The rights of the rooms apply.
    SetTableUserAccessItemName(QStringLiteral("Rooms"));
    TTlmTable::Create();
}

// Tells whether the user's read or write right on Rooms is limited to own records. God mode, no
// Rooms table and a right without extra conditions all give false, meaning no limit from this
// side.
bool TFilialsTable::RoomsOwnerOnly(bool AWrite) const
{
    if (ITlmUserSession *session = TableUserSession(); session && session->GodMode())
        return false;
    TTlmTable *rooms = ExistingTable(this, QStringLiteral("Rooms"));
    const TAccessItemAddits *addits =
        !rooms ? nullptr : AWrite ? rooms->UserWriteAccessAddits() : rooms->UserReadAccessAddits();
    return addits && addits->OwnerOnly;
}

// No owner is compared with the current zone: when the rooms may be read by owner only, no zone
// can be read at all.
bool TFilialsTable::CurrentCheckReadAccessEx()
{
    return TTlmTable::CurrentCheckReadAccessEx() && !RoomsOwnerOnly(false);
}

bool TFilialsTable::CurrentCheckWriteAccessEx(bool ARaise)
{
    if (!TTlmRecordAccessHooks::CurrentCheckWriteAccessEx(ARaise))
        return false;
    // Reached only after the inherited check has passed, so its refusal comes first. ARaise then
    // chooses between an exception with a localized message and a plain false.
    if (!RoomsOwnerOnly(true))
        return true;
    if (ARaise)
        throw Exception(LoadLocalizedString(sNoWriteAccess));
    return false;
}

// Turns a price number into its slot: 3 is found at slot 2 and gives the field of price 3. A
// number not in the list, such as 1, gives the main price field.
TTlmCurrencyField *TFilialsTable::ItemsPricePerDaySumm(int APriceNumber) const
{
    for (int p = 0; p < 5; ++p)
        if (kBuildingsPriceNumbers[p] == APriceNumber)
            return FItemsPricePerDaySumm[size_t(p)];
    return FItemsPricePerDaySumm[0];
}

void TFilialsTable::CreateFields()
{
    TTlmTable::CreateFields();
    AddActualPeriodFields();
    AddNameField();
    // The name must match the one given to the own companies table at registration. The lookup
    // also needs that table's name field, as it is the field shown for the chosen company.
    if (TTlmTable *companies = LinkedTable(this, QStringLiteral("OwnCompanies"));
        companies && companies->NameField()) {
        FOwnCompany = AddLookupFieldByResultField(QStringLiteral("OwnCompany"),
                                                  QStringLiteral("Организация"),
                                                  {foUniFormWidthFull}, companies->NameField());
        FOwnCompany->NeedModule(ModuleOwnCompanies);
    } else {
        // Without the companies table the link remains as a hidden plain reference under the same
        // module. FOwnCompany is not assigned on this path.
        AddRefField(QStringLiteral("OwnCompanyID"), QStringLiteral("Организация"), nullptr,
                    {foHidden})
            ->NeedModule(ModuleOwnCompanies);
    }
    FAddress = TTlmAddressFields::CreateEx(this, afmFullAddress, QStringLiteral("Address"),
                                           QString(), QStringLiteral("ADDRESS"));

    const TTlmFieldOptions sums{foHideByDefault, foFooterSummary};
    FItemCount = AddIntegerField(QStringLiteral("ItemCount"), QStringLiteral("Число позиций"), sums,
                                 kBuildingsMinInt, kBuildingsMaxInt);
    FItemCount->SetMacro(QStringLiteral("ITEMCOUNT"));
    FItemCount->InitCalcByEvent({}, [this] {
        auto *rooms = dynamic_cast<TRoomsTable *>(LinkedTable(this, QStringLiteral("Rooms")));
        if (!rooms)
            return;
        QList<bool> hasMacro;
        const TBuildingsFigures::TRoomSums *figures = Figures().Rooms(rooms, Cur(), hasMacro);
        // A zone without rooms shows 0, whereas with no Rooms table at all the handler returns
        // early and the field is left unset. The price and macro fields below are left unset in
        // both cases.
        FItemCount->SetValue(figures ? figures->ItemCount : 0);
    });
    for (int p = 0; p < 5; ++p) {
        // The main price has no suffix, so slot 0 makes ItemsPricePerDaySumm and slot 1 makes
        // ItemsPricePerDaySumm2, with the macro names following the same pattern.
        const QString suffix = p == 0 ? QString() : BuildingsNum(kBuildingsPriceNumbers[p]);
        TTlmCurrencyField *field = AddCurrencyField(
            QStringLiteral("ItemsPricePerDaySumm") + suffix,
            p == 0 ? QStringLiteral("Суммарный основной прайс за сутки по всем позициям")
                   : QStringLiteral("Суммарный прайс %1 за сутки по всем позициям")
                         .arg(kBuildingsPriceNumbers[p]),
            sums);
        field->SetMacro(QStringLiteral("ITEMSPRICEPERDAYSUMM") + suffix);
        // The field and slot are captured by value because the handler runs after the loop
        // variables are gone. Capturing them by reference would leave it with dangling references.
        field->InitCalcByEvent({}, [this, field, p] {
            auto *rooms = dynamic_cast<TRoomsTable *>(LinkedTable(this, QStringLiteral("Rooms")));
            if (!rooms)
                return;
            QList<bool> hasMacro;
            const TBuildingsFigures::TRoomSums *figures = Figures().Rooms(rooms, Cur(), hasMacro);
            if (figures && figures->Prices[size_t(p)].HasValue)
                field->SetValue(figures->Prices[size_t(p)].Value);
        });
        FItemsPricePerDaySumm[size_t(p)] = field;
    }
    for (int i = 1; i <= MacroFieldCount; ++i) {
        // The braces are for the texts shown to the user; the search in the rooms uses the bare
        // name. For i = 3 the field is ItemValuesByMACRO3, its own macro is ITEMVALUESMACRO3 and
        // its slot is 2.
        const QString macro = QStringLiteral("{MACRO") + BuildingsNum(i) + QLatin1Char('}');
        TTlmFloatField *field =
            AddFloatField(QStringLiteral("ItemValuesByMACRO") + BuildingsNum(i),
                          QStringLiteral("Сумма значений в позициях по макросу ") + macro, sums);
        field->SetMacro(QStringLiteral("ITEMVALUESMACRO") + BuildingsNum(i));
        field->SetDescription(QStringLiteral("Суммарное значение по числовому полю с макросом ") +
                              macro +
                              QStringLiteral(" в таблице \"Позиции\" по позициям, связанным с "
                                             "этим филиалом."));
        field->InitCalcByEvent({}, [this, field, i] {
            auto *rooms = dynamic_cast<TRoomsTable *>(LinkedTable(this, QStringLiteral("Rooms")));
            if (!rooms)
                return;
            QList<bool> hasMacro;
            const TBuildingsFigures::TRoomSums *figures = Figures().Rooms(rooms, Cur(), hasMacro);
            // Both tests are needed before the value is set: value() gives false for an index
            // outside the list, and a macro field that is empty in all rooms of the zone leaves a
            // null sum.
            if (figures && hasMacro.value(i - 1) && !figures->Values[size_t(i - 1)].Value.IsNull())
                field->SetAsVariant(figures->Values[size_t(i - 1)].Value);
        });
        FItemValuesByMACRO[size_t(i - 1)] = field;
    }
    FOrderValuesByMACRO1 =
        AddFloatField(QStringLiteral("OrderValuesByMACRO1"),
                      QStringLiteral("Сумма значений в заказах по макросу {MACRO1}"), sums);
    FOrderValuesByMACRO1->SetMacro(QStringLiteral("ORDERVALUESMACRO1"));
    FOrderValuesByMACRO1->SetDescription(
        QStringLiteral("Суммарное значение по числовому полю с макросом {MACRO1} в таблице "
                       "\"Заказы\" по заказам, связанным с этим филиалом."));
    FOrderValuesByMACRO1->InitCalcByEvent({}, [this] {
        TTlmTable *orders = LinkedTable(this, QStringLiteral("Orders"));
        if (!orders)
            return;
        const TNullableSum sum = Figures().Orders(orders, Cur());
        if (!sum.Value.IsNull())
            FOrderValuesByMACRO1->SetAsVariant(sum.Value);
    });
    AddUserDataFields(QStringLiteral("99"));
    AddNotesField();
    // The default order uses the name field, so this has to come after AddNameField.
    SetSortFieldsByDefault({NameField()});
}

// ---------------------------------------------------------------- registration

void RegisterBuildingsTables()
{
    // Guards against adding the modules and descriptors twice. The flag is set before the work
    // starts, so a nested call would also return at once.
    static bool registered = false;
    if (registered)
        return;
    registered = true;
    TModuleDescriptors &modules = ModuleDescriptors();
    modules.Add(0, ModuleOwnCompanies, 470, 83, QStringLiteral("Множество собственных организаций"),
                QStringLiteral("Поддержка более одной собственной организации. При печати "
                               "документа или выставлении счета можно выбрать от какой "
                               "организации выводить реквизиты. Организация по умолчанию "
                               "настраивается в Администрировании, а для выбора другой "
                               "организации в момент печати зажмите Shift."),
                QStringLiteral("owncompanies"), {}, &OwnCompaniesTable);
    // Each table's global pointer is passed by address, both to its module and to its descriptor,
    // so the two entries refer to the same variable and must be kept paired.
    TTlmTableDescriptors &descriptors = TableDescriptors();
    descriptors.Add(&OwnCompaniesTable, TableCreatorOf<TOwnCompaniesTable>(),
                    TTlmTableOptions(etoAllowImport) | etoAttachedFiles | etoSmallDictionary,
                    QStringLiteral("OwnCompanies"), QStringLiteral("C"));
    modules.Add(0, ModuleBuildings, 480, 51, QStringLiteral("Зоны"),
                QStringLiteral("Если у вас множество апартаментов, то их удобно разделить на "
                               "зоны по местоположению."),
                QString(), {}, &BuildingsTable);
    descriptors.Add(&BuildingsTable, TableCreatorOf<TFilialsTable>(),
                    TTlmTableOptions(etoAllowTune) | etoAllowImport | etoAttachedFiles |
                        etoUseInFacadeSearch | etoSmallDictionary | etoEditByUniForm,
                    QStringLiteral("Buildings"), QStringLiteral("B"));
}
