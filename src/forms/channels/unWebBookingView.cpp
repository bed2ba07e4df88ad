/*
 * Builds two views: the positions and services offered for booking on the site, and the online
 * accounts of employees, partners and clients. Each CreateNodes hands its table the form functions
 * to run for adding and editing, then adds commands that pick records through WebBookingHooks. A
 * single picked position goes through a form, while several positions, or services in whatever
 * number, are appended directly in one transaction. Tables are fetched anew at each use, and an
 * absent or inactive one mostly ends the operation quietly. The accounts view hangs itself under
 * the booking node, which must already exist when it looks for it.
 */
#include "forms/channels/unWebBookingView.h"

#include "base/process/cuLog.h"
#include "base/process/cuSystemUtils.h"
#include "controls/layout/baWrapEdits.h"
#include "controls/layout/baWrapKinds.h"
#include "engine/fields/unTlmNumberFields.h"
#include "engine/fields/unTlmRefFields.h"
#include "engine/fields/unTlmStringFields.h"
#include "engine/storage/unTlmAtomicSave.h"
#include "engine/tables/unTableLinks.h"
#include "engine/tables/unTlmTableLocks.h"
#include "forms/binds/unWrapperDB.h"
#include "forms/channels/unWebBookingForm.h"
#include "forms/grid/unGridCore.h"
#include "forms/grid/unGridSubForm.h"
#include "forms/messaging/unMessagingFormRunner.h"
#include "forms/pickers/unGridForm.h"
#include "forms/pickers/unSelectClient.h"
#include "model/persons/unClientsTable.h"
#include "model/persons/unCustomPersonsTable.h"
#include "model/persons/unEmployeesTables.h"
#include "model/persons/unPartnersTable.h"
#include "model/persons/unWebBookingTables.h"
#include "model/rights/unAccessItems.h"
#include "model/settings/unRoomsTables.h"
#include "shell/dialogs/unPasswordForms.h"
#include "shell/unGlobal.h"

#include <functional>

namespace
{

// The two orders matter relative to each other: TOnlineAccountsView::CreateNodes searches for the
// booking node by caption, and without a match it builds a separate cell.
constexpr int kWbvViewOrder = 9300;
constexpr int kWbvAccountsViewOrder = 9310;
// The command bar shows 40-pixel images: "configure".
constexpr int kWbvSettingsImage = 31;
constexpr int kWbvWeightImage = 169;

// Gives null when the global is null, has another type or is inactive; dynamic_cast passes a null
// pointer through, so one test in the caller covers all three cases.
TInternetItemsTable *WbvItems()
{
    auto *items = dynamic_cast<TInternetItemsTable *>(InternetItemsTable);
    return items && items->Active() ? items : nullptr;
}

TOnlineAccountsTable *WbvAccounts()
{
    auto *accounts = dynamic_cast<TOnlineAccountsTable *>(OnlineClientsTable);
    return accounts && accounts->Active() ? accounts : nullptr;
}

// An empty list leaves the selection as it was. That is the normal outcome of a cancelled pick,
// and also of a single position added through its form.
void WbvSelect(QObject *ASender, const TIDs &AIDs)
{
    if (TGridSubForm *grid = GridSubFormFromSender(ASender); grid && !AIDs.isEmpty())
        grid->Core().SetSelectedIDs(AIDs);
}

// Gives an empty string for a null table, an empty ID, a record that is not found or a table with
// no name field, so callers can build window titles from it without checks.
QString WbvNameOf(TTlmTable *ATable, const TID &AID)
{
    if (!ATable || AID.isEmpty())
        return {};
    // Locate moves the table to the record and the name is then read from that current record, so
    // both steps have to stay under the same lock.
    TTableReadLock lock(ATable);
    return ATable->Locate(AID) && ATable->NameField() ? ATable->NameField()->AsDisplayText()
                                                      : QString();
}

// Appends one row per picked record under one update lock; the new rows.
TIDs WbvAppendMany(TTlmTable *ATarget, TTlmRefField *ARef, TTlmTable *ASource, const TIDs &APicked,
                   const std::function<void()> &AFill = {})
{
    TIDs made;
    // The transaction encloses the lock and the lock encloses the whole loop, so the picked
    // records are written as one unit and not row by row.
    RunAtomicTransaction(ATarget->DataBase(), etpNormal, [&] {
        TTableUpdateLock lock(ATarget, true);
        for (const TID &id : APicked) {
            // The name is read before the new record is started: WbvNameOf releases its read lock
            // on the source when it returns, so that lock is not held while the row is filled and
            // posted.
            const QString name = WbvNameOf(ASource, id);
            made << AppendPosted(ATarget, [&] {
                ARef->SetValue(id);
                ATarget->NameField()->SetValue(name);
                // Runs after the reference and the name are set, so a filler may also replace
                // them. An empty std::function must not be called, hence the test.
                if (AFill)
                    AFill();
            });
        }
    });
    return made;
}

} // namespace

