/*
 * Builds the report pages for calls, order layout, files, promo codes, agents and clients, and
 * wires what a double click or a command does on their grids. Each view adds its menu items in
 * CreateNodes, and the set-up callback handed over there runs later, when the page first opens.
 * That callback calls Initialize first, which also takes the callback for extra filter rows, then
 * adds the grids and after them the charts. The page classes keep pointers to their filter rows
 * and answer from them through the report page interfaces, falling back to a default where a page
 * has no such row. Drill-downs read the focused row of the grid and open the matching orders or
 * calls.
 */
#include "forms/reports/unSectionReportViews.h"

#include "base/process/cuSystemUtils.h"
#include "controls/layout/baWrapKinds.h"
#include "engine/fields/unTlmDateFields.h"
#include "engine/fields/unTlmNumberFields.h"
#include "engine/fields/unTlmRefFields.h"
#include "engine/fields/unTlmStringFields.h"
#include "engine/services/unFileServerFilesTable.h"
#include "engine/tables/unTableLinks.h"
#include "engine/tables/unTlmTableLocks.h"
#include "engine/tables/unTlmUserSession.h"
#include "forms/binds/unWrapperDB.h"
#include "forms/grid/unGridCore.h"
#include "forms/grid/unGridSubForm.h"
#include "forms/reports/unReportView.h"
#include "messaging/phone/unPhoneCallsTable.h"
#include "model/money/unCashboxTables.h"
#include "model/money/unPromoCodesTables.h"
#include "model/persons/unClientsTable.h"
#include "model/persons/unPromoutersTable.h"
#include "orders/tables/unOrdersTable.h"
#include "reports/unPhoneReports.h"

#include <QCheckBox>

namespace
{

// Orders passed to RegisterView. The clients section at 9922 lies between the 9900 and 9930 used
// by RegisterReportViews, while the others come after both.
constexpr int kSrPhoneViewOrder = 9940;
constexpr int kSrPromoCodesViewOrder = 9960;
constexpr int kSrPromoutersViewOrder = 9970;
constexpr int kSrClientsViewOrder = 9922;
constexpr int kSrOrdersViewOrder = 9950;
constexpr int kSrFilesViewOrder = 13000;

// A double click on the order count of a totals row opens its orders,
// captioned by ACaption of the row's name.
TGridReportInitProc SrOrdersDrillDown(std::function<QString(const QString &)> ACaption,
                                      std::function<TTlmField *(TTlmTable *)> AName)
{
    // Both callbacks are captured by value at each level, because the double click comes long
    // after this function has returned and its parameters are gone.
    return [ACaption, AName](TGridSubForm *AGrid) {
        AGrid->Core().OnCellDblClick = [ACaption, AName](TGridCore *ACore, TTlmField *AField) {
            RunHandlingExceptions([&] {
                auto *table = dynamic_cast<TCustomOrdersTotalReportTable *>(ACore->Table());
                // Fields are compared by pointer, so only the order count column of this very
                // table reacts. A double click on another column, or a grid over another kind of
                // table, does nothing.
                if (!table || AField != table->OrderCount())
                    return;
                // The order ids and the name both come from the focused row, not from the clicked
                // field. Without a focused row the list of ids is empty and nothing opens.
                ShowReportRecords(OrdersTable, ReportFocusedRefs(ACore, table->OrderIDs()),
                                  ACaption(ReportFocusedText(ACore, AName(table))));
            });
        };
    };
}

// A double click on a count of calls opens those calls, captioned by the
// row (ACaption of the table and its current row).
TGridReportInitProc SrCallsDrillDown(std::function<QString(TTlmTable *)> ACaption)
{
    // Unlike the orders drill-down, this one compares no field itself: the table decides through
    // CallsOfField which columns stand for calls, so one handler serves several count columns.
    return [ACaption](TGridSubForm *AGrid) {
        AGrid->Core().OnCellDblClick = [ACaption](TGridCore *ACore, TTlmField *AField) {
            RunHandlingExceptions([&] {
                auto *table = dynamic_cast<TCustomPhoneReportTable *>(ACore->Table());
                const qint32 row = ReportFocusedRow(ACore);
                if (!table || row < 0)
                    return;
                TIDs ids;
                QString caption;
                {
                    // The lock covers the cursor move and both reads after it, since CallsOfField
                    // and ACaption work on the table's current record. If the cursor moved in
                    // between, the caption could name one row and the ids belong to another. The
                    // early return inside the block releases the lock too.
                    TTableReadLock lock(table);
                    table->SetCurrentRecordIndex(row);
                    // False means that the clicked column has no calls behind it, so nothing
                    // opens.
                    if (!table->CallsOfField(AField, ids))
                        return;
                    caption = ACaption(table);
                }
                // Runs after the block has ended, so the report table is not kept locked while the
                // calls section opens.
                ShowReportRecords(TableOfVar(&PhoneCallsTable), ids, caption);
            });
        };
    };
}

} // namespace

