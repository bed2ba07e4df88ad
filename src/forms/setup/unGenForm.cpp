/*
 * Builds the edit form for the data base settings and moves values between its controls and two
 * stores, the TGenTable record and the general values table. Most rows are bound to table fields
 * through AddField; the remaining controls are made by hand, and ShowValues fills them,
 * CheckValues tests them and ApplyValues stores them when the edit form calls back. Build must
 * finish before those callbacks run, because it creates the controls they use. Pages and blocks
 * depend on enabled modules, so some controls may not exist. FShowing separates filling by the
 * program from changes by the user.
 */
#include "forms/setup/unGenForm.h"

#include "base/process/cuApplicationSession.h"
#include "base/process/cuLayerImageIndexes.h"
#include "base/values/cuLocalization.h"
#include "base/process/cuLog.h"
#include "base/process/cuSystemUtils.h"
#include "controls/widgets/baChromeTabs.h"
#include "controls/paint/baStyledPainter.h"
#include "controls/widgets/baComEdit.h"
#include "engine/fields/unTlmAddressFields.h"
#include "engine/fields/unTlmBlobFields.h"
#include "engine/fields/unTlmDateFields.h"
#include "engine/fields/unTlmFormulaField.h"
#include "engine/fields/unTlmNumberFields.h"
#include "engine/fields/unTlmRefFields.h"
#include "engine/fields/unTlmStringFields.h"
#include "engine/storage/unTlmDataBase.h"
#include "engine/tables/unTlmTableLocks.h"
#include "forms/grid/unGridCore.h"
#include "forms/grid/unGridSubForm.h"
#include "forms/records/unTunedFieldsForm.h"
#include "forms/setup/unFileCellsMetaForm.h"
#include "forms/setup/unGenFormRules.h"
#include "model/settings/unGenTable.h"
#include "model/settings/unGeneralValues.h"
#include "orders/tables/unOrdersTable.h"
#include "shell/dialogs/unPasswordForms.h"
#include "shell/dialogs/unYandexAuthForm.h"
#include "shell/unFieldRows.h"
#include "shell/unGlobal.h"

#include <QRegularExpressionValidator>

namespace
{

constexpr TLocalizedString sGenCaption{u"Data Base Administration",
                                       u"Администрирование базы данных"};
constexpr TLocalizedString sGenMain{u"Main", u"Основное"};
constexpr TLocalizedString sGenOrders{u"Orders", u"Заказы"};
constexpr TLocalizedString sGenClients{u"Clients", u"Клиенты"};
constexpr TLocalizedString sGenFiles{u"Files", u"Файлы"};
constexpr TLocalizedString sGenTemplates{u"Templates", u"Шаблоны"};
constexpr TLocalizedString sGenDaysMeasure{u"d.", u"сут."};
constexpr int kGenMinWidth = 1100;
constexpr int kGenLastPageImage = 169;
constexpr int kGenPriceLabelWidth = 180;

// The modules whose blocks the pages show.
constexpr int kGenModuleCashbox = 16;
constexpr int kGenModuleCashRegister = 17;
constexpr int kGenModuleDocumentsWatch = 21;
constexpr int kGenModuleFiles = 26;
constexpr int kGenModuleOwnCompanies = 40;
constexpr int kGenModuleQRCodeScanner = 41;
constexpr int kGenModulePersonalCashbox = 47;
constexpr int kGenModuleWorkSchedule = 640;
constexpr int kGenModuleChannelManager = 2048;
constexpr int kGenModuleInvoices = 16384;
constexpr int kGenModuleBankImport = 16385;
constexpr int kGenModuleProlong = 32775;
constexpr int kGenModuleClients = 16777216;

const QString kGenHours = QStringLiteral("часов");
const QString kGenDays = QStringLiteral("суток");

TGeneralValuesTable *GenValues()
{
    return GeneralValues();
}

// A table whose data base is not a TTlmDataBase counts as having no modules, so the optional pages
// and blocks are left out instead of failing.
bool GenModuleEnabled(TTlmTable *ATable, int ACode)
{
    auto *db = dynamic_cast<TTlmDataBase *>(ATable->DataBase());
    return db && db->ModuleEnabled(ACode);
}

// A null field adds no row and gives nullptr. GenVisibleWhile accepts that result, so callers can
// chain the two without testing for null in between.
TCustomWrap *GenRow(TCustomWrapContainer *AContainer, TTlmField *AField, TWrapOptions AOptions = {})
{
    return AField ? AddField(AContainer, AField, AOptions) : nullptr;
}

// A row added only while its field is active (its modules enabled).
TCustomWrap *GenActiveRow(TCustomWrapContainer *AContainer, TTlmField *AField,
                          TWrapOptions AOptions = {})
{
    return AField && AField->Active() ? AddField(AContainer, AField, AOptions) : nullptr;
}

// Does nothing when the row is missing or ACheck is not a check box; the row then simply has no
// condition. The type of the third argument picks the overload: true, false or no argument means a
// check box, an int such as 0 means a combo box. A combo box passed without a value would land
// here and be ignored.
void GenVisibleWhile(TCustomWrap *ARow, TCustomWrap *ACheck, bool AValue = true)
{
    if (auto *check = dynamic_cast<TCheckBoxWrap *>(ACheck); ARow && check)
        ARow->SetVisibleDependent(check, AValue);
}

void GenVisibleWhile(TCustomWrap *ARow, TCustomWrap *ACombo, int AValue)
{
    if (auto *combo = dynamic_cast<TComboBoxFixedWrap *>(ACombo); ARow && combo)
        ARow->SetVisibleDependent(combo, AValue);
}

// Only digits may be typed.
void GenNumbersOnly(TEditWrap *AWrap)
{
    // The pattern also matches the empty text, so the edit can be cleared. The edit is the
    // validator's parent and deletes it with itself.
    AWrap->Edit()->setValidator(new QRegularExpressionValidator(
        QRegularExpression(QStringLiteral("[0-9]*")), AWrap->Edit()));
    AWrap->Edit()->setAlignment(Qt::AlignRight);
}

} // namespace

TGenForm::TGenForm() = default;

