/*
 * Defines the tables behind booking on a web site: one record of settings, the items and services
 * on offer, the clients' accounts and the confirmation codes. Each Create sets the table's
 * properties and then calls its base, and the field methods add the fields, with the payment
 * settings grouped in two nested cells. The items table also answers questions from elsewhere:
 * which price a room or room type has for a period, and whether it is offered at all.
 * RegisterWebBookingTables ties the tables to their modules and declares the trigger events, two
 * of which the accounts table raises itself.
 */
#include "model/persons/unWebBookingTables.h"

#include "base/values/cuLocalization.h"
#include "engine/fields/unTlmDateFields.h"
#include "engine/fields/unTlmFloatFields.h"
#include "engine/fields/unTlmNumberFields.h"
#include "engine/fields/unTlmRefFields.h"
#include "engine/fields/unTlmStringFields.h"
#include "engine/tables/unTlmTableLocks.h"
#include "engine/tables/unTlmTableReference.h"
#include "engine/services/unTriggerEvents.h"
#include "model/settings/unGeneralValues.h"
#include "engine/fields/unLookupFields.h"
#include "model/settings/unModuleDescriptors.h"
#include "engine/tables/unTableLinks.h"

#include <limits>

// These start as null, and registration passes their addresses to the descriptors, to a module and
// to the trigger events. Code that reads them has to allow for a table that does not exist.
TTlmTable *WebBookingTable = nullptr;
TTlmTable *InternetItemsTable = nullptr;
TTlmTable *InternetServicesTable = nullptr;
TTlmTable *OnlineClientsTable = nullptr;
TTlmTable *ConfirmCodesTable = nullptr;

namespace
{

// Each pair holds the English text first and the Russian second. LoadLocalizedString turns it into
// a string when the fields are created, not when the program loads.
constexpr TLocalizedString sWebBookingDays{u"d.", u"сут."};
constexpr TLocalizedString sWeight{u"Sort/weight", u"Порядок/вес"};
constexpr TLocalizedString sWeightDescription{
    u"Used for sorting: the higher the value, the lower the record.",
    u"Используется при сортировке: чем больше значение, тем ниже эта запись."};
constexpr TLocalizedString sWebBookingDate{u"Date", u"Дата"};
constexpr TLocalizedString sWebBookingTime{u"Time", u"Время"};
constexpr TLocalizedString sEmail{u"E-mail", u"E-mail"};
constexpr TLocalizedString sPhone{u"Phone", u"Телефон"};

// Needed besides the booking module by the trigger events that concern client accounts.
constexpr int kWebBookingClients = 16777216;
// Needed besides the booking module by the table of services.
constexpr int kWebBookingServices = 1073741824;
constexpr qint32 kWebBookingMinInt = std::numeric_limits<qint32>::min();
constexpr qint32 kWebBookingMaxInt = std::numeric_limits<qint32>::max();
// The price lists a web item can fall back on; 0 is the main list and there is no 1. Both the
// enum's construction and the later renaming of its captions loop over this array, so a number
// added here reaches both.
const int kWebBookingPriceNumbers[] = {0, 2, 3, 4, 5};

const QString kWebBookingAccessItem = QStringLiteral("InternetModule");

// Passes the full qint32 range, so the helper itself sets no narrower limit on the value.
TTlmIntegerField *AddWholeField(TTlmCustomFieldsContainer *AOwner, const QString &AName,
                                const QString &ACaption, const TTlmFieldOptions &AOptions = {})
{
    return AOwner->AddIntegerField(AName, ACaption, AOptions, kWebBookingMinInt, kWebBookingMaxInt);
}

// The image of a table of the database, or ADefault without it.
int TableImage(const TTlmCustomTable *AFrom, const QString &ATableName, int ADefault)
{
    TTlmTable *table = LinkedTable(AFrom, ATableName);
    return table ? table->ImageIndex() : ADefault;
}

// The setup shared by the five tables here. It does not call the base Create: each table adds its
// own descriptions and pictures after this and calls the base last.
void SetUpWebTable(TTlmTable *ATable, int AImageIndex, const char *ACaption)
{
    ATable->NeedModule(ModuleWebBooking);
    ATable->SetImageIndex(AImageIndex);
    ATable->SetTableCaption(QString::fromUtf8(ACaption));
    ATable->SetTableUserAccessItemName(kWebBookingAccessItem);
}

// The description memos of the items and services offered on the site.
TTlmMemoField *AddDescriptionMemo(TTlmCustomFieldsContainer *AOwner, const QString &AName,
                                  const QString &ACaption)
{
    // These memos are trimmed and lose doubled spaces. The settings texts hold markup and are
    // created with foMemoHTML instead.
    return AOwner->AddMemoField(AName, ACaption,
                                {foMinor, foTrimLeft, foTrimRight, foRemoveDoubleSpaces});
}

} // namespace