void InitPhoneReportPage(TReportSubForm *APage)
{
    APage->Initialize(QStringLiteral("Общая статистика по звонкам."),
                      TReportSubFormOptions(rsfoOnPeriod) | rsfoPeriodStep);
    // The grid by date is kept because the chart below draws from it. The cast in its caption
    // holds because the handler passes the table of the grid it is attached to, which is created
    // here with that same type.
    TGridReportItem *dates = APage->AddGrid(
        TableCreatorOf<TPhoneByDateReportTable>(),
        SrCallsDrillDown([](TTlmTable *ATable) -> QString {
            return QStringLiteral("Звонки с ") +
                   static_cast<TPhoneByDateReportTable *>(ATable)->Date()->AsDisplayText();
        }));
    // The two series and the axis are named by strings, so they have to follow the field names of
    // the table by date; the compiler won't notice a field renamed there.
    APage->AddChart(QStringLiteral("Входящие и исходящие"), dates, crioBars, {},
                    {QStringLiteral("IncomingCount"), QStringLiteral("OutcomingCount")},
                    QStringLiteral("Date"));
    APage->AddGrid(TableCreatorOf<TPhoneByOperatorReportTable>(),
                   SrCallsDrillDown([](TTlmTable *ATable) -> QString {
                       return QStringLiteral("Звонки ") +
                              static_cast<TPhoneByOperatorReportTable *>(ATable)
                                  ->OperatorName()
                                  ->Value();
                   }));
    APage->AddGrid(TableCreatorOf<TPhoneByMarkReportTable>(),
                   SrCallsDrillDown([](TTlmTable *ATable) -> QString {
                       // The mark is a reference, so its text comes from the name field of the
                       // table it points to. That field can be missing, and then the caption ends
                       // after "Звонки с меткой ".
                       TTlmStringField *name = LookupName(
                           static_cast<TPhoneByMarkReportTable *>(ATable)->PhoneMark());
                       return QStringLiteral("Звонки с меткой ") +
                              (name ? name->Value() : QString());
                   }));
}

void TPhoneReportView::CreateNodes()
{
    TView::CreateNodes();
    TViewItem *item = AddReportPage(this, ReportsNode(this), FormClassOf<TReportSubForm>(),
                                    QStringLiteral("Звонки"), &InitPhoneReportPage);
    item->ModuleDepending().NeedModule(ModulePhone);
}

// ---------------------------------------------------------------- order totals

TTlmReportTable *TOrderTotalsReportSubForm::FirstItemTable() const
{
    // The count is checked before item 0 is taken, so a page without items gives null. A first
    // item that isn't a grid gives null as well, which is why the set-ups below add their grid
    // before any pie or bar.
    auto *grid = ItemCount() > 0 ? dynamic_cast<TGridReportItem *>(Items(0)) : nullptr;
    return grid ? grid->Table() : nullptr;
}

bool TOrderTotalsReportSubForm::IncludeCancelled() const
{
    // False on a page that never added the row, such as "Клиенты", so the report table can ask
    // without knowing which page it is on.
    return FIncludeCancelled && FIncludeCancelled->Checked();
}

