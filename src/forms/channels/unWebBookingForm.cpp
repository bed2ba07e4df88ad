/*
 * Builds and runs the settings dialog of the web booking and generates the embed code for the
 * client's site. WebBookingFormExecute opens it and Build lays out the tabs. DoShowValues then
 * loads the controls, and DoApplyValues writes them back. Values come from two stores: fields of
 * the booking record, shown through binds, and general values, which the form reads and writes by
 * key itself. The payment part of the confirmation step is delegated to TWebConfirmationForm. Two
 * flags shape the control flow: FShowingValues keeps loading from counting as a user's change, and
 * FAllowInform decides whether regenerated code raises a warning.
 */
#include "forms/channels/unWebBookingForm.h"

#include "base/process/cuApplicationSession.h"
#include "base/process/cuLog.h"
#include "base/process/cuSystemUtils.h"
#include "channels/unWebBookingCode.h"
#include "controls/layout/baWrapEdits.h"
#include "controls/layout/baWrapKinds.h"
#include "controls/widgets/baTreeViewEx.h"
#include "engine/fields/unTlmFloatFields.h"
#include "engine/fields/unTlmNumberFields.h"
#include "engine/fields/unTlmRefFields.h"
#include "engine/fields/unTlmStringFields.h"
#include "engine/storage/unTlmCustomDataBase.h"
#include "engine/tables/unAddFormParams.h"
#include "engine/tables/unTableLinks.h"
#include "engine/tables/unTlmTableLocks.h"
#include "forms/binds/unBinds.h"
#include "forms/binds/unWrapperDB.h"
#include "forms/edit/unEditFormOnce.h"
#include "model/persons/unPromoutersTable.h"
#include "model/persons/unWebBookingTables.h"
#include "model/settings/unGeneralValues.h"
#include "model/settings/unRoomsTables.h"
#include "shell/unDataBaseAccounts.h"
#include "shell/unFieldRows.h"
#include "shell/unGlobal.h"
#include "shell/unWebLinks.h"

#include <QCursor>
#include <QEvent>
#include <QFont>
#include <QFontDatabase>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QToolTip>

#include <algorithm>

namespace
{

// Modules the dialog looks at.
constexpr int kWbfModuleItemPositions = 7;
constexpr int kWbfModulePartners = 32;
constexpr int kWbfModulePromoCodes = 33;
// The steps' page: at least this wide, and the room its tab strip takes
// beyond its tabs (the page's and the tab widget's own margins).
constexpr int kWbfStepsMinWidth = 820;
constexpr int kWbfStepsStripMargin = 48;

// General values of the web booking.
const QString kWbfEnabled = QStringLiteral("27");
const QString kWbfEmail = QStringLiteral("28");
const QString kWbfPartner = QStringLiteral("29");
const QString kWbfNoItems = QStringLiteral("22");
const QString kWbfUseItemPositions = QStringLiteral("123");
const QString kWbfItemPositionsMap = QStringLiteral("124");
const QString kWbfShowPromoCode = QStringLiteral("23");

// Returned by reference, so SetAccountNameProc can assign through it. While the function is empty,
// WbfAccountName falls back to the active account.
std::function<QString()> &WbfAccountNameProc()
{
    static std::function<QString()> proc;
    return proc;
}

// An installed procedure wins over the active database account. No session, no active account or a
// local server gives an empty name, which callers take as "no web booking link possible": the
// demonstration link is left out and GenerateCode stops.
QString WbfAccountName()
{
    if (WbfAccountNameProc())
        return WbfAccountNameProc()();
    TGlobal *global = Global();
    TDataBaseAccount *account = global ? global->DataBaseAccounts().ActiveAccount() : nullptr;
    if (!account || account->ServerHost() == rhLocal)
        return {};
    return account->KeyInfo().Server.Account;
}

// A null table or one without a database counts as "module off", so callers may pass the result of
// a failed cast. A true result therefore also proves that the table is not null.
bool WbfModuleEnabled(TTlmTable *ATable, int AModule)
{
    return ATable && ATable->DataBase() && ATable->DataBase()->EnabledModules().contains(AModule);
}

// The identifiers and names of a table's records, in its order.
void WbfReadNames(TTlmTable *ATable, QStringList &ANames, QList<QString> &AIDs)
{
    // The display name: an agent's is the name of its person.
    if (!ATable || !ATable->Active())
        return;
    // The walk moves the table's own current record, so the lock is held until the last name has
    // been read.
    TTableReadLock lock(ATable);
    for (ATable->First(); !ATable->Eof(); ATable->Next()) {
        AIDs.append(ATable->Cur());
        ANames.append(ATable->CurrentDisplayName());
    }
}

// Runs a procedure on a double click of the control.
class WbfDoubleClickFilter : public QObject
{
public:
    // The control becomes the parent, so the filter is deleted with it and the caller need not
    // keep the pointer.
    WbfDoubleClickFilter(QWidget *AControl, std::function<void()> AProc)
        : QObject(AControl), FProc(std::move(AProc))
    {
        AControl->installEventFilter(this);
    }
    bool eventFilter(QObject *, QEvent *AEvent) override
    {
        if (AEvent->type() == QEvent::MouseButtonDblClick)
            FProc();
        // The event is passed on even after the procedure ran, so the control still does its own
        // double-click handling.
        return false;
    }

private:
    std::function<void()> FProc;
};

} // namespace

