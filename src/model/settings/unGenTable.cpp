/*
 * Defines the table of program-wide settings, in which each setting is a field of one record,
 * GenRecordID. CreateFields runs the group methods in turn; each adds its fields and keeps the
 * pointers in members through which other code reads the settings. The helpers Hint, Module and
 * AddItems attach the description, the required module and the choices while a field is being
 * made. TFilesOptions adds the same set of file storage fields twice under different name
 * prefixes. FillInitialRecords runs on a table whose fields and record already exist, and gives a
 * new database its first values.
 */
#include "model/settings/unGenTable.h"

#include "base/values/cuLocalization.h"
#include "engine/fields/unTlmAddressFields.h"
#include "engine/fields/unTlmBlobFields.h"
#include "engine/fields/unTlmDateFields.h"
#include "engine/fields/unTlmFormulaField.h"
#include "engine/fields/unTlmNumberFields.h"
#include "engine/fields/unTlmRefFields.h"
#include "engine/fields/unTlmStringFields.h"
#include "engine/tables/unTlmTableLocks.h"
#include "engine/storage/unTlmTableStorage.h"
#include "model/settings/unGeneralValues.h"
#include "engine/fields/unLookupFields.h"
#include "engine/tables/unTableLinks.h"

#include <limits>

// Starts as null, so code that may run before the table is assigned here must not dereference it.
TTlmTable *GenTable = nullptr;

namespace
{

// These two bounds span the whole 32-bit range, so an integer field given both has no narrower
// limit and accepts negative numbers. A setting that must not be negative needs its own lower
// bound, as PersonDocumentLimitsIncOrderFinishDays has with 0.
constexpr qint32 kGenMinInt = std::numeric_limits<qint32>::min();
constexpr qint32 kGenMaxInt = std::numeric_limits<qint32>::max();

// Only the texts in this block follow the program's language, through LoadLocalizedString. The
// other captions and hints are fixed Russian literals, so a new text that has to be translated
// belongs here.
constexpr TLocalizedString sGenName{u"Name", u"Наименование"};
constexpr TLocalizedString sMyDataBase{u"My Data Base", u"Моя база данных"};
constexpr TLocalizedString sGenDays{u"d.", u"сут."};
constexpr TLocalizedString sGenHours{u"h.", u"ч."};
constexpr TLocalizedString sGenMinutes{u"min.", u"мин."};
constexpr TLocalizedString sGenUser{u"User", u"Пользователь"};

// One choice of an enum field, written as a braced list. The last two members may be left out: {0,
// u"FTP"} passes -1 as the image and asks for no module, while {0, u"Касса", 23, kCashbox} has ID
// 0, image 23 and needs module 16.
struct TItem {
    int ID;
    const char16_t *Caption;
    int Image = -1;
    int Module = 0;
};

// Adds the choices in the order of the list, which need not be the order of the IDs. An item is
// identified by its ID and not by its place: SetValue(1) in FillInitialRecords picks the item with
// ID 1. The list may therefore be reordered, but changing an ID changes the meaning of values
// already saved.
void AddItems(TTlmEnumField *AField, std::initializer_list<TItem> AItems)
{
    for (const TItem &item : AItems) {
        // The reference returned by Add is used at once and not kept, so it does not matter
        // whether a later Add moves the items.
        TEnumItem &added =
            AField->Enum().Add(item.ID, item.Image, QString::fromUtf16(item.Caption));
        if (item.Module != 0)
            added.NeedModule(item.Module);
    }
}

// Returns the same pointer with its exact type, so a call can wrap the creation of a field, nest
// inside Module and still be assigned to a typed member without a cast. AHint must end with a zero
// character, as a u"" literal does, because fromUtf16 is given no length.
template <class F> F *Hint(F *AField, const char16_t *AHint)
{
    AField->SetDescription(QString::fromUtf16(AHint));
    return AField;
}

// Works like Hint, for a single module number. A field that depends on several modules calls
// NeedModule itself for each, as the budget import fields do.
template <class F> F *Module(F *AField, int AModule)
{
    AField->NeedModule(AModule);
    return AField;
}

// Shared by two memo fields, the ignore lists of the cashbox import and of the budget import, so
// an edit here changes both hints.
const char16_t *const sImportIgnoresHint =
    u"Платежи, назначения которых содержат одную из этих строк, будут проигнорированы.";

} // namespace

// ---------------------------------------------------------------- files options

void TFilesOptions::CreateFields(TTlmTable *AGenTable, const QString &APrefix)
{
    // Called once for each group of files, with the same table both times. APrefix keeps the field
    // names apart: "AttachedFiles" gives AttachedFilesStoreMode and "TemplateFiles" gives
    // TemplateFilesStoreMode. The members therefore point to different fields in each
    // TFilesOptions object, although the code is the same. The table owns no fixed list of these
    // names, so a third group needs only another object and an unused prefix.
    constexpr int kFiles = 26;
    // The return type is spelled out because, when Qt's string builder is enabled, the + yields a
    // temporary expression that refers to its operands. Returning QString builds the finished text
    // before those operands are gone.
    const auto name = [&](const char *ASuffix) -> QString {
        return APrefix + QLatin1String(ASuffix);
    };
    // This is the one field of the group that is not tied to the kFiles module, because it
    // concerns files kept in the database itself. The remaining fields describe the external
    // server.
    StoreMode = AGenTable->AddEnumField(
        name("StoreMode"), QStringLiteral("Шифрование файлов в базе данных"), {foRequired});
    // The sense is the reverse of a flag: 0 means encrypt and 1 means store as is. A zero value
    // therefore stands for encryption, and code must compare with the ID instead of testing for a
    // non-zero value.
    AddItems(StoreMode,
             {{1, u"Не шифровать содержимое файлов"}, {0, u"Шифровать содержимое файлов"}});
    StoreMode->SetDescription(
        QStringLiteral("Изменение этой опции не повлияет на уже прикрепленные файлы."));
    Storage.ExternalServerActive =
        Module(AGenTable->AddBooleanField(name("ExternalServerActive"),
                                          QStringLiteral("Использовать внешний файловый сервер")),
               kFiles);
    Storage.Service = Module(
        AGenTable->AddEnumField(name("Service"), QStringLiteral("Сервис"), {foRequired}), kFiles);
    // The IDs are 0 and 3, with a gap, and have to stay as they are. The fields of both services
    // are created whichever one is chosen, so switching the service does not add or remove fields.
    AddItems(Storage.Service, {{0, u"FTP"}, {3, u"Яндекс.Диск"}});
    // A reference and not a copy: the assignments below fill Storage.FTP of this object. With a
    // copy the pointers would be lost when the method returns.
    TExternalFileServerFTP &ftp = Storage.FTP;
    ftp.Host = Module(AGenTable->AddStringField(name("ExternalServerFTPHost"),
                                                QStringLiteral("Адрес"), {foWidthLonger}),
                      kFiles);
    ftp.UserName = Module(
        AGenTable->AddStringField(name("ExternalServerFTPUserName"), LoadLocalizedString(sGenUser)),
        kFiles);
    ftp.Password = Module(AGenTable->AddStringField(name("ExternalServerFTPPassword"),
                                                    QStringLiteral("Пароль"), {foPassword}),
                          kFiles);
    ftp.Dir = Module(
        Hint(AGenTable->AddStringField(name("ExternalServerFTPDir"), QStringLiteral("Папка")),
             u"Если данные находятся не в корневой папке, а во вложенной, укажите ее имя в этом "
             u"поле. Укажите только имя, без точек, разделителей пути и других специальных "
             u"символов."),
        kFiles);
    ftp.PassiveMode = Module(AGenTable->AddBooleanField(name("ExternalServerFTPPassiveMode"),
                                                        QStringLiteral("Пассивный режим")),
                             kFiles);
    ftp.EncodeMode = Module(AGenTable->AddEnumField(name("ExternalServerFTPEncodeMode"),
                                                    QStringLiteral("Кодировка"), {foRequired}),
                            kFiles);
    // IDs 2 and 4 go with the two fields that follow: the code page number matters for 2 and the
    // charset name for 4. Both fields exist in every mode, so the chosen ID has to be looked at
    // before either of them is used. There is no item with ID 3.
    AddItems(ftp.EncodeMode, {{0, u"По умолчанию"},
                              {1, u"По умолчанию в операционной системе"},
                              {2, u"Кодовая страница"},
                              {4, u"Charset"}});
    ftp.EncodeCodePage =
        Module(AGenTable->AddIntegerField(name("ExternalServerFTPEncodeCodePage"),
                                          QStringLiteral("Номер кодовой страницы (например, 1251)"),
                                          {}, kGenMinInt, kGenMaxInt),
               kFiles);
    ftp.EncodeCharset = Module(AGenTable->AddStringField(name("ExternalServerFTPEncodeCharset"),
                                                         QStringLiteral("Charset")),
                               kFiles);
    Storage.YandexDisk.Token = Module(
        AGenTable->AddStringField(name("ExternalServerYandexDiskToken"), QStringLiteral("Токен")),
        kFiles);
    Storage.YandexDisk.Path = Module(
        AGenTable->AddStringField(name("ExternalServerYandexDiskPath"), QStringLiteral("Путь")),
        kFiles);
}