// The grid sits on a panel inside the edit form, so it goes first and is told that it no longer
// shows. It is deleted at once, whereas deleteLater keeps the edit form until the event loop gets
// to it.
TGenForm::~TGenForm()
{
    if (FDaysGridSubForm) {
        FDaysGridSubForm->SetFormShowing(false);
        delete FDaysGridSubForm.data();
    }
    if (FEditForm)
        FEditForm->deleteLater();
}

// Returns nullptr until the callback in AddDaysTab has created the grid.
TGridSubForm *TGenForm::DaysGrid() const
{
    return FDaysGridSubForm;
}

// Change handler of the controls made by hand. While FShowing is above zero the values come from
// the program, and marking the form as changed then would make a freshly opened form look edited.
void TGenForm::CtrlChange()
{
    if (FShowing == 0 && FEditForm)
        FEditForm->SetChanged();
}

// FTable is set first because every page reads its fields. The callbacks given to Initialize use
// controls such as FPriceNumber and FTimeFrom without a null test, so they may run only after
// AddPages. User data tabs are added after the built-in pages. Each call creates a new edit form,
// so Build is meant for one call per object.
void TGenForm::Build(TGenTable *ATable)
{
    TWaitCursor wait;
    FTable = ATable;
    FEditForm = new TEditForm();
    FEditForm->Initialize(
        this, ATable, {}, [this](TEditForm *, bool) { ShowValues(); },
        [this](TEditForm *) { CheckValues(); }, [this](TEditForm *) { ApplyValues(); }, {}, {},
        TEditFormViewParams::Create(efoNoHistory));
    AddPages();
    FEditForm->AddUserDataFieldsTabs();
}

// The order of the calls is the order in which the tabs are added. Modules are asked here once, so
// one enabled later shows up only in a newly built form. A skipped page leaves its controls
// uncreated: without the invoices module there is no FNDS, and ShowValues and ApplyValues pass
// over its key.
void TGenForm::AddPages()
{
    AddMainPage();
    AddStartPage();
    AddMoneyPage();
    AddOrdersPage();
    AddPricesPage();
    AddDaysTab();
    if (GenModuleEnabled(FTable, kGenModuleCashbox))
        AddCashPage();
    if (GenModuleEnabled(FTable, kGenModuleInvoices))
        AddInvoicesPage();
    AddClientsPage();
    AddStaffPage();
    if (GenModuleEnabled(FTable, kGenModuleOwnCompanies))
        AddOwnCompaniesPage();
    if (GenModuleEnabled(FTable, kGenModuleQRCodeScanner))
        AddQRCodeScannerPage();
    AddFilesPage();
    AddLastPage();
}

void TGenForm::AddMainPage()
{
    // This page alone passes kGenMinWidth; the other pages pass 0 in that place.
    TWrapperDB *page =
        FEditForm->AddWrapper(LoadLocalizedString(sGenMain), -1, kGenMinWidth, true)->Wrapper;
    GenRow(page, FTable->DataBaseCaption(), TWrapOptions(woDescription) | woWidthFull);
    if (FTable->DataBaseImage())
        AddFieldAsImage(page, FTable->DataBaseImage(), TWrapOptions(woWidthFull) | woHeightFull);
}

void TGenForm::AddStartPage()
{
    TWrapperDB *page = FEditForm->AddWrapper(QStringLiteral("Старт"), -1, 0, true)->Wrapper;
    page->AddLabel(QStringLiteral("Настройки отображения заказов в разделе \"Старт\"."),
                   woWidthFull);
    GenRow(page, FTable->SummaryReservedMode());
    GenRow(page, FTable->SummaryFinishingMode());
}

void TGenForm::AddMoneyPage()
{
    TWrapperDB *page =
        FEditForm->AddWrapper(QStringLiteral("Денежные значения"), -1, 0, true)->Wrapper;
    TCustomWrap *custom = GenRow(page, FTable->UseCustomCurrencyString(), woDescription);
    TCustomWrap *text = GenRow(page, FTable->CustomCurrencyString());
    // AddField returns the general wrap type, so the width is set only if the row really is an
    // edit. The cast of a null row gives null and is skipped as well.
    if (auto *edit = dynamic_cast<TEditWrap *>(text))
        edit->SetWidth(70);
    GenVisibleWhile(text, custom);
    GenRow(page, FTable->HideCurrencyCents());
    page->AddLabel(QStringLiteral("Изменение указанных выше настроек будет действовать после "
                                  "перезапуска программы."),
                   woWidthFull);
    AddHeaderLabel(page, QStringLiteral("Печать макросов вида \"сумма прописью\""));
    GenRow(page, FTable->PrintCurrTextNoCurrName());
    GenRow(page, FTable->PrintCurrTextForceEmptyCents());
}

