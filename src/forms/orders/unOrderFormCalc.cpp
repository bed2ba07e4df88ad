// The order dialog's "Расчет" tab: tariffication, the calculation grid and
// its commands, fast-select services, money and payments.
#include "forms/orders/unOrderForm.h"
#include "controls/widgets/baActions.h"
#include "engine/tables/unTemplates.h"
#include "forms/orders/unOrderReceipt.h"
#include "forms/print/unPrintByTemplate.h"

#include "base/process/cuApplicationSession.h"
#include "base/net/cuDateTimeObject.h"
#include "base/process/cuLog.h"
#include "base/values/cuMoneyText.h"
#include "base/process/cuSystemUtils.h"
#include "controls/layout/baWrappedForm.h"
#include "controls/widgets/baComEdit.h"
#include "controls/widgets/baPlatform.h"
#include "engine/fields/unTlmDateFields.h"
#include "engine/services/unGridFilters.h"
#include "engine/fields/unTlmFloatFields.h"
#include "engine/fields/unTlmNumberFields.h"
#include "engine/fields/unTlmRefFields.h"
#include "engine/fields/unTlmStringFields.h"
#include "engine/tables/unTlmRecordAccess.h"
#include "engine/tables/unTlmTableLocks.h"
#include "engine/tables/unTlmUserSession.h"
#include "forms/binds/unBindClasses.h"
#include "forms/binds/unBinds.h"
#include "forms/binds/unRefBinds.h"
#include "forms/binds/unRefsSubForm.h"
#include "forms/edit/unEditForm.h"
#include "forms/grid/unGridSubForm.h"
#include "forms/pickers/unGridForm.h"
#include "forms/prices/unApplyDiscountForm.h"
#include "model/money/unPromoCodesTables.h"
#include "model/settings/unGenTable.h"
#include "model/settings/unGeneralValues.h"
#include "orders/resources/unResourcesTables.h"
#include "orders/tables/unServicesTables.h"
#include "shell/unDateForms.h"

#include <QCheckBox>
#include <QComboBox>
#include "shell/unPopupForms.h"
#include <QFontMetrics>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace
{

// Module numbers passed to OrderModuleOn for the two money buttons of the tab: a button needs both
// its module on and its hook installed to be shown.
constexpr int kOfcModuleCashbox = 16;
constexpr int kOfcModuleCashRegister = 17;

// Grows the widget's own font by one point, so the size stays relative to the platform's default.
// It relies on a font sized in points: QFont::pointSizeF gives -1 for one sized in pixels.
void OfcEnlarge(QWidget *AWidget)
{
    QFont font = AWidget->font();
    font.setPointSizeF(font.pointSizeF() + 1);
    AWidget->setFont(font);
}

QString OfcMoney(TMoney AValue)
{
    return CurrToDisplayStr(AValue, true, false);
}

} // namespace