// Gives the text a new settings record starts with, chosen by the exact, case-sensitive name of
// the field. A name without a default gives an empty string, which the caller takes as a sign to
// set none.
QString WebBookingDefaultText(const QString &AFieldName)
{
    const QString crlf = QStringLiteral("\r\n");
    // The heading is the same on the page where services are chosen and on the page that shows the
    // finished order, so the two fields share one text.
    if (AFieldName == u"ServicesText" || AFieldName == u"ViewServicesText")
        return QStringLiteral("<h3>Дополнительные услуги</h3>");
    if (AFieldName == u"NotesText")
        return QStringLiteral("<h3>Ваши пожелания к заказу</h3>");
    if (AFieldName == u"ViewOrderText")
        return QStringLiteral("<h3>Ваш заказ</h3>");
    if (AFieldName == u"ViewNotesText")
        return QStringLiteral("<h3>Пожелания к заказу</h3>");
    if (AFieldName == u"ViewPriceText")
        return QStringLiteral("<h3>Стоимость</h3>");
    if (AFieldName == u"ConfirmationPaymentText")
        return QStringLiteral("<h3>Оплата заказа онлайн</h3>") + crlf +
               QStringLiteral("<p class=\"description\">Оплатите заказ прямо сейчас.</p>");
    if (AFieldName == u"ConfirmationConfirmText")
        return QStringLiteral("<h3>Подтверждение без оплаты</h3>") + crlf +
               QStringLiteral("<p class=\"description\">Заказ будет сохранен, и вы оплатите его "
                              "на месте.</p>");
    if (AFieldName == u"ReadyText")
        return QStringLiteral("<h3>Заказ успешно подтвержден!</h3>");
    return {};
}

// Lists exactly the fields for which WebBookingDefaultText has a text, so the two must be changed
// together. TextAboveItems and TextBelowItems have no default and are in neither.
const QStringList &WebBookingTextFields()
{
    // Built on the first call and kept for the life of the program, so the returned reference
    // stays valid.
    static const QStringList fields = {
        QStringLiteral("ServicesText"),   QStringLiteral("NotesText"),
        QStringLiteral("ViewOrderText"),  QStringLiteral("ViewServicesText"),
        QStringLiteral("ViewNotesText"),  QStringLiteral("ViewPriceText"),
        QStringLiteral("ConfirmationPaymentText"), QStringLiteral("ConfirmationConfirmText"),
        QStringLiteral("ReadyText"),
    };
    return fields;
}

// ---------------------------------------------------------------- confirmation

TWebConfirmationPrepayFields::TWebConfirmationPrepayFields(TTlmCustomFieldsContainer *AOwner,
                                                           const QString &APrefix,
                                                           const TTlmFieldOptions &AOptions)
    : TTlmCustomDataCell(AOwner)
{
    // The cell stores the terms of a prepayment, a share of the order's price with a lower and an
    // upper bound. It does no arithmetic of its own.
    FPercent = AddPercentField(APrefix + QStringLiteral("Percent"),
                               QStringLiteral("Расчет предоплаты от стоимости заказа"), AOptions);
    FPercent->SetControlCaption(QStringLiteral("Процент от стоимости заказа"));
    FMin = AddCurrencyField(APrefix + QStringLiteral("Min"), QStringLiteral("Не меньше"), AOptions);
    FMax = AddCurrencyField(APrefix + QStringLiteral("Max"), QStringLiteral("Не больше"), AOptions);
}