void TGenForm::AddOrdersPage()
{
    TWrapperDB *page =
        FEditForm->AddWrapper(LoadLocalizedString(sGenOrders), -1, 0, true)->Wrapper;
    page->AddStdButton(QStringLiteral("Рекомендуемые файлы в заказах..."),
                       [this](TCustomWrap *) { OrderFileCellsClick(); });
    AddHeaderLabel(page, QStringLiteral("Время заказов по умолчанию"));
    page->AddLabel(QStringLiteral("Укажите стандартное время начала и окончания заказов. Если не "
                                  "задано, то понимается как 12:00."),
                   woWidthFull);
    // The two times are not fields of the table. They live in the general values under
    // GenKeyTimeFrom and GenKeyTimeTo, which is why they need their own change handler and their
    // own lines in ShowValues and ApplyValues.
    FTimeFrom = AddTimeEdit(page, QString());
    page->AddLabel(QStringLiteral("–"), woContinuesRow);
    FTimeTo = AddTimeEdit(page, QString(), woContinuesRow);
    for (TEditWrap *time : {FTimeFrom, FTimeTo})
        time->OnChange = [this](TCustomWrap *) { CtrlChange(); };

    GenRow(page, FTable->OrdersDepositMode(), woDescription);
    GenRow(page, FTable->NewOrdersDateTo());
    GenRow(page, FTable->NewOrdersState());
    GenActiveRow(page, FTable->NewOrdersAutoProlong());
    GenActiveRow(page, FTable->NewOrdersProlongCalcMode(), woDescription);
    GenRow(page, FTable->NeedUpdateCalc());
    GenRow(page, FTable->SaveOrderOnPayment());
    GenRow(page, FTable->UpdateCalcKeepCurrentPrices(), woDescription);
    GenActiveRow(page, FTable->WarnEmptyPromouter());
    GenActiveRow(page, FTable->HourOrdersRoundMode());
    GenRow(page, FTable->DayOrdersRoundMode());
    GenActiveRow(page, FTable->CalcShowBarcode());

    AddHeaderLabel(page, QStringLiteral("Автоматическое аннулирование заказов"));
    // The field holds a list of machines, not a yes or no, so it cannot be a bound row. The check
    // box stands for this machine's entry in the list, and ShowValues and ApplyValues translate
    // between the two.
    if (FTable->AutoCancelTemporaryOrders()->Active()) {
        FAutoCancelTemporaryOrders = page->AddCheckBox(
            FTable->AutoCancelTemporaryOrders()->Caption(), {},
            QStringLiteral("Включите этот флаг для автоматического удаления (аннулирования) "
                           "заказов, которые были созданы на сайте, но срок их подтверждения "
                           "истек.\r\n\r\nВнимание! Настройка задается отдельно для каждого "
                           "компьютера организации. Рекомендуется включить флаг только на одном "
                           "компьютере (обычно, компьютер администратора)."));
        FAutoCancelTemporaryOrders->OnClick = [this](TCustomWrap *) { CtrlChange(); };
    }
    GenRow(page, FTable->CancelTemporaryOrdersMinutes());
    GenRow(page, FTable->CancelTemporaryOrdersMethod());

    // The module test encloses the heading together with its rows, so a disabled module does not
    // leave a heading with nothing under it. The blocks below follow the same pattern.
    if (GenModuleEnabled(FTable, kGenModuleProlong)) {
        AddHeaderLabel(page, QStringLiteral("Автоматическое продление заказов"));
        GenRow(page, FTable->AutoProlongFinishBuffer(), woDescription);
        GenRow(page, FTable->OrdersProlongAfterTime(), woDescription);
    }
    if (GenModuleEnabled(FTable, kGenModuleCashRegister)) {
        AddHeaderLabel(page, QStringLiteral("Кассовый аппарат"));
        GenRow(page, FTable->OrdersCashRegisterCheckOnPay());
        GenRow(page, FTable->CashRegisterReceiptCustomNames(), woDescription);
    }
    if (GenModuleEnabled(FTable, kGenModuleChannelManager)) {
        AddHeaderLabel(page, QStringLiteral("Канал-менеджер"));
        TCustomWrap *all = GenRow(page, FTable->TravelLineLockAll(), woDescription);
        // The false turns the condition round: the hours and payment rows matter only while the
        // option to lock everything is unchecked.
        GenVisibleWhile(GenRow(page, FTable->TravelLineLockHours(), woDescription), all, false);
        GenVisibleWhile(GenRow(page, FTable->TravelLineLockPayed(), woDescription), all, false);
    }
    if (FTable->OrdersReplaceFictiveCreators()->Active()) {
        AddHeaderLabel(page, QStringLiteral("Дополнительно"));
        AddRefsFieldAsEdit(page, FTable->OrdersReplaceFictiveCreators(),
                           TWrapOptions(woDescription) | woWidthFull);
    }
}

void TGenForm::AddPricesPage()
{
    TWrapperDB *page = FEditForm->AddWrapper(QStringLiteral("Прайсы"), -1, 0, true)->Wrapper;
    FPriceNumber = page->AddComboBoxFixed(QStringLiteral("Прайс в новых заказах по умолчанию"));
    FPriceNumber->SetWidth(300);
    QStringList captions;
    // FPriceNumberIDs runs parallel to the combo items and must be filled in the same loop,
    // because an item index is not a price ID. With all six items present index 0 is ID -1 and
    // index 1 is ID 0; if the enum had no item 0, index 1 would be ID 2.
    FPriceNumberIDs.clear();
    TTlmEnumField *prices = Orders() ? Orders()->PriceNumber() : nullptr;
    for (int id : {-1, 0, 2, 3, 4, 5})
        if (TEnumItem *item = prices ? prices->Enum().ItemByID(id) : nullptr) {
            captions << item->Caption();
            FPriceNumberIDs << id;
        }
    FPriceNumber->SetItems(captions);
    FPriceNumber->OnChange = [this](TCustomWrap *) { CtrlChange(); };
    // The caption speaks of deleting positions while the member and its key speak of keeping them.
    // The stored value is therefore not to be read as the check state directly:
    // GenKeepCalcItemsChecked and GenKeepCalcItemsStored translate it in each direction.
    FKeepCalcItems = page->AddCheckBox(
        QStringLiteral("Удалять основные позиции расчета при переключении в ручной расчет"));
    FKeepCalcItems->SetChecked(true);
    FKeepCalcItems->OnClick = [this](TCustomWrap *) { CtrlChange(); };
    AddHeaderLabel(page, QStringLiteral("Наименования"));
    for (int i = 0; i < 5; ++i) {
        // Position i ties together GenPriceNumbers[i], GenPriceNameKey(i) and FPriceNames[i]. The
        // label uses the initial caption, so a renamed price can still be recognised next to its
        // edit.
        TEnumItem *item = prices ? prices->Enum().ItemByID(GenPriceNumbers[i]) : nullptr;
        TEditWrap *name = page->AddEdit(item ? item->InitialCaption() : QString(), woPrefixLabel);
        name->SetPreLabelMinWidth(kGenPriceLabelWidth);
        name->SetWidth(300);
        name->OnChange = [this](TCustomWrap *) { CtrlChange(); };
        FPriceNames[i] = name;
    }
}