int TOrderTotalsReportSubForm::ClientsMode() const
{
    // Two cases fall back to all clients: a page without the row, and a negative value from the
    // radio buttons. For example, a selected value of -1 gives crmAll, while crmInOrders is
    // returned unchanged.
    const int mode = FMode ? FMode->SelectedValue() : crmAll;
    return mode < 0 ? crmAll : mode;
}

void TOrderTotalsReportSubForm::AddIncludeCancelledRow(TWrapperDB *AWrapper)
{
    FIncludeCancelled = AWrapper->AddCheckBox(QStringLiteral("Включая также аннулированные заказы"));
}

void TOrderTotalsReportSubForm::AddModeRow(TWrapperDB *AWrapper)
{
    // Captions and values are matched by position, so both lists must keep the same order and
    // length.
    FMode = AWrapper->AddRadioButtons(
        {QStringLiteral("Все клиенты"), QStringLiteral("Только участвующие в заказах")},
        {crmAll, crmInOrders}, 1);
    // Chosen explicitly, so that the buttons show from the start the same mode that ClientsMode
    // falls back to.
    FMode->SetSelectedValue(crmAll);
}

// ---------------------------------------------------------------- orders layout

bool TOrderMatrixReportSubForm::PaymentsFromPeriodOnly() const
{
    return FPaymentsFromPeriodOnly && FPaymentsFromPeriodOnly->Checked();
}

void TOrderMatrixReportSubForm::AddPaymentsRow(TWrapperDB *AWrapper)
{
    FPaymentsFromPeriodOnly =
        AWrapper->AddCheckBox(QStringLiteral("Рассматривать платежи только за выбранный период"));
    ITlmUserSession *session = TableUserSession();
    // The cash box table must exist and be active, and the user must be allowed to read it.
    // Without a session the rights part counts as passed; with one, either god mode or read access
    // is enough. So a user with a session but neither of the two gets the box disabled, even when
    // the table is active. The order of the tests also keeps null pointers from being used.
    const bool readable = CashboxTable && CashboxTable->Active() &&
                          (!session || session->GodMode() || session->HasReadAccess(CashboxTable));
    // The row is disabled rather than left out, so it stays visible. This is decided once, when
    // the row is added.
    FPaymentsFromPeriodOnly->CheckBox()->setEnabled(readable);
}

void TOrdersReportView::CreateNodes()
{
    TView::CreateNodes();
    AddReportPage(
        this, ReportsNode(this), FormClassOf<TOrderMatrixReportSubForm>(),
        QStringLiteral("Раскладка по заказам"), [](TReportSubForm *APage) {
            // The cast holds because the item was created with this form class; the two have to be
            // changed together.
            auto *page = static_cast<TOrderMatrixReportSubForm *>(APage);
            page->Initialize(QStringLiteral("Все заказы и их состав в одной таблице."),
                             TReportSubFormOptions(rsfoOnCreatePeriod) | rsfoOnExecutePeriod,
                             [page](TReportSubForm *, TWrapperDB *AWrapper) {
                                 page->AddPaymentsRow(AWrapper);
                             });
            page->AddGrid(TableCreatorOf<TOrderMatrixReportTable>(), [](TGridSubForm *AGrid) {
                // The field parameter is ignored, so a double click on any column opens the order
                // of the row.
                AGrid->Core().OnCellDblClick = [](TGridCore *ACore, TTlmField *) {
                    RunHandlingExceptions([&] {
                        const qint32 row = ReportFocusedRow(ACore);
                        TTlmTable *table = ACore->Table();
                        auto *orders = dynamic_cast<TTlmTable *>(OrdersTable);
                        // The edit form callback is tested before the row is read, so without one
                        // the double click does nothing.
                        if (row < 0 || !table || !orders || !orders->EditFormExecute())
                            return;
                        TID order;
                        {
                            // Moving the cursor and reading its id happen under one lock, and the
                            // id is kept in a local. The lock is gone before the edit form opens,
                            // so the report table isn't held while the user edits.
                            TTableReadLock lock(table);
                            table->SetCurrentRecordIndex(row);
                            // The id of the report row is used directly as the id of an order, so
                            // the rows of the matrix table must carry order ids.
                            order = table->Cur();
                        }
                        TEditFormParams params(orders, order);
                        orders->EditFormExecute()(params);
                    });
                };
            });
        });
}