// ---------------------------------------------------------------- payment services

const QList<TWebPaymentService> &WebPaymentServices()
{
    // The order matters: a position here is the item index of the payment combo box and also the
    // index of the settings group in TWebConfirmationForm::Initialize. A service inserted or moved
    // here needs the same change in that list of groups.
    static const QList<TWebPaymentService> services = {
        {QStringLiteral("ЮKassa (протокол E-mail)"), QStringLiteral("YandexKassa")},
        {QStringLiteral("ЮKassa (протокол API)"), QStringLiteral("YandexKassaAPI")},
        {QStringLiteral("Robokassa"), QStringLiteral("RoboKassa")},
        {QStringLiteral("LIFE PAY"), QStringLiteral("LifePay")},
        {QStringLiteral("Best2Pay"), QStringLiteral("Best2Pay")},
        {QStringLiteral("Сбербанк эквайринг"), QStringLiteral("Sberbank")},
        {QStringLiteral("Другое"), QStringLiteral("Custom")},
    };
    return services;
}

// The search starts at 1 because 0 is also the answer for a key that is not found. An empty or
// unknown key thus shows as the first service, and ApplyValues then stores that service's key in
// its place.
int WebPaymentServiceIndex(const QString &AKey)
{
    const QList<TWebPaymentService> &services = WebPaymentServices();
    for (int i = 1; i < services.size(); ++i)
        if (services[i].Key == AKey)
            return i;
    return 0;
}

// ---------------------------------------------------------------- confirmation

void TWebConfirmationForm::Initialize(TEditForm *AEditForm, TWrapperDB *AWrapper,
                                      TWebConfirmationFields *AConfirmation)
{
    FEditForm = AEditForm;
    FConfirmation = AConfirmation;
    // Set on each Initialize, so a different hint procedure has to be assigned after this call.
    ShowHint = [](const QString &AHint) { QToolTip::showText(QCursor::pos(), AHint); };
    auto *table = dynamic_cast<TTlmTable *>(AConfirmation->GetOwnerTable());
    const bool pay = WbfModuleEnabled(table, ModuleWebBookingPay);
    // Used only where pay is true, which WbfModuleEnabled grants only for a non-null table; hence
    // no null check here.
    const auto field = [table](const char *AName) {
        return table->FieldByName(QString::fromLatin1(AName));
    };
    const auto changed = [this](TCustomWrap *) {
        if (!FShowing && OnDataChanged)
            OnDataChanged();
    };
    if (pay) {
        // Without the payment module this block is skipped: FPaymentService stays unset and
        // FGroups empty, and the currency multiplier further down is the one row this form adds.
        AddField(AWrapper, AConfirmation->ConfirmMode(), woWidthFull);
        AWrapper->AddLabel(QStringLiteral("Следующие условия сделают оплату обязательной:"),
                           woWidthFull);
        AddField(AWrapper, AConfirmation->NeedPayDays());
        FPaymentService = AWrapper->AddComboBoxFixed(QStringLiteral("Платежный сервис"), woWidthHalf);
        QStringList captions;
        for (const TWebPaymentService &service : WebPaymentServices())
            captions << service.Caption;
        FPaymentService->SetItems(captions);
        // A change made by ShowValues is not reported as the user's, but the visible settings
        // group follows the selection in both cases. OnDataChanged is looked up when the event
        // fires, so the owner may assign it after Initialize.
        FPaymentService->OnChange = [this](TCustomWrap *) {
            if (!FShowing && OnDataChanged)
                OnDataChanged();
            ServiceChanged();
        };
        // Field names of each service's settings, in the order of WebPaymentServices: entry 5
        // belongs to "Sberbank", entry 6 to "Custom". The last entry gets its own caption and the
        // macro button through the checks for i == 6, so moving it means changing those checks
        // too.
        const QList<QList<const char *>> settings = {
            {"YandexKassaShopId", "YandexKassaScid"},
            {"YandexKassaAPIShopId", "YandexKassaAPIKey"},
            {"RoboKassaLogin", "RoboKassaPassword"},
            {"LifePayKey"},
            {"Best2PayKey"},
            {"SberbankApiUri", "SberbankUserName", "SberbankPassword"},
            {"CustomPage"},
        };
        for (int i = 0; i < settings.size(); ++i) {
            TWrapContainer *group = AWrapper->AddContainer(0, woWidthFull);
            AddHeaderLabel(group, i == 6 ? QStringLiteral("Параметры")
                                         : QStringLiteral("Параметры платежного сервиса"),
                           woWidthFull);
            for (const char *name : settings[i]) {
                TTlmField *f = field(name);
                // A missing field drops only its row. The group itself is still appended to
                // FGroups below, which keeps the group indexes in line with the services.
                if (!f)
                    continue;
                // The predefined addresses are added to the table's field, which outlives this
                // dialog. They are added only while the list is empty, otherwise each opening
                // would append them again.
                if (auto *text = dynamic_cast<TTlmStringField *>(f);
                    text && QLatin1String(name) == QLatin1String("SberbankApiUri") &&
                    text->PredefinedValues().isEmpty())
                    for (const QString &url : MakerServiceSettings().SberbankApiURLs)
                        text->AddPredefinedValue(url);
                TCustomWrap *row = AddField(group, f, woWidthFull);
                if (i == 6)
                    FCustomPage = row;
            }
            if (i == 6) {
                TStdButtonWrap *macros = group->AddStdButton(
                    QStringLiteral("Вставить макрос"), {}, {}, {}, QStringLiteral("Вставить макрос"));
                // InsertMacro writes only into a line edit that has the input focus. If the button
                // took the focus on a click, the address field would lose it before the menu
                // action ran.
                macros->Button()->setFocusPolicy(Qt::NoFocus);
                FMacrosMenu = new QMenu(macros->Button());
                const QList<QPair<QString, QString>> items = {
                    {QStringLiteral("{DB} - идентификатор базы данных"), QStringLiteral("{DB}")},
                    {QStringLiteral("{ID} - идентификатор заказа"), QStringLiteral("{ID}")},
                    {QStringLiteral("{ORDERKEY} - номер заказа"), QStringLiteral("{ORDERKEY}")},
                    {QStringLiteral("{SUMMTOPAY} - сумма к оплате"), QStringLiteral("{SUMMTOPAY}")},
                };
                // The first string of a pair is the menu caption, the second the text inserted:
                // choosing the "{ID} - ..." line inserts just "{ID}".
                for (const auto &item : items)
                    FMacrosMenu->addAction(item.first, [this, macro = item.second] { InsertMacro(macro); });
                macros->Button()->setMenu(FMacrosMenu);
            }
            // The position in FGroups must equal the service index, since ServiceChanged compares
            // the two directly.
            FGroups << group;
        }
        AddHeaderLabel(AWrapper, QStringLiteral("Страницы перехода"), woWidthFull);
        AWrapper->AddLabel(QStringLiteral("В следующих полях укажите страницы вашего собственного "
                                          "сайта. Для передачи данных заказа допустимо "
                                          "использование макросов, например: "
                                          "https://mysite.ru/successpay.php?id={ID}"),
                           woWidthFull);
        for (const char *name : {"BackToShopLink", "SuccessPayLink", "FailPayLink"})
            if (TTlmField *f = field(name))
                AddField(AWrapper, f, woWidthFull);
    }
    AddField(AWrapper, AConfirmation->CurrMul());
    if (pay) {
        AddHeaderLabel(AWrapper, QStringLiteral("Предоплата"), woWidthFull);
        AWrapper->AddLabel(QStringLiteral("Если при заказе на сайте требуется внести только "
                                          "предоплату, а не оплачивать полностью, то задайте "
                                          "следующие опции расчета предоплаты."),
                           woWidthFull);
        AddField(AWrapper, AConfirmation->Prepay()->Percent());
        AddField(AWrapper, AConfirmation->Prepay()->Min());
        AddField(AWrapper, AConfirmation->Prepay()->Max(), woContinuesRow);
        AddHeaderLabel(AWrapper, QStringLiteral("Тестирование"), woWidthFull);
        AddField(AWrapper, AConfirmation->PaymentTestMode(), woWidthFull);
    }
    Q_UNUSED(changed);
}

