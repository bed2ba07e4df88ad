/*
 * Builds the dialog that adds and edits a service or good. Prepare lays the tabs out and keeps
 * pointers to the rows that matter later, so it must run before the icon, the check or the
 * applying, which read them. The window icon follows the rows shown: their change handlers and
 * each showing of values lead to UpdateIcon. DoCheckValues refuses a hidden service with a price,
 * and DoApplyValues empties the price fields that the chosen price mode doesn't use.
 */
#include "backoffice/services/unServiceForm.h"

#include "backoffice/sections/unBackOfficeForms.h"
#include "base/process/cuLog.h"
#include "base/process/cuSystemUtils.h"
#include "controls/images/baImageList.h"
#include "controls/layout/baWrapEdits.h"
#include "controls/layout/baWrapKinds.h"
#include "controls/paint/baColors.h"
#include "engine/fields/unTlmBlobFields.h"
#include "engine/fields/unTlmFloatFields.h"
#include "engine/fields/unTlmNumberFields.h"
#include "engine/fields/unTlmPricesField.h"
#include "engine/fields/unTlmRefFields.h"
#include "engine/fields/unTlmStringFields.h"
#include "engine/storage/unTlmCustomDataBase.h"
#include "model/money/unSalaryTables.h"
#include "orders/tables/unServicesTables.h"
#include "shell/unGlobal.h"

#include <QIcon>
#include <QPixmap>

const QString sHiddenServiceWithPrice = QStringLiteral("Для скрытых услуг/товаров нельзя задавать цену");

namespace
{

constexpr int kSfBadgeTabImage = 21;
constexpr int kSfModuleBarcodeScanner = 19;

// False as well for a null table and for a table with no database, so a tab that needs a module
// stays out in those cases.
bool SfModuleOn(TTlmTable *ATable, int AModule)
{
    TTlmCustomDataBase *db = ATable ? ATable->DataBase() : nullptr;
    return db && db->EnabledModules().contains(AModule);
}

bool SfActive(TTlmField *AField)
{
    return AField && AField->Active();
}

// The value held by the row's bind, which may differ from the stored record while the user edits.
// A row that was not made, or has no bind, gives an empty variant, so callers need no check of
// their own.
TVariant SfBindValue(TEditForm *AForm, TCustomWrap *AWrap)
{
    TBind *bind = AWrap ? AForm->Binds()->Get(AWrap) : nullptr;
    return bind ? bind->AsVariant() : TVariant();
}

} // namespace

TServiceForm::TServiceForm(QWidget *AParent) : TSimpleEditForm(AParent) {}