// ---------------------------------------------------------------- files

void AddFilesReportCommands(TGridSubForm *AGrid, std::function<bool(const QString &)> AConfirm)
{
    // The default is filled in before the commands are built, because each command copies
    // AConfirm. The second button is preselected, so pressing Enter answers No, and only an
    // explicit Yes lets a command run.
    if (!AConfirm)
        AConfirm = [](const QString &AQuestion) {
            return ShowMessageBox(AQuestion, QStringLiteral("Внимание"),
                                  MB_YESNO | MB_DEFBUTTON2 | MB_ICONWARNING) == IDYES;
        };
    TGridCore *core = &AGrid->Core();
    // Shared builder for the three commands, which differ only in their texts, their question and
    // the table method they run. The callbacks are copied into the command, since they are used
    // after this function has returned.
    const auto command = [core, AConfirm](const QString &ACaption, const QString &AHint,
                                          std::function<QString(int)> AQuestion,
                                          std::function<void(TFilesReportTable *, const TIDs &)> ARun) {
        core->AddCommand(
            ACaption, AHint, 73,
            [core, AConfirm, AQuestion, ARun](QObject *) {
                RunHandlingExceptions([&] {
                    auto *table = dynamic_cast<TFilesReportTable *>(core->Table());
                    // The selection is taken once, before the question, so the number the user
                    // confirms is the number of records passed on: with 3 rows selected the
                    // question ends in "(3)" and ARun gets those 3 ids, even if the selection
                    // changes meanwhile.
                    const TIDs ids = core->SelectedIDs();
                    // The question comes last in the condition, so it isn't asked for a wrong
                    // table or an empty selection.
                    if (!table || ids.isEmpty() || !AConfirm(AQuestion(int(ids.size()))))
                        return;
                    ARun(table, ids);
                });
            },
            cpAfterMore, coNeedAnySelected);
    };
    command(QStringLiteral("Создать записи"),
            QStringLiteral("По выбранным файлам добавить записи в таблицу файлов..."),
            [](int ACount) {
                return QStringLiteral("Действительно добавить записи в таблицу файлов (%1)?").arg(ACount);
            },
            [](TFilesReportTable *ATable, const TIDs &AIDs) { ATable->CreateRecords(AIDs); });
    // Works on the records of the file table, whereas the next command is the one that deletes
    // files from disk.
    command(QStringLiteral("Удалить записи"),
            QStringLiteral("По выбранным файлам удалить записи из таблицы файлов..."),
            [](int ACount) {
                return QStringLiteral("Действительно удалить записи из таблицы файлов (%1)?").arg(ACount);
            },
            [](TFilesReportTable *ATable, const TIDs &AIDs) { ATable->DeleteRecords(AIDs); });
    command(QStringLiteral("Удалить файлы"), QStringLiteral("Удалить выбранные файлы с диска..."),
            [](int ACount) {
                return QStringLiteral("Действительно удалить выбранные файлы (%1)?\r\n\r\n"
                                      "Существующие файлы будут удалены с диска. Эту операцию "
                                      "нельзя будет отменить.")
                    .arg(ACount);
            },
            [](TFilesReportTable *ATable, const TIDs &AIDs) {
                // DeleteFiles returns the names it refused because of their path, name or place
                // outside the store folder. They are listed one per line in a single message; an
                // empty list shows none.
                const QStringList refused = ATable->DeleteFiles(AIDs);
                if (!refused.isEmpty())
                    ShowMessageBox(QStringLiteral("Не удалены файлы с недопустимым путем или "
                                                  "именем либо вне папки хранилища:\n") +
                                       refused.join(u'\n'),
                                   QStringLiteral("Внимание"), MB_OK | MB_ICONWARNING);
            });
}