void TGenForm::AddDaysTab()
{
    FDaysTab = FEditForm->AddTab(QStringLiteral("Даты"), -1, 0, [this](TEditFormTabObject *ATab) {
        // Guards against a second grid when the callback runs again. Without a DaysTable nothing
        // is created and FDaysGridSubForm stays empty, so a later call can still build the grid.
        if (FDaysGridSubForm || !DaysTable)
            return;
        auto *grid = new TGridSubForm(ATab->Panel);
        FDaysGridSubForm = grid;
        grid->Core().Initialize(DaysTable, TGridFormOptions(gfoNoHorzLinesForGroupedSort));
        grid->setWindowTitle(FEditForm->GetTabCaption(ATab));
        FEditForm->InitTabFormMargins(grid);
        grid->show();
        // The grid is marked as showing only once it has its table, margins and visibility; the
        // destructor clears the mark before deleting it.
        grid->SetFormShowing(true);
    });
}

void TGenForm::AddCashPage()
{
    TWrapperDB *page = FEditForm->AddWrapper(QStringLiteral("Касса"), -1, 0, true)->Wrapper;
    GenRow(page, FTable->DefaultCashMode());
    GenRow(page, FTable->LockCashMode());
    if (GenModuleEnabled(FTable, kGenModulePersonalCashbox)) {
        AddHeaderLabel(page, QStringLiteral("Личные кассы клиентов"));
        GenRow(page, FTable->AllowNegativeBalance());
    }
    if (GenModuleEnabled(FTable, kGenModuleBankImport)) {
        AddHeaderLabel(page, QStringLiteral("Импорт реестра платежей из 1С"));
        GenRow(page, FTable->ImportPaymentsFromBankDateMode());
        AddHeaderLabel(page, QStringLiteral("Импорт в Кассу"));
        GenRow(page, FTable->ImportPaymentsFromBankMasks(), woDescription);
        GenRow(page, FTable->ImportPaymentsFromBankIgnores(), woDescription);
        GenRow(page, FTable->ImportPaymentsFromBankOperation());
        GenRow(page, FTable->ImportPaymentsFromBankSubtype());
        // The activity of the ignores field decides for the whole budget block, including the
        // operation and subtype rows, which are not tested on their own.
        if (FTable->ImportPaymentsFromBankBudgetIgnores()->Active()) {
            AddHeaderLabel(page, QStringLiteral("Импорт в Бюджет"));
            GenRow(page, FTable->ImportPaymentsFromBankBudgetIgnores(), woDescription);
            GenRow(page, FTable->ImportPaymentsFromBankBudgetOperation());
            GenRow(page, FTable->ImportPaymentsFromBankBudgetSubtype());
        }
    }
    if (FTable->SalaryFund()->Active()) {
        AddHeaderLabel(page, QStringLiteral("Зарплата"));
        GenRow(page, FTable->SalaryFund());
    }
    if (FTable->PartnerCalcsFund()->Active()) {
        AddHeaderLabel(page, QStringLiteral("Расчеты с партнерами"));
        GenRow(page, FTable->PartnerCalcsFund());
    }
}

void TGenForm::AddInvoicesPage()
{
    TWrapperDB *page = FEditForm->AddWrapper(QStringLiteral("Счета"), -1, 0, true)->Wrapper;
    // Kept under GenKeyVAT in the general values instead of a table field, hence the handler set
    // by hand. ApplyValues stores the text as typed, without the spaces around it.
    FNDS = page->AddEdit(QStringLiteral("НДС при выставлении счетов"), {}, QStringLiteral("%"));
    FNDS->SetWidth(70);
    FNDS->Edit()->setAlignment(Qt::AlignRight);
    FNDS->OnChange = [this](TCustomWrap *) { CtrlChange(); };
    AddHeaderLabel(page, QStringLiteral("Автоматическая генерация номера счета"));
    GenRow(page, FTable->InvoiceNumber(), woDescription);
    GenRow(page, FTable->InvoiceNumberForPayer());
}