// ---------------------------------------------------------------- table

void TGenTable::Create()
{
    // The caption, image and access name are set before the inherited Create, so they are already
    // in place for whatever it builds. The access item is called "GeneralValues", unlike the class
    // or the caption. Rights are kept as lists of item names, so renaming it would stop saved
    // lists from matching this table.
    SetTableCaption(QStringLiteral("Администрирование"));
    SetImageIndex(22);
    SetTableUserAccessItemName(QStringLiteral("GeneralValues"));
    TTlmTable::Create();
}

// The inherited fields come first and the user data fields last, with the groups between them. The
// order of the calls is the order in which fields are added to the table. A group may use fields
// of other linked tables, as the scanner group does with Orders, but none of them reads a field
// made by another group here.
void TGenTable::CreateFields()
{
    TTlmTable::CreateFields();
    CreateIdentityFields();
    CreateMoneyFields();
    CreateNumberingFields();
    CreateOrderFields();
    CreateClientFields();
    CreateStaffFields();
    CreateQRCodeScannerFields();
    CreateFileFields();
    AddUserDataFields(QStringLiteral("103"));
}

// Settings of the database as a whole: its name and logo, server space, the version check, the
// default own company and the periods shown in the summary.
void TGenTable::CreateIdentityFields()
{
    FDataBaseCaption = Hint(
        AddStringField(QStringLiteral("DataBaseCaption"), LoadLocalizedString(sGenName)),
        u"Укажите наименование базы данных. Обычно это название вашей организации. "
        u"Наименование отображается при входе в программу, а также в заголовке главного окна.");
    FDataBaseImage = AddImageField(this, QStringLiteral("DataBaseImage"), QStringLiteral("Логотип"),
                                   600, 300, {foHidden, foForceLogChanges});
    // The number is held in megabytes, as the measure says, so code that compares it with file
    // sizes in bytes has to convert: 2 stands for 2,097,152 bytes if a megabyte is counted as
    // 1,048,576.
    FExtraServerDiskSpaceMB =
        AddIntegerField(QStringLiteral("ExtraServerDiskSpaceMB"),
                        QStringLiteral("Дополнительное место для хранения файлов на сервере"), {},
                        kGenMinInt, kGenMaxInt);
    FExtraServerDiskSpaceMB->SetMeasure(QStringLiteral("МБ"));
    FAppCheckNewVersion =
        Hint(AddEnumField(QStringLiteral("AppCheckNewVersion"),
                          QStringLiteral("Проверка выхода новых версий программы"), {foRequired}),
             u"Внимание! При отключении автоматической проверки обновлений периодически "
             u"скачивайте и устанавливайте новые версии Tellomar самостоятельно. Не "
             u"рекомендуется длительная работа в устаревшей версии, а также совместная работа "
             u"пользователей в одной базе данных с разными версиями программы - это может "
             u"спровоцировать конфликт данных (из-за возможной смены формата хранения) и создать "
             u"угрозу безопасности ваших данных.");
    // 0 is the enabled state and 1 switches the check off, so this value must not be read as a
    // flag that means "check".
    AddItems(FAppCheckNewVersion, {{0, u"Регулярно"}, {1, u"Никогда"}});

    constexpr int kOwnCompanies = 40;
    // AddLookupOrRef returns a pair: Cell, the part on which the module is required, and ID, the
    // reference that is kept in the member. Requiring the module on Cell and reading the choice
    // through ID is the pattern for the lookups of this table.
    const TLookupOrRef company = AddLookupOrRef(this, QStringLiteral("DefaultOwnCompany"),
                                                QStringLiteral("Реквизиты по умолчанию"), {},
                                                LinkedTable(this, QStringLiteral("OwnCompanies")));
    company.Cell->NeedModule(kOwnCompanies);
    company.SetDescription(QStringLiteral(
        "Собственная организация, реквизиты которой следует использовать по умолчанию при "
        "формировании документов, если другое не выбрано при входе в программу и не "
        "запрошено у пользователя."));
    FDefaultOwnCompany = company.ID;
    FAskOwnCompany = Module(
        Hint(AddBooleanField(QStringLiteral("AskOwnCompany"),
                             QStringLiteral("Всегда запрашивать собственную организацию")),
             u"Если эта опция отключена, но при формировании документа требуется выбрать другую "
             u"собственную организацию, в момент вызова печати удерживайте зажатой клавишу "
             u"Shift."),
        kOwnCompanies);

    // One list serves both summary fields, so the same ID means the same period in each. The items
    // run from the shortest period to the longest, which puts ID 5, the next ten days, between 2
    // and 3. A new period takes a fresh ID and goes wherever it fits by length.
    const std::initializer_list<TItem> summary = {{0, u"Только на сегодня"},
                                                  {1, u"На сегодня и завтра"},
                                                  {2, u"На сегодня, завтра и послезавтра"},
                                                  {5, u"Ближайшие 10 дней"},
                                                  {3, u"Все предстоящие"},
                                                  {4, u"Все"}};
    FSummaryReservedMode = AddEnumField(QStringLiteral("SummaryReservedMode"),
                                        QStringLiteral("Бронирования"), {foRequired});
    AddItems(FSummaryReservedMode, summary);
    FSummaryFinishingMode = AddEnumField(QStringLiteral("SummaryFinishingMode"),
                                         QStringLiteral("Завершаются"), {foRequired});
    AddItems(FSummaryFinishingMode, summary);
}