// Selects the stored service under FShowing, so that the combo box's handler does not report a
// change. ServiceChanged is called explicitly, which sets the groups right even if the selected
// index stays the same and no change event comes.
void TWebConfirmationForm::ShowValues()
{
    if (!FPaymentService)
        return;
    FShowing = true;
    FPaymentService->SetItemIndex(WebPaymentServiceIndex(FConfirmation->PaymentService()->Value()));
    ServiceChanged();
    FShowing = false;
}

// Shows the one group whose index equals the selected item and hides the others. With nothing
// selected the index is -1 and no group is visible.
void TWebConfirmationForm::ServiceChanged()
{
    const int index = FPaymentService ? FPaymentService->ItemIndex() : -1;
    for (int i = 0; i < FGroups.size(); ++i)
        FGroups[i]->SetCustomVisible(i == index);
}

void TWebConfirmationForm::ApplyValues()
{
    // Without the payment module there is no combo box, and the stored service key stays
    // untouched.
    if (!FPaymentService)
        return;
    const int index = FPaymentService->ItemIndex();
    // An index outside the list, such as -1 for no selection, gives an empty key.
    const QString key =
        index >= 0 && index < WebPaymentServices().size() ? WebPaymentServices()[index].Key : QString();
    // The field is set only when the key differs, so saving with the same service does not touch
    // it.
    if (FConfirmation->PaymentService()->Value() != key)
        FConfirmation->PaymentService()->SetValue(key);
}

void TWebConfirmationForm::InsertMacro(const QString &AMacro)
{
    auto *edit = FCustomPage ? dynamic_cast<TCustomEditWrap *>(FCustomPage) : nullptr;
    auto *line = edit ? qobject_cast<QLineEdit *>(edit->GetEditControl()) : nullptr;
    if (!line || !line->hasFocus()) {
        if (ShowHint)
            ShowHint(QStringLiteral("Для вставки макроса установите фокус ввода в поле ввода адреса "
                                    "страницы"));
        return;
    }
    line->insert(AMacro);
}