// Needs the edit window made and FModel.Kind set, since both decide what is built. The page is
// laid out top down: tariffication, grid, fast-select panel, money row. Optional controls that are
// not built leave their members null. The hooks are asked here and not again for visibility, so
// they must be installed before the dialog is built.
void TOrderForm::BuildCalcPage()
{
    TOrdersTable *orders = Orders();
    FCalcPage = new QWidget;
    auto *page = new QVBoxLayout(FCalcPage);
    page->setContentsMargins(12, 12, 12, 12);
    page->setSpacing(8);

    // ---- tariffication and price list
    auto *top = new QHBoxLayout;
    top->setSpacing(12);
    FPricePerLabel = new QLabel(QStringLiteral("Тарификация:"), FCalcPage);
    FPricePerDay = new QRadioButton(QStringLiteral("Посуточная"), FCalcPage);
    FPricePerHour = new QRadioButton(QStringLiteral("Почасовая"), FCalcPage);
    FPricePerMonth = new QRadioButton(QStringLiteral("Помесячная"), FCalcPage);
    // Checked before the toggled signals are connected below. Otherwise the default would reach
    // TimeModeClicked, which uses FCalcGrid, still null at this point.
    FPricePerDay->setChecked(true);
    FPriceNumber = new QComboBox(FCalcPage);
    FPriceNumber->setMaxVisibleItems(16);
    FPriceNumber->setToolTip(QStringLiteral("Используемый прайс при расчете"));
    FPriceNumber->setMinimumWidth(220);
    top->addWidget(FPricePerLabel);
    top->addWidget(FPricePerDay);
    top->addWidget(FPricePerHour);
    top->addWidget(FPricePerMonth);
    top->addStretch();
    top->addWidget(FPriceNumber);
    page->addLayout(top);
    // Only an okItems order has a choice of tariffication; for the other kinds the whole row of
    // radios goes and the price list box stays, locked at 0 further down.
    if (FModel.Kind != okItems) {
        for (QWidget *w : {static_cast<QWidget *>(FPricePerLabel),
                           static_cast<QWidget *>(FPricePerDay),
                           static_cast<QWidget *>(FPricePerHour),
                           static_cast<QWidget *>(FPricePerMonth)})
            w->hide();
    } else {
        if (!OrderModuleOn(ModuleHourlyOrders))
            FPricePerHour->hide();
        if (!OrderModuleOn(ModuleMonthlyOrders))
            FPricePerMonth->hide();
        // Tests isHidden, the widget's own flag, and not isVisible, which is false for every child
        // until the page itself is on screen. With both modules off, the daily radio and the label
        // go too, as a single option is no choice.
        const bool any = !FPricePerHour->isHidden() || !FPricePerMonth->isHidden();
        FPricePerDay->setVisible(any);
        FPricePerLabel->setVisible(any);
    }
    // One switch toggles two radios: going from daily to hourly gives toggled(false) on the first
    // and toggled(true) on the second. Reacting to AOn alone makes it one recalculation.
    for (QRadioButton *radio : {FPricePerDay, FPricePerHour, FPricePerMonth})
        connect(radio, &QRadioButton::toggled, this, [this](bool AOn) {
            if (AOn)
                TimeModeClicked();
        });
    if (orders && FEditWindow->Binds()) {
        FPriceNumberBind = FEditWindow->Binds()->Add(
            new TEnumInComboBoxBind(orders->PriceNumber(), nullptr, FPriceNumber, 0));
        if (FModel.Kind != okItems) {
            FPriceNumberBind->SetAsVariant(TVariant(0));
            FPriceNumber->setEnabled(false);
        } else {
            FPriceNumberBind->SetAsVariant(TVariant(DefaultOrderPriceNumber(
                GeneralValues() ? GeneralValues()->GetValues(QStringLiteral("42")) : QString())));
        }
        // Connected after the bind has put its starting value into the box, so that filling the
        // box does not count as a price change by the user.
        connect(FPriceNumber, &QComboBox::currentIndexChanged, this,
                [this] { PriceNumberChanged(); });
    }

    // ---- the calculation grid
    FCalcGrid = new TGridSubForm(FCalcPage);
    TGridCore &grid = FCalcGrid->Core();
    // Read once and captured by value in the column callback, so the setting in force when the
    // page is built holds for the life of this grid. The callback only ever turns the Barcode
    // column off; the other columns keep the answer they came with.
    const bool showBarcode = OrderGenFlag(&TGenTable::CalcShowBarcode);
    TOrderCalcFormTable *calc = FModel.Calc();
    grid.Initialize(calc,
                    {gfoHideAddButton, gfoHideEditButton, gfoHideShowMinorFieldsButton,
                     gfoHideLoadArchivesButton, gfoHideSearchBox, gfoHideFastFilters,
                     gfoHideHeaderFilters, gfoForceEditing, gfoColumnAutoWidth,
                     gfoNoHorzLinesForGroupedSort, gfoNoMultiSelect, gfoHideImportButton,
                     gfoHideAddCopyButton},
                    [showBarcode](TTlmField *AField, bool &AShow) {
                        if (AField->FieldName() == QLatin1String("Barcode") && !showBarcode)
                            AShow = false;
                    });
    // A command whose table is inactive or whose hook is empty is not added at all, instead of
    // being added and refusing later. The handlers still test their hooks themselves.
    const TOrderFormHooks &hooks = OrderFormHooks();
    auto *services = dynamic_cast<TServicesTable *>(ServicesTable);
    if (services && services->Active() && hooks.SelectServices)
        grid.AddCommand(QStringLiteral("Услуга или товар"),
                        QStringLiteral("Добавить услугу или товар..."), 47,
                        [this](QObject *) { AddServicesClicked(); }, cpAfterAdd);
    grid.AddCommand(QStringLiteral("Особое"), QStringLiteral("Добавить запись в свободной форме"),
                    69, [this](QObject *) { AddCustomClicked(); }, cpAfterAdd);
    if (PromoCodesTable && static_cast<TTlmTable *>(PromoCodesTable)->Active() &&
        hooks.SelectPromoCode)
        grid.AddMenuItemCommand(QStringLiteral("Применить промокод..."), 7,
                                [this](QObject *) { AddPromoCodeClicked(); });
    auto *session = TableUserSession();
    // Without a user session the right counts as granted, the same rule as in CalcGridCanEditCell.
    // Without the right the discount command stays in the menu but is disabled.
    const bool discounts =
        !session || session->HasWriteAccessItem(QStringLiteral("Orders.Discounts"));
    grid.AddMenuItemCommand(QStringLiteral("Применить скидку..."), 7,
                            [this](QObject *) { DiscountClicked(false); },
                            discounts ? TCommandOptions() : TCommandOptions(coDisabled));
    grid.AddMenuItemCommand(QStringLiteral("Обновить расчет"), 9,
                            [this](QObject *) { RecalcClicked(); });
    if (OrderModuleOn(ModuleDeposits))
        grid.AddMenuItemCommand(QStringLiteral("Возврат обеспечительного платежа..."), -1,
                                [this](QObject *) { DepositBackClicked(); });
    grid.OnCanEditCell = [this](TGridCore *, TTlmField *AField, bool &ACanEdit) {
        CalcGridCanEditCell(AField, ACanEdit);
    };
    grid.OnBeforeDeleting = [this](QObject *, TIDs &ALines) { CalcGridBeforeDeleting(ALines); };
    grid.OnCellDblClick = [this](TGridCore *, TTlmField *AField) { CalcGridCellDblClick(AField); };
    // Attaches the line's trimmed notes to its name cell. The handler reads the current record of
    // calc, so its answer belongs to the row the table stands on when the grid asks.
    grid.OnGetCellOptions = [calc](TGridCore *, TTlmField *AField,
                                   TGridSubFormGetCellOptions &AOptions) {
        if (AField == calc->ViewName() && calc->Notes())
            AOptions.Notes = calc->Notes()->Value().trimmed();
    };
    if (orders && !orders->UserHasWriteAccess())
        grid.SetReadOnly(true);
    FCalcGrid->setMinimumHeight(220);
    page->addWidget(FCalcGrid, 1);

    // ---- fast-select services
    FFastSelectPanel = new QWidget(FCalcPage);
    // Stays hidden until CreateFastSelectBoxes finds at least one service, so an empty panel takes
    // no room below the grid.
    FFastSelectPanel->hide();
    page->addWidget(FFastSelectPanel);

    // ---- money
    auto *bottom = new QGridLayout;
    bottom->setHorizontalSpacing(12);
    bottom->setVerticalSpacing(6);
    // Running column of the money row. Optional blocks advance it only when they are built, so a
    // skipped one leaves no gap. With the prepayment field alone, that field takes column 0, the
    // stretch 1, the three sums 2 to 4 and the buttons 5 to 7.
    int column = 0;
    if (orders && orders->LoyaltyCard() && orders->LoyaltyCard()->Active() && FEditWindow->Binds()) {
        auto *label = new QLabel(FCalcPage);
        FLoyaltyCard = new TComEdit(FCalcPage);
        FLoyaltyCard->setMinimumWidth(180);
        FLoyaltyCardBind = FEditWindow->Binds()->Add(
            new TRefInEditBind(orders->LoyaltyCard(), nullptr, FLoyaltyCard, 0,
                               FEditWindow->Binds()->ActualOnDate()), label);
        bottom->addWidget(label, 0, column);
        bottom->addWidget(FLoyaltyCard, 1, column++);
        FEditWindow->SetBarcodeControl(FLoyaltyCard);
    }
    if (orders && FEditWindow->Binds()) {
        // Label and editor share one widget spanning both grid rows, so that hiding or showing
        // FPrePriceRow covers the two together.
        FPrePriceRow = new QWidget(FCalcPage);
        auto *pre = new QVBoxLayout(FPrePriceRow);
        pre->setContentsMargins(0, 0, 0, 0);
        auto *label = new QLabel(FPrePriceRow);
        FPrePrice = new TComEdit(FPrePriceRow);
        FPrePrice->setMinimumWidth(120);
        FEditWindow->Binds()->Add(new TCurrencyInEditBind(orders->PrePrice(), nullptr, FPrePrice, 0),
                                  label);
        pre->addWidget(label);
        pre->addWidget(FPrePrice);
        bottom->addWidget(FPrePriceRow, 0, column++, 2, 1);
    }
    if (orders && orders->Pledge() && orders->Pledge()->Active() && FModel.Kind == okItems &&
        FEditWindow->Binds()) {
        auto *label = new QLabel(FCalcPage);
        auto *pledge = new TComEdit(FCalcPage);
        pledge->SetEditKind(ekDropDownItems);
        pledge->setMinimumWidth(160);
        // Suggestions for the pledge field, collected from the texts used in the table's orders.
        // Texts starting with a digit, such as "5000", are left out as they are amounts of one
        // order rather than reusable wording. The duplicate test is case-sensitive after trimming:
        // " Паспорт" and "Паспорт" give one entry, "паспорт" a second one, which the sort then
        // places beside it.
        QStringList texts;
        {
            TTableReadLock lock(orders);
            for (orders->First(); !orders->Eof(); orders->Next()) {
                const QString text = orders->Pledge()->Value().trimmed();
                if (!text.isEmpty() && !text.front().isDigit() && !texts.contains(text))
                    texts << text;
            }
        }
        texts.sort(Qt::CaseInsensitive);
        pledge->SetItems(texts);
        FEditWindow->Binds()->Add(new TStringInEditBind(orders->Pledge(), nullptr, pledge, 0),
                                  label);
        bottom->addWidget(label, 0, column);
        bottom->addWidget(pledge, 1, column++);
    }
    // An empty column that takes the spare width and so pushes the sums and buttons to the right
    // edge, away from the input fields.
    bottom->setColumnStretch(column++, 1);
    // Builds a caption over a bold value and stores the value label through the reference, so it
    // can be handed a member directly. It captures column by reference and moves it on by one per
    // call, which makes the order of the calls the order on screen.
    auto moneyPair = [&](const QString &ACaption, QLabel *&AValue) {
        auto *caption = new QLabel(ACaption, FCalcPage);
        AValue = new QLabel(FCalcPage);
        AValue->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        OfcEnlarge(AValue);
        QFont bold = AValue->font();
        bold.setBold(true);
        AValue->setFont(bold);
        // Room for a sum of millions from the start: the page's width is
        // taken before the sums are filled in.
        AValue->setMinimumWidth(
            QFontMetrics(bold).horizontalAdvance(QStringLiteral("99 999 999,99 ₽")));
        bottom->addWidget(caption, 0, column, Qt::AlignRight);
        bottom->addWidget(AValue, 1, column++, Qt::AlignRight);
        return caption;
    };
    moneyPair(QStringLiteral("Итого"), FPriceLabel);
    moneyPair(QStringLiteral("Оплачено"), FPriceReceivedLabel);
    FPriceNeedCaption = moneyPair(orders ? orders->PriceNeed()->Caption() : QStringLiteral("К оплате"),
                                  FPriceNeedLabel);
    FPay = new QPushButton(QStringLiteral("Оплата"), FCalcPage);
    FPay->setToolTip(QStringLiteral("Оплата стоимости заказа..."));
    // A button without its module or hook is hidden, not left out: FPay and FPrintCashReg are
    // valid pointers after the page is built and can be used without a null test.
    FPay->setVisible(bool(hooks.PaymentFormExecute) && OrderModuleOn(kOfcModuleCashbox));
    connect(FPay, &QPushButton::clicked, this, [this] { PayClicked(); });
    bottom->addWidget(FPay, 1, column++);
    FPrintCashReg = new QPushButton(QStringLiteral("Чек"), FCalcPage);
    FPrintCashReg->setObjectName(QStringLiteral("btPrintCashReg"));
    FPrintCashReg->setToolTip(QStringLiteral("Распечатать чек через кассовый аппарат..."));
    FPrintCashReg->setVisible(bool(hooks.PrintReceipt) && OrderModuleOn(kOfcModuleCashRegister));
    connect(FPrintCashReg, &QPushButton::clicked, this,
            [this] { RunHandlingExceptions([this] { PrintCashRegClicked(); }); });
    bottom->addWidget(FPrintCashReg, 1, column++);
    FPrint = new QPushButton(QStringLiteral("Печать"), FCalcPage);
    FPrint->setObjectName(QStringLiteral("btPrint"));
    FPrint->setToolTip(QStringLiteral("Распечатать документ по заказу"));
    auto *printMenu = new QMenu(FPrint);
    printMenu->setObjectName(QStringLiteral("pmPrint"));
    // The templates are listed when the menu opens, so that a template just
    // added shows.
    connect(printMenu, &QMenu::aboutToShow, this, [this, printMenu] {
        printMenu->clear();
        FillPrintByTemplateMenu(printMenu, nullptr,
                                Templates().NeedGroup(QStringLiteral("Order")), true,
                                [this](const QString &AFile) { PrintOrderClicked(AFile, {}); });
    });
    FPrint->setMenu(printMenu);
    bottom->addWidget(FPrint, 1, column++);
    page->addLayout(bottom);
}