// The order of the AddField calls is the order of the rows, and a woContinuesRow field joins the
// line before it; moving a call changes the layout. Fields behind a check are left out with their
// pointers null, which the later methods allow for.
void TServiceForm::Prepare(TServicesTable *ATable)
{
    TWaitCursor wait;
    FServices = ATable;
    Initialize(ATable);

    TWrapperDB *main = AddWrapper(QStringLiteral("Основное"), -1, 0, true)->Wrapper;
    if (SfActive(ATable->Image()))
        AddFieldAsImage(main, ATable->Image(), TWrapOptions(woNoPreLabel));
    AddField(main, ATable->NameField(), woWidthFull);
    AddField(main, ATable->Measure(), woContinuesRow);
    FPriceMode = dynamic_cast<TComboBoxFixedWrap *>(AddField(main, ATable->PriceMode(), woWidthFull));
    FPrice = AddFieldAsPrices(main, ATable->Price(), woContinuesRow);
    FPricePercent = AddField(main, ATable->PricePercent(), woContinuesRow);
    // With spmFixed only the price shows, with the three percent modes only the percent, and with
    // other modes neither. Without the mode row there is nothing to depend on, so no dependency is
    // set.
    if (FPriceMode) {
        if (FPrice)
            FPrice->SetVisibleDependent(FPriceMode, spmFixed);
        if (FPricePercent)
            FPricePercent->SetVisibleDependent(
                FPriceMode, TIntegerDynArray{spmPercentOfMain, spmPercentOfFirstDay, spmPercentOfLastDay});
    }
    AddMarksAndNotesRows(main, ATable);

    TWrapperDB *options = AddWrapper(QStringLiteral("Опции"), -1, 0, true)->Wrapper;
    if (SfActive(ATable->IndepSale()))
        AddField(options, ATable->IndepSale());
    AddField(options, ATable->AddToNewOrders(), woDescription);
    AddField(options, ATable->FastSelect(), woDescription);
    FHidden = dynamic_cast<TCheckBoxWrap *>(AddField(options, ATable->Hidden(), woDescription));
    FBindMode = AddField(options, ATable->BindMode());
    AddField(options, ATable->AskNotes());
    // Both conditions are needed: an active field alone shows no barcode row while the scanner
    // module is off.
    if (SfActive(ATable->Barcode()) && SfModuleOn(ATable, kSfModuleBarcodeScanner))
        if (TCustomWrap *barcode = AddField(options, ATable->Barcode()))
            SetBarcodeControl(barcode->GetControl());
    if (SfActive(ATable->CashRegisterDepartment()))
        AddField(options, ATable->CashRegisterDepartment(), woDescription);
    AddField(options, ATable->OrdersMark(), woWidthFull);

    if (SfModuleOn(ATable, ModulePartners) && SfActive(ATable->Partner())) {
        TWrapperDB *partner = AddWrapper(QStringLiteral("Партнер"), -1, 0, true)->Wrapper;
        AddField(partner, ATable->Partner(), woWidthFull);
        partner->AddLabel(QStringLiteral("Оплата партнеру"));
        partner->AddLabel(QStringLiteral("Здесь можно указать, какую сумму нужно вернуть партнеру за "
                                         "каждое использование услуги/товара в заказах."),
                          TWrapOptions(woWidthFull));
        AddField(partner, ATable->PartnerSalaryPercent());
        AddField(partner, ATable->PartnerSalary(), woContinuesRow);
        AddField(partner, ATable->PartnerSalaryMaxCount(), woContinuesRow);
        partner->AddLabel(QStringLiteral("Комиссионные от партнера"));
        partner->AddLabel(QStringLiteral("Здесь можно указать, какую сумму должен выплатить партнер "
                                         "за каждое использование услуги/товара в заказах."),
                          TWrapOptions(woWidthFull));
        AddField(partner, ATable->PartnerComissionPercent());
        AddField(partner, ATable->PartnerComission(), woContinuesRow);
        AddField(partner, ATable->PartnerComissionMaxCount(), woContinuesRow);
    }

    // When this tab is not made, FUseInDepot stays null and CurrentIconIndex takes the service as
    // not kept in the warehouse.
    if (SfModuleOn(ATable, ModuleDepot) && SfActive(ATable->UseInDepot())) {
        TWrapperDB *depot = AddWrapper(QStringLiteral("Склад"), -1, 0, true)->Wrapper;
        FUseInDepot = dynamic_cast<TCheckBoxWrap *>(AddField(depot, ATable->UseInDepot()));
        TCustomWrap *instances = AddField(depot, ATable->DepotInstances(), woDescription);
        if (instances && FUseInDepot)
            instances->SetVisibleDependent(FUseInDepot, true);
    }

    TWrapperDB *badge = AddWrapper(QStringLiteral("Значок"), kSfBadgeTabImage, 0, true)->Wrapper;
    FSign = AddField(badge, ATable->Sign());
    // The limit of 2 matches the hint below the row; it is set only when the row really is a plain
    // edit.
    if (auto *edit = dynamic_cast<TEditWrap *>(FSign)) {
        edit->SetMaxLength(2);
        edit->SetWidth(50);
    }
    FSignColor = AddField(badge, ATable->SignColor(), woContinuesRow);
    badge->AddLabel(QStringLiteral("Укажите 1 или 2 символа (надпись на значке) и задайте цвет значка."),
                    TWrapOptions(woWidthFull));
    AddField(badge, ATable->ShowInMatrix(), woDescription);

    // One handler serves the four rows that CurrentIconIndex reads. It is attached after the tabs
    // are built because those rows lie on different tabs. Check boxes report through OnClick,
    // edits through OnChange.
    const TWrapEvent iconChange = [this](TCustomWrap *) { UpdateIcon(); };
    if (FHidden)
        FHidden->OnClick = iconChange;
    if (FUseInDepot)
        FUseInDepot->OnClick = iconChange;
    if (auto *sign = dynamic_cast<TCustomEditWrap *>(FSign))
        sign->OnChange = iconChange;
    if (auto *color = dynamic_cast<TCustomEditWrap *>(FSignColor))
        color->OnChange = iconChange;
    UpdateIcon();
}