// ---------------------------------------------------------------- the dialog

TWebBookingForm::TWebBookingForm()
{
    Warn = [this](const QString &AText, const QString &ACaption) {
        QMessageBox::warning(this, ACaption, AText);
    };
}

TWebBookingForm::~TWebBookingForm() = default;

// Has to be set before Build to affect the demonstration link, which AddMainTab creates once.
// GenerateCode asks for the name anew on each run.
void TWebBookingForm::SetAccountNameProc(std::function<QString()> AProc)
{
    WbfAccountNameProc() = std::move(AProc);
}

// Adds a row only for a field that exists and is active, and returns nullptr otherwise, so callers
// must check before using the result. FRows remembers the row by field name; DoShowValues and
// DoApplyValues use it to tell which wizard texts this window shows.
TCustomWrap *TWebBookingForm::AddRow(TWrapperDB *AWrapper, const QString &AFieldName,
                                     TWrapOptions AOptions)
{
    TTlmField *field = FTable->FieldByName(AFieldName);
    if (!field || !field->Active())
        return nullptr;
    TCustomWrap *row = AddField(AWrapper, field, AOptions);
    FRows.insert(AFieldName, row);
    return row;
}

// Reads the text as the window holds it now, including edits not saved yet. A missing row or bind
// gives an empty string.
QString TWebBookingForm::BindText(TCustomWrap *ARow)
{
    TBind *bind = ARow ? Binds()->Get(ARow) : nullptr;
    return bind ? VarToText(bind->AsVariant()).trimmed() : QString();
}

// Must run once before the form is executed, because DoShowValues uses the controls created here
// without checking most of them. FTable is set first since AddRow and the module checks read it.
// The code tab comes last: its generator reads rows made by the steps and design tabs.
void TWebBookingForm::Build(TWebBookingTable *ATable)
{
    TWaitCursor wait;
    FTable = ATable;
    Initialize(ATable, TEditFormViewParams::Create(efoNoHistory));
    AddMainTab();
    AddStepsTab();
    AddDesignTab();
    AddCodeTab();
}

void TWebBookingForm::AddMainTab()
{
    TWrapperDB *main = AddWrapper(QStringLiteral("Основное"), -1, 640, true)->Wrapper;
    // The switch, the e-mail and the agent are general values and not fields of the record, so no
    // bind tracks them. Each handler therefore reports the change itself, except while
    // DoShowValues fills the controls.
    FEnabled = main->AddCheckBox(QStringLiteral("Сервис активен"), woDescription,
                                 QStringLiteral("Отключите этот флаг, чтобы временно запретить "
                                                "бронирование с сайта."));
    FEnabled->OnClick = [this](TCustomWrap *) {
        if (!FShowingValues)
            SetChanged();
    };
    FEmail = main->AddEdit(QStringLiteral("Электронная почта"), woWidthFull);
    main->AddLabel(QStringLiteral("Используется для оповещения о новых заказах и как обратный адрес "
                                  "при отправке писем посетителям сайта."),
                   woWidthFull);
    FEmail->OnChange = [this](TCustomWrap *) {
        if (!FShowingValues)
            SetChanged();
    };
    FPartner = main->AddComboBoxFixed(QStringLiteral("Выставлять агента для заказов"), woWidthHalf);
    FPartner->OnChange = [this](TCustomWrap *) {
        if (!FShowingValues)
            SetChanged();
    };
    // The agent choice needs both modules. Otherwise the box is created but hidden, and its hidden
    // state tells DoShowValues and DoApplyValues to leave the stored agent alone.
    const bool partners = WbfModuleEnabled(FTable, ModulePromouters) &&
                          WbfModuleEnabled(FTable, kWbfModulePartners);
    if (partners) {
        // The empty first entry stands for "no agent"; its identifier is an empty string at the
        // same index.
        QStringList names{QString()};
        FPartnerIDs = {QString()};
        WbfReadNames(LinkedTable(FTable, QStringLiteral("Partners")), names, FPartnerIDs);
        FPartner->SetItems(names);
    } else {
        FPartner->SetCustomVisible(false);
    }
    AddRow(main, QStringLiteral("CurrSuffix"));
    // The demonstration serves a database the maker hosts: none for a local one.
    if (ApplicationSession()->ShowWebLinks() && !WbfAccountName().isEmpty()) {
        main->AddLabel(QStringLiteral("Демонстрация работы модуля для этой базы данных:"), woWidthFull);
        const QString link =
            MakeWebBookingDemoLink(WbfAccountName(), MakerServiceSettings().WebBookingDemoHost);
        TLabelWrap *label = main->AddLabel(
            QStringLiteral("<a href=\"%1\">%2</a>").arg(link.toHtmlEscaped(), link.toHtmlEscaped()),
            woWidthFull);
        label->Label()->setTextFormat(Qt::RichText);
        // With external links opened by the label itself, Qt would not emit linkActivated, and the
        // click would not reach OpenWebLink.
        label->Label()->setOpenExternalLinks(false);
        connect(label->Label(), &QLabel::linkActivated, this,
                [](const QString &AURL) { OpenWebLink(AURL); });
    }
}