// Meant to run once per dialog, after BuildCalcPage: it sets a layout on the panel and appends to
// FFastSelectBoxes without clearing. A box's position in that list equals its service's index in
// FModel.FastSelectServices(), and UpdateFastSelectBoxes and FastSelectClicked both count on it.
void TOrderForm::CreateFastSelectBoxes()
{
    FModel.CreateFastSelectServices();
    const TIDs &services = FModel.FastSelectServices();
    if (services.isEmpty())
        return;
    auto *layout = new QGridLayout(FFastSelectPanel);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setHorizontalSpacing(8);
    layout->setVerticalSpacing(8);
    auto *table = dynamic_cast<TServicesTable *>(ServicesTable);
    TTableReadLock lock(table);
    for (int i = 0; i < services.size(); ++i) {
        // A service not found in the table is captioned with its ID, so the box still exists and
        // the indexes stay in step. The caption is escaped because Qt would take an ampersand in
        // it as a shortcut mark.
        const QString caption =
            table->Locate(services[i]) ? table->CurrentDisplayName() : services[i];
        auto *box = new QCheckBox(EscapeMnemonics(caption), FFastSelectPanel);
        // Three boxes to a row: the fifth service, i = 4, lands in row 1, column 1.
        layout->addWidget(box, i / 3, i % 3);
        FFastSelectBoxes << box;
        // Uses clicked, not toggled: only the user's click must reach the model, while setChecked
        // from code does not emit clicked.
        connect(box, &QCheckBox::clicked, this, [this, i] { FastSelectClicked(i); });
    }
    for (int c = 0; c < 3; ++c)
        layout->setColumnStretch(c, 1);
    FFastSelectPanel->show();
}