void TGenForm::AddClientsPage()
{
    TWrapperDB *page =
        FEditForm->AddWrapper(LoadLocalizedString(sGenClients), -1, 0, true)->Wrapper;
    page->AddStdButton(QStringLiteral("Рекомендуемые файлы в клиентах..."),
                       [this](TCustomWrap *) { ClientFileCellsClick(); });
    GenActiveRow(page, FTable->ClientsWarnPersonalDataAgreement());
    if (FTable->BirthdayProcessing()->Active()) {
        // Works like the check box for automatic cancelling: it shows whether this machine is in
        // the list kept by the field, so it can differ between computers that share the data base.
        FBirthdayProcessing = page->AddCheckBox(
            FTable->BirthdayProcessing()->Caption(), {},
            QStringLiteral("При наступлении дня рождения клиента будет вызвано соответствующее "
                           "событие.\r\n\r\nВнимание! Настройка задается отдельно для каждого "
                           "компьютера организации. Рекомендуется включить флаг только на одном "
                           "компьютере (обычно, компьютер администратора)."));
        FBirthdayProcessing->OnClick = [this](TCustomWrap *) { CtrlChange(); };
    }
    GenRow(page, FTable->ClientsNameNoFirstCaps());
    if (GenModuleEnabled(FTable, kGenModuleClients)) {
        AddHeaderLabel(page, QStringLiteral("Значения по умолчанию для новых клиентов"));
        GenRow(page, FTable->NewClientsPhoneFormat());
        GenRow(page, FTable->NewClientsPersonalDataAgreement());
        // Adds one address as a label and a single line of country, region and city. A missing
        // address group adds nothing, not even its label.
        const auto address = [&](const QString &ACaption, TTlmAddressFields *AAddress) {
            if (!AAddress)
                return;
            page->AddLabel(ACaption, woWidthFull);
            GenRow(page, AAddress->Country());
            GenRow(page, AAddress->Region(), woContinuesRow);
            GenRow(page, AAddress->City(), woContinuesRow);
        };
        address(QStringLiteral("Адрес регистрации"), FTable->NewClientsYAddr());
        address(QStringLiteral("Фактический адрес"), FTable->NewClientsLAddr());
        page->AddLabel(QStringLiteral("Паспорт"), woWidthFull);
        GenRow(page, FTable->NewClientsPassportKind());
        GenRow(page, FTable->NewClientsNationality());
    }
    AddHeaderLabel(page, QStringLiteral("Помощь в заполнении полей"));
    TCustomWrap *method = GenRow(page, FTable->PersonFillMethod());
    TCustomWrap *brinmoor = GenRow(page, FTable->DaDataUseBrinmoorAPIKey());
    TCustomWrap *own = GenRow(page, FTable->DaDataOwnAPIKey(), woContinuesRow);
    // Both rows need the fill method with value 1. The own key row has a second condition: it also
    // needs the check box beside it to be unchecked, so a key can be entered only when it would be
    // used.
    GenVisibleWhile(brinmoor, method, 1);
    GenVisibleWhile(own, method, 1);
    GenVisibleWhile(own, brinmoor, false);

    AddHeaderLabel(page, QStringLiteral("Скидки клиентам"));
    page->AddLabel(QStringLiteral("Скидка клиента автоматически рассчитывается, используя "
                                  "следующие правила, и отображается в новом создаваемом заказе. "
                                  "Скидка зависит от суммарного времени всех прошлых заказов "
                                  "клиента."),
                   woWidthFull);
    for (int rule = 0; rule < 2; ++rule) {
        TEditWrap *hours = page->AddEdit(QStringLiteral("От"), woPrefixLabel);
        hours->SetWidth(70);
        GenNumbersOnly(hours);
        TComboBoxFixedWrap *unit = page->AddComboBoxFixed(QString(), woContinuesRow);
        // Index 0 is hours and index 1 is days. ShowValues and ApplyValues rely on these
        // positions, so the order here cannot change alone.
        unit->SetItems({kGenHours, kGenDays});
        unit->SetItemIndex(1);
        unit->SetWidth(100);
        TEditWrap *discount = page->AddEdit(QStringLiteral("скидка"),
                                            TWrapOptions(woPrefixLabel) | woContinuesRow,
                                            QStringLiteral("%"));
        discount->SetWidth(60);
        GenNumbersOnly(discount);
        // The casts give the list one element type; without them two edits and a combo box have no
        // common type from which the loop could deduce it.
        for (TCustomEditWrap *wrap : {static_cast<TCustomEditWrap *>(hours),
                                      static_cast<TCustomEditWrap *>(unit),
                                      static_cast<TCustomEditWrap *>(discount)})
            wrap->OnChange = [this](TCustomWrap *) { CtrlChange(); };
        // The index is the rule number, which also selects the keys in ShowValues and ApplyValues:
        // position 0 uses GenKeyDiscountHours1 and GenKeyDiscount1, position 1 the keys ending in
        // 2.
        FDiscountHours[rule] = hours;
        FDiscountUnit[rule] = unit;
        FDiscount[rule] = discount;
    }

    if (GenModuleEnabled(FTable, kGenModuleDocumentsWatch)) {
        AddHeaderLabel(page, QStringLiteral("Контроль сроков действия документов"));
        // Unlike the discount edits, this one has no digit validator. Its text is tested in
        // CheckValues before it is stored.
        FPersonDocumentLimitsWatchDays = page->AddEdit(
            QStringLiteral("За какой период предупреждать об окончании срока действия документов "
                           "сотрудников и актуальных клиентов "),
            {}, LoadLocalizedString(sGenDaysMeasure));
        FPersonDocumentLimitsWatchDays->SetWidth(70);
        FPersonDocumentLimitsWatchDays->Edit()->setAlignment(Qt::AlignRight);
        FPersonDocumentLimitsWatchDays->OnChange = [this](TCustomWrap *) { CtrlChange(); };
        GenActiveRow(page, FTable->PersonDocumentLimitsIncOrderFinishDays(), woDescription);
    }
}

void TGenForm::AddStaffPage()
{
    TWrapperDB *page = FEditForm->AddWrapper(QStringLiteral("Персонал"), -1, 0, true)->Wrapper;
    GenActiveRow(page, FTable->InformUserOnline(), woDescription);
    if (GenModuleEnabled(FTable, kGenModuleWorkSchedule)) {
        AddHeaderLabel(page, QStringLiteral("График работы персонала"));
        GenRow(page, FTable->EmployeeWorkScheduleDefaultStartTime());
        GenRow(page, FTable->EmployeeWorkScheduleDefaultFinishTime());
        GenRow(page, FTable->EmployeeWorkScheduleFullDayBackground());
    }
    if (FTable->TaskFinishTemplates()->Active()) {
        AddHeaderLabel(page, QStringLiteral("Задания"));
        GenRow(page, FTable->TaskFinishTemplates(), woDescription);
    }
    if (FTable->EmployeeExpectedSalaryPeriod()->Active()) {
        AddHeaderLabel(page, QStringLiteral("Отображение зарплаты"));
        GenRow(page, FTable->EmployeeExpectedSalaryPeriod(), woDescription);
    }
    AddHeaderLabel(page, QStringLiteral("Мотивация сотрудников"));
    TCustomWrap *show = GenRow(page, FTable->ShowPlanProgress(), woDescription);
    GenVisibleWhile(GenRow(page, FTable->PlanDescription()), show);
    GenVisibleWhile(GenRow(page, FTable->PlanPositionFormula(), woDescription), show);
    GenVisibleWhile(GenRow(page, FTable->PlanLimit1Formula(), woDescription), show);
    // The second and third limits are placed inside the expander, so one condition on the expander
    // covers both. The first limit stays outside and carries its own.
    TExpandWrap *more =
        AddExpand(page, QStringLiteral("Указать дополнительные пороги"), woHideExpanderOnExpand);
    GenVisibleWhile(more, show);
    GenRow(more, FTable->PlanLimit2Formula(), woDescription);
    GenRow(more, FTable->PlanLimit3Formula(), woDescription);
    GenVisibleWhile(GenRow(page, FTable->PlanDataType()), show);
}

void TGenForm::AddOwnCompaniesPage()
{
    TWrapperDB *page =
        FEditForm->AddWrapper(QStringLiteral("Собственные организации"), -1, 0, true)->Wrapper;
    GenRow(page, FTable->DefaultOwnCompany(), TWrapOptions(woDescription) | woWidthFull);
    GenRow(page, FTable->AskOwnCompany(), woDescription);
}