TWebBookingHooks &WebBookingHooks()
{
    // Built on the first call and returned by reference, so a hook replaced by a caller stays
    // replaced for all later calls. SelectServices gets no value here, which is why
    // AddInternetServices tests it before the call.
    static TWebBookingHooks hooks = [] {
        TWebBookingHooks h;
        h.SelectRecords = [](TTlmTable *ATable, const QString &ACaption, TIDs &AIDs) {
            return SelectRecordsFormExecute(ACaption, ATable, AIDs, true, nullptr);
        };
        h.SelectEmployee = [](TID &AID) { return SelectEmployee(AID); };
        h.SelectPartner = [](TID &AID) { return SelectPartner(AID); };
        h.SelectClient = [](TID &AID) { return SelectClient(AID); };
        h.SetNewPassword = [](const QString &ACaption, QString &APassword) {
            return SetNewPasswordFormExecute(ACaption, APassword);
        };
        return h;
    }();
    return hooks;
}

// ---------------------------------------------------------------- positions

TCustomWrap *TInternetItemForm::AddRow(TWrapperDB *AWrapper, const QString &AFieldName,
                                       TWrapOptions AOptions)
{
    // A missing or inactive field gives no row and a null result, so Build can name every field it
    // knows, but code that uses a returned row has to allow for null. Rows that are made can be
    // found later in FRows by field name.
    TTlmField *field = Table()->FieldByName(AFieldName);
    if (!field || !field->Active())
        return nullptr;
    TCustomWrap *row = AddField(AWrapper, field, AOptions);
    FRows.insert(AFieldName, row);
    return row;
}

void TInternetItemForm::Build(TInternetItemsTable *ATable)
{
    TWaitCursor wait;
    // The window has to be bound to the table before the wrappers and rows are added to it.
    Initialize(ATable);
    TWrapperDB *main = AddWrapper(QStringLiteral("Основное"), -1, 560, true)->Wrapper;
    FName = AddField(main, ATable->NameField(), woWidthFull);
    AddRow(main, QStringLiteral("Price"), woWidthFull);
    AddRow(main, QStringLiteral("PriceNumber"));
    TCustomWrap *single = AddRow(main, QStringLiteral("SingleSelect"), woWidthFull);
    TCustomWrap *maxCount = AddRow(main, QStringLiteral("MaxCount"));
    // Either row may be null when its field is inactive. The cast passes null through, so the
    // visibility of the count is tied to the box only when both rows exist.
    if (auto *box = dynamic_cast<TCheckBoxWrap *>(single); box && maxCount)
        maxCount->SetVisibleDependent(box, false);
    AddRow(main, QStringLiteral("MaxPlaceCount"));
    AddRow(main, QStringLiteral("MinDays"));
    AddRow(main, QStringLiteral("MaxDays"), woContinuesRow);
    AddMarksAndNotesRows(main, ATable);
    TWrapperDB *texts = AddWrapper(QStringLiteral("Описания"), -1, 560, true)->Wrapper;
    AddRow(texts, QStringLiteral("Description"), woWidthFull);
    AddRow(texts, QStringLiteral("FullDescription"), TWrapOptions(woWidthFull) | woHeightFull);
    TWrapperDB *images = AddWrapper(QStringLiteral("Изображения на сайте"), -1, 560, true)->Wrapper;
    images->AddLabel(QStringLiteral("Укажите адреса изображений, находящихся на сайте. Каждый адрес "
                                    "должен быть на отдельной строке и начинаться с http:// или "
                                    "https://. Изображение, указанное первым, считается основным."),
                     woWidthFull);
    AddRow(images, QStringLiteral("Images"), TWrapOptions(woWidthFull) | woHeightFull);
    TWrapperDB *weight = AddWrapper(QStringLiteral("Порядок"), kWbvWeightImage, 560, true)->Wrapper;
    AddRow(weight, QStringLiteral("Weight"));
}