// Makes the boxes show what the model holds. It serves both to refresh them after the lines
// changed and to take back a tick the user has just made but then cancelled in a prompt.
void TOrderForm::UpdateFastSelectBoxes()
{
    const QList<bool> ticks = FModel.FastSelectTicks();
    for (int i = 0; i < FFastSelectBoxes.size() && i < ticks.size(); ++i) {
        const QSignalBlocker block(FFastSelectBoxes[i]);
        FFastSelectBoxes[i]->setChecked(ticks[i]);
    }
}

void TOrderForm::FastSelectClicked(int AIndex)
{
    if (FModel.CalcLockCount > 0 || AIndex >= FModel.FastSelectServices().size())
        return;
    // Brings the head's controls into the model before the line is added or removed, so that it is
    // worked out for the period and guests now on screen.
    ReadHead();
    const bool checked = FFastSelectBoxes[AIndex]->isChecked();
    TDateTime date = 0;
    QString notes;
    // By the time clicked arrives Qt has already flipped the box, so isChecked is the state the
    // user wants. Only ticking asks questions; unticking goes on with date 0 and empty notes.
    if (checked) {
        auto *services = dynamic_cast<TServicesTable *>(ServicesTable);
        QString name;
        int bindMode = 0;
        bool askNotes = false;
        {
            // The lock covers just the reading of the service's settings. It ends with the block,
            // before the modal prompts below, so the table is not held while the user thinks.
            TTableReadLock lock(services);
            if (services->Locate(FModel.FastSelectServices()[AIndex])) {
                name = services->CurrentDisplayName();
                bindMode = services->BindMode()->IsNull() ? 0 : services->BindMode()->Value();
                askNotes = services->AskNotes()->Value();
            }
        }
        // The date is asked first, and cancelling it skips the notes prompt. Either cancel leaves
        // the model untouched and puts the tick back from it.
        if ((bindMode == sbmExecutionDate && !SelectServiceDate(name, date)) ||
            (askNotes && !EditLineNotes(name, notes))) {
            UpdateFastSelectBoxes();
            return;
        }
    }
    FModel.SetFastSelect(AIndex, checked, date, notes);
    UpdateFastSelectBoxes();
}