// Currency display, payment defaults, the import of bank payments and the funds for salaries and
// partner settlements. The grouping decides only when a field is created: the birthday check of
// clients is also made here, among the currency options.
void TGenTable::CreateMoneyFields()
{
    constexpr int kBudget = 15, kCashbox = 16, kBalances = 47, kImport = 16385;
    // The switch and the text are separate fields. The text in CustomCurrencyString counts only
    // while the switch is on; otherwise the currency of the operating system is used, so a filled
    // text alone changes nothing.
    FUseCustomCurrencyString =
        Hint(AddBooleanField(QStringLiteral("UseCustomCurrencyString"),
                             QStringLiteral("Использовать особую денежную единицу")),
             u"По умолчанию используется значение, настроенное в операционной системе (Панель "
             u"управления - Региональные настройки).");
    FCustomCurrencyString = AddStringField(QStringLiteral("CustomCurrencyString"),
                                           QStringLiteral("Особая денежная единица"));
    // The cast holds because AddStringField has just made this field. If the setting were created
    // as another kind of field, the line would still compile but act on the wrong type, so the two
    // statements must be changed together.
    static_cast<TTlmStringField *>(FCustomCurrencyString)->SetMaxLength(8);
    FHideCurrencyCents = AddBooleanField(QStringLiteral("HideCurrencyCents"),
                                         QStringLiteral("Скрывать копейки .00"));
    FBirthdayProcessing = AddStringField(QStringLiteral("BirthdayProcessing"),
                                         QStringLiteral("Проверка дат рождений клиентов"));
    FPrintCurrTextNoCurrName = AddBooleanField(QStringLiteral("PrintCurrTextNoCurrName"),
                                               QStringLiteral("Не выводить название валюты"));
    FPrintCurrTextForceEmptyCents = AddBooleanField(QStringLiteral("PrintCurrTextForceEmptyCents"),
                                                    QStringLiteral("Всегда выводить копейки"));
    FDefaultCashMode =
        Module(AddEnumField(QStringLiteral("DefaultCashMode"),
                            QStringLiteral("Способ оплаты по умолчанию"), {foRequired}),
               kCashbox);
    // The third number is the image, so {2, u"Банковской картой", 58} is ID 2 with image 58 and no
    // module. The list shows cash, card and transfer, while their IDs are 0, 2 and 1; code must
    // not take the position in the list for the value.
    AddItems(
        FDefaultCashMode,
        {{0, u"Наличными", 6}, {2, u"Банковской картой", 58}, {1, u"Безналичный перевод", 71}});
    FLockCashMode = Module(AddBooleanField(QStringLiteral("LockCashMode"),
                                           QStringLiteral("Запретить смену способа оплаты")),
                           kCashbox);
    FAllowNegativeBalance =
        Module(AddBooleanField(QStringLiteral("AllowNegativeBalance"),
                               QStringLiteral("Разрешать отрицательный баланс в личной кассе "
                                              "клиентов")),
               kBalances);
    FImportPaymentsFromBankDateMode =
        Module(AddEnumField(QStringLiteral("ImportPaymentsFromBankDateMode"),
                            QStringLiteral("Заполнение даты"), {foRequired}),
               kImport);
    // Decides which of two dates an imported payment receives. For a payment order made on the 3rd
    // whose money arrived on the 5th, 0 gives the 3rd and 1 gives the 5th.
    AddItems(FImportPaymentsFromBankDateMode, {{0, u"Дата создания платежного поручения"},
                                               {1, u"Дата поступления/списания средств"}});
    // The field name differs from the member: the table knows it as
    // ImportPaymentsFromBankTXTOrderKeyPrefix, and a search by name has to use that string. The
    // member and the caption speak of masks, which is what the field holds. The ignore list below
    // likewise has TXT in its field name only.
    FImportPaymentsFromBankMasks = Module(
        Hint(AddMemoField(QStringLiteral("ImportPaymentsFromBankTXTOrderKeyPrefix"),
                          QStringLiteral("Маски назначений платежа")),
             u"Список масок, содержащих макрос {ORDERKEY} или {INVOICE}. Это значение "
             u"используется для извлечения номера заказа (число цифр должно соответствовать "
             u"числу цифр в номерах заказов в таблице \"Заказы\") или номера счета (число цифр "
             u"от 1 до 16) из назначения платежа при импорте реестра платежей из банка. Пример "
             u"маски: Оплата за заказ {ORDERKEY}."),
        kImport);
    FImportPaymentsFromBankIgnores =
        Module(Hint(AddMemoField(QStringLiteral("ImportPaymentsFromBankTXTIgnores"),
                                 QStringLiteral("Игнорируемые платежи")),
                    sImportIgnoresHint),
               kImport);
    // Both linked tables are fetched once and used twice, for the cashbox import and for the
    // budget import, so the two imports choose from the same operations and subtypes.
    TTlmTable *operations = LinkedTable(this, QStringLiteral("CashboxDeletionTypes"));
    TTlmTable *subtypes = LinkedTable(this, QStringLiteral("CashboxSubtypes"));
    // Makes a reference field, requires each given module on its cell and returns the reference.
    // Two modules in the list mean two NeedModule calls: the budget fields pass both kBudget and
    // kImport, the cashbox fields only kImport.
    const auto lookup = [&](const char *AName, const char16_t *ACaption, TTlmTable *ARefTo,
                            std::initializer_list<int> AModules) {
        const TLookupOrRef field = AddLookupOrRef(this, QString::fromLatin1(AName),
                                                  QString::fromUtf16(ACaption), {}, ARefTo);
        for (int module : AModules)
            field.Cell->NeedModule(module);
        return field.ID;
    };
    FImportPaymentsFromBankOperation = lookup(
        "ImportPaymentsFromBankOperation", u"Операция при импорте в Кассу", operations, {kImport});
    FImportPaymentsFromBankSubtype =
        lookup("ImportPaymentsFromBankSubtype", u"Подвид операции при импорте в Кассу", subtypes,
               {kImport});
    FImportPaymentsFromBankBudgetIgnores =
        Hint(AddMemoField(QStringLiteral("ImportPaymentsFromBankBudgetIgnores"),
                          QStringLiteral("Игнорируемые платежи")),
             sImportIgnoresHint);
    // Two modules are involved, the budget and the import, and the Module helper takes one, so
    // NeedModule is called directly for each.
    FImportPaymentsFromBankBudgetIgnores->NeedModule(kBudget);
    FImportPaymentsFromBankBudgetIgnores->NeedModule(kImport);
    FImportPaymentsFromBankBudgetOperation =
        lookup("ImportPaymentsFromBankBudgetOperation", u"Операция при импорте в Бюджет",
               operations, {kBudget, kImport});
    FImportPaymentsFromBankBudgetSubtype =
        lookup("ImportPaymentsFromBankBudgetSubtype", u"Подвид операции при импорте в Бюджет",
               subtypes, {kBudget, kImport});

    // Makes a choice between cashbox and budget with conditions on two levels. The field asks for
    // the module of its own subject and for any one of the cashbox and budget modules; each item
    // asks for the module of the fund it names. For SalaryFund the field needs 1048576 and either
    // 16 or 15, item 0 needs 16 and item 1 needs 15. A third fund would have to be added both to
    // the items and to the NeedAnyModule list.
    const auto fund = [&](const char *AName, const char16_t *ACaption, int AModule) {
        TTlmEnumField *field = AddEnumField(QString::fromLatin1(AName),
                                            QString::fromUtf16(ACaption), {foMinor, foRequired});
        field->NeedModule(AModule);
        field->NeedAnyModule({kCashbox, kBudget});
        AddItems(field, {{0, u"Касса", 23, kCashbox}, {1, u"Бюджет", 23, kBudget}});
        return field;
    };
    FSalaryFund = fund("SalaryFund", u"Фонд выдачи зарплаты", 1048576);
    FPartnerCalcsFund = fund("PartnerCalcsFund", u"Фонд расчетов с партнерами", 33554432);
}