void TFilesReportView::CreateNodes()
{
    TView::CreateNodes();
    TViewNode *reports = ReportsNode(this);
    TViewItem *existence = AddReportPage(
        this, reports, FormClassOf<TFilesReportSubForm>(), QStringLiteral("Существование файлов"),
        [](TReportSubForm *APage) {
            // Empty options: this page asks for no period, unlike the page of file counts below.
            APage->Initialize(QStringLiteral("Контроль соответствия записей о файлах к реально "
                                             "существующим файлам."),
                              {});
            // No AConfirm is passed, so the commands ask through the message box.
            APage->AddGrid(TableCreatorOf<TFilesReportTable>(),
                           [](TGridSubForm *AGrid) { AddFilesReportCommands(AGrid); });
        },
        vioLowLevel);
    existence->ModuleDepending().NeedModule(FileServerModule);
    TViewItem *counts = AddReportPage(
        this, reports, FormClassOf<TReportSubForm>(), QStringLiteral("Добавления файлов по датам"),
        [](TReportSubForm *APage) {
            APage->Initialize(QStringLiteral("Число файлов на дату."),
                              TReportSubFormOptions(rsfoOnPeriod) | rsfoPeriodStep);
            // Added without a set-up callback, so this grid gets no double click handler here; it
            // is kept only as the source of the chart.
            TGridReportItem *grid = APage->AddGrid(TableCreatorOf<TFileCountsReportTable>());
            APage->AddChart(QStringLiteral("Количество"), grid, {}, QStringLiteral("Count"),
                            QStringLiteral("Date"));
        },
        vioLowLevel);
    counts->ModuleDepending().NeedModule(FileServerModule);
}

void TPromoCodesReportView::CreateNodes()
{
    TView::CreateNodes();
    TViewItem *item = AddReportPage(
        this, ReportsNode(this), FormClassOf<TOrderTotalsReportSubForm>(),
        QStringLiteral("Промокоды"), [](TReportSubForm *APage) {
            auto *page = static_cast<TOrderTotalsReportSubForm *>(APage);
            page->Initialize(QStringLiteral("Статистика использования промокодов в заказах."),
                             TReportSubFormOptions(rsfoOnCreatePeriod) | rsfoOnExecutePeriod,
                             [page](TReportSubForm *, TWrapperDB *AWrapper) {
                                 // Only the row for cancelled orders is added, so ClientsMode on
                                 // this page stays at crmAll.
                                 page->AddIncludeCancelledRow(AWrapper);
                             });
            page->AddGrid(TableCreatorOf<TPromoCodeReportTable>(),
                          SrOrdersDrillDown(
                              [](const QString &ACode) -> QString {
                                  return QStringLiteral("Заказы с ") + ACode;
                              },
                              [](TTlmTable *ATable) {
                                  // The report row holds a reference to the promo code, so the
                                  // text for the caption is looked up through it. The agents
                                  // report below has a name field of its own instead.
                                  return static_cast<TTlmField *>(LookupName(
                                      static_cast<TPromoCodeReportTable *>(ATable)->PromoCode()));
                              }));
        });
    item->ModuleDepending().NeedModule(ModulePromoCodes);
}