void TOrderForm::UpdateMoneyLabels()
{
    // The labels exist only once BuildCalcPage has run; an earlier call does nothing. The sums are
    // taken from the model as they are, so a caller that changes them must do so first.
    if (!FPriceLabel)
        return;
    FPriceLabel->setText(OfcMoney(FModel.Price));
    FPriceReceivedLabel->setText(OfcMoney(FModel.Paid()));
    FPriceNeedLabel->setText(OfcMoney(FModel.PriceNeed()));
}

// ---------------------------------------------------------------- head of the tab

void TOrderForm::PriceNumberChanged()
{
    // While the lock count is above zero the box is being changed by the dialog's own code, and
    // such a change must not make the calculation stale.
    if (FLockCount > 0)
        return;
    NeedUpdateCalc({nucLiving});
}

void TOrderForm::TimeModeClicked()
{
    if (FLockCount > 0)
        return;
    Changed();
    // ReadHead comes first because the column caption is taken from FModel.TimeMode, which must
    // already hold the radio just chosen. The grid's columns are updated after the caption so that
    // they pick up the new text.
    ReadHead();
    FModel.Calc()->UpdateTimesColumnCaption(FModel.TimeMode);
    FCalcGrid->Core().UpdateColumns(false);
    UpdateCaption();
    NeedUpdateCalc({nucLiving});
}

void TOrderForm::StaleBarClicked()
{
    // Recalculates only what is already noted as pending in the model. RecalcClicked differs by
    // adding its reasons first.
    ReadHead();
    FModel.RefreshStale();
}

void TOrderForm::RecalcClicked()
{
    ReadHead();
    // Adds the reasons to those already pending instead of replacing them, so the refresh covers
    // living, services and promo codes even when nothing was marked stale before.
    FModel.NeedUpdateCalcs |= TNeedUpdateCalcs{nucLiving, nucServices, nucPromoCodes};
    FModel.RefreshStale();
}

// ---------------------------------------------------------------- grid events

void TOrderForm::CalcGridCanEditCell(TTlmField *AField, bool &ACanEdit)
{
    // Translates the field into the column kind the rule function knows; a field not listed goes
    // in as occOther. The decision itself is made by OrderCalcCellEditable from the current line,
    // the column and the user's rights, so a new rule belongs there and not here.
    TOrderCalcFormTable *calc = FModel.Calc();
    TOrderCalcColumn column = occOther;
    if (AField == calc->Count())
        column = occCount;
    else if (AField == calc->Times())
        column = occTimes;
    else if (AField == calc->Price())
        column = occPrice;
    else if (AField == calc->Discount())
        column = occDiscount;
    else if (AField == calc->Summ())
        column = occSumm;
    auto *session = TableUserSession();
    TOrderCalcRights rights;
    rights.Prices = !session || session->HasWriteAccessItem(QStringLiteral("Orders.Prices"));
    rights.Discounts = !session || session->HasWriteAccessItem(QStringLiteral("Orders.Discounts"));
    ACanEdit = OrderCalcCellEditable(FModel.CurrentLineInfo(), column, rights);
}