// Stores the masks for the numbers of agreements, invoices and acts. The text is kept as typed and
// is not checked here; the hints are where users learn which macros exist, so a macro added to or
// removed from the number generator has to be changed in them as well. An empty mask is
// meaningful: it selects plain sequential numbering.
void TGenTable::CreateNumberingFields()
{
    FAgreementNumber = Module(
        Hint(AddStringField(QStringLiteral("AgreementNumber"),
                            QStringLiteral("Маска номера договора")),
             u"Маска используется для генерации номера договора в момент создания договора. Если "
             u"маска пустая, то договоры нумеруются последовательно в порядке создания. Маска "
             u"может содержать следующие макросы: {NOWYEARYY}, {NOWMONTHMM}, {NOWDAY} - "
             u"сегодняшняя дата, {NUM} - уникальный номер за указанный период. Пример маски: "
             u"{NOWYEARYY}{NOWMONTHMM}{NOWDAY}{NUM}. Если договор со сгенерированным номером уже "
             u"существует, то для уникальности к номеру будет добавлено число."),
        16386);
    // Narrows the range within which invoice numbers are unique. With the option on, two payers
    // may each have an invoice number 1; with it off, a number may occur only once. Unlike the
    // three masks, it requires no module.
    FInvoiceNumberForPayer =
        AddBooleanField(QStringLiteral("InvoiceNumberForPayer"),
                        QStringLiteral("Уникальный номер счета только в рамках плательщика"));
    // The {ORDERKEY} macro is offered for invoices alone, because an invoice is issued for an
    // order; the hints of the agreement and act masks do not name it.
    FInvoiceNumber = Module(
        Hint(AddStringField(QStringLiteral("InvoiceNumber"), QStringLiteral("Маска номера счета")),
             u"Маска используется для генерации номера счета в момент выставления счета. Если "
             u"маска пустая, то счета нумеруются последовательно в порядке выставления. Маска "
             u"может содержать следующие макросы: {ORDERKEY} - номер заказа, на который "
             u"выставляется счет, {NOWYEARYY}, {NOWMONTHMM}, {NOWDAY} - сегодняшняя дата, {NUM} "
             u"- уникальный номер за указанный период. Пример маски: "
             u"{NOWYEARYY}{NOWMONTHMM}{NOWDAY}{NUM}. Если счет со сгенерированным номером уже "
             u"существует, то для уникальности к номеру будет добавлено число."),
        16384);
    FActNumber = Module(
        Hint(AddStringField(QStringLiteral("ActNumber"), QStringLiteral("Маска номера акта")),
             u"Маска используется для генерации номера акта в момент формирования акта. Если "
             u"маска пустая, то акты нумеруются последовательно в порядке выставления. Маска "
             u"может содержать следующие макросы: {NOWYEARYY}, {NOWMONTHMM}, {NOWDAY} - "
             u"сегодняшняя дата, {NUM} - уникальный номер за указанный период. Пример маски: "
             u"{NOWYEARYY}{NOWMONTHMM}{NOWDAY}{NUM}. Если акт со сгенерированным номером уже "
             u"существует, то для уникальности к номеру будет добавлено число."),
        16387);
}