// Expects either a room or a room type, with the other ID empty. With AItem empty and AItemType
// "5", the name comes from record 5 of RoomTypesTable and only the type reference is preset; if
// both were given, both would be preset but the room would supply the name.
bool InternetItemFormExecuteAdd(TAddFormParams &AParams, const TID &AItem, const TID &AItemType)
{
    TInternetItemsTable *items = WbvItems();
    if (!items)
        return false;
    LogInfo(QStringLiteral("InternetItemFormExecuteAdd"));
    const QString name = !AItem.isEmpty() ? WbvNameOf(RoomsTable, AItem)
                                          : WbvNameOf(RoomTypesTable, AItemType);
    AParams.Table = items;
    AParams.ModalMode = true;
    if (!AItem.isEmpty())
        AParams.AddInitialValue(items->Item(), TVariant(AItem));
    if (!AItemType.isEmpty())
        AParams.AddInitialValue(items->ItemType(), TVariant(AItemType));
    AParams.AddInitialValue(items->NameField(), TVariant(name));
    // The main price list unless the user picks another.
    if (AParams.IndexOfInitialValueField(items->PriceNumber()) < 0)
        AParams.AddInitialValue(items->PriceNumber(), TVariant(0));
    // Deleted here only when Build or ExecuteAdd throws; a normal return leaves the form alone.
    // The rethrow passes the error on to the caller, and the menu commands catch it in
    // RunHandlingExceptions.
    auto *form = new TInternetItemForm;
    try {
        form->Build(items);
        return form->ExecuteAdd(AParams, QStringLiteral("Добавление позиции ") + name);
    } catch (...) {
        delete form;
        throw;
    }
}

// The result is false on every path, so a caller cannot learn from it whether the record was
// changed.
bool InternetItemFormExecuteEdit(TEditFormParams &AParams)
{
    LogInfo(QStringLiteral("InternetItemFormExecuteEdit"));
    TInternetItemsTable *items = WbvItems();
    if (!items)
        return false;
    // The two references are copied out so that the read lock ends before another table is read
    // for the name and before the window opens. If the record is not found, both stay empty and
    // the title simply has no name.
    TID item, itemType;
    {
        TTableReadLock lock(items);
        if (items->Locate(AParams.RecordID)) {
            item = items->Item()->Value();
            itemType = items->ItemType()->Value();
        }
    }
    const QString name = !item.isEmpty() ? WbvNameOf(RoomsTable, item) : WbvNameOf(RoomTypesTable, itemType);
    auto *form = new TInternetItemForm;
    try {
        form->Build(items);
        form->ExecuteEdit(AParams, QStringLiteral("Позиция ") + name);
    } catch (...) {
        delete form;
        throw;
    }
    return false;
}