void TOrderForm::CalcGridBeforeDeleting(TIDs &ALines)
{
    TOrderCalcFormTable *calc = FModel.Calc();
    // One refused line stops the whole deletion: the list is emptied, which leaves the grid
    // nothing to delete. With three lines chosen and the second refused, the first and third stay
    // as well. IDs no longer in the table are passed over without a message.
    TTableReadLock lock(calc);
    for (const TID &line : ALines) {
        if (!calc->Locate(line))
            continue;
        const QString refusal = OrderCalcLineDeleteRefusal(
            calc->Mode()->Value(), calc->LivingKind()->IsNull() ? 0 : calc->LivingKind()->Value());
        if (!refusal.isEmpty()) {
            ShowMessageBox(refusal, {}, MB_OK | MB_ICONINFORMATION);
            ALines.clear();
            return;
        }
    }
}

void TOrderForm::CalcGridCellDblClick(TTlmField *AField)
{
    TOrderCalcFormTable *calc = FModel.Calc();
    // Only the name cell reacts. What opens depends on the line's mode: a service asks for its
    // date, where it has one, and then its notes; a promo code asks for its notes; a resource line
    // opens the edit form of its execution record. Lines of other modes do nothing.
    if (AField != calc->ViewName())
        return;
    const int mode = calc->Mode()->Value();
    // The line's notes, edited under the line's name.
    auto editNotes = [this, calc](const QString &AName, const TID &ALine) {
        calc->Locate(ALine);
        QString notes = calc->Notes()->Value();
        if (!EditLineNotes(AName, notes))
            return;
        // Located again because the prompt is modal and the table may have moved to another record
        // meanwhile, while Edit and Post work on the current one. The earlier Locate serves the
        // reading of the old notes in the same way.
        calc->Locate(ALine);
        TTableUpdateLock lock(calc, true);
        calc->Edit();
        calc->Notes()->SetValue(notes);
        calc->Post();
    };
    if (mode == ocmService) {
        auto *services = dynamic_cast<TServicesTable *>(ServicesTable);
        QString name;
        int bindMode = 0;
        if (services) {
            TTableReadLock lock(services);
            if (services->Locate(calc->Service()->Value())) {
                name = services->CurrentDisplayName();
                bindMode = services->BindMode()->IsNull() ? 0 : services->BindMode()->Value();
            }
        }
        // The line's ID is kept before any prompt opens, so that both the date and the notes are
        // written to the line that was double-clicked.
        const TID line = calc->Cur();
        if (bindMode == sbmExecutionDate) {
            TDateTime date = calc->ServiceDate()->IsNull() ? 0 : calc->ServiceDate()->Value();
            if (SelectServiceDate(name, date)) {
                calc->Locate(line);
                TTableUpdateLock lock(calc, true);
                calc->Edit();
                calc->ServiceDate()->SetValue(date);
                calc->Post();
            }
        }
        // Runs whether or not a date was asked for, and also after a cancelled date prompt: date
        // and notes are two separate edits, each stored on its own.
        editNotes(name, line);
    } else if (mode == ocmPromoCode) {
        QString name;
        if (auto *codes = static_cast<TTlmTable *>(PromoCodesTable)) {
            TTableReadLock lock(codes);
            if (codes->Locate(calc->PromoCodeID()->Value()))
                name = codes->CurrentDisplayName();
        }
        editNotes(name, calc->Cur());
    } else if (mode == ocmResource) {
        TTlmTable *executions = ResourceExecutionTable;
        if (executions && executions->EditFormExecute()) {
            TEditFormParams params(executions, calc->ResourceExecutionID()->Value());
            executions->EditFormExecute()(params);
        }
    }
}

bool TOrderForm::EditLineNotes(const QString &ATitle, QString &ANotes)
{
    // The prompt is the label, the line's comment the memo's text.
    QString text = ANotes;
    // Turns the stored text into lines for the memo: CR LF becomes LF and trailing line breaks are
    // cut, so the memo does not open with blank lines at the end. "a", CR LF, "b", CR LF gives the
    // two lines "a" and "b", which are joined back with a single LF. ANotes is written only when
    // the user confirms.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    while (text.endsWith(QLatin1Char('\n')) || text.endsWith(QLatin1Char('\r')))
        text.chop(1);
    // Splitting an empty string would give one empty line, so empty notes are passed as an empty
    // list.
    QStringList lines = text.isEmpty() ? QStringList() : text.split(QLatin1Char('\n'));
    if (!EditMemoForm(ATitle, QStringLiteral("Укажите комментарий к этой записи."), lines))
        return false;
    ANotes = lines.join(QLatin1Char('\n'));
    return true;
}