// Defaults for new orders, automatic prolongation, receipts, the channel manager locks, cancelling
// of temporary orders and the rules of recalculation and rounding. Many of these belong to
// optional modules, whose numbers are named at the top; a setting without a Module call is not
// tied to any.
void TGenTable::CreateOrderFields()
{
    constexpr int kWebBooking = 1, kCashRegister = 17, kBarcode = 19, kChannel = 2048;
    constexpr int kHourly = 32768, kProlong = 32775, kAgents = 8388607;
    FOrdersDepositMode = Hint(AddBooleanField(QStringLiteral("OrdersDepositMode"),
                                              QStringLiteral("Заказы в режиме депозита")),
                              u"В этом режиме переплата за заказ считается балансом.");
    // This is the one enum of the method without foRequired, and its items start at 1. It can thus
    // be left unset, which is different from both choices, and code that reads it has to allow for
    // that.
    FNewOrdersDateTo = AddEnumField(QStringLiteral("NewOrdersDateTo"),
                                    QStringLiteral("Дата окончания для новых заказов"));
    AddItems(FNewOrdersDateTo, {{1, u"Сегодня"}, {2, u"Завтра"}});
    FNewOrdersState = AddEnumField(QStringLiteral("NewOrdersState"),
                                   QStringLiteral("Статус для новых заказов"), {foRequired});
    AddItems(FNewOrdersState, {{0, u"Бронь"}, {1, u"Занятость"}, {2, u"Автоматически"}});
    FNewOrdersAutoProlong = Module(
        AddBooleanField(QStringLiteral("NewOrdersAutoProlong"),
                        QStringLiteral("Включать автоматическое продление для новых заказов")),
        kProlong);
    // Matters only for orders with automatic prolongation. With 0 each prolongation adds a fixed
    // amount to the cost; with 1 the whole calculation is made anew, so the earlier part of the
    // order may change its price too.
    FNewOrdersProlongCalcMode =
        Module(Hint(AddEnumField(QStringLiteral("NewOrdersProlongCalcMode"),
                                 QStringLiteral("Пересчет стоимости заказа для новых заказов"),
                                 {foRequired}),
                    u"Опция используется для тех заказов, у которых включено автопродление."),
               kProlong);
    AddItems(FNewOrdersProlongCalcMode,
             {{0, u"Увеличивать на фиксированное значение"}, {1, u"Полностью обновлять расчет"}});
    // An empty value has its own meaning: prolongation then runs daily after someone enters the
    // program. With 12:00 set, entering at 9:00 does not prolong anything yet, and the run waits
    // until noon has passed.
    FOrdersProlongAfterTime =
        Module(Hint(AddTimeField(QStringLiteral("OrdersProlongAfterTime"),
                                 QStringLiteral("Продлять после")),
                    u"Если время задано, то автоматическое продление происходит ежедневно после "
                    u"указанного времени. Иначе ежедневно после входа в программу."),
               kProlong);
    // Empty and 0 are not the same here. A value of 30 treats the position as taken for 30 days
    // ahead, while an empty field treats it as taken without end. Code must test for an empty
    // value before it reads the number, or an endless reservation would turn into none.
    FAutoProlongFinishBuffer = Module(
        Hint(
            AddIntegerField(QStringLiteral("AutoProlongFinishBuffer"),
                            QStringLiteral("Буфер на окончание у автоматически продляемых заказов"),
                            {}, kGenMinInt, kGenMaxInt),
            u"Укажите на сколько дней вперед считаются занятыми позиции, у которых есть заказы с "
            u"включенной опцией автоматического продления. Если оставить значение пустым, то "
            u"позиции будут считаться занятыми вечно."),
        kProlong);
    FAutoProlongFinishBuffer->SetMeasure(LoadLocalizedString(sGenDays));
    FOrdersCashRegisterCheckOnPay =
        Module(Hint(AddEnumField(QStringLiteral("OrdersCashRegisterCheckOnPay"),
                                 QStringLiteral("Печать чека при оплате в заказе"), {foRequired}),
                    u"Опция действует только при оплате, осуществляемой в окне заказа. При этом у "
                    u"пользователя должны быть права на раздел \"Кассовый аппарат\"."),
               kCashRegister);
    // There are three states, so the value is not a yes-or-no flag: 1 and 2 both lead to a
    // receipt, and 2 makes it obligatory.
    AddItems(FOrdersCashRegisterCheckOnPay, {{0, u"Нет"}, {1, u"Да"}, {2, u"Обязательно"}});
    FCashRegisterReceiptCustomNames = Module(
        Hint(AddMemoField(QStringLiteral("CashRegisterReceiptCustomNames"),
                          QStringLiteral("Наименования для особых оплат")),
             u"Список часто используемых наименований для быстрого выбора при печати чека через "
             u"кассовый аппарат."),
        kCashRegister);
    // The first of three separate ways to refuse corrections from the channel manager. This one
    // covers all orders, the next covers orders that start soon and the last covers orders with
    // any payment, even a partial one.
    FTravelLineLockAll = Module(
        Hint(AddBooleanField(QStringLiteral("TravelLineLockAll"),
                             QStringLiteral("Блокировка заказов от изменений от канал-менеджера")),
             u"Перестать принимать любые корректировки по заказам от канал-менеджера. При этом "
             u"требуемые изменения по заказам придется вносить вручную."),
        kChannel);
    // Counted back from the start of the order. With 24, an order that begins tomorrow at 14:00
    // stops taking corrections today at 14:00.
    FTravelLineLockHours = Module(
        Hint(AddIntegerField(QStringLiteral("TravelLineLockHours"),
                             QStringLiteral("Блокировка приближающихся заказов от изменений от "
                                            "канал-менеджера"),
                             {}, kGenMinInt, kGenMaxInt),
             u"За сколько часов до начала заказа перестать принимать корректировки по нему от "
             u"канал-менеджера."),
        kChannel);
    FTravelLineLockHours->SetMeasure(LoadLocalizedString(sGenHours));
    FTravelLineLockPayed = Module(
        Hint(AddBooleanField(QStringLiteral("TravelLineLockPayed"),
                             QStringLiteral("Блокировка предоплаченных заказов от изменений от "
                                            "канал-менеджера")),
             u"Перестать принимать корректировки по заказам от канал-менеджера, если заказы "
             u"оплачены (даже частично)."),
        kChannel);
    FCalcShowBarcode =
        Module(AddBooleanField(QStringLiteral("CalcShowBarcode"),
                               QStringLiteral("Показывать в расчете штрихкоды позиций")),
               kBarcode);
    FAutoCancelTemporaryOrders =
        Module(AddStringField(QStringLiteral("AutoCancelTemporaryOrders"),
                              QStringLiteral("Автоматическое аннулирование временных заказов")),
               kWebBooking);
    // The value is in minutes, while the hint gives the default in hours: 3 hours correspond to
    // 180. The default is not written into the field, here or in FillInitialRecords, so the code
    // that cancels orders has to supply it when the field is empty.
    FCancelTemporaryOrdersMinutes =
        Module(Hint(AddIntegerField(QStringLiteral("CancelTemporaryOrdersMinutes"),
                                    QStringLiteral("Аннулировать через период после создания"), {},
                                    kGenMinInt, kGenMaxInt),
                    u"Через какое время аннулировать заказы. По умолчанию - 3 часа."),
               kWebBooking);
    FCancelTemporaryOrdersMinutes->SetMeasure(LoadLocalizedString(sGenMinutes));
    FCancelTemporaryOrdersMethod =
        Module(AddEnumField(QStringLiteral("CancelTemporaryOrdersMethod"),
                            QStringLiteral("Способ аннулирования"), {foRequired}),
               kWebBooking);
    AddItems(FCancelTemporaryOrdersMethod, {{0, u"Аннулировать"}, {1, u"Удалять"}});
    FNeedUpdateCalc =
        AddEnumField(QStringLiteral("NeedUpdateCalc"),
                     QStringLiteral("Сохранение заказа при необновленном расчете"), {foRequired});
    // Applies when an order is saved although its calculation is out of date: 0 saves it as it is,
    // 1 refuses and 2 recalculates first. Only with 2 can saving change the amounts.
    AddItems(FNeedUpdateCalc,
             {{0, u"Разрешать"}, {1, u"Запрещать"}, {2, u"Обновлять расчет автоматически"}});
    FSaveOrderOnPayment =
        AddBooleanField(QStringLiteral("SaveOrderOnPayment"),
                        QStringLiteral("При внесении оплаты сразу сохранять заказ"));
    FUpdateCalcKeepCurrentPrices = Hint(
        AddBooleanField(QStringLiteral("UpdateCalcKeepCurrentPrices"),
                        QStringLiteral("При обновлении расчета попытаться сохранить ранее "
                                       "введенные цены и скидки")),
        u"При обновлении расчета заказа будет выдан запрос, где можно отказаться от полного "
        u"обновления расчета по действующим прайсам и сохранить введенные в заказе цены. Опция "
        u"действует только в окне заказа и не действует при разделении заказа на части.");
    FWarnEmptyPromouter =
        Module(AddBooleanField(QStringLiteral("WarnEmptyPromouter"),
                               QStringLiteral("Предупреждать о невыставленном агенте при создании "
                                              "заказа")),
               kAgents);
    FHourOrdersRoundMode = Module(
        AddEnumField(QStringLiteral("HourOrdersRoundMode"),
                     QStringLiteral("Способ округления для почасовых заказов"), {foRequired}),
        kHourly);
    // The IDs from 10 to 30 are themselves the step in minutes, always rounded up: 65 minutes
    // become 70 with 10, 75 with 15, 80 with 20 and 90 with 30. The others are codes and not
    // steps: 0 is the default, -1 leaves the duration alone and 1000 goes up to a whole unit. A
    // new step should use its number of minutes as its ID.
    AddItems(FHourOrdersRoundMode, {{0, u"По умолчанию"},
                                    {-1, u"Не округлять"},
                                    {10, u"Кратно 10 минут в большую сторону"},
                                    {15, u"Кратно 15 минут в большую сторону"},
                                    {20, u"Кратно 20 минут в большую сторону"},
                                    {30, u"Кратно 30 минут в большую сторону"},
                                    {1000, u"До целого в большую сторону"}});
    FDayOrdersRoundMode =
        AddEnumField(QStringLiteral("DayOrdersRoundMode"),
                     QStringLiteral("Способ округления для посуточных заказов"), {foRequired});
    // Uses codes only, with no steps: 2.4 days become 2 with 999 and 3 with 1000. The code 1000
    // means rounding up to a whole unit in the hourly list as well, so the two lists should stay
    // in agreement.
    AddItems(FDayOrdersRoundMode, {{0, u"По умолчанию"},
                                   {999, u"В меньшую сторону до целых суток"},
                                   {1000, u"В большую сторону до целых суток"}});
    // Holds several employees instead of one, so the result has an IDs member where the single
    // lookups have ID. An order created by someone in this list takes the current user as its
    // creator at the first edit, which means the original creator is replaced in the order.
    const TLookupArrOrRefs creators =
        AddLookupArrOrRefs(this, QStringLiteral("OrdersReplaceFictiveCreators"),
                           QStringLiteral("Подмена фиктивного пользователя"), {foRefsUnique},
                           LinkedTable(this, QStringLiteral("Persons")));
    creators.SetDescription(
        QStringLiteral("Если заказ создан одним из этих сотрудников, то при первой правке заказа "
                       "создатель будет сменен на текущего пользователя."));
    FOrdersReplaceFictiveCreators = creators.IDs;
    FOrderFileCells = AddStringField(QStringLiteral("OrderFileCells"),
                                     QStringLiteral("Рекомендуемые файлы в заказах"));
    FClientFileCells = AddStringField(QStringLiteral("ClientFileCells"),
                                      QStringLiteral("Рекомендуемые файлы в клиентах"));
}