// APrefix goes in front of each field name, so the cell could be placed more than once under one
// owner without name clashes. The settings table uses it with an empty prefix.
TWebConfirmationFields::TWebConfirmationFields(TTlmCustomFieldsContainer *AOwner,
                                               const QString &APrefix,
                                               const TTlmFieldOptions &AOptions)
    : TTlmCustomDataCell(AOwner)
{
    // Adds a text field with the cell's common options plus the extra ones and ties it to the
    // payment module. Many callers drop the result: those fields have no member here and are
    // reached by name.
    const auto text = [&](const char *AName, const char *ACaption,
                          const TTlmFieldOptions &AMore = {}) {
        TTlmStringField *field = AddStringField(APrefix + QString::fromLatin1(AName),
                                                QString::fromUtf8(ACaption), AOptions + AMore);
        field->NeedModule(ModuleWebBookingPay);
        return field;
    };
    // The same pair of options protects the password column of the accounts table, so the two
    // should stay alike.
    const TTlmFieldOptions password{foPassword, foNoColumnHeaderFilter};
    FConfirmMode = AddEnumField(APrefix + QStringLiteral("ConfirmMode"),
                                QStringLiteral("Способ подтверждения"), AOptions + foRequired);
    // The first argument is the number a record holds, so it must keep its meaning once records
    // exist: 0 is payment, 1 lets the visitor choose and 2 confirms without payment.
    FConfirmMode->Enum().Add(0, -1, QStringLiteral("Оплата"));
    FConfirmMode->Enum().Add(
        1, -1, QStringLiteral("На выбор посетителя: оплата или подтверждение без оплаты"));
    FConfirmMode->Enum().Add(2, -1, QStringLiteral("Подтверждение без оплаты"));
    // The description promises the user that an order whose sum to pay is zero or less is
    // confirmed without payment, whatever mode is chosen. Code that applies the mode has to honour
    // this.
    FConfirmMode->SetDescription(QStringLiteral("Если в заказе сумма оплаты меньше или равна 0, "
                                                "то будет использовано подтверждение без оплаты."));
    FConfirmMode->NeedModule(ModuleWebBookingPay);
    // New records start with payment as the only way to confirm.
    FConfirmMode->SetNewRecordDefaultValue(TVariant(0));
    // A whole number of days before the order begins. It belongs to the choice of mode above and
    // needs the payment module as well.
    FNeedPayDays =
        AddWholeField(this, APrefix + QStringLiteral("NeedPayDays"),
                      QStringLiteral("Если до момента исполнения осталось не больше"), AOptions);
    FNeedPayDays->SetMeasure(LoadLocalizedString(sWebBookingDays));
    FNeedPayDays->NeedModule(ModuleWebBookingPay);
    FPaymentService = text("PaymentService", "Платежная система");
    // The payment service is kept as a plain string, not as an enum. The default equals the prefix
    // of the first provider fields below.
    FPaymentService->SetNewRecordDefaultValue(TVariant(QStringLiteral("YandexKassa")));
    // Captions repeat between providers, and shop_id even within one, so only the field name tells
    // such fields apart.
    text("YandexKassaShopId", "shop_id");
    text("YandexKassaScid", "scid");
    text("YandexKassaAPIShopId", "shop_id");
    text("YandexKassaAPIKey", "Секретный ключ для API");
    text("RoboKassaLogin", "Логин");
    FRoboKassaPassword = text("RoboKassaPassword", "Пароль", password);
    text("LifePayKey", "Ключ (идентификатор сервиса)");
    text("Best2PayKey", "Ключ (идентификатор сервиса)");
    text("SberbankApiUri", "Ссылка", foWebAddress);
    text("SberbankUserName", "Логин (пользователь-api)");
    FSberbankPassword = text("SberbankPassword", "Пароль", password);
    text("CustomPage", "Страница оплаты", foWebAddress);
    text("BackToShopLink", "Страница возврата в магазин", foWebAddress);
    text("SuccessPayLink", "Переход на страницу после успешной оплаты", foWebAddress);
    text("FailPayLink", "Переход на страницу после неуспешной оплаты", foWebAddress);
    FCurrMul = AddFloatField(APrefix + QStringLiteral("CurrMul"),
                             QStringLiteral("Коэффициент пересчета текущей валюты в рубли"),
                             AOptions);
    // The cell adds its own names to the prefix it gets: with an empty APrefix the fields become
    // PrepayPercent, PrepayMin and PrepayMax. The module is set on the cell as a whole, not on its
    // three fields.
    FPrepay = new TWebConfirmationPrepayFields(this, APrefix + QStringLiteral("Prepay"), AOptions);
    FPrepay->NeedModule(ModuleWebBookingPay);
    FPaymentTestMode =
        AddBooleanField(APrefix + QStringLiteral("PaymentTestMode"),
                        QStringLiteral("Режим тестирования (реальная сумма оплаты - 1 руб.)"),
                        AOptions);
    // The description reminds the user to switch the mode off again, since by its caption the
    // amount really charged is then 1 rouble and not the order's price.
    FPaymentTestMode->SetDescription(
        QStringLiteral("Не забудьте отключить эту опцию после тестирования."));
    FPaymentTestMode->NeedModule(ModuleWebBookingPay);
}

// ---------------------------------------------------------------- settings

void TWebBookingTable::Create()
{
    SetUpWebTable(this, 73, "Настройки бронирования на сайте");
    SetImageIndex40(50);
    TTlmTable::Create();
}