void TWebBookingForm::AddStepsTab()
{
    const QStringList steps{QStringLiteral("Подбор позиций"), QStringLiteral("Дополнительные поля"),
                            QStringLiteral("Предпросмотр заказа"), QStringLiteral("Аутентификация"),
                            QStringLiteral("Подтверждение заказа"), QStringLiteral("Заказ создан")};
    // Wide enough for the six steps' tabs side by side, whole, in the
    // font and style at hand.
    int width = 0;
    {
        // A temporary tab bar measures the captions and is gone at the end of the block. If it
        // needs 900, the page gets 900 + 48 = 948; if it needs 700, the sum 748 is below the
        // minimum and 820 is used.
        QTabBar strip;
        for (const QString &step : steps)
            strip.addTab(step);
        width = strip.sizeHint().width() + kWbfStepsStripMargin;
    }
    TWrapperDB *outer = AddWrapper(QStringLiteral("Шаги мастера бронирования"), -1,
                                   std::max(width, kWbfStepsMinWidth), true)->Wrapper;
    // One page per step of the wizard, the first shown; each page lays out
    // and scrolls its own rows.
    FSteps = new QTabWidget;
    FSteps->setMinimumHeight(320);
    outer->AddControl(FSteps, TWrapOptions(woWidthFull) | woHeightFull);
    // Pages are appended in the order of the calls, so they must follow the order of the steps
    // list. The returned wrapper lays out rows inside the new page.
    const auto page = [this](const QString &ACaption) {
        auto *widget = new QWidget;
        FSteps->addTab(widget, ACaption);
        return AddWrapper(widget, true);
    };
    // For the controls on these pages that are general values; rows from AddRow are handled by
    // their binds.
    const auto changed = [this](TCustomWrap *) {
        if (!FShowingValues)
            SetChanged();
    };

    TWrapperDB *items = page(steps[0]);
    AddHeaderLabel(items, QStringLiteral("Период бронивания позиций"), woWidthFull);
    AddRow(items, QStringLiteral("MaxBookingDays"));
    AddRow(items, QStringLiteral("DenyBefore"));
    AddRow(items, QStringLiteral("DenyAfter"), woContinuesRow);
    // The value is part of the generated code, so each change of it regenerates the code, this
    // time with the warning allowed. The pointer is null when the field is inactive, and
    // GenerateCode then keeps the parameter's default.
    FInitialQuery = AddRow(items, QStringLiteral("InitialQuery"), woWidthFull);
    if (TBind *bind = FInitialQuery ? Binds()->Get(FInitialQuery) : nullptr)
        bind->RegisterListener(TItfNotifyEvent::Make(this, 1, [this](TItfObject *, NativeInt, NativeInt, NativeInt) {
            GenerateCode();
        }));
    AddRow(items, QStringLiteral("TextAboveItems"), woWidthFull);
    AddRow(items, QStringLiteral("TextBelowItems"), woWidthFull);
    FNoItems = items->AddMemo(
        QStringLiteral("Сообщение посетителю, если не найдено свободных позиций на выбранный период"),
        woWidthFull);
    FNoItems->OnChange = changed;
    // Without the module both controls stay null. DoShowValues and DoApplyValues test
    // FUseItemPositions for the pair, so the two must be created together.
    if (WbfModuleEnabled(FTable, kWbfModuleItemPositions)) {
        FUseItemPositions = items->AddCheckBox(QStringLiteral("Выбор на карте расположения позиций"));
        FUseItemPositions->OnClick = changed;
        FItemPositionsMap = items->AddEdit(
            QStringLiteral("Адрес изображения карты на сайте (должно быть аналогично изображению в "
                           "программе)"),
            woWidthFull);
        FItemPositionsMap->SetTextHint(QStringLiteral("http://"));
        FItemPositionsMap->SetEnabledDependent(FUseItemPositions, true);
        FItemPositionsMap->OnChange = changed;
    }

    TWrapperDB *addits = page(steps[1]);
    AddRow(addits, QStringLiteral("ServicesText"), woWidthFull);
    AddRow(addits, QStringLiteral("NotesText"), woWidthFull);
    if (WbfModuleEnabled(FTable, kWbfModulePromoCodes)) {
        FShowPromoCode = addits->AddCheckBox(QStringLiteral("Показывать ввод промокода"));
        FShowPromoCode->OnClick = changed;
    }

    TWrapperDB *view = page(steps[2]);
    for (const char *name : {"ViewOrderText", "ViewServicesText", "ViewNotesText", "ViewPriceText"})
        AddRow(view, QString::fromLatin1(name), woWidthFull);
    AddRow(view, QStringLiteral("ViewShowLivingPrice"), woWidthFull);

    TWrapperDB *login = page(steps[3]);
    // The customer's name, phone and e-mail rows are shown only while this combo box is at item 1.
    // If the mode field is inactive the cast gives null and the rows stay without that dependency.
    TCustomWrap *authMode = AddRow(login, QStringLiteral("AuthMode"), woWidthHalf);
    for (const char *name : {"CustomerName", "CustomerPhone", "CustomerEmail"})
        if (TCustomWrap *row = AddRow(login, QString::fromLatin1(name), woWidthHalf))
            if (auto *mode = dynamic_cast<TComboBoxFixedWrap *>(authMode))
                row->SetVisibleDependent(mode, 1);

    TWrapperDB *confirm = page(steps[4]);
    FConfirmationForm = std::make_unique<TWebConfirmationForm>();
    FConfirmationForm->Initialize(this, confirm, FTable->Confirmation());
    // Assigned after Initialize, which works because the form looks the procedure up on each
    // change. The outer flag also covers changes that come while the whole dialog is being filled.
    FConfirmationForm->OnDataChanged = [this] {
        if (!FShowingValues)
            SetChanged();
    };
    AddRow(confirm, QStringLiteral("ConfirmationPaymentText"), woWidthFull);
    AddRow(confirm, QStringLiteral("ConfirmationConfirmText"), woWidthFull);

    TWrapperDB *ready = page(steps[5]);
    AddRow(ready, QStringLiteral("ReadyText"), woWidthFull);
    FSteps->setCurrentIndex(0);
}