void TGenForm::AddQRCodeScannerPage()
{
    TWrapperDB *page =
        FEditForm->AddWrapper(QStringLiteral("Сканер QR-кода"), -1, 0, true)->Wrapper;
    page->AddLabel(QStringLiteral("Следующие настройки используются в мобильном приложении "
                                  "Tellomar в режиме сканирования QR-кодов заказов."),
                   woWidthFull);
    AddHeaderLabel(page, QStringLiteral("Контроль при сканировании"));
    TCustomWrap *validating = GenRow(page, FTable->QRCodeScannerValidating(), woDescription);
    TCustomWrap *unpaid = GenRow(page, FTable->QRCodeScannerDisableUnpayed());
    TCustomWrap *byDate = GenRow(page, FTable->QRCodeScannerDisableByDate());
    TCustomWrap *byTime = GenRow(page, FTable->QRCodeScannerDisableByTime());
    TCustomWrap *before = GenRow(page, FTable->QRCodeScannerDisableMinutesBefore());
    TCustomWrap *after = GenRow(page, FTable->QRCodeScannerDisableMinutesAfter());
    TCustomWrap *mark = GenRow(page, FTable->QRCodeScannerDisableWithMark(), woWidthFull);
    // The conditions build up in three steps. All six rows need validating; the time row and both
    // minute rows also need the date check; the minute rows need the time check as well. The
    // minutes before, for example, depend on three check boxes, so they disappear when any one of
    // them is cleared.
    for (TCustomWrap *row : {unpaid, byDate, byTime, before, after, mark})
        GenVisibleWhile(row, validating);
    for (TCustomWrap *row : {byTime, before, after})
        GenVisibleWhile(row, byDate);
    for (TCustomWrap *row : {before, after})
        GenVisibleWhile(row, byTime);
    AddHeaderLabel(page, QStringLiteral("Действия при сканировании"));
    GenRow(page, FTable->QRCodeScannerIncludeOrderMark(), woWidthFull);
    GenRow(page, FTable->QRCodeScannerExcludeOrderMark(), woWidthFull);
    GenRow(page, FTable->QRCodeScannerSetOrderState());
}

void TGenForm::AddFilesPage()
{
    TWrapperDB *page =
        FEditForm->AddWrapper(LoadLocalizedString(sGenFiles), -1, 0, true)->Wrapper;
    GenRow(page, FTable->ShellViewFileExts(), TWrapOptions(woDescription) | woWidthFull);
    // The extensions row stays without the files module; all that follows needs it. The password
    // edits are then never created, which RefreshPasswords allows for.
    if (!GenModuleEnabled(FTable, kGenModuleFiles))
        return;
    GenActiveRow(page, FTable->UploadFilesOnAttach(), woDescription);
    AddFilesOptionsRows(page, QStringLiteral("Файлы, прикрепленные к записям"),
                        FTable->AttachedFilesOptions(), FAttachedFilesFTPPassword,
                        [this] { SetAttachedFilesPasswordClick(); });
    AddFilesOptionsRows(page, LoadLocalizedString(sGenTemplates), FTable->TemplateFilesOptions(),
                        FTemplateFilesFTPPassword, [this] { SetTemplateFilesPasswordClick(); });
}

// Shared by attached files and templates. APasswordEdit is an output: the new edit is stored in
// the caller's member so that RefreshPasswords can reach it later.
void TGenForm::AddFilesOptionsRows(TWrapperDB *APage, const QString &ACaption,
                                   const TFilesOptions &AOptions, TEditWrap *&APasswordEdit,
                                   const std::function<void()> &ASetPassword)
{
    AddHeaderLabel(APage, ACaption);
    GenRow(APage, AOptions.StoreMode, TWrapOptions(woDescription) | woWidthHalf);
    TCustomWrap *active = GenRow(APage, AOptions.Storage.ExternalServerActive);
    TCustomWrap *service = GenRow(APage, AOptions.Storage.Service);
    GenVisibleWhile(service, active);
    const TExternalFileServerFTP &ftp = AOptions.Storage.FTP;
    QList<TCustomWrap *> ftpRows;
    ftpRows << GenRow(APage, ftp.Host) << GenRow(APage, ftp.UserName);
    APasswordEdit = APage->AddEdit(ftp.Password->Caption(), woContinuesRow);
    APasswordEdit->SetWidth(120);
    // The edit only displays a mask. The password itself is kept in a string member and is changed
    // through the button, so the mask can never be stored as a password by typing over it.
    APasswordEdit->SetReadOnly(true);
    ftpRows << APasswordEdit;
    // The lambda captures ASetPassword by value. The parameter is a reference to a temporary of
    // the caller, which is gone long before the button can be pressed.
    ftpRows << AddButton(APage, QStringLiteral("Установить пароль..."), -1,
                         Global() ? Global()->StdButtonPainter : nullptr, QString(), QString(),
                         TWrapOptions(woContinuesRow) | woTopIndentLabelsHeight,
                         [ASetPassword](QObject *) { ASetPassword(); });
    ftpRows << GenRow(APage, ftp.Dir, woDescription) << GenRow(APage, ftp.PassiveMode);
    TCustomWrap *encode = GenRow(APage, ftp.EncodeMode);
    ftpRows << encode;
    TCustomWrap *codePage = GenRow(APage, ftp.EncodeCodePage, woContinuesRow);
    TCustomWrap *charset = GenRow(APage, ftp.EncodeCharset, woContinuesRow);
    ftpRows << codePage << charset;
    // These conditions come on top of the two given to every FTP row below. The code page needs
    // encode mode 2 and the charset mode 4, so at most one of them is visible at a time.
    GenVisibleWhile(codePage, encode, 2);
    GenVisibleWhile(charset, encode, 4);
    // Service value 0 shows the FTP rows and value 3 the Yandex Disk rows further down; both
    // groups also need the external server switched on. Rows that GenRow did not create are null
    // entries here and are ignored. as_const keeps the loop from detaching the list.
    for (TCustomWrap *row : std::as_const(ftpRows)) {
        GenVisibleWhile(row, active);
        GenVisibleWhile(row, service, 0);
    }
    const TExternalFileServerYandexDisk &disk = AOptions.Storage.YandexDisk;
    TCustomWrap *token = GenRow(APage, disk.Token, woWidthHalf);
    TCustomWrap *path = GenRow(APage, disk.Path, woWidthThird);
    for (TCustomWrap *row : {token, path}) {
        GenVisibleWhile(row, active);
        GenVisibleWhile(row, service, 3);
    }
    if (auto *tokenEdit = dynamic_cast<TEditWrap *>(token)) {
        TComEdit *edit = tokenEdit->Edit();
        edit->SetEditKind(ekEllipsis);
        // The handler belongs to the edit whose pointer it captures, so the pointer is valid
        // whenever the button fires. CtrlChange is called explicitly after the token is put in; a
        // cancelled dialog leaves the old token and does not mark the form.
        edit->OnButtonClick = [this, edit](TCustomComEdit *) {
            QString value;
            if (YandexAuthFormExecute(value)) {
                edit->setText(value);
                CtrlChange();
            }
        };
    }
}