// Returns the new rows only when several records were picked. Three picked rooms give three rows
// and three IDs to select; one picked room opens the form and gives an empty list, even if the
// user saved the record.
TIDs AddInternetItems(bool ACategories)
{
    TInternetItemsTable *items = WbvItems();
    TTlmTable *source = ACategories ? RoomTypesTable : RoomsTable;
    if (!items || !source)
        return {};
    TIDs picked;
    if (!WebBookingHooks().SelectRecords(source, ACategories ? QStringLiteral("Выбор категорий")
                                                             : QStringLiteral("Выбор позиций"),
                                         picked) ||
        picked.isEmpty())
        return {};
    // One record is worth a form where the price and limits can be set at once; for several, the
    // rows are made with default values and edited later.
    if (picked.size() == 1) {
        TAddFormParams params(items);
        InternetItemFormExecuteAdd(params, ACategories ? TID() : picked.first(),
                                   ACategories ? picked.first() : TID());
        return {};
    }
    // The bulk path does not pass through InternetItemFormExecuteAdd, so it sets price list 0
    // itself. A change of that default has to be made in both places.
    return WbvAppendMany(items, ACategories ? items->ItemType() : items->Item(), source, picked,
                         [items] { items->PriceNumber()->SetValue(0); });
}

TIDs AddInternetServices()
{
    auto *services = dynamic_cast<TInternetServicesTable *>(InternetServicesTable);
    if (!services || !services->Active() || !WebBookingHooks().SelectServices)
        return {};
    TIDs picked;
    if (!WebBookingHooks().SelectServices(QStringLiteral("Выберите услуги и товары"), picked) ||
        picked.isEmpty())
        return {};
    // No form is opened here, even for one service. The source is the table the reference field
    // points to, so the names are looked up in the same table the stored IDs belong to.
    return WbvAppendMany(services, services->Service(),
                         static_cast<TTlmTable *>(services->Service()->RefTo()), picked);
}

void TWebBookingView::FillAccessItems(TAccessItems &AItems)
{
    TView::FillAccessItems(AItems);
    // An inactive positions table gets no entry in the access rights.
    if (TInternetItemsTable *items = WbvItems())
        AItems.Add(items, nullptr, nullptr);
}

void TWebBookingView::CreateNodes()
{
    TView::CreateNodes();
    TInternetItemsTable *items = WbvItems();
    if (!items)
        return;
    // The handlers belong to the table and not to this grid, so they are set before the table is
    // put into a cell.
    items->SetEditFormExecute(&InternetItemFormExecuteEdit);
    items->SetAddFormExecute([](TAddFormParams &) { return false; });
    TViewCell *cell = Container()->Columns(1)->AddCell();
    // Positions come only from the commands below: the grid's own add, which
    // would add nothing, is not offered.
    TViewItem *item = cell->Add(items, {gfoHideAddButton, gfoHideAddCopyButton});
    TViewNode *node = AddNode(item);
    item->AddCommand(
        QStringLiteral("Настройки"), QStringLiteral("Настройки работы модуля бронирования на сайте..."),
        kWbvSettingsImage, [](QObject *) { RunHandlingExceptions([] { WebBookingFormExecute(); }); },
        cpBeforeAdd, coRightSeparator);
    // The source tables may be absent, and -1 then stands for no image. The commands are added all
    // the same: AddInternetItems returns an empty list when its source is null.
    const int roomImage = RoomsTable ? RoomsTable->ImageIndex40() : -1;
    const int typeImage = RoomTypesTable ? RoomTypesTable->ImageIndex40() : -1;
    // The handler captures nothing and AddInternetItems fetches the tables at the click, so no
    // table pointer is kept from the time the view was built.
    item->AddCommand(
        QStringLiteral("Добавить позиции"), QStringLiteral("Добавление позиций для выбора на сайте..."),
        roomImage,
        [](QObject *ASender) { RunHandlingExceptions([&] { WbvSelect(ASender, AddInternetItems(false)); }); },
        cpAfterAdd, coNeedWriteAccess);
    item->AddCommand(
        QStringLiteral("Добавить категории"),
        QStringLiteral("Добавление категории позиций для выбора на сайте..."), typeImage,
        [](QObject *ASender) { RunHandlingExceptions([&] { WbvSelect(ASender, AddInternetItems(true)); }); },
        cpAfterAdd, coNeedWriteAccess);
    // Services share the cell of the positions, and their node is placed under the positions'
    // node, so they appear only when the positions table is active too.
    if (InternetServicesTable && InternetServicesTable->Active()) {
        TViewItem *services = cell->Add(InternetServicesTable, {gfoHideAddButton, gfoHideAddCopyButton});
        AddNode(services, node);
        services->AddCommand(
            QStringLiteral("Добавить"), QStringLiteral("Добавление услуг и товаров для выбора на сайте..."),
            InternetServicesTable->ImageIndex40(),
            [](QObject *ASender) { RunHandlingExceptions([&] { WbvSelect(ASender, AddInternetServices()); }); },
            cpBeforeAdd, coNeedWriteAccess);
    }
}