// Warnings about client data, the values a new client starts with, the service that completes
// personal data and the period for which documents are watched.
void TGenTable::CreateClientFields()
{
    FClientsWarnPersonalDataAgreement =
        Module(AddBooleanField(QStringLiteral("ClientsWarnPersonalDataAgreement"),
                               QStringLiteral("При добавлении в заказ предупреждать, если нет "
                                              "согласия на обработку персональных данных")),
               16777216);
    FClientsNameNoFirstCaps =
        AddBooleanField(QStringLiteral("ClientsNameNoFirstCaps"),
                        QStringLiteral("Не делать первые буквы ФИО заглавными"));
    FNewClientsPhoneFormat = AddEnumField(QStringLiteral("NewClientsPhoneFormat"),
                                          QStringLiteral("Формат номера телефона"), {foRequired});
    // The formats differ in the digits before the brackets: none for 0, one for 1, two for 2 and
    // three for 3, where the bracketed part shrinks to two digits. That gives 10, 11, 12 and 12
    // digits in all. ID 4 sets no format, so code that counts digits has to leave it out.
    AddItems(FNewClientsPhoneFormat, {{0, u"(000)000-00-00"},
                                      {1, u"+0(000)000-00-00"},
                                      {2, u"+00(000)000-00-00"},
                                      {3, u"+000(00)000-00-00"},
                                      {4, u"(свободная форма)"}});
    FNewClientsPersonalDataAgreement =
        AddBooleanField(QStringLiteral("NewClientsPersonalDataAgreement"),
                        QStringLiteral("Согласие на обработку персональных данных"));
    // The two address groups have uneven name prefixes, "NewClientsY" for the registration address
    // and "NewClients" for the actual one. The second is also the beginning of other field names
    // in this method, so a new NewClients field must not repeat a name that the address group
    // makes. Changing either prefix would rename the fields of its group.
    FNewClientsYAddr =
        TTlmAddressFields::CreateEx(this, afmCountryRegionCity, QStringLiteral("NewClientsY"),
                                    QStringLiteral("Адрес регистрации: "), QStringLiteral("Y"));
    FNewClientsLAddr =
        TTlmAddressFields::CreateEx(this, afmCountryRegionCity, QStringLiteral("NewClients"),
                                    QStringLiteral("Фактический адрес: "), QStringLiteral("L"));
    FNewClientsNationality =
        AddStringField(QStringLiteral("NewClientsNationality"), QStringLiteral("Гражданство"),
                       {foIsCountry, foWordsFirstCaps});
    FNewClientsPassportKind =
        AddStringField(QStringLiteral("NewClientsPassportKind"),
                       QStringLiteral("Документ, удостоверяющий личность"), {foWidthLong});
    FPersonFillMethod =
        AddEnumField(QStringLiteral("PersonFillMethod"), QStringLiteral("Сервис"), {foRequired});
    // Switched off is 100 and not 0: zero selects the internal dictionaries. A test for a non-zero
    // value would thus take the disabled state for an active service. FillInitialRecords gives new
    // databases the value 1, the online service.
    AddItems(FPersonFillMethod,
             {{100, u"Отключено"}, {0, u"Внутренние справочники"}, {1, u"Сервис DaData"}});
    // Chooses whose key goes with requests to the online service: the developer's when on, the one
    // from the DaDataOwnAPIKey field when off. Both settings matter only while PersonFillMethod is
    // 1.
    FDaDataUseBrinmoorAPIKey =
        AddBooleanField(QStringLiteral("DaDataUseBrinmoorAPIKey"),
                        QStringLiteral("Использовать API-ключ разработчика"));
    FDaDataOwnAPIKey =
        AddStringField(QStringLiteral("DaDataOwnAPIKey"), QStringLiteral("API-ключ"));
    // The lower bound is 0, unlike that of the other whole numbers in this table, since a negative
    // number of days after the order would make no sense. Empty and 0 mean the same here. For an
    // order that ends on the 10th, 0 checks documents through the 10th, 1 through the 11th and 3
    // through the 13th.
    FPersonDocumentLimitsIncOrderFinishDays = Module(
        Hint(AddIntegerField(QStringLiteral("PersonDocumentLimitsIncOrderFinishDays"),
                             QStringLiteral("Наблюдать после завершения заказа"), {}, 0, kGenMaxInt),
             u"Если не указано или указано 0, то сроки документов проверяются вплоть до даты "
             u"завершения заказа этого клиента. Если указано 1, то контролируется и следующий "
             u"день после завершения заказа. И так далее."),
        21);
    FPersonDocumentLimitsIncOrderFinishDays->SetMeasure(LoadLocalizedString(sGenDays));
}