void TGenForm::AddLastPage()
{
    TWrapperDB *page =
        FEditForm->AddWrapper(QStringLiteral("Дополнительно"), StyleDependentImageIndex(kGenLastPageImage), 0, true)
            ->Wrapper;
    // Opens the field registry on the table itself. Its outcome is not looked at here and the form
    // is not marked as changed.
    page->AddStdButton(QStringLiteral("Реестр глобальных полей..."), [this](TCustomWrap *) {
        TunedFieldsFormExecute(QStringLiteral("Реестр полей"), QString(), FTable);
    });
    GenRow(page, FTable->AppCheckNewVersion(), woDescription);
}

// ---------------------------------------------------------------- commands

void TGenForm::OrderFileCellsClick()
{
    // The dialog changes FOrderFileCells only on OK, and the table is not touched until
    // ApplyValues. Leaving the form without saving therefore drops the edit.
    if (FileCellsMetaFormExecute(QStringLiteral("Рекомендуемые файлы в заказах"),
                                 FOrderFileCells))
        CtrlChange();
}

void TGenForm::ClientFileCellsClick()
{
    if (FileCellsMetaFormExecute(QStringLiteral("Рекомендуемые файлы в клиентах"),
                                 FClientFileCells))
        CtrlChange();
}

void TGenForm::SetAttachedFilesPasswordClick()
{
    QString password;
    // A cancelled dialog returns before anything is assigned, so the previous password stays.
    if (!SetPasswordFormExecute(password))
        return;
    FAttachedFilesFTPPasswordString = password;
    RefreshPasswords();
    CtrlChange();
}

void TGenForm::SetTemplateFilesPasswordClick()
{
    QString password;
    if (!SetPasswordFormExecute(password))
        return;
    // The string has to be replaced before RefreshPasswords, which builds the mask from it; the
    // order is the same as for attached files.
    FTemplateFilesFTPPasswordString = password;
    RefreshPasswords();
    CtrlChange();
}

// Puts the masks of both password strings into their edits. It raises FShowing itself because it
// is also called outside ShowValues, where setting an edit could otherwise count as a user change.
// A counter instead of a flag lets such sections nest.
void TGenForm::RefreshPasswords()
{
    ++FShowing;
    if (FAttachedFilesFTPPassword)
        FAttachedFilesFTPPassword->SetValue(GenPasswordMask(FAttachedFilesFTPPasswordString));
    if (FTemplateFilesFTPPassword)
        FTemplateFilesFTPPassword->SetValue(GenPasswordMask(FTemplateFilesFTPPasswordString));
    --FShowing;
}

// ---------------------------------------------------------------- values

void TGenForm::ShowValues()
{
    // Every assignment up to the matching decrement would otherwise reach CtrlChange through the
    // change handlers and mark the form.
    ++FShowing;
    TGeneralValuesTable *values = GenValues();
    const QString machine = ApplicationSession()->MachineID();
    if (FNDS)
        FNDS->SetValue(values->GetValues(GenKeyVAT));
    if (FPersonDocumentLimitsWatchDays)
        FPersonDocumentLimitsWatchDays->SetValue(
            GenWatchDaysShown(values->GetValues(GenKeyWatchDays)));
    {
        TTableReadLock lock(FTable);
        // Field values are those of the table's current record, so the table is placed on the
        // form's record first. The read lock covers the move and all reads after it, and it ends
        // with the block, before the controls fed from the general values are filled.
        FTable->Locate(FEditForm->RecordID());
        if (FBirthdayProcessing)
            FBirthdayProcessing->SetChecked(
                GenMachineListContains(FTable->BirthdayProcessing()->Value(), machine));
        if (FAutoCancelTemporaryOrders)
            FAutoCancelTemporaryOrders->SetChecked(
                GenMachineListContains(FTable->AutoCancelTemporaryOrders()->Value(), machine));
        FOrderFileCells.SetAsText(FTable->OrderFileCells()->Value());
        FClientFileCells.SetAsText(FTable->ClientFileCells()->Value());
        // The passwords are loaded even if the files page has no password edits. ApplyValues
        // writes both strings back without a test, so skipping this would overwrite stored
        // passwords with empty ones.
        FAttachedFilesFTPPasswordString =
            FTable->AttachedFilesOptions().Storage.FTP.Password->Value();
        FTemplateFilesFTPPasswordString =
            FTable->TemplateFilesOptions().Storage.FTP.Password->Value();
    }
    // Goes from the stored text to a price ID and from there to its position in the combo. An ID
    // that is not in the list gives -1, which selects nothing.
    FPriceNumber->SetItemIndex(
        int(FPriceNumberIDs.indexOf(GenPriceNumberShown(values->GetValues(GenKeyPriceNumber)))));
    FKeepCalcItems->SetChecked(GenKeepCalcItemsChecked(values->GetValues(GenKeyKeepCalcItems)));
    TTlmEnumField *prices = Orders() ? Orders()->PriceNumber() : nullptr;
    for (int i = 0; i < 5; ++i) {
        // An empty stored name falls back to the enum's current caption, so the edit shows the
        // name in use. If the orders table or the item is missing, the edit stays empty.
        QString name = values->GetValues(GenPriceNameKey(i));
        if (name.isEmpty())
            if (TEnumItem *item = prices ? prices->Enum().ItemByID(GenPriceNumbers[i]) : nullptr)
                name = item->Caption();
        FPriceNames[i]->SetValue(name);
    }
    FTimeFrom->SetValue(values->GetValues(GenKeyTimeFrom));
    FTimeTo->SetValue(values->GetValues(GenKeyTimeTo));
    const QString thresholds[2] = {GenKeyDiscountHours1, GenKeyDiscountHours2};
    const QString percents[2] = {GenKeyDiscount1, GenKeyDiscount2};
    for (int rule = 0; rule < 2; ++rule) {
        // One stored text carries both the number and its unit. It is split here into the edit
        // text and the Days flag, which selects item 1 for days and item 0 for hours.
        const TGenDiscountRule shown = GenDiscountRuleShown(values->GetValues(thresholds[rule]));
        FDiscountHours[rule]->SetValue(shown.Text);
        FDiscountUnit[rule]->SetItemIndex(shown.Days ? 1 : 0);
        FDiscount[rule]->SetValue(values->GetValues(percents[rule]));
    }
    --FShowing;
    // Runs after the strings were loaded under the lock, and guards its own assignments, so it can
    // stand after the decrement.
    RefreshPasswords();
}