// ---------------------------------------------------------------- online accounts

void TOnlineAccountForm::Build(TOnlineAccountsTable *ATable)
{
    TWaitCursor wait;
    // Must be set before values are shown or applied, since DoShowValues and DoApplyValues read
    // the password field through it.
    FAccounts = ATable;
    // A login and a password: a low window.
    Initialize(ATable, TEditFormViewParams::Create(efoHeightSmall));
    TWrapperDB *main = AddWrapper(QStringLiteral("Основное"), -1, 480, true)->Wrapper;
    AddField(main, ATable->Login(), woWidthFull);
    // This edit is not bound to the password field: it shows asterisks, while the real value lives
    // in FPasswordString. It is read-only because text typed here would never reach the record.
    FPassword = main->AddEdit(QStringLiteral("Пароль"), woWidthHalf);
    FPassword->SetReadOnly(true);
    main->AddStdButton(QStringLiteral("Установить пароль..."), [this](TCustomWrap *) { SetPassword(); },
                       woContinuesRow);
}

void TOnlineAccountForm::SetPassword()
{
    QString password;
    // A cancelled dialog leaves both the kept password and the mask unchanged.
    if (!WebBookingHooks().SetNewPassword(QStringLiteral("Установка пароля личного кабинета"), password))
        return;
    // The new password is held in the form until DoApplyValues writes it, so closing without
    // saving leaves the record's password as it was.
    FPasswordString = password;
    // One asterisk per character: a password of six characters is shown as six asterisks.
    FPassword->SetValue(QString(FPasswordString.size(), u'*'));
    // The edit is bound to no field, so the form has to be told of the change explicitly.
    SetChanged();
}

void TOnlineAccountForm::DoShowValues(bool AIsRecordCopy)
{
    TSimpleEditForm::DoShowValues(AIsRecordCopy);
    // Loads the stored value even if the user never touches the password, because DoApplyValues
    // writes FPasswordString back unconditionally; without this line, saving a changed login would
    // overwrite the password with whatever the string held.
    FPasswordString = FAccounts->Password()->Value();
    FPassword->SetValue(QString(FPasswordString.size(), u'*'));
}

void TOnlineAccountForm::DoApplyValues()
{
    TSimpleEditForm::DoApplyValues();
    FAccounts->Password()->SetValue(FPasswordString);
}