// Settings for work with the staff: shifts, presence in the program, the expected salary, task
// remarks and the plan with its thresholds. The plan fields and ShowPlanProgress are not tied to a
// module.
void TGenTable::CreateStaffFields()
{
    constexpr int kSchedule = 640, kSalary = 1048576;
    // By its caption this is a record of when the expense rules were last checked, and not a
    // preference. Setting it by hand would change which days count as already checked.
    FExpensesProcessingLastDate =
        Module(AddDateField(QStringLiteral("ExpensesProcessingLastDate"),
                            QStringLiteral("Последняя проверка правил расходов"), {}, true),
               560);
    // The start and finish of a shift are two independent times of day, and nothing here requires
    // the finish to be the later one, so a night shift from 20:00 to 8:00 can be entered. Code
    // that works out the length has to handle a finish that is earlier than the start.
    FEmployeeWorkScheduleDefaultStartTime =
        Module(AddTimeField(QStringLiteral("EmployeeWorkScheduleDefaultStartTime"),
                            QStringLiteral("Время начала смены по умолчанию")),
               kSchedule);
    FEmployeeWorkScheduleDefaultFinishTime =
        Module(AddTimeField(QStringLiteral("EmployeeWorkScheduleDefaultFinishTime"),
                            QStringLiteral("Время окончания смены по умолчанию")),
               kSchedule);
    FEmployeeWorkScheduleFullDayBackground =
        Module(AddBooleanField(QStringLiteral("EmployeeWorkScheduleFullDayBackground"),
                               QStringLiteral("Полностью выделять фон рабочего дня")),
               kSchedule);
    FInformUserOnline = Module(
        Hint(AddBooleanField(QStringLiteral("InformUserOnline"),
                             QStringLiteral("Отслеживать нахождение в сети")),
             u"Если эта опция включена, программма будет регулярно отправлять на сервер "
             u"уведомление, что пользователь находится в программе. Увидеть перечень активных "
             u"пользователей можно в окне чата."),
        1024);
    FEmployeeExpectedSalaryPeriod = Module(
        Hint(AddEnumField(QStringLiteral("EmployeeExpectedSalaryPeriod"),
                          QStringLiteral("Период расчета"), {foRequired}),
             u"Настройка используется для расчета и отображения сотруднику его ожидаемой "
             u"зарплаты. Учитываются все выполненные работы за указанный период, на которые еще "
             u"нет начислений."),
        kSalary);
    // The list goes from the shortest period to the longest, while the IDs are 2, 0 and 1, so a
    // zero value means the current month and not today. Only finished work that has no accrual yet
    // is counted.
    AddItems(FEmployeeExpectedSalaryPeriod,
             {{2, u"Сегодня"}, {0, u"Текущий месяц"}, {1, u"Весь период"}});
    FTaskFinishTemplates = Module(
        Hint(AddMemoField(QStringLiteral("TaskFinishTemplates"),
                          QStringLiteral("Замечания при завершении заданий")),
             u"Список замечаний для быстрой вставки исполнителем при завершении заданий. Каждое "
             u"на новой строке."),
        630);
    FShowPlanProgress = Hint(
        AddBooleanField(QStringLiteral("ShowPlanProgress"),
                        QStringLiteral("Показывать выполнение плана")),
        u"Для большей мотивации сотрудников можно задать план, выполнение которого зависит от "
        u"сотрудника. Прогресс выполнения плана отображается в статусной строке внизу главного "
        u"окна.");
    FPlanDescription = AddMemoField(QStringLiteral("PlanDescription"), QStringLiteral("Описание"));
    TTlmTable *persons = LinkedTable(this, QStringLiteral("Persons"));
    // Makes the four formula fields of the plan over the same Persons table. Since a formula can
    // depend on the employee, the current value and the thresholds may differ from person to
    // person.
    const auto plan = [&](const char *AName, const char16_t *ACaption, const char16_t *AHint) {
        return Hint(AddFormulaField(this, QString::fromLatin1(AName), QString::fromUtf16(ACaption),
                                    persons),
                    AHint);
    };
    FPlanPositionFormula =
        plan("PlanPositionFormula", u"Формула расчета текущего значения",
             u"Укажите формулу расчета текущего значения. Например, это может быть число "
             u"заказов, оформленных сотрудником за текущий месяц, или их общая стоимость. "
             u"Формула должна возвращать числовое значение.");
    // A plain number is a valid formula, so the same threshold for everybody is entered as, for
    // example, 100.
    FPlanLimit1Formula =
        plan("PlanLimit1Formula", u"Порог",
             u"Укажите числовой порог, который необходимо достичь сотрудникам, чтобы выполнить "
             u"план. Если целью является число заказов, можно указать константу, например, 100.");
    // The thresholds are meant to rise, for example 100, 150 and 200, and each comes into play
    // once the one before it is passed. The order is stated only in the hints. It cannot be
    // checked when the fields are made, because the values are known only after the formulas are
    // evaluated for an employee.
    FPlanLimit2Formula = plan("PlanLimit2Formula", u"Второй порог",
                              u"Здесь можно указать еще один порог, если первый порог уже "
                              u"преодолен. Значение должно быть больше первого порога.");
    FPlanLimit3Formula = plan("PlanLimit3Formula", u"Третий порог",
                              u"Здесь можно указать еще один порог, если второй порог уже "
                              u"преодолен. Значение должно быть больше второго порога.");
    FPlanDataType =
        AddEnumField(QStringLiteral("PlanDataType"), QStringLiteral("Тип данных"), {foRequired});
    // Tells how the numbers of the plan are to be read. The same 100 is a sum of money with 0, a
    // count with 1, a real number with 2 and a percentage with 3, so the formulas and this type
    // have to be chosen together.
    AddItems(FPlanDataType,
             {{0, u"Денежный"}, {1, u"Целое число"}, {2, u"Вещественное число"}, {3, u"Процент"}});
}