void TWebBookingTable::CreateFields()
{
    // Counted forward from today, according to the description shown to the user.
    FMaxBookingDays =
        AddWholeField(this, QStringLiteral("MaxBookingDays"), QStringLiteral("Период бронирования"));
    FMaxBookingDays->SetMeasure(QStringLiteral("сут."));
    FMaxBookingDays->SetDescription(QStringLiteral(
        "На сколько дней вперед от сегодняшнего дня позиции доступны для бронирования."));
    // Both deny dates are described to the user as inclusive: with 10 May in DenyBefore the first
    // open day is 11 May, and with 10 May in DenyAfter the last open day is 9 May.
    FDenyBefore = AddDateField(QStringLiteral("DenyBefore"), QStringLiteral("Запрет до даты"),
                               {foDateFuture}, true);
    FDenyBefore->SetDescription(QStringLiteral(
        "Если задано, то запретить бронирование позиций до указанной даты включительно."));
    FDenyAfter = AddDateField(QStringLiteral("DenyAfter"), QStringLiteral("Запрет после даты"),
                              {foDateFuture}, true);
    FDenyAfter->SetDescription(QStringLiteral(
        "Если задано, то запретить бронирование позиций после указанной даты включительно."));
    AddBooleanField(QStringLiteral("InitialQuery"),
                    QStringLiteral("Показывать свободные сразу при входе на страницу"));
    // The wizard's texts: the record is made with their defaults.
    const auto html = [this](const char *AName, const char *ACaption) {
        // One name serves as the field's name and as the key to its default text, so renaming a
        // field here also means renaming it in WebBookingDefaultText.
        const QString name = QString::fromLatin1(AName);
        TTlmMemoField *field = AddMemoField(name, QString::fromUtf8(ACaption), {foMemoHTML});
        // Fields without a default text are left alone, so that no empty default is set on them.
        if (const QString text = WebBookingDefaultText(name); !text.isEmpty())
            field->SetNewRecordDefaultValue(TVariant(text));
        return field;
    };
    html("TextAboveItems", "Текст перед позициями");
    html("TextBelowItems", "Текст после позиций");
    html("ServicesText", "Заголовок для дополнительных услуг");
    html("NotesText", "Заголовок для комментария к заказу");
    html("ViewOrderText", "Заголовок для позиций заказа");
    html("ViewServicesText", "Заголовок для дополнительных услуг");
    html("ViewNotesText", "Заголовок для комментария к заказу");
    html("ViewPriceText", "Заголовок для стоимости");
    AddBooleanField(QStringLiteral("ViewShowLivingPrice"),
                    QStringLiteral("Показывать стоимость без услуг"));
    AddStringField(QStringLiteral("CurrSuffix"), QStringLiteral("Валюта на сайте"));
    // New records get 0, so registration is demanded until the user allows orders without it.
    FAuthMode = AddEnumField(QStringLiteral("AuthMode"),
                             QStringLiteral("Регистрация для совершения заказа"), {foRequired});
    FAuthMode->Enum().Add(0, -1, QStringLiteral("Требуется регистрация"));
    FAuthMode->Enum().Add(1, -1, QStringLiteral("Заказ без регистрации"));
    FAuthMode->SetNewRecordDefaultValue(TVariant(0));
    // Name, phone and e-mail share the same three choices. They start as required, so a new site
    // asks for all three until the user relaxes it.
    const auto customer = [this](const char *AName, const char *ACaption) {
        TTlmEnumField *field =
            AddEnumField(QString::fromLatin1(AName), QString::fromUtf8(ACaption), {foRequired});
        field->Enum().Add(wciHidden, -1, QStringLiteral("Не показывать"));
        field->Enum().Add(wciOptional, -1, QStringLiteral("Показывать, не обязательное"));
        field->Enum().Add(wciRequired, -1, QStringLiteral("Показывать, обязательное"));
        // The cast hands TVariant a plain integer instead of the enumeration's own type.
        field->SetNewRecordDefaultValue(TVariant(int(wciRequired)));
        return field;
    };
    FCustomerName = customer("CustomerName", "Ввод ФИО");
    FCustomerPhone = customer("CustomerPhone", "Ввод телефона");
    FCustomerEmail = customer("CustomerEmail", "Ввод e-mail");
    // The empty prefix leaves the names bare, ConfirmMode for example. The cell is created at this
    // point so that its fields come after the customer fields and before the confirmation texts.
    FConfirmation = new TWebConfirmationFields(this, QString(), {});
    // The only one of these texts tied to the payment module, since a heading for online payment
    // has no use without it.
    html("ConfirmationPaymentText", "Заголовок оплаты заказа")->NeedModule(ModuleWebBookingPay);
    html("ConfirmationConfirmText", "Заголовок подтверждения заказа");
    html("ReadyText", "Заголовок успешного подтверждения заказа");
    AddStringField(QStringLiteral("Styles"), QStringLiteral("Файл стилей"), {foWebAddress})
        ->SetDescription(QStringLiteral("Адрес файла *.css, начинающийся с https://, "
                                        "используется для задания собственных стилей."));
    AddStringField(QStringLiteral("Script"), QStringLiteral("Файл скриптов"), {foWebAddress})
        ->SetDescription(QStringLiteral("Адрес файла *.js, начинающийся с https://, используется "
                                        "для программирования страниц."));
}

// ---------------------------------------------------------------- items

void TInternetItemsTable::Create()
{
    // Takes the picture of the rooms table when the database has one, else 47.
    SetUpWebTable(this, TableImage(this, QStringLiteral("Rooms"), 47), "Позиции для бронирования");
    SetImageIndex40(50);
    SetTableDescription(QStringLiteral(
        "Задайте позиции, которые должны быть доступны для выбора посетителям вашего сайта."));
    // The node shows the picture and name of the booking module, not those of the table.
    // RegisterWebBookingTables gives the module the same two values and points it to this table.
    SetViewNodeImageIndex(73);
    SetViewNodeCaption(QStringLiteral("Бронирование на сайте"));
    TTlmTableWithNamedPeriodRecords::Create();
}