void TWebBookingForm::AddDesignTab()
{
    TWrapperDB *design = AddWrapper(QStringLiteral("Оформление"), -1, 640, true)->Wrapper;
    // Either row is null when its field is inactive; the loop below then registers no listener,
    // and BindText gives an empty text for it.
    FStyles = AddRow(design, QStringLiteral("Styles"), woWidthFull);
    FScript = AddRow(design, QStringLiteral("Script"), woWidthFull);
    for (TCustomWrap *row : {FStyles, FScript})
        if (TBind *bind = row ? Binds()->Get(row) : nullptr)
            bind->RegisterListener(TItfNotifyEvent::Make(this, 2, [this](TItfObject *, NativeInt, NativeInt, NativeInt) {
                GenerateCode();
            }));
}

void TWebBookingForm::AddCodeTab()
{
    TWrapperDB *code = AddWrapper(QStringLiteral("Код для встраивания"), -1, 640, true)->Wrapper;
    code->AddLabel(QStringLiteral("Используйте следующий код для встраивания модуля на ваш сайт. "
                                  "Скопируйте код и вставьте его в файл, который формирует страницу "
                                  "вашего сайта (обычно это index.php или index.html) после тега "
                                  "<body>."),
                   woWidthFull);
    // The choices on this tab only shape the generated code. They are not saved and do not mark
    // the form as changed, and picking them raises no warning.
    const auto quietly = [this](TCustomWrap *) {
        if (!FShowingValues)
            RegenerateQuietly();
    };
    TRoomsTable *rooms = dynamic_cast<TRoomsTable *>(RoomsTable);
    TTlmRefField *filial = rooms ? rooms->Filial() : nullptr;
    // The box is created even when there is no active field to filter by, because GenerateCode
    // reads its index without a null check. Hidden, it has an empty identifier list, so no
    // building is ever taken from it.
    FFilial = code->AddComboBoxFixed(
        filial && filial->Active() ? filial->Caption() + QStringLiteral(" для отбора позиций") : QString(),
        woWidthHalf);
    if (filial && filial->Active()) {
        QStringList names{QString()};
        FFilialIDs = {QString()};
        WbfReadNames(static_cast<TTlmTable *>(filial->RefTo()), names, FFilialIDs);
        FFilial->SetItems(names);
        FFilial->SetItemIndex(0);
    } else {
        FFilial->SetCustomVisible(false);
    }
    FFilial->OnChange = quietly;
    FItems = code->AddCheckListBox(QStringLiteral("Только эти позиции"), woWidthFull);
    {
        QStringList names;
        // No empty entry is put in front here, so node i belongs to FItemIDs[i] directly, unlike
        // in the two combo boxes.
        WbfReadNames(InternetItemsTable, names, FItemIDs);
        for (const QString &name : std::as_const(names)) {
            auto *node = new QTreeWidgetItem(FItems->TheCheckListBox(), {name});
            // The explicit state gives each node a check box that starts cleared. With no node
            // checked, the item list passed to the code stays empty.
            FItems->TheCheckListBox()->SetNodeChecked(node, false);
        }
    }
    FItems->OnChange = quietly;
    FPromouter = code->AddComboBoxFixed(QStringLiteral("Выставлять агента"), woWidthHalf);
    // Hidden under the same scheme as the branch box: the control exists, but an empty identifier
    // list means no agent is added to the code.
    if (WbfModuleEnabled(FTable, ModulePromouters) && PromoutersTable && PromoutersTable->Active()) {
        QStringList names{QString()};
        FPromouterIDs = {QString()};
        WbfReadNames(PromoutersTable, names, FPromouterIDs);
        FPromouter->SetItems(names);
        FPromouter->SetItemIndex(0);
    } else {
        FPromouter->SetCustomVisible(false);
    }
    FPromouter->OnChange = quietly;
    FCode = code->AddMemo(QString(), woWidthFull);
    FCode->SetReadOnlyMemo(true);
    QFont font(QStringLiteral("Courier New"), 10);
    font.setStyleHint(QFont::Monospace);
    FCode->SetFont(font);
    FCode->SetHeight(200);
    code->AddLabel(QStringLiteral("Либо используйте общую страницу бронирования:"), woWidthFull);
    FWebPagePub = code->AddEdit(QString(), woWidthFull, QString(),
                                QStringLiteral("Эту страницу на сайте разработчика ПО можно использовать "
                                               "для бронирования позиций (например, если нет "
                                               "собственного сайта). Отправляйте адрес страницы "
                                               "клиентам или размещайте в соцсетях."));
    FWebPagePub->SetReadOnly(true);
    SetupWebLinkEdit(qobject_cast<QLineEdit *>(FWebPagePub->GetEditControl()));
    if (QWidget *edit = FWebPagePub->GetEditControl())
        new WbfDoubleClickFilter(edit, [this] {
            if (!FWebPagePub->Value().isEmpty())
                OpenWebLink(FWebPagePub->Value());
        });
}