// An unset mode counts as spmFixed. DoApplyValues takes the same default, so the check and the
// saving judge a record alike.
int TServiceForm::PriceModeValue()
{
    const TVariant value = SfBindValue(this, FPriceMode);
    return value.IsNull() ? spmFixed : value.ToInteger();
}

// Works from the rows and not from the table, so that the icon follows edits not yet saved. An
// unset colour is passed as clNone, because converting an empty value would give a real colour
// number.
int TServiceForm::CurrentIconIndex()
{
    const bool useInDepot = FUseInDepot && FUseInDepot->Checked();
    const bool hidden = FHidden && SfBindValue(this, FHidden).ToBoolean();
    const TVariant color = SfBindValue(this, FSignColor);
    const QString sign = SfBindValue(this, FSign).ToText();
    return TServicesTable::GetImageIndexEx(QByteArray(), useInDepot,
                                           color.IsNull() ? clNone : TColor(color.ToInteger()),
                                           sign, hidden);
}

// The images come from the shell's global object; without it the window keeps the icon it has.
void TServiceForm::UpdateIcon()
{
    if (Global())
        setWindowIcon(QIcon(QPixmap::fromImage(Global()->iml16()->Image(CurrentIconIndex()))));
}

// The base call fills the rows first; an icon computed before it would show the previous values.
void TServiceForm::DoShowValues(bool AIsRecordCopy)
{
    TSimpleEditForm::DoShowValues(AIsRecordCopy);
    UpdateIcon();
}

// Only an empty binding gets sbmDefault, so one that the base call has already put in the row is
// kept. It goes through the bind so that the row shows it.
void TServiceForm::DoNewRecord()
{
    TSimpleEditForm::DoNewRecord();
    if (TBind *bind = FBindMode ? Binds()->Get(FBindMode) : nullptr)
        if (bind->AsVariant().IsNull())
            bind->SetAsVariant(TVariant(int(sbmDefault)));
}

// Reads the rows, before their values are relied on in the table. A hidden service in a percent
// mode is refused even with the percent left empty; in spmFixed it passes as long as the price row
// has no value.
void TServiceForm::DoCheckValues()
{
    TSimpleEditForm::DoCheckValues();
    if (!FHidden || !SfBindValue(this, FHidden).ToBoolean())
        return;
    const int mode = PriceModeValue();
    const bool percent =
        mode == spmPercentOfMain || mode == spmPercentOfFirstDay || mode == spmPercentOfLastDay;
    if (percent || (FPrice && WrapDBHasValue(FPrice)))
        throw Exception(sHiddenServiceWithPrice);
}

// The base call comes first because it brings the fields up to date with the rows; the mode is
// then read from the field.
void TServiceForm::DoApplyValues()
{
    TSimpleEditForm::DoApplyValues();
    const int mode = FServices->PriceMode()->AsVariant().IsNull()
                         ? spmFixed
                         : FServices->PriceMode()->AsVariant().ToInteger();
    if (mode != spmFixed)
        FServices->Price()->SetAsVariant(TVariant());
    // Relies on the order of the mode values: those above spmPercentOfLastDay take no percent. A
    // new mode that uses a percent must not be numbered above it without changing this test.
    if (mode > spmPercentOfLastDay)
        FServices->PricePercent()->SetAsVariant(TVariant());
}

namespace
{

// Falls back on the shared ServicesTable when the caller names no table.
template <class TRun> bool SfOpen(TTlmTable *ATable, const TRun &ARun)
{
    return RunPreparedEditForm<TServiceForm, TServicesTable>(ATable ? ATable : ServicesTable, ARun);
}

} // namespace

bool ServiceFormExecuteAdd(TAddFormParams &AParams)
{
    LogInfo(QStringLiteral("ServiceFormExecuteAdd"));
    return SfOpen(AParams.Table, [&](TServiceForm *AForm) {
        return AForm->ExecuteAdd(AParams, QStringLiteral("Добавление услуги или товара"));
    });
}

// Returns false whatever happens in the dialog, so the result tells the caller nothing about a
// change.
bool ServiceFormExecuteEdit(TEditFormParams &AParams)
{
    LogInfo(QStringLiteral("ServiceFormExecuteEdit"));
    SfOpen(AParams.Table, [&](TServiceForm *AForm) {
        AForm->ExecuteEdit(AParams, QStringLiteral("Услуга или товар"));
        return false;
    });
    return false;
}