bool TOrderForm::SelectServiceDate(const QString &ACaption, TDateTime &ADate)
{
    // Zero means no date yet, and the later of today and the order's start is suggested: an order
    // starting in four days offers its first day, one that began two days ago offers today. A date
    // already set is offered unchanged. ADate is overwritten by the suggestion even when the user
    // then cancels, so callers use it only after true.
    if (ADate == 0) {
        ReadHead();
        ADate = std::max(LocalDateToday(), DateOf(FModel.PeriodOrDefault().Start));
    }
    return DateFormExecute(ACaption, QStringLiteral("Выберите дату исполнения."), ADate);
}

// ---------------------------------------------------------------- line commands

void TOrderForm::AddServicesClicked()
{
    const TOrderFormHooks &hooks = OrderFormHooks();
    if (!hooks.SelectServices)
        return;
    ReadHead();
    // The picker hides services whose mark the order lacks. Marks from InitialMarks with Kind 1
    // are therefore added to the current ones, without duplicates, so that their services remain
    // on offer even when Marks no longer holds them.
    TIDs marks = FModel.Marks;
    TOrdersTable *orders = Orders();
    if (orders && orders->MarksTable())
        if (TTlmTable *markTable = orders->MarksTable()) {
            TTableReadLock lock(markTable);
            for (const TID &mark : FModel.InitialMarks)
                if (markTable->Locate(mark))
                    if (TTlmField *kind = markTable->FieldByName(QStringLiteral("Kind")))
                        if (VarToIntOrZero(kind->AsVariant()) == 1 && !marks.contains(mark))
                            marks << mark;
        }
    TIDs chosen;
    if (!hooks.SelectServices(marks, FModel.Kind == okServicesAndGoods, chosen))
        return;
    Changed();
    auto *services = dynamic_cast<TServicesTable *>(ServicesTable);
    QList<TOrderFormModel::TServiceLine> lines;
    // Questions are asked service by service, and the finished lines are handed to the model
    // together after the loop. A cancel drops just that service: of three chosen with the second
    // cancelled, the first and third are still added.
    for (const TID &service : FModel.SortByServicesTable(chosen)) {
        TOrderFormModel::TServiceLine line;
        line.Service = service;
        QString name;
        int bindMode = 0;
        bool askNotes = false, byInstances = false;
        {
            TTableReadLock lock(services);
            if (!services->Locate(service))
                continue;
            name = services->CurrentDisplayName();
            bindMode = services->BindMode()->IsNull() ? 0 : services->BindMode()->Value();
            askNotes = services->AskNotes()->Value();
            byInstances = services->UseInDepot()->Value() && services->DepotInstances()->Value();
        }
        // Goods kept as single instances need the exact pieces chosen. The internal filter limits
        // the list to those the model offers for this service, and confirming without a choice
        // counts as a cancel.
        if (byInstances) {
            const TIDs offered = FModel.OfferedDepotInstances(service);
            TGridFormData data = TGridFormData::CreateForSelectForm(true);
            data.InitializingProc = [offered](TGridSubForm *AGrid) {
                AGrid->Core().GridFilters().AddIDs(offered, gfkInternal, agfmInclude, false);
            };
            TIDs instances;
            if (!SelectRecordsFormExecute(QStringLiteral("Выберите товар"), DepotInstsTable,
                                          instances, false, &data) ||
                instances.isEmpty())
                continue;
            line.Instances = instances;
        }
        if (bindMode == sbmExecutionDate && !SelectServiceDate(name, line.Date))
            continue;
        if (askNotes && !EditLineNotes(name, line.Notes))
            continue;
        lines << line;
    }
    // Once service lines were really added the order can no longer be turned into a repair, so
    // that radio is disabled. An empty result leaves it as it was.
    if (!FModel.AddServiceLines(lines).isEmpty())
        FStateRadios[osRepair]->setEnabled(false);
    UpdateFastSelectBoxes();
}

void TOrderForm::FocusLine(const TID &ALine, TTlmField *AField)
{
    // The line is selected before the column is focused, so the cursor lands in the new line. Both
    // the column and the grid's focus handler may be absent, and then only the selection is made.
    FCalcGrid->Core().SetSelectedIDs({ALine});
    if (TGridColumn *column = FCalcGrid->Core().FieldToColumn(AField))
        if (FCalcGrid->Core().OnFocusColumn)
            FCalcGrid->Core().OnFocusColumn(column);
}

void TOrderForm::AddCustomClicked()
{
    // Posts the edit still open in the grid first: the model adds its line to the same table, and
    // the pending cell value must be stored before the current record moves.
    FCalcGrid->Post();
    FocusLine(FModel.AddCustomLine(), FModel.Calc()->ViewName());
}