void TInternetItemsTable::CreateGeneralFields()
{
    TTlmTableWithNamedPeriodRecords::CreateGeneralFields();
    // A row can stand for a whole room type, for a single room or for both references; neither is
    // marked required. FindWebItemPrice and Holds search by one of the two at a time.
    const TLookupOrRef itemType =
        AddLookupOrRef(this, QStringLiteral("RoomType"), QStringLiteral("Категория"),
                       {foHideByDefault}, LinkedTable(this, QStringLiteral("RoomTypes")));
    FItemType = itemType.ID;
    FItemType->SetMacro(QStringLiteral("TYPE"));
    const TLookupOrRef item =
        AddLookupOrRef(this, QStringLiteral("Room"), QStringLiteral("Позиция"), {foHideByDefault},
                       LinkedTable(this, QStringLiteral("Rooms")));
    FItem = item.ID;
    FItem->SetMacro(QStringLiteral("ITEM"));
    AddDescriptionMemo(this, QStringLiteral("Description"), QStringLiteral("Описание"));
    AddDescriptionMemo(this, QStringLiteral("FullDescription"),
                       QStringLiteral("Подробное описание"));
    // Just the references that came with a lookup field can take part in the Source text, so those
    // without one are left out.
    TTlmFieldDynArray names;
    for (const TLookupOrRef *lookup : {&itemType, &item})
        if (lookup->Lookup)
            names.append(lookup->Lookup->Name());
    // With no lookup at all there is nothing to combine. An unstored read-only field then takes
    // the same name and macro, so code that refers to Source still finds a field.
    if (names.isEmpty())
        FSource = AddStringField(QStringLiteral("Source"), QStringLiteral("Соответствие"),
                                 {foReadOnly, foNoStore});
    else
        FSource = AddAggregateStringField(QStringLiteral("Source"), QStringLiteral("Соответствие"),
                                          {foReadOnly}, names, nullptr);
    FSource->SetMacro(QStringLiteral("SOURCE"));
    FPrice = AddPricesField(this, QStringLiteral("Price"), QStringLiteral("Цена"), pfmDays,
                            {foPriceSpecialConditions});
    FPrice->SetDescription(QStringLiteral("Здесь можно задать особую цену, если цена на сайте "
                                          "должна отличаться от обычной цены в программе."));
    // Works together with Price: a row without a price of its own points to one of the item's
    // ordinary price lists. FindWebItemPrice hands back both and leaves the choice to its caller.
    FPriceNumber = AddEnumField(QStringLiteral("PriceNumber"), QStringLiteral("Прайс по умолчанию"),
                                {foMinor, foRequired});
    // Number 0 gets the name of the main list and the others a numbered caption, so 2 becomes
    // "Прайс 2". UpdateUserDataFieldsMeta may lay other captions over these.
    for (int number : kWebBookingPriceNumbers)
        FPriceNumber->Enum().Add(number, -1,
                                 number == 0 ? QStringLiteral("Основной прайс")
                                             : QStringLiteral("Прайс ") + QString::number(number));
    FPriceNumber->SetDescription(
        QStringLiteral("Если цена не задана, то использовать этот прайс от позиции."));
    AddMemoField(QStringLiteral("Images"), QStringLiteral("Изображения"), {foHideByDefault});
    AddBooleanField(QStringLiteral("SingleSelect"),
                    QStringLiteral("Только мгновенный выбор одной позиции"), {foMinor});
    AddWholeField(this, QStringLiteral("MaxCount"),
                  QStringLiteral("Максимально разрешенное количество позиций для заказа"),
                  {foMinor});
    AddWholeField(this, QStringLiteral("MaxPlaceCount"),
                  QStringLiteral("Максимально разрешенное количество мест для заказа"), {foMinor});
    // Adds a limit on the length of a booking, measured in days, with a description for the user.
    // No pointer is kept, so MinDays and MaxDays are reached by name.
    const auto days = [this](const char *AName, const char *ACaption, const char *ADescription) {
        TTlmIntegerField *field =
            AddWholeField(this, QString::fromLatin1(AName), QString::fromUtf8(ACaption), {foMinor});
        field->SetMeasure(QStringLiteral("сут."));
        field->SetDescription(QString::fromUtf8(ADescription));
    };
    days("MinDays", "Минимальный период бронирования",
         "Для бронирования этой позиции срок заказа должен составлять не менее указанного числа "
         "дней.");
    days("MaxDays", "Максимальный период бронирования",
         "Для бронирования этой позиции срок заказа должен составлять не более указанного числа "
         "дней.");
    AddWholeField(this, QStringLiteral("Weight"), LoadLocalizedString(sWeight), {foMinor})
        ->SetDescription(LoadLocalizedString(sWeightDescription));
}

// Works on the current record, so the caller has to stand on the right row. FindWebItemPrice calls
// it inside its own read lock, right after a row has matched.
TVariant TInternetItemsTable::PriceForCurrent(TDateTime AFrom, TDateTime ATo, TDateTime AOnDate)
{
    return FPrice->GetAsValueOnDateInDaysPeriod(AFrom, ATo, AOnDate);
}