// Settings of the order scanner, which require one module throughout. QRCodeScannerValidating
// decides the mode: when it is on, a scan allows or refuses access, and when it is off, the
// scanner only finds the order. The blocking conditions below are separate options, so several of
// them can apply to one order.
void TGenTable::CreateQRCodeScannerFields()
{
    constexpr int kScanner = 41;
    FQRCodeScannerValidating = Module(
        Hint(AddBooleanField(QStringLiteral("QRCodeScannerValidating"),
                             QStringLiteral("Режим контроля")),
             u"При включении этой опции приложение будет работать в режиме проверки сканируемых "
             u"заказов: разрешение или запрет на получение доступа к товарам или услугам. Без "
             u"этой опции приложение работает просто в режиме поиска заказа по QR-коду."),
        kScanner);
    FQRCodeScannerDisableUnpayed =
        Module(AddBooleanField(QStringLiteral("QRCodeScannerDisableUnpayed"),
                               QStringLiteral("Блокировать неоплаченные заказы")),
               kScanner);
    FQRCodeScannerDisableByDate =
        Module(AddBooleanField(QStringLiteral("QRCodeScannerDisableByDate"),
                               QStringLiteral("Блокировать по дате исполнения")),
               kScanner);
    FQRCodeScannerDisableByTime =
        Module(AddBooleanField(QStringLiteral("QRCodeScannerDisableByTime"),
                               QStringLiteral("Блокировать по времени исполнения")),
               kScanner);
    // Makes a field for a number of minutes. Both intervals are counted from the start of the
    // order: with 15 before and 30 after, an order that starts at 12:00 is let through from 11:45
    // to 12:30. The second one does not refer to the end of the order.
    const auto minutes = [&](const char *AName, const char16_t *ACaption) {
        TTlmIntegerField *field =
            Module(AddIntegerField(QString::fromLatin1(AName), QString::fromUtf16(ACaption), {},
                                   kGenMinInt, kGenMaxInt),
                   kScanner);
        field->SetMeasure(QStringLiteral("мин."));
        return field;
    };
    FQRCodeScannerDisableMinutesBefore =
        minutes("QRCodeScannerDisableMinutesBefore", u"Разрешенный интервал до начала");
    FQRCodeScannerDisableMinutesAfter =
        minutes("QRCodeScannerDisableMinutesAfter", u"Разрешенный интервал после начала");
    // The Orders table may be absent, and then there is no table of marks either. The mark fields
    // are still created, with a null table to refer to, so the members below are filled in both
    // cases and the set of fields stays the same.
    TTlmTable *orders = LinkedTable(this, QStringLiteral("Orders"));
    TTlmTable *orderMarks = orders ? orders->MarksTable() : nullptr;
    // Makes a reference to an order mark under the scanner module and returns its ID part. The
    // three marks have different roles: the first blocks an order that carries it, the other two
    // name the mark to switch on and the mark to switch off.
    const auto mark = [&](const char *AName, const char16_t *ACaption) {
        const TLookupOrRef field = AddLookupOrRef(this, QString::fromLatin1(AName),
                                                  QString::fromUtf16(ACaption), {}, orderMarks);
        field.Cell->NeedModule(kScanner);
        return field.ID;
    };
    FQRCodeScannerDisableWithMark =
        mark("QRCodeScannerDisableWithMark", u"Блокировать заказы с меткой");
    FQRCodeScannerIncludeOrderMark = mark("QRCodeScannerIncludeOrderMark", u"Включать метку");
    FQRCodeScannerExcludeOrderMark = mark("QRCodeScannerExcludeOrderMark", u"Отключать метку");
    FQRCodeScannerSetOrderState = Module(AddEnumField(QStringLiteral("QRCodeScannerSetOrderState"),
                                                      QStringLiteral("Переводить заказ в статус")),
                                         kScanner);
    // The choices are taken from the State field of Orders instead of being listed again, so the
    // two cannot drift apart. That field must already have its items when this method runs.
    // Without the table, or if State is missing or is not an enum, the cast gives null and the
    // list stays empty.
    if (auto *state =
            orders ? dynamic_cast<TTlmEnumField *>(orders->FieldByName(QStringLiteral("State")))
                   : nullptr)
        FQRCodeScannerSetOrderState->Enum().Assign(state->Enum());
}

// Options for attached files and templates, and the key for requests from the web site. The two
// CreateFields calls add equal sets of fields, each under its own prefix, and fill two separate
// option objects.
void TGenTable::CreateFileFields()
{
    FUploadFilesOnAttach =
        Module(Hint(AddBooleanField(QStringLiteral("UploadFilesOnAttach"),
                                    QStringLiteral("Закачивать все файлы на сервер")),
                    u"Автоматически закачивать файлы на сервер при прикреплении к записям."),
               26);
    // Holds bare extensions separated by commas, without dots, such as "mp3,wmf,emf". Files of
    // these types are first written to a temporary copy, because the associated application needs
    // a file on disk to open.
    FShellViewFileExts =
        Hint(AddStringField(QStringLiteral("ShellViewFileExts"),
                            QStringLiteral("Для просмотра каких файлов вызывать ассоциированное "
                                           "приложение")),
             u"Укажите через запятую расширения файлов, для просмотра которых нужно вызывать "
             u"приложение, ассоциированное в операционной системе. При просмотре этих файлов будут "
             u"создаваться временные копии файлов. Например: mp3,wmf,emf.");
    FAttachedFilesOptions.CreateFields(this, QStringLiteral("AttachedFiles"));
    FTemplateFilesOptions.CreateFields(this, QStringLiteral("TemplateFiles"));
    // The same key stands in the booking code on the web site. A new value here has to be carried
    // over there as well, or the requests from the site will no longer match.
    FWebApiKey = Module(
        Hint(AddStringField(QStringLiteral("WebApiKey"), QStringLiteral("API-ключ")),
             u"Этот ключ используется для защиты от сторонних запросов на сервер к вашей базе "
             u"данных. При изменении ключа потребуется внести изменения в код бронирования на "
             u"вашем сайте (или снова встроить код бронирования). Если реализована собственная "
             u"интеграция сайта с программой, то потребуется передавать этот API-ключ."),
        1);
}

// Edits the record GenRecordID and does not append one, so that record must exist before the call.
// The update lock is taken outside the try block and is still held when Cancel runs after a
// failure. Edit also stands before the block: if it raises, there is no open edit to cancel.
void TGenTable::FillInitialRecords()
{
    TTableUpdateLock lock(this, true);
    Locate(GenRecordID);
    Edit();
    try {
        const QString caption = InitialRecordValues().DataBaseCaption;
        // An empty caption falls back to a default name in the program's language, "My Data Base"
        // or "Моя база данных", so a new database has a name to show at the login.
        FDataBaseCaption->SetValue(caption.isEmpty() ? LoadLocalizedString(sMyDataBase) : caption);
        // ID 1 selects the online service. The flag on the next line belongs with it: a new
        // database has no key of its own yet, so the developer's key is switched on.
        FPersonFillMethod->SetValue(1);
        FDaDataUseBrinmoorAPIKey->SetValue(true);
        Post();
    } catch (...) {
        // Leaves the edit state before the error goes on. Without this the record would stay open
        // for editing with some of the values set. The bare throw passes on the original exception
        // unchanged.
        Cancel();
        throw;
    }
}