void TOrderForm::AddPromoCodeClicked()
{
    const TOrderFormHooks &hooks = OrderFormHooks();
    auto *codes = dynamic_cast<TPromoCodesTable *>(PromoCodesTable);
    if (!hooks.SelectPromoCode || !codes)
        return;
    ReadHead();
    TID code;
    // Passed to the prompt, which calls it for each code typed. The two counters let the table
    // weigh uses in this unsaved order separately from uses in the saved ones.
    auto check = [this, codes](const QString &AName) {
        return codes->CheckPromoCode(
            AName, [this](const TID &ACode) { return FModel.PromoCodeUsesInOrder(ACode); },
            [this](const TID &ACode) { return FModel.PromoCodeUsesInSavedOrders(ACode); });
    };
    if (!hooks.SelectPromoCode(check, code) || code.isEmpty())
        return;
    QString name;
    {
        TTableReadLock lock(codes);
        if (codes->Locate(code))
            name = codes->CurrentDisplayName();
    }
    FModel.AddPromoCodeLine(code, name);
}

void TOrderForm::DiscountClicked(bool AClientDiscount)
{
    bool fixed = true;
    TMoney summ;
    int percent = 0, scope = 0, mode = 0;
    // The client's discount only fills in the starting percent; the user still confirms or changes
    // it in the dialog. With no guest selected there is nothing to take it from, and the command
    // ends.
    if (AClientDiscount) {
        auto *client = static_cast<TOrderClientIDObject *>(FClients->GetSelectedIDObject());
        if (!client)
            return;
        fixed = false;
        percent = client->Discount;
    }
    // Shows the calculation before the dialog opens, as the client's discount is started from the
    // guests list, where the lines it changes are not in view.
    FEditWindow->SetActiveTab(FCalcTab);
    if (!ApplyDiscountFormExecute(fixed, summ, percent, scope, mode))
        return;
    // Decided by what the dialog returned, not by how it was opened: a user who came with the
    // client's percent may have switched to a fixed sum. Scope and mode matter only for a
    // percentage.
    if (fixed)
        FModel.ApplyFixedDiscount(summ);
    else
        FModel.ApplyPercentDiscount(percent, mode == 1, scope == 1);
}

void TOrderForm::DepositBackClicked()
{
    FCalcGrid->Post();
    FocusLine(FModel.AddDepositReturnLine(), FModel.Calc()->Price());
}

// ---------------------------------------------------------------- payments

void TOrderForm::PrintCashRegClicked()
{
    const TOrderFormHooks &hooks = OrderFormHooks();
    if (!hooks.PrintReceipt)
        return;
    // The receipt needs a stored order, so this comes first. The open cell is then posted and the
    // head read, so the hook gets a model that matches the screen.
    FEditWindow->NeedRecordExisting();
    FCalcGrid->Post();
    ReadHead();
    hooks.PrintReceipt(FModel);
}

void TOrderForm::PrintOrderClicked(const QString &AFile, const TID &AClient)
{
    // The open cell is posted before the changes are applied; the other way round, a value still
    // being typed would miss the save and the printed document.
    FCalcGrid->Post();
    FEditWindow->NeedChangesApplied();
    ReadHead();
    OrderPrintDocument(FModel, AFile, AClient);
}

void TOrderForm::PayClicked()
{
    const TOrderFormHooks &hooks = OrderFormHooks();
    if (!hooks.PaymentFormExecute)
        return;
    FEditWindow->NeedRecordExisting();
    ReadHead();
    TMoneyTransaction payment = FModel.NewPayment();
    // When the order is to be saved with the payment, the checks run before the payment dialog.
    // The save further down is made with the checks locked, so this is the point where a wrong
    // order can stop the process, before any money is taken.
    const bool saveOnPayment = OrderGenFlag(&TGenTable::SaveOrderOnPayment);
    if (saveOnPayment)
        CheckValues();
    bool printReceipt = false;
    if (!hooks.PaymentFormExecute(FModel.ClientIDs(), payment, printReceipt))
        return;
    // The model takes the payment first, then the payments panel, which is made now if its tab was
    // never opened. Labels and caption follow, as both depend on the sum already paid.
    FModel.AddPayment(payment);
    if (FPaymentsTab)
        if (IOrderPaymentsPanel *panel = MakePaymentsPanel())
            panel->AddPayment(payment);
    UpdateMoneyLabels();
    UpdateCaption();
    // A receipt is printed only for a payment that is saved with the order.
    if (saveOnPayment || (printReceipt && hooks.PrintReceipt))
        ApplyWithoutChecks();
    // The payment is already saved here, so a printing failure is caught, logged and shown with a
    // message saying so. Left to escape, it would look like a failed payment and invite the user
    // to take the money twice.
    if (printReceipt && hooks.PrintReceipt) {
        try {
            hooks.PrintReceipt(FModel);
        } catch (const std::exception &E) {
            LogErrorEx(QStringLiteral("OrderForm.PrintReceipt"), E);
            // The program's own Exception carries its text as a QString; for other exceptions the
            // bytes of what() are read as UTF-8.
            const auto *error = dynamic_cast<const Exception *>(&E);
            ShowMessageBox(QStringLiteral("Оплата сохранена, но чек не напечатан: ") +
                               (error ? error->Message() : QString::fromUtf8(E.what())),
                           {}, MB_OK | MB_ICONERROR);
        }
    }
}