// Called by the edit form as its check step. Nothing is returned, so a refused value can be
// reported only by an exception from GenCheckWatchDays. Without the documents module the edit does
// not exist and there is nothing to check.
void TGenForm::CheckValues()
{
    if (FPersonDocumentLimitsWatchDays)
        GenCheckWatchDays(FPersonDocumentLimitsWatchDays->Value());
}

void TGenForm::ApplyValues()
{
    TGeneralValuesTable *values = GenValues();
    const QString machine = ApplicationSession()->MachineID();
    // Held to the end of the function, so all the general values below are written under one lock.
    TTableUpdateLock lock(values, false);
    if (FNDS)
        values->SetValues(GenKeyVAT, FNDS->Value().trimmed());
    if (FPersonDocumentLimitsWatchDays)
        values->SetValues(GenKeyWatchDays, FPersonDocumentLimitsWatchDays->Value());
    // The current list goes in together with this machine's ID and the check state, and the
    // changed list is stored. Writing the bare check state would lose what the field holds for
    // other machines.
    if (FBirthdayProcessing)
        FTable->BirthdayProcessing()->SetValue(GenMachineListChanged(
            FTable->BirthdayProcessing()->Value(), machine, FBirthdayProcessing->Checked()));
    // Turns the combo position back into a price ID. With nothing selected the index is -1, which
    // is outside the list, so value() gives the default 0.
    const int price = FPriceNumberIDs.value(FPriceNumber->ItemIndex(), 0);
    values->SetValues(GenKeyPriceNumber, GenPriceNumberStored(price));
    values->SetValues(GenKeyKeepCalcItems, GenKeepCalcItemsStored(FKeepCalcItems->Checked()));
    for (int i = 0; i < 5; ++i)
        values->SetValues(GenPriceNameKey(i), FPriceNames[i]->Value().trimmed());
    // A masked edit can hold mask characters when nothing was typed, so emptiness is tested with
    // IsMaskEditEmpty and not on the text. An untouched edit is stored as an empty string, the
    // case the label on the orders page describes as 12:00.
    for (auto [key, edit] : {std::pair{GenKeyTimeFrom, FTimeFrom}, std::pair{GenKeyTimeTo, FTimeTo}})
        values->SetValues(key, IsMaskEditEmpty(edit->Edit()) ? QString()
                                                              : GenTimeStored(edit->Value()));
    const QString thresholds[2] = {GenKeyDiscountHours1, GenKeyDiscountHours2};
    const QString percents[2] = {GenKeyDiscount1, GenKeyDiscount2};
    for (int rule = 0; rule < 2; ++rule) {
        // Joins the number and its unit into the one text that GenDiscountRuleShown takes apart
        // again. The comparison with 1 must match the order of the unit items, where 1 is days.
        values->SetValues(thresholds[rule],
                          GenDiscountRuleStored(FDiscountHours[rule]->Value(),
                                                FDiscountUnit[rule]->ItemIndex() == 1));
        values->SetValues(percents[rule], GenIntegerOrEmpty(FDiscount[rule]->Value()));
    }
    if (FAutoCancelTemporaryOrders)
        FTable->AutoCancelTemporaryOrders()->SetValue(
            GenMachineListChanged(FTable->AutoCancelTemporaryOrders()->Value(), machine,
                                  FAutoCancelTemporaryOrders->Checked()));
    FTable->OrderFileCells()->SetValue(FOrderFileCells.GetAsText());
    FTable->ClientFileCells()->SetValue(FClientFileCells.GetAsText());
    // Writes back the real strings, never the masks in the edits. If no new password was set,
    // these are the values that ShowValues loaded.
    FTable->AttachedFilesOptions().Storage.FTP.Password->SetValue(FAttachedFilesFTPPasswordString);
    FTable->TemplateFilesOptions().Storage.FTP.Password->SetValue(FTemplateFilesFTPPasswordString);
}

// Opens the administration form for a TGenTable; any other table, or none, is turned away before a
// form is created. The result is false after a completed call too, so a caller cannot learn from
// it whether something was saved.
bool GenFormExecuteEdit(TEditFormParams &AParams)
{
    LogInfo(QStringLiteral("GenFormExecuteEdit"));
    auto *table = dynamic_cast<TGenTable *>(AParams.Table);
    if (!table)
        return false;
    auto *form = new TGenForm();
    try {
        form->Build(table);
        form->EditForm()->ExecuteEdit(AParams, LoadLocalizedString(sGenCaption));
    } catch (...) {
        // Reached when Build or ExecuteEdit throws. The destructor also disposes of the edit form
        // if Build had already created it, and the exception then goes on to the caller.
        delete form;
        throw;
    }
    return false;
}