// Generates with the warning switched off. Afterwards the warning is armed again, even if it had
// already been used up by an earlier change.
void TWebBookingForm::RegenerateQuietly()
{
    FAllowInform = false;
    GenerateCode();
    FAllowInform = true;
}

// Collects the parameters from the controls, not from the saved record, so the code follows edits
// at once. The link to the common page is refreshed on each run that gets past the account check;
// the memo and the warning come into play only when the code text differs from what is shown.
void TWebBookingForm::GenerateCode()
{
    // The listeners of earlier tabs are registered before AddCodeTab has created the memo, so a
    // call may come too soon.
    if (!FCode)
        return;
    TWebBookingCodeParams params;
    params.AccountName = WbfAccountName();
    if (params.AccountName.isEmpty())
        return;
    if (TBind *bind = FInitialQuery ? Binds()->Get(FInitialQuery) : nullptr)
        params.InitialQuery = VarToBoolOrFalse(bind->AsVariant());
    params.Styles = BindText(FStyles);
    params.Script = BindText(FScript);
    const int filial = FFilial->ItemIndex();
    // Index 0 is the empty entry and means no filter; the upper bound also covers the hidden box
    // with its empty list. With identifiers {"", "5", "9"}, index 2 gives building "9".
    if (filial > 0 && filial < FFilialIDs.size())
        params.Building = FFilialIDs[filial];
    TTreeViewEx *items = FItems->TheCheckListBox();
    for (int i = 0; i < items->topLevelItemCount() && i < FItemIDs.size(); ++i)
        if (items->GetNodeChecked(items->topLevelItem(i)))
            params.Items << FItemIDs[i];
    const int promouter = FPromouter->ItemIndex();
    if (promouter > 0 && promouter < FPromouterIDs.size()) {
        TPromoutersTable *promouters = Promouters();
        // Locate moves the table's current record and the three identifiers are read from that
        // record, so the lock has to cover both. If the record is not found, the agent parameters
        // stay empty.
        TTableReadLock lock(promouters);
        if (promouters->Locate(FPromouterIDs[promouter])) {
            params.PromoEmployee = promouters->EmployeeID()->Value();
            params.PromoPartner = promouters->PartnerID() ? promouters->PartnerID()->Value() : QString();
            params.PromoClient = promouters->ClientID() ? promouters->ClientID()->Value() : QString();
        }
    }
    const QString code = MakeWebBookingCode(params, MakerServiceSettings().WebBookingCodeHost);
    FWebPagePub->SetValue(MakeWebBookingLink(params, MakerServiceSettings().WebBookingHost));
    // The memo shows line breaks as LF alone.
    QString shown = FCode->Value();
    // Both sides are compared with LF line ends and trimmed. Otherwise code with CRLF would look
    // changed on each run: "a\r\nb" and "a\nb" count as the same here.
    shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    if (QString(code).replace(QStringLiteral("\r\n"), QStringLiteral("\n")).trimmed() == shown.trimmed())
        return;
    FCodeText = code;
    FCode->SetValue(code);
    if (FAllowInform) {
        // Cleared before the message is shown, so a run of edits, such as typing in the styles,
        // warns once. RegenerateQuietly and DoShowValues arm it again.
        FAllowInform = false;
        if (Warn)
            Warn(QStringLiteral("Код для встраивания был изменен. Если код уже размещен на страницах "
                                "вашего сайта, то его потребуется обновить."),
                 QStringLiteral("Внимание"));
    }
}