// A row without a room type shows the picture of rooms, and one with a type that of room types,
// even if it names a room too. When the table in question is missing, this table's own picture is
// used.
int TInternetItemsTable::CurrentImageIndex()
{
    return FItemType->IsNull() ? TableImage(this, QStringLiteral("Rooms"), ImageIndex())
                               : TableImage(this, QStringLiteral("RoomTypes"), ImageIndex());
}

// The base updates its fields first; then each price list gets its caption from GetPriceListName.
// The numbers behind the captions do not change, so stored choices remain valid.
void TInternetItemsTable::UpdateUserDataFieldsMeta()
{
    TTlmTableWithNamedPeriodRecords::UpdateUserDataFieldsMeta();
    for (int number : kWebBookingPriceNumbers)
        if (TEnumItem *item = FPriceNumber->Enum().ItemByID(number))
            item->SetCustomCaption(GetPriceListName(number, QString()));
}

// Returns the first row, in table order, that names the ID and is actual for the period; later
// matches are not looked at. APriceNumber tells the caller which list to use if APrice has no
// value. On false both outputs are left as they were.
bool TInternetItemsTable::FindWebItemPrice(bool AByType, const TID &AID, TDateTime AOnDate,
                                           TDateTime AFrom, TDateTime ATo, TVariant &APrice,
                                           int &APriceNumber)
{
    // Rows may leave either reference empty, so an empty ID must not reach the comparison, where
    // it could match them.
    if (AID.isEmpty())
        return false;
    TTlmRefField *field = AByType ? FItemType : FItem;
    TTableReference reference(this);
    TTableReadLock lock(this);
    // A plain search by ID would stop at the first row even if its period is wrong. With a summer
    // row and a winter row for one room, a request for January has to pass over the first. The
    // loop moves the table's current record, which PriceForCurrent then reads.
    for (First(); !Eof(); Next()) {
        if (field->Value() != AID || !CurrentIsActualOnPeriod(AFrom, ATo))
            continue;
        APrice = PriceForCurrent(AFrom, ATo, AOnDate);
        // A row with no list chosen counts as 0, the main price list.
        APriceNumber = FPriceNumber->IsNull() ? 0 : FPriceNumber->Value();
        return true;
    }
    return false;
}

// Tells whether some row names the ID, without regard to the row's period, so true does not mean
// that the item can be booked on a given date.
bool TInternetItemsTable::Holds(TTlmRefField *AField, const TID &AID)
{
    // An empty ID is refused at once, since rows that leave this reference empty could otherwise
    // answer for it.
    if (AID.isEmpty())
        return false;
    TTableReference reference(this);
    TTableReadLock lock(this);
    // The option leaves the current record where it is, so the question can be asked while other
    // code stands on a row. FindWebItemPrice, in contrast, moves it.
    return Locate1(AField, TVariant(AID), etloNoChangeCurrentRecordIndex);
}

// Looks just at rows that name the room itself. A room offered through its type is not found here,
// so a caller interested in both has to ask HoldsItemType too.
bool TInternetItemsTable::HoldsItem(const TID &AItem)
{
    return Holds(FItem, AItem);
}

bool TInternetItemsTable::HoldsItemType(const TID &AItemType)
{
    return Holds(FItemType, AItemType);
}

// Room types and rooms each may carry a calculated WebExists field. Its kept values are dropped
// when the data here change, so that they are computed afresh and do not show an old state.
void TInternetItemsTable::DataChanged()
{
    TTlmTableWithNamedPeriodRecords::DataChanged();
    for (const QString &name : {QStringLiteral("RoomTypes"), QStringLiteral("Rooms")}) {
        TTlmTable *table = ExistingTable(this, name);
        // A database may lack the table, the table may lack the field, and the field may not be a
        // calculated one; in each case there is nothing to reset.
        TTlmField *web = table ? table->FieldByName(QStringLiteral("WebExists")) : nullptr;
        if (web && web->Calc())
            web->ResetAllValuesCalculated();
    }
}

// ---------------------------------------------------------------- services

void TInternetServicesTable::Create()
{
    SetUpWebTable(this, 45, "Услуги для бронирования");
    SetImageIndex40(47); // the services' own large picture
    // Comes on top of the booking module that SetUpWebTable has already asked for.
    NeedModule(kWebBookingServices);
    SetTableDescription(QStringLiteral(
        "Задайте дополнительные услуги для всех или определенных бронируемых позиций."));
    SetViewNodeCaption(QStringLiteral("Услуги"));
    TTlmTableWithNamedPeriodRecords::Create();
}