void TPromoutersReportView::CreateNodes()
{
    TView::CreateNodes();
    TViewItem *item = AddReportPage(
        this, ReportsNode(this), FormClassOf<TOrderTotalsReportSubForm>(), QStringLiteral("Агенты"),
        [](TReportSubForm *APage) {
            auto *page = static_cast<TOrderTotalsReportSubForm *>(APage);
            page->Initialize(QStringLiteral("Аналитика по заказам от агентов."), rsfoOnPeriod,
                             [page](TReportSubForm *, TWrapperDB *AWrapper) {
                                 page->AddIncludeCancelledRow(AWrapper);
                             });
            // The grid has to come before the pies: FirstItemTable looks at item 0 only, and that
            // is the table the charts work from.
            page->AddGrid(TableCreatorOf<TPromouterReportTable>(),
                          SrOrdersDrillDown(
                              [](const QString &AAgent) -> QString {
                                  // Orders without an agent share a row with a fixed name.
                                  // Comparing with that name gives them their own caption instead
                                  // of putting the placeholder after "Заказы от ".
                                  return AAgent == PromouterReportNoAgentName()
                                             ? QStringLiteral("Заказы без агента")
                                             : QStringLiteral("Заказы от ") + AAgent;
                              },
                              [](TTlmTable *ATable) {
                                  return static_cast<TTlmField *>(
                                      static_cast<TPromouterReportTable *>(ATable)->Name());
                              }));
            page->AddPie(QStringLiteral("Число заказов"),
                         SectorCalculatorClassOf<TOrderCountSectorCalculator>());
            page->AddPie(QStringLiteral("Стоимость заказов"),
                         SectorCalculatorClassOf<TOrdersPriceSectorCalculator>());
        });
    item->ModuleDepending().NeedModule(ModulePromouters);
}

void TClientsReportView::CreateNodes()
{
    TView::CreateNodes();
    TViewItem *item = AddReportPage(
        this, ReportsNode(this), FormClassOf<TOrderTotalsReportSubForm>(), QStringLiteral("Клиенты"),
        [](TReportSubForm *APage) {
            auto *page = static_cast<TOrderTotalsReportSubForm *>(APage);
            page->Initialize(
                QStringLiteral("Аналитика по клиентам, внесенным в базу данных за указанный "
                               "период. Для лучшего расчета предварительно выполните "
                               "объединение дубликатов."),
                rsfoOnPeriod,
                [page](TReportSubForm *, TWrapperDB *AWrapper) { page->AddModeRow(AWrapper); });
            // First again for the sake of FirstItemTable. The grid has no double click handler, as
            // its rows are clients and not totals of orders.
            page->AddGrid(TableCreatorOf<TClientReportTable>());
            page->AddPie(QStringLiteral("Пол"),
                         SectorCalculatorClassOf<TGenderClientsSectorCalculator>());
            page->AddBar(QStringLiteral("Возраст"),
                         SectorCalculatorClassOf<TAgeClientsSectorCalculator>());
            // The pies for foreigners and companies depend on optional fields of the clients
            // table. Each is added only if its field exists and is active, checked when the page
            // is set up, so the number of charts can differ between installations. If the cast
            // fails, both are left out and the other charts remain.
            auto *clients = dynamic_cast<TClientsTable *>(ClientsTable);
            if (clients && clients->IsForeign() && clients->IsForeign()->Active())
                page->AddPie(QStringLiteral("Иностранцы"),
                             SectorCalculatorClassOf<TForeignClientsSectorCalculator>());
            if (clients && clients->IsCompany() && clients->IsCompany()->Active())
                page->AddPie(QStringLiteral("Организации"),
                             SectorCalculatorClassOf<TCompanyClientsSectorCalculator>());
            page->AddPie(QStringLiteral("Возвратные клиенты"),
                         SectorCalculatorClassOf<TBackClientsSectorCalculator>());
        });
    item->ModuleDepending().NeedModule(ModuleClients);
}

void RegisterSectionReportViews()
{
    // The calls don't follow the ascending order of the numbers. Nothing here guards against a
    // second call, so the caller has to make it once.
    RegisterView(kSrPhoneViewOrder, ViewClassOf<TPhoneReportView>());
    RegisterView(kSrClientsViewOrder, ViewClassOf<TClientsReportView>());
    RegisterView(kSrOrdersViewOrder, ViewClassOf<TOrdersReportView>());
    RegisterView(kSrFilesViewOrder, ViewClassOf<TFilesReportView>());
    RegisterView(kSrPromoCodesViewOrder, ViewClassOf<TPromoCodesReportView>());
    RegisterView(kSrPromoutersViewOrder, ViewClassOf<TPromoutersReportView>());
}