// The base class runs first, because the default texts and the code generation below read the
// binds. FShowingValues stays set until the end, so filling the general values does not mark the
// form as changed.
void TWebBookingForm::DoShowValues(bool AIsRecordCopy)
{
    TSimpleEditForm::DoShowValues(AIsRecordCopy);
    FShowingValues = true;
    TGeneralValuesTable *values = GeneralValues();
    // An absent value counts as on: only "0" switches the service off. The two optional switches
    // below work the other way and are on only as "1".
    FEnabled->SetChecked(values->GetValues(kWbfEnabled) != u"0");
    FEmail->SetValue(values->GetValues(kWbfEmail));
    if (FPartner->CustomVisible()) {
        // An identifier no longer in the list gives -1 and is shown as the empty entry; a later
        // save then stores an empty agent.
        const int index = FPartnerIDs.indexOf(values->GetValues(kWbfPartner));
        FPartner->SetItemIndex(index < 0 ? 0 : index);
    }
    FNoItems->SetValue(values->GetValues(kWbfNoItems));
    if (FUseItemPositions) {
        FUseItemPositions->SetChecked(values->GetValues(kWbfUseItemPositions) == u"1");
        FItemPositionsMap->SetValue(values->GetValues(kWbfItemPositionsMap));
    }
    if (FShowPromoCode)
        FShowPromoCode->SetChecked(values->GetValues(kWbfShowPromoCode) == u"1");
    // A text stored empty (cleared elsewhere) shows its default; that is no
    // change of the record until the user changes something.
    for (const QString &name : WebBookingTextFields()) {
        TCustomWrap *row = FRows.value(name);
        if (TBind *bind = row ? Binds()->Get(row) : nullptr;
            bind && VarToText(bind->AsVariant()).trimmed().isEmpty())
            bind->SetAsVariant(TVariant(WebBookingDefaultText(name)));
    }
    FConfirmationForm->ShowValues();
    GenerateCode();
    FShowingValues = false;
    // Armed only after the code has been generated for the loaded values, so that later changes of
    // the settings can warn.
    FAllowInform = true;
}

// Saves in three steps: the base class moves the bound rows, then empty texts get their defaults
// and the general values are written, and last the confirmation form stores the payment service.
void TWebBookingForm::DoApplyValues()
{
    TSimpleEditForm::DoApplyValues();
    // A saved change stores every wizard text as the window shows it: one
    // left empty is stored as its default. Only the record changes here, so
    // a failing save leaves the window as it was.
    if (Binds()->Changed())
        for (const QString &name : WebBookingTextFields()) {
            // A text without a row, its field being inactive, is skipped and keeps its stored
            // value.
            TTlmField *field = FRows.value(name) ? FTable->FieldByName(name) : nullptr;
            if (field && field->AsDisplayText().trimmed().isEmpty())
                field->SetAsVariant(TVariant(WebBookingDefaultText(name)));
        }
    TGeneralValuesTable *values = GeneralValues();
    {
        // The lock spans the writing of all the general values and ends with this block, before
        // the payment service is applied.
        TTableUpdateLock lock(values, true);
        // A switch is written when its state changed: "27" is on unless "0",
        // "123" and "23" are on only as "1"; an unchanged one stays as it is.
        const auto setSwitch = [values](const QString &AKey, bool AOn, bool AEmptyOn) {
            // For instance, "27" stored empty with the box checked counts as on both times and
            // nothing is written; clearing the box writes "0". For "123" stored empty, only
            // checking the box writes, and it writes "1".
            const QString stored = values->GetValues(AKey);
            const bool was = AEmptyOn ? stored != u"0" : stored == u"1";
            if (was != AOn)
                values->SetValues(AKey, AOn ? QStringLiteral("1") : QStringLiteral("0"));
        };
        setSwitch(kWbfEnabled, FEnabled->Checked(), true);
        values->SetValues(kWbfEmail, FEmail->Value().trimmed());
        if (FPartner->CustomVisible()) {
            const int index = FPartner->ItemIndex();
            // The empty entry, or an index outside the list, is stored as an empty agent. A hidden
            // box does not get here, so the stored agent survives while a module is off.
            values->SetValues(kWbfPartner, index > 0 && index < FPartnerIDs.size() ? FPartnerIDs[index]
                                                                                   : QString());
        }
        values->SetValues(kWbfNoItems, FNoItems->Value());
        if (FUseItemPositions) {
            setSwitch(kWbfUseItemPositions, FUseItemPositions->Checked(), false);
            values->SetValues(kWbfItemPositionsMap, FItemPositionsMap->Value().trimmed());
        } else {
            // Without the module the map selection is cleared on save, while the stored map
            // address stays. The promo code switch differs: without its control it is left as it
            // was.
            values->SetValues(kWbfUseItemPositions, QString());
        }
        if (FShowPromoCode)
            setSwitch(kWbfShowPromoCode, FShowPromoCode->Checked(), false);
    }
    FConfirmationForm->ApplyValues();
}

// Opens the dialog for the single settings record. Returns false at once when the table is
// missing, of another type or not active.
bool WebBookingFormExecute()
{
    LogInfo(QStringLiteral("WebBookingFormExecute"));
    auto *table = dynamic_cast<TWebBookingTable *>(WebBookingTable);
    if (!table || !table->Active())
        return false;
    const TEditFormExecute open = [table](TEditFormParams &AParams) {
        auto *form = new TWebBookingForm;
        try {
            form->Build(table);
            form->ExecuteEdit(AParams, QStringLiteral("Настройки бронирования на сайте"));
        } catch (...) {
            // If building or executing throws, the form is deleted here and the exception goes on
            // to the caller.
            delete form;
            throw;
        }
        return false;
    };
    return ExecuteEditFormOnce(open, TEditFormParams(table, WebBookingRecordID()));
}