void TInternetServicesTable::CreateGeneralFields()
{
    TTlmTableWithNamedPeriodRecords::CreateGeneralFields();
    AddDescriptionMemo(this, QStringLiteral("Description"), QStringLiteral("Описание"));
    // Only the reference is kept from the result, as the lookup field is not needed for sorting or
    // a combined text here.
    FService = AddLookupOrRef(this, QStringLiteral("Service"), QStringLiteral("Соответствие"),
                              {foReadOnly, foRequired}, LinkedTable(this, QStringLiteral("Services")))
                   .ID;
    // A list of references to rows of the items table, each item at most once, which narrows a
    // service to certain items. The items table is registered before this one.
    FInternetItemsOnly =
        AddLookupArrOrRefs(this, QStringLiteral("InternetItemsOnly"),
                           QStringLiteral("Только для позиций"), {foRefsUnique},
                           LinkedTable(this, QStringLiteral("InternetItems")))
            .IDs;
    // The list gets a name of its own here, InternetItemOnlyID, which differs from the
    // InternetItemsOnly it was created with.
    FInternetItemsOnly->SetFieldName(QStringLiteral("InternetItemOnlyID"));
    AddWholeField(this, QStringLiteral("MaxCount"),
                  QStringLiteral("Максимально разрешенное количество единиц для заказа"),
                  {foMinor});
    AddWholeField(this, QStringLiteral("Weight"), QStringLiteral("Порядок/вес"), {foMinor})
        ->SetDescription(QStringLiteral(
            "Используется при сортировке: чем больше значение, тем ниже эта запись."));
}

// ---------------------------------------------------------------- online accounts

void TOnlineAccountsTable::Create()
{
    SetUpWebTable(this, 3, "Личные кабинеты");
    SetTableDescription(QStringLiteral("Таблица содержит учетные записи клиентов для их доступа к "
                                       "своим данным в программе через интернет."));
    // An account is a role of a person, so the base is the table of person roles and not
    // TTlmTable. The methods below fill in what that base asks about the role.
    TCustomPersonRolesTable::Create();
}

void TOnlineAccountsTable::CreateFields()
{
    // The base adds its fields first, so login and password come after them.
    TCustomPersonRolesTable::CreateFields();
    FLogin = AddStringField(QStringLiteral("Login"), QStringLiteral("Логин"), {foRequired});
    FLogin->SetMacro(QStringLiteral("LOGIN"));
    FPassword = AddStringField(QStringLiteral("Password"), QStringLiteral("Пароль"),
                               {foRequired, foPassword, foNoColumnHeaderFilter});
    FPassword->SetMacro(QStringLiteral("PASSWORD"));
}

QString TOnlineAccountsTable::RoleCaption()
{
    return QStringLiteral("Личный кабинет на сайте");
}

// Accounts can be given to records of three tables, recognised by table name. A null table and any
// other name are refused, so a further kind of person has to be added here.
bool TOnlineAccountsTable::IsRoleAccessibleForTable(TTlmTable *APersons)
{
    if (!APersons)
        return false;
    const QString name = APersons->TableName();
    return name == QLatin1String("Persons") || name == QLatin1String("Partners") ||
           name == QLatin1String("Clients");
}

// The trigger works on the current record, so the new account has to be the current one when this
// is called.
void TOnlineAccountsTable::ClientRoleAdded()
{
    CallTriggerForCurrent(TriggerOnlineAccountCreated);
}

// Raised for the current record as well, so this has to run while the account's row still exists.
void TOnlineAccountsTable::ClientRoleDeleting()
{
    CallTriggerForCurrent(TriggerOnlineAccountDeleted);
}

// ---------------------------------------------------------------- confirmation codes

void TConfirmCodesTable::Create()
{
    SetUpWebTable(this, 15, "Коды подтверждения");
    SetTableDescription(QStringLiteral(
        "Таблица содержит сгенерированные коды для подтверждения номеров телефонов или адресов "
        "e-mail. Устаревшие записи удаляются автоматически."));
    TTlmTable::Create();
}

void TConfirmCodesTable::CreateFields()
{
    // Adds a date and a time as two fields, both filled with the present moment in a new record.
    // Seconds are used, which lets codes made within one minute be put in order.
    FDateTime = AddDateTimeFields(QString(), LoadLocalizedString(sWebBookingDate), LoadLocalizedString(sWebBookingTime),
                                  {foFillNewByNow, foShowInSelectForm}, {},
                                  {foTimeFieldUseSeconds});
    FDateTime->Date()->SetMacro(QStringLiteral("DATE"));
    FDateTime->Time()->SetMacro(QStringLiteral("TIME"));
    FCode = AddStringField(QStringLiteral("Code"), QStringLiteral("Код подтверждения"),
                           {foRequired, foShowInSelectForm});
    FCode->SetMacro(QStringLiteral("CODE"));
    // Neither the e-mail nor the phone is marked required, since a code may confirm just one of
    // them.
    FEmail = AddStringField(
        QStringLiteral("Email"), LoadLocalizedString(sEmail),
        {foUseInFacadeSearch, foShowInSelectForm, foIsEmail, foUseSuggestions});
    FEmail->SetDescription(QStringLiteral("Адрес электронной почты."));
    FEmail->SetMacro(QStringLiteral("EMAIL"));
    FPhone = AddPhoneField(QStringLiteral("Phone"), LoadLocalizedString(sPhone),
                           {foUseInFacadeSearch, foShowInSelectForm});
    FPhone->SetDescription(QStringLiteral("Номер телефона."));
    FPhone->SetMacro(QStringLiteral("PHONE"));
    // A record is shown elsewhere by its code, as it has no other name.
    SetDisplayNameField(FCode);
    // The date comes first: sorted by time alone, a code from 09:00 today would stand before one
    // from 18:00 yesterday.
    SetSortFieldsByDefault({FDateTime->Date(), FDateTime->Time()});
}