// The owner of the account may be preset by the caller as an employee, a partner or a client. With
// none of them preset, the user is asked for a client, and a cancelled or empty choice ends the
// call with false before any form is made.
bool OnlineAccountFormExecuteAdd(TAddFormParams &AParams)
{
    LogInfo(QStringLiteral("OnlineAccountFormExecuteAdd"));
    TOnlineAccountsTable *accounts = WbvAccounts();
    if (!accounts)
        return false;
    AParams.Table = accounts;
    TID employee = VarToText(AParams.GetInitialValue(accounts->EmployeeID()));
    TID partner = VarToText(AParams.GetInitialValue(accounts->PartnerID()));
    TID client = VarToText(AParams.GetInitialValue(accounts->ClientID()));
    if (employee.isEmpty() && partner.isEmpty() && client.isEmpty()) {
        if (!WebBookingHooks().SelectClient(client) || client.isEmpty())
            return false;
        AParams.AddInitialValue(accounts->ClientID(), TVariant(client));
    }
    // The table and the ID below must be chosen in the same order: employee, then client, then
    // partner. With no employee, client "12" and partner "7", both lines take the client, so
    // record 12 is sought in ClientsTable.
    TTlmTable *persons = !employee.isEmpty() ? PersonsTable : !client.isEmpty() ? ClientsTable : PartnersTable;
    const TID person = !employee.isEmpty() ? employee : !client.isEmpty() ? client : partner;
    QString name;
    // The cast also covers a null table. The name and email are then left out, and the form opens
    // without them.
    if (auto *table = dynamic_cast<TCustomPersonsTable *>(persons)) {
        TTableReadLock lock(table);
        if (table->Locate(person)) {
            name = table->CurrentDisplayName();
            const QString email = table->Email() ? table->Email()->Value().trimmed() : QString();
            // The email is offered as the login only when it is not blank and the caller has given
            // no login of its own, so a preset login is kept.
            if (!email.isEmpty() && AParams.IndexOfInitialValueField(accounts->Login()) < 0)
                AParams.AddInitialValue(accounts->Login(), TVariant(email));
        }
    }
    AParams.ModalMode = true;
    auto *form = new TOnlineAccountForm;
    try {
        form->Build(accounts);
        return form->ExecuteAdd(AParams, QStringLiteral("Добавление личного кабинета ") + name);
    } catch (...) {
        delete form;
        throw;
    }
}

// Returns false on every path, as the edit function of the positions does; the outcome of the edit
// is not reported.
bool OnlineAccountFormExecuteEdit(TEditFormParams &AParams)
{
    LogInfo(QStringLiteral("OnlineAccountFormExecuteEdit"));
    TOnlineAccountsTable *accounts = WbvAccounts();
    if (!accounts)
        return false;
    QString name;
    {
        // The lock covers just the reading of the title and is released before the form is built
        // and run.
        TTableReadLock lock(accounts);
        if (accounts->Locate(AParams.RecordID))
            name = accounts->CurrentDisplayName();
    }
    auto *form = new TOnlineAccountForm;
    try {
        form->Build(accounts);
        form->ExecuteEdit(AParams, QStringLiteral("Личный кабинет ") + name);
    } catch (...) {
        delete form;
        throw;
    }
    return false;
}

void TOnlineAccountsView::FillAccessItems(TAccessItems &AItems)
{
    TView::FillAccessItems(AItems);
    TOnlineAccountsTable *accounts = WbvAccounts();
    if (!accounts)
        return;
    // The account rights go under the entry of the web booking, or else under that of the internet
    // module. If neither is found, the entry is added with a null owner.
    TAccessItem *owner = AItems.Find(QStringLiteral("WebBooking"));
    if (!owner)
        owner = AItems.Find(QStringLiteral("InternetModule"));
    AItems.Add(accounts, owner);
}