// ---------------------------------------------------------------- registration

void RegisterWebBookingTables()
{
    static bool registered = false;
    if (registered)
        return;
    // Set at once, so a repeated call returns above and does not add the modules, tables and
    // events a second time.
    registered = true;
    TModuleDescriptors &modules = ModuleDescriptors();
    modules.Add(0, ModuleWebBooking, 900, 73, QStringLiteral("Бронирование на сайте"),
                QStringLiteral("Модуль позволяет посетителям вашего сайта узнать о наличии "
                               "свободных мест, рассчитать стоимость проживания и забронировать "
                               "номера. Заказы появляются в программе через несколько секунд."),
                QStringLiteral("webbooking"), {}, &InternetItemsTable);
    // The payment module is added after the booking module it builds on. It names that module
    // twice, as the first argument, where the booking module passes 0, and through NeedModule.
    modules
        .Add(ModuleWebBooking, ModuleWebBookingPay, 901, 23,
             QStringLiteral("Прием платежей на сайте"),
             QStringLiteral("Прием оплаты на сайте при оформлении заказа. Необходим аккаунт на "
                            "одном из поддерживаемых платежных сервисов: ЮKassa, Robokassa, LIFE "
                            "PAY и др."),
             QStringLiteral("webbookingpay"), {})
        ->NeedModule(ModuleWebBooking);
    TTlmTableDescriptors &descriptors = TableDescriptors();
    // The settings are a table of a single record, so reading them needs no search for a row.
    descriptors.Add(&WebBookingTable, TableCreatorOf<TWebBookingTable>(), etoSingleRecordTable,
                    QStringLiteral("WebBooking"), QStringLiteral("I7"));
    descriptors.Add(&InternetItemsTable, TableCreatorOf<TInternetItemsTable>(),
                    etoAllowTune | etoUseMarksTable, QStringLiteral("InternetItems"),
                    QStringLiteral("I5"));
    descriptors.Add(&InternetServicesTable, TableCreatorOf<TInternetServicesTable>(), {},
                    QStringLiteral("InternetServices"), QStringLiteral("I6"));
    // The registered name is OnlineClients although the class speaks of accounts; a search by
    // table name has to use the former.
    descriptors.Add(&OnlineClientsTable, TableCreatorOf<TOnlineAccountsTable>(), {},
                    QStringLiteral("OnlineClients"), QStringLiteral("U5"));
    descriptors.Add(&ConfirmCodesTable, TableCreatorOf<TConfirmCodesTable>(), {},
                    QStringLiteral("ConfirmCodes"), QStringLiteral("U6"));
    TTriggerEvents &events = TriggerEvents();
    // Adds an event that needs the booking module and, for those about client accounts, the
    // clients module too. The table is given by the address of its pointer, so the event can be
    // declared before the table exists.
    const auto add = [&](PTlmTable ATable, int AID, const char *ACaption,
                         TTriggerEventOptions AOptions, bool AClients) {
        TTriggerEvent &event = events.Add(ATable, AID, QString::fromUtf8(ACaption), AOptions);
        event.NeedModule(ModuleWebBooking);
        if (AClients)
            event.NeedModule(kWebBookingClients);
    };
    // A request for a call back belongs to no table, hence the null pointer.
    add(nullptr, TriggerWebCallBack, "Посетитель сайта запросил обратный звонок", {}, false);
    // Has no option for record creation, because ClientRoleAdded raises this event itself.
    add(&OnlineClientsTable, TriggerOnlineAccountCreated, "Создан личный кабинет клиента", {},
        true);
    // Carries meoRecordCreation, unlike the event above, though both concern the same table.
    add(&OnlineClientsTable, TriggerOnlineClientRegistered, "Зарегистрирован новый клиент на сайте",
        meoRecordCreation, true);
    // Phone and e-mail codes land in one table but have separate events, so that each can be
    // handled in its own way.
    add(&ConfirmCodesTable, TriggerPhoneConfirmCode,
        "Сгенерирован код подтверждения для номера телефона", meoRecordCreation, false);
    add(&ConfirmCodesTable, TriggerEmailConfirmCode,
        "Сгенерирован код подтверждения для адреса e-mail", meoRecordCreation, false);
    // Asking for a password again makes no new record, so the event has no creation option.
    add(&OnlineClientsTable, TriggerOnlinePasswordRestore,
        "Клиент запросил восстановление пароля личного кабинета", {}, true);
    // Raised by ClientRoleDeleting for the account that is current at that time.
    add(&OnlineClientsTable, TriggerOnlineAccountDeleted, "Удален личный кабинет клиента", {},
        true);
}