void TOnlineAccountsView::CreateNodes()
{
    TView::CreateNodes();
    TOnlineAccountsTable *accounts = WbvAccounts();
    if (!accounts)
        return;
    // The cell and node of the web booking, found by its caption.
    TViewCell *cell = nullptr;
    TViewNode *owner = nullptr;
    // The captions are tried in order and the first match wins. They must match the text of the
    // node exactly, so renaming that node elsewhere breaks the link and sends the accounts to a
    // cell of their own.
    for (const QString &caption : {QStringLiteral("Бронирование на сайте"), QStringLiteral("Интеграция с сайтом")}) {
        owner = Container()->FindNode(caption);
        if (owner) {
            // The static cast relies on the item of the found node being owned by a view cell;
            // nothing is checked at run time.
            cell = static_cast<TViewCell *>(owner->Item()->Owner());
            break;
        }
    }
    // With no booking node, the accounts get a new cell and owner stays null in the AddNode calls
    // below.
    if (!cell)
        cell = Container()->Columns(1)->AddCell();
    accounts->SetAddFormExecute(&OnlineAccountFormExecuteAdd);
    accounts->SetEditFormExecute(&OnlineAccountFormExecuteEdit);
    TViewItem *item = cell->Add(accounts);
    AddNode(item, owner);
    // Picks the person first and presets it in the given reference field, so
    // OnlineAccountFormExecuteAdd finds an owner and skips its own question about a client. The
    // list returned is empty on every path, and the commands below ignore it.
    const auto addFor = [](TTlmRefField *AField, const std::function<bool(TID &)> &APick) {
        TOnlineAccountsTable *table = WbvAccounts();
        if (!table)
            return TIDs();
        TID person;
        if (!APick(person) || person.isEmpty())
            return TIDs();
        TAddFormParams params(table);
        params.AddInitialValue(AField, TVariant(person));
        OnlineAccountFormExecuteAdd(params);
        return TIDs();
    };
    // The handler takes addFor by value because it runs after CreateNodes has returned, when the
    // local variable no longer exists. The picking hook is read at the click, so a hook replaced
    // later is still used.
    if (PersonsTable && PersonsTable->Active())
        item->AddCommand(QStringLiteral("Сотрудник"), QStringLiteral("Добавить личный кабинет для сотрудника..."),
                         PersonsTable->ImageIndex40(),
                         [addFor](QObject *) {
                             RunHandlingExceptions([&] {
                                 addFor(WbvAccounts()->EmployeeID(), WebBookingHooks().SelectEmployee);
                             });
                         },
                         cpAfterAdd, coNeedWriteAccess);
    if (PartnersTable && PartnersTable->Active())
        item->AddCommand(QStringLiteral("Партнер"), QStringLiteral("Добавить личный кабинет для партнера..."),
                         PartnersTable->ImageIndex40(),
                         [addFor](QObject *) {
                             RunHandlingExceptions([&] {
                                 addFor(WbvAccounts()->PartnerID(), WebBookingHooks().SelectPartner);
                             });
                         },
                         cpAfterAdd, coNeedWriteAccess);
    if (ClientsTable && ClientsTable->Active())
        item->AddCommand(QStringLiteral("Клиент"), QStringLiteral("Добавить личный кабинет для клиента..."),
                         ClientsTable->ImageIndex40(),
                         [](QObject *) {
                             // Nothing is preset here, so OnlineAccountFormExecuteAdd asks for the
                             // client itself; that is why this command needs no addFor.
                             RunHandlingExceptions([] {
                                 TAddFormParams params(WbvAccounts());
                                 OnlineAccountFormExecuteAdd(params);
                             });
                         },
                         cpAfterAdd, coNeedWriteAccess);
    // The confirmation codes share the cell and the owner node of the accounts, with the grid's
    // add buttons hidden.
    if (ConfirmCodesTable && ConfirmCodesTable->Active())
        AddNode(cell->Add(ConfirmCodesTable, {gfoHideAddButton, gfoHideAddCopyButton}), owner);
}

// Only registers the two classes with their orders; no table is touched until the views fill their
// access items or create their nodes.
void RegisterWebBookingViews()
{
    RegisterView(kWbvViewOrder, ViewClassOf<TWebBookingView>());
    RegisterView(kWbvAccountsViewOrder, ViewClassOf<TOnlineAccountsView>());
}
