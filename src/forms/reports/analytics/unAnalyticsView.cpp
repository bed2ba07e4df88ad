/*
 * Builds the analytics section of the main view: a header and nine report pages, shown according
 * to one access right and, for some, to a module. CreateNodes gives a page an initialiser that
 * lays out its charts, grids and controls, and a build method that runs later on the same page. A
 * build takes a new set of tables from NewTables, fills it, draws the charts through the series
 * routines and then shows the tables in the grids. Builds address charts and grids by index, so
 * the layout order in CreateNodes and the numbers in the build methods must change together.
 */
#include "forms/reports/analytics/unAnalyticsView.h"

#include "base/net/cuDateTimeObject.h"
#include "base/process/cuExceptions.h"
#include "base/values/cuLocalization.h"
#include "base/values/cuPeriods.h"
#include "controls/widgets/baComEdit.h"
#include "engine/fields/unTlmDateFields.h"
#include "engine/fields/unTlmRefFields.h"
#include "engine/fields/unTlmStringFields.h"
#include "engine/storage/unTlmDataBase.h"
#include "engine/tables/unTlmUserSession.h"
#include "forms/grid/unFastFiltersBar.h"
#include "forms/grid/unGridCore.h"
#include "forms/grid/unGridSubForm.h"
#include "forms/reports/analytics/unAnalyticsSeries.h"
#include "forms/reports/analytics/unReportOldSubForm.h"
#include "model/money/unCustomCashboxTable.h"
#include "model/money/unSalaryTables.h"
#include "model/persons/unClientsTable.h"
#include "model/persons/unCustomPersonsTable.h"
#include "model/settings/unModuleDescriptors.h"
#include "shell/unPopupForms.h"

#include <QDate>
#include <QTime>

#include <cmath>

namespace Analytics
{

namespace
{

const TLocalizedString sAvDate{u"Date", u"Дата"};
const TLocalizedString sAvClients{u"Clients", u"Клиенты"};
const TLocalizedString sAvOrders{u"Orders", u"Заказы"};

const QString kAvRight = QStringLiteral("All.Analytics");
const QString kAvSection = QStringLiteral("Аналитика");
const QString kAvPeriod = QStringLiteral("Период");
const QString kAvDetails = QStringLiteral("Подробности");
constexpr int kAvImage16 = 28;
constexpr int kAvImage40 = 46;
constexpr int kAvViewOrder = 10000;
constexpr int kAvChartHeight = 520;

// With no user session the pages are open; otherwise god mode or the read right is needed.
// CreateNodes passes the answer on as a plain value, so it reflects the rights at the time the
// nodes are made.
bool AvMayRead()
{
    ITlmUserSession *session = TableUserSession();
    return !session || session->GodMode() || session->HasReadAccessItem(kAvRight);
}

// Makes the table on first use and returns the same one afterwards. The unique_ptr in the set
// stays the owner, so the returned pointer is good as long as the set lives.
template <class T> T *AvTable(std::unique_ptr<T> &ATable)
{
    if (!ATable) {
        ATable = std::make_unique<T>();
        ATable->CreateIndependentEx(nullptr, etoNoCancel);
    }
    return ATable.get();
}

// AIndex counts the charts and grids of the page together, in the order they were added. An item
// that is not a chart gives null.
QChart *AvChart(TReportOldSubForm *APage, int AIndex)
{
    auto *item = dynamic_cast<TChartReportItem *>(APage->Items(AIndex));
    return item ? item->Chart() : nullptr;
}

// Shows a table in the grid of a page's item, add, edit and delete hidden.
TGridCore *AvShowGrid(TReportOldSubForm *APage, int AIndex, TTlmTable *ATable,
                      TGridFormOptions AOptions, const TTlmFieldDynArray &ASortFields)
{
    // Null comes back when the item is not a grid or has no sub form; callers that go on to use
    // the grid test for it.
    auto *item = dynamic_cast<TGridReportItem *>(APage->Items(AIndex));
    if (!item || !item->GridSubForm())
        return nullptr;
    TGridCore &grid = item->GridSubForm()->Core();
    // AOptions are added to the three hiding options and cannot take them away.
    grid.Initialize(ATable,
                    TGridFormOptions{gfoHideAddButton, gfoHideEditButton, gfoHideDeleteButton} +
                        AOptions);
    // With no sort fields given, the grid keeps the sorting it already has.
    if (!ASortFields.isEmpty())
        grid.SetSortFields(ASortFields);
    return &grid;
}

const TGridFormOptions kAvAutoNoLines{gfoColumnAutoWidth, gfoNoHorzLinesForGroupedSort};

// A page item under the header: its initialiser sets the page up.
TViewItem *AvAddPage(TAnalyticsView *AView, TViewCell *ACell, TViewNode *AHeader,
                     const QString &ACaption,
                     std::function<void(TReportOldSubForm *APage)> AInit)
{
    // The item is registered for TReportOldSubForm, and this is what makes the static_cast in the
    // initialiser below valid. A new page class would have to change in both places.
    TViewItem *item = ACell->Add(FormClassOf<TReportOldSubForm>(), ACaption, kAvImage16, -1,
                                 AvMayRead());
    // The lambda keeps its own caption and a moved-in AInit, because it can run after this
    // function has returned.
    item->SetInitializeProc([ACaption, AInit = std::move(AInit)](QWidget *AForm) {
        auto *page = static_cast<TReportOldSubForm *>(AForm);
        page->SetCaption(ACaption);
        AInit(page);
    });
    AView->AddNode(item, AHeader);
    return item;
}

// A build method of the view; the page keeps the view's tables alive while
// its grids show them.
TReportFormBuildMethod AvBuild(TAnalyticsView *AView,
                               void (TAnalyticsView::*AMethod)(TReportOldSubForm *))
{
    // AView is held as a plain pointer, so the view must outlive the calls of this lambda. The
    // captured tables are the set shared when the page was initialised; here they are just tested
    // for presence, as a build fills a set of its own from NewTables.
    return [AView, AMethod, tables = AView->SharedTables()](TReportOldSubForm *APage) {
        if (tables)
            (AView->*AMethod)(APage);
    };
}

void AvAddDateFilter(TReportOldSubForm *APage)
{
    // Goes with the builds that read GetFilterByDateInterval: a page whose build uses that
    // interval adds this filter in its initialiser.
    APage->FastFiltersBar()->AddDate(kAvPeriod, true, false, false);
}

} // namespace

// Turns a time of day into a fraction of a day, the unit of TDateTime. "06:00" is 21600000 ms,
// which over 86400000 gives 0.25, and "00:00" gives 0. The result is at least 0 and below 1. Blank
// or unreadable text throws, so a build stops before it fills anything with a wrong shift.
TDateTime ReadShiftStart(const QString &AText)
{
    const QTime time = QTime::fromString(AText.trimmed(), QStringLiteral("HH:mm"));
    if (!time.isValid())
        throw Exception(QStringLiteral("Время задано неверно"));
    return TDateTime(time.msecsSinceStartOfDay()) / 86400000.0;
}

// Gives the view a set of tables from the start, before the first build has called NewTables.
TAnalyticsView::TAnalyticsView() : FTables(std::make_shared<TAnalyticsTables>()) {}

TAnalyticsView::~TAnalyticsView() = default;

// Lays out the section. The page initialisers below are stored here and not run, so the charts and
// grids come into being when a page is set up.
void TAnalyticsView::CreateNodes()
{
    // The nodes of the base class come first; the section is then added to them.
    TView::CreateNodes();
    // The header and its pages share this one cell.
    TViewCell *cell = Container()->Columns(3)->AddCell();
    FHeaderItem = cell->Add(kAvSection, kAvImage16, kAvImage40, AvMayRead());
    FHeaderItem->SetHint(kAvSection);
    TViewNode *header = AddNode(FHeaderItem);

    AvAddPage(this, cell, header, QStringLiteral("За период"), [this](TReportOldSubForm *APage) {
        APage->Initialize(QStringLiteral("Аналитика по всем имеющимся данным на заданный период "
                                         "времени. Начисления и поступления средств за заказы "
                                         "равномерно распределены на периоды заказов."),
                          AvBuild(this, &TAnalyticsView::BuildPeriodPage));
        AvAddDateFilter(APage);
        // The two charts become items 0 and 1 and the grid item 2, the numbers BuildPeriodPage
        // uses.
        APage->AddChart(QStringLiteral("Заселение апартаментов и поступление средств"),
                        kAvChartHeight);
        APage->AddChart(QStringLiteral("Загрузка апартаментов"), kAvChartHeight);
        APage->AddGrid(kAvDetails);
    });

    AvAddPage(this, cell, header, QStringLiteral("Статус позиций"),
              [this](TReportOldSubForm *APage) {
                  APage->Initialize(QStringLiteral("Статус позиций на дату: занятость позиций, "
                                                   "начинающиеся и завершающиеся заказы."),
                                    AvBuild(this, &TAnalyticsView::BuildItemsStatePage));
                  // Controls are added between the begin and end calls. The date edit must stay
                  // the first one, since BuildItemsStatePage takes the first control as its date.
                  TControlsWriter *writer = APage->BeginWriteControls();
                  TComEdit *date = writer->AddDateEdit(LoadLocalizedString(sAvDate), 120);
                  // Today is filled in beforehand, so the page can be built without any typing.
                  date->setText(DateToText(LocalDateToday()));
                  APage->EndWriteControls();
                  // Item 0 shows the states and item 1 the totals. The build puts the chosen day
                  // into the caption of item 0.
                  APage->AddGrid(kAvDetails);
                  APage->AddGrid(QStringLiteral("Итого"));
              });

    AvAddPage(this, cell, header, QStringLiteral("По месяцам"), [this](TReportOldSubForm *APage) {
        APage->Initialize(
            QStringLiteral("Аналитика по месяцам: число заказов, клиентов и поступления средств."),
            AvBuild(this, &TAnalyticsView::BuildMonthsPage));
        // Charts 0 to 3 and the grid as item 4. Chart 2, the clients, gets no bars while the
        // clients module is off.
        APage->AddChart(QStringLiteral("Стартовавшие заказы"), kAvChartHeight);
        APage->AddChart(QStringLiteral("Число дней"), kAvChartHeight);
        APage->AddChart(LoadLocalizedString(sAvClients), kAvChartHeight);
        APage->AddChart(QStringLiteral("Поступления средств по заказам"), kAvChartHeight);
        APage->AddGrid(kAvDetails);
    });

    AvAddPage(this, cell, header, LoadLocalizedString(sAvOrders), [this](TReportOldSubForm *APage) {
        APage->Initialize(QStringLiteral("Сводная таблица по всем заказам."),
                          AvBuild(this, &TAnalyticsView::BuildOrdersPage));
        APage->AddGrid(LoadLocalizedString(sAvOrders));
    });

    // The item is kept in a variable so that its module can be named after the page has been
    // added.
    TViewItem *cashbox = AvAddPage(
        this, cell, header, QStringLiteral("Касса"), [this](TReportOldSubForm *APage) {
            APage->Initialize(
                QStringLiteral("Суммарный приход и расход средств по кассе за каждые сутки."),
                AvBuild(this, &TAnalyticsView::BuildCashboxPage));
            AvAddDateFilter(APage);
            TControlsWriter *writer = APage->BeginWriteControls();
            TComEdit *edit =
                writer->AddEdit(QStringLiteral("Время начала дня (смены сотрудника)"), 60);
            SetupHourEdit(edit);
            // Midnight by default: the shift offset is then 0 and a shift equals a calendar day.
            // The text has to fit the format ReadShiftStart accepts.
            edit->setText(QStringLiteral("00:00"));
            APage->EndWriteControls();
            // The order of the captions is the order of the grids 0 to 4 in BuildCashboxPage: by
            // date, by date and operation, by date and subtype, by operation, by subtype. Moving a
            // caption without its grid would put a title over the wrong table.
            for (const QString &caption :
                 {QStringLiteral("Касса по сменам"), QStringLiteral("Операции по сменам"),
                  QStringLiteral("Подвиды операций по сменам"), QStringLiteral("Операции"),
                  QStringLiteral("Подвиды операций")})
                APage->AddGrid(caption);
        });
    // Ties the page to the cashbox module, in addition to the access right checked when the page
    // was added.
    cashbox->ModuleDepending().NeedModule(ModuleCashbox);

    TViewItem *clients = AvAddPage(
        this, cell, header, LoadLocalizedString(sAvClients), [this](TReportOldSubForm *APage) {
            APage->Initialize(QStringLiteral("Аналитика по клиентам: число прожитых в "
                                             "апартаментах дней, стоимость проживания."),
                              AvBuild(this, &TAnalyticsView::BuildClientsPage));
            // The pie is item 0, lower than the bar charts of the other pages. The grids of
            // clients and returning clients follow as items 1 and 2.
            APage->AddChart(QStringLiteral("Пол"), 300);
            APage->AddGrid(QStringLiteral("Подробности по клиентам"));
            APage->AddGrid(QStringLiteral("Возвратные клиенты"));
        });
    clients->ModuleDepending().NeedModule(ModuleClients);

    AvAddPage(this, cell, header, QStringLiteral("Позиции"), [this](TReportOldSubForm *APage) {
        APage->Initialize(QStringLiteral("Аналитика по апартаментам. Поступления средств за заказы "
                                         "равномерно распределены на периоды заказов."),
                          AvBuild(this, &TAnalyticsView::BuildItemsPage));
        AvAddDateFilter(APage);
        // Charts 0 to 2 are the money by item, the occupancy by item and the money by category;
        // grids 3 and 4 are the items and the categories.
        APage->AddChart(QStringLiteral("Позиции"), kAvChartHeight);
        APage->AddChart(QStringLiteral("Средняя занятость"), kAvChartHeight);
        APage->AddChart(QStringLiteral("Категории"), kAvChartHeight);
        APage->AddGrid(QStringLiteral("Подробности по позициям"));
        APage->AddGrid(QStringLiteral("Подробности по категориям"));
    });

    TViewItem *services = AvAddPage(
        this, cell, header, QStringLiteral("Услуги и товары"), [this](TReportOldSubForm *APage) {
            APage->Initialize(
                QStringLiteral("Аналитика по услугам и товарам: поступления средств."),
                AvBuild(this, &TAnalyticsView::BuildServicesPage));
            AvAddDateFilter(APage);
            // Charts 0 to 2 and grids 3 to 5 both run in the order service, item, category, so a
            // grid's number is that of its chart plus 3.
            APage->AddChart(QStringLiteral("Услуги и товары"), kAvChartHeight);
            APage->AddChart(QStringLiteral("По апартаментам"), kAvChartHeight);
            APage->AddChart(QStringLiteral("По категориям апартаментов"), kAvChartHeight);
            APage->AddGrid(QStringLiteral("Подробности: Услуги и товары"));
            APage->AddGrid(QStringLiteral("Подробности: По апартаментам"));
            APage->AddGrid(QStringLiteral("Подробности: По категориям апартаментов"));
        });
    services->ModuleDepending().NeedModule(ModuleServices);

    TViewItem *partners = AvAddPage(
        this, cell, header, QStringLiteral("Партнеры"), [this](TReportOldSubForm *APage) {
            APage->Initialize(QStringLiteral("Аналитика по партнерам: количество заказов и "
                                             "поступления средств."),
                              AvBuild(this, &TAnalyticsView::BuildPartnersPage));
            AvAddDateFilter(APage);
            // Charts 0 to 2 are orders, days and money, the argument order of AddPartnersSeries;
            // the grid is item 3.
            APage->AddChart(QStringLiteral("Количество заказов"), kAvChartHeight);
            APage->AddChart(QStringLiteral("Дни использования"), kAvChartHeight);
            APage->AddChart(QStringLiteral("Поступления средств"), kAvChartHeight);
            APage->AddGrid(kAvDetails);
        });
    partners->ModuleDepending().NeedModule(ModulePartners);
}

// Called first in every build, before a table is made or filled.
std::shared_ptr<TAnalyticsTables> TAnalyticsView::NewTables(TReportOldSubForm *APage)
{
    // A build fills tables of its own: the grids of the last build keep
    // theirs until this one ends, and a cancelled build leaves them shown.
    auto tables = std::make_shared<TAnalyticsTables>();
    // FTables moves on to the newest set, whichever page is building. A page therefore relies on
    // KeepShown and not on FTables for the life of the tables behind its grids.
    FTables = tables;
    APage->KeepShown(tables);
    return tables;
}

void TAnalyticsView::BuildPeriodPage(TReportOldSubForm *APage)
{
    // The local pointer keeps the set alive to the end of the build even if FTables moves on to
    // another one. The raw table pointers below depend on it.
    const std::shared_ptr<TAnalyticsTables> tables = NewTables(APage);
    TTotalsByDateTable *table = AvTable(tables->TotalsByDate);
    const TTotalsByDateFill fill = FillTotalsByDate(table, APage->GetFilterByDateInterval());
    // A cancelled fill skips the drawing. Clearing happens inside the series routine, so the
    // charts keep what they showed before.
    if (!fill.Cancelled)
        AddTotalsByDateSeries(AvChart(APage, 0), AvChart(APage, 1), table, fill);
    AvShowGrid(APage, 2, table, kAvAutoNoLines, {table->Date()});
}

void TAnalyticsView::BuildItemsStatePage(TReportOldSubForm *APage)
{
    const std::shared_ptr<TAnalyticsTables> tables = NewTables(APage);
    // Today holds when the page has no date edit. Text that is no date throws before the tables
    // are made and filled.
    TDateTime day = LocalDateToday();
    if (!APage->ParamControls().isEmpty())
        if (auto *edit = qobject_cast<TComEdit *>(APage->ParamControls().first()))
            if (!TryTextToDate(edit->text(), day))
                throw Exception(QStringLiteral("Дата задана неверно"));
    // Drops the time of day, so 45000.75 becomes 45000 and the state is taken for the whole day.
    day = std::floor(day);
    TItemsStateTable *state = AvTable(tables->ItemsState);
    TItemsStateTotalsTable *totals = AvTable(tables->ItemsStateTotals);
    // One fill serves both tables, so the states and the totals are for the same day.
    FillItemsState(state, totals, day);
    // The caption is changed before the grid is shown because SetInfo below copies the text from
    // it.
    APage->Items(0)->SetCaption(QStringLiteral("Статус позиций на ") + DateToText(day));
    // Sorted by item type first and by item within the type.
    TGridCore *grid = AvShowGrid(APage, 0, state, kAvAutoNoLines,
                                 PresentFields({LookupName(state->ItemType()),
                                                LookupName(state->Item())}));
    if (grid)
        grid->SetInfo(APage->Items(0)->Caption());
    if (TGridCore *sums = AvShowGrid(APage, 1, totals, kAvAutoNoLines, {}))
        sums->SetInfo(APage->Items(1)->Caption());
}

void TAnalyticsView::BuildMonthsPage(TReportOldSubForm *APage)
{
    const std::shared_ptr<TAnalyticsTables> tables = NewTables(APage);
    TPeriodsReportTable *table = AvTable(tables->PeriodsReport);
    // The charts are drawn just when the fill reports success; otherwise they keep their earlier
    // bars.
    if (FillPeriodsReport(table, 0)) {
        // Without a database of this type the clients module counts as off and the clients chart
        // is cleared.
        auto *db = dynamic_cast<TTlmDataBase *>(ActiveDataBase());
        AddPeriodsReportSeries(AvChart(APage, 0), AvChart(APage, 1), AvChart(APage, 2),
                               AvChart(APage, 3), table, db && db->ModuleEnabled(ModuleClients));
    }
    // No sort fields are passed, so the grid's own sorting stands.
    AvShowGrid(APage, 4, table, kAvAutoNoLines, {});
}

void TAnalyticsView::BuildOrdersPage(TReportOldSubForm *APage)
{
    const std::shared_ptr<TAnalyticsTables> tables = NewTables(APage);
    TOrdersReportTable *table = AvTable(tables->OrdersReport);
    FillOrdersReport(table);
    // Orders are sorted by start date, then by order name, then by kind.
    if (TGridCore *grid = AvShowGrid(APage, 0, table, {},
                                     PresentFields({table->DateFrom(), LookupName(table->Order()),
                                                    table->Kind()})))
        grid->SetInfo(APage->Items(0)->Caption());
}

void TAnalyticsView::BuildCashboxPage(TReportOldSubForm *APage)
{
    const std::shared_ptr<TAnalyticsTables> tables = NewTables(APage);
    // The first control must be the shift edit made in CreateNodes. If it is absent the text is
    // empty, and ReadShiftStart throws instead of assuming midnight.
    auto *edit = APage->ParamControls().isEmpty()
                     ? nullptr
                     : qobject_cast<TComEdit *>(APage->ParamControls().first());
    const TDateTime shift = ReadShiftStart(edit ? edit->text() : QString());
    // The five cashbox tables come as one group with its own owner, so this build does not go
    // through AvTable.
    tables->Cashbox = std::make_unique<TCashboxReportTables>();
    TCashboxReportTables &cashbox = *tables->Cashbox;
    // The shift start and the date interval go in together, and one fill serves all five grids.
    // The tables must exist when it returns, because their fields are read for the sorting below.
    FillCashboxReport(cashbox, shift, APage->GetFilterByDateInterval());
    // The first three grids lead with the date, the last two sum over the period and sort by name.
    AvShowGrid(APage, 0, cashbox.ByDate.get(), {gfoNoHorzLinesForGroupedSort},
               {cashbox.ByDate->Date()});
    AvShowGrid(APage, 1, cashbox.ByDateByOperation.get(), {gfoNoHorzLinesForGroupedSort},
               PresentFields({cashbox.ByDateByOperation->Date(),
                              LookupName(cashbox.ByDateByOperation->Operation())}));
    AvShowGrid(APage, 2, cashbox.ByDateBySubtype.get(), {gfoNoHorzLinesForGroupedSort},
               PresentFields({cashbox.ByDateBySubtype->Date(),
                              LookupName(cashbox.ByDateBySubtype->Subtype())}));
    AvShowGrid(APage, 3, cashbox.ByOperation.get(), {gfoNoHorzLinesForGroupedSort},
               PresentFields({LookupName(cashbox.ByOperation->Operation())}));
    AvShowGrid(APage, 4, cashbox.BySubtype.get(), {gfoNoHorzLinesForGroupedSort},
               PresentFields({LookupName(cashbox.BySubtype->Subtype())}));
}

void TAnalyticsView::BuildClientsPage(TReportOldSubForm *APage)
{
    const std::shared_ptr<TAnalyticsTables> tables = NewTables(APage);
    TTotalsByClientsTable *table = AvTable(tables->TotalsByClients);
    TTotalsByClientsSummTable *summ = AvTable(tables->TotalsByClientsSumm);
    // One fill gives the rows per client, the summary table and the gender counts for the pie.
    const TClientsGenders genders = FillTotalsByClients(table, summ, true);
    if (!genders.Cancelled) {
        auto *clients = dynamic_cast<TCustomPersonsTable *>(ClientsTable);
        // Takes the caption from the gender list of the clients table, so the pie uses the words
        // of the client card. With another kind of table, no gender field or an unknown number the
        // caption is empty and the slice shows its count alone.
        const auto caption = [clients](int AID) {
            const TEnumItem *item =
                clients && clients->Gender() ? clients->Gender()->Enum().ItemByID(AID) : nullptr;
            return item ? item->Caption() : QString();
        };
        // Gender 1 goes in as the male caption and 2 as the female one, matching the Men and Women
        // counts in AddClientsGenderPie.
        AddClientsGenderPie(AvChart(APage, 0), genders, caption(1), caption(2));
    }
    AvShowGrid(APage, 1, table, kAvAutoNoLines, PresentFields({LookupName(table->Client())}));
    // The summary grid is stripped of search, filters and extra commands and is left unsorted
    // here.
    AvShowGrid(APage, 2, summ,
               {gfoColumnAutoWidth, gfoHideMoreCommandsButton, gfoHideShowMinorFieldsButton,
                gfoHideLoadArchivesButton, gfoHideSearchBox, gfoHideFastFilters,
                gfoHideHeaderFilters},
               {});
}

void TAnalyticsView::BuildItemsPage(TReportOldSubForm *APage)
{
    const std::shared_ptr<TAnalyticsTables> tables = NewTables(APage);
    TTotalsByItemTable *items = AvTable(tables->TotalsByItem);
    TTotalsByItemTypeTable *types = AvTable(tables->TotalsByItemType);
    // The returned fill carries the day count by which AddItemsSeries divides the work days to get
    // the occupancy.
    const TTotalsByItemFill fill = FillTotalsByItem(items, types, APage->GetFilterByDateInterval());
    AddItemsSeries(AvChart(APage, 0), AvChart(APage, 1), AvChart(APage, 2), items, types, fill);
    // Sorted by category and then by item, so the items of one category stand together.
    AvShowGrid(APage, 3, items, {gfoColumnAutoWidth},
               PresentFields({LookupName(items->RoomType()), LookupName(items->Room())}));
    AvShowGrid(APage, 4, types, kAvAutoNoLines, PresentFields({LookupName(types->RoomType())}));
}

void TAnalyticsView::BuildServicesPage(TReportOldSubForm *APage)
{
    const std::shared_ptr<TAnalyticsTables> tables = NewTables(APage);
    TTotalsByServiceTable *services = AvTable(tables->TotalsByService);
    TTotalsByServiceInRoomTable *rooms = AvTable(tables->TotalsByServiceInRoom);
    TTotalsByServiceInRoomTypeTable *types = AvTable(tables->TotalsByServiceInRoomType);
    // The three tables are filled together or the charts are left as they were. The tables go to
    // AddServicesSeries in the order of its charts, and their concrete types tell it which name
    // column to use.
    if (FillTotalsByService(services, rooms, types, APage->GetFilterByDateInterval()))
        AddServicesSeries(AvChart(APage, 0), AvChart(APage, 1), AvChart(APage, 2), services, rooms,
                          types);
    // The grids follow the charts from item 3 on, each sorted by the name of its own key.
    AvShowGrid(APage, 3, services, kAvAutoNoLines, PresentFields({LookupName(services->Service())}));
    AvShowGrid(APage, 4, rooms, kAvAutoNoLines, PresentFields({LookupName(rooms->Room())}));
    AvShowGrid(APage, 5, types, kAvAutoNoLines, PresentFields({LookupName(types->RoomType())}));
}

void TAnalyticsView::BuildPartnersPage(TReportOldSubForm *APage)
{
    const std::shared_ptr<TAnalyticsTables> tables = NewTables(APage);
    TCalcPartnersTable *table = AvTable(tables->CalcPartners);
    // As on the services page, a fill that returns false leaves the charts untouched.
    if (FillCalcPartners(table, APage->GetFilterByDateInterval(), true))
        AddPartnersSeries(AvChart(APage, 0), AvChart(APage, 1), AvChart(APage, 2), table);
    // The grid sorts by partner name while the charts keep the record order of the table, so the
    // two can differ in order.
    AvShowGrid(APage, 3, table, kAvAutoNoLines, PresentFields({LookupName(table->Partner())}));
}

} // namespace Analytics

// May be called more than once: the flag lets the first call through, and later ones return before
// RegisterView, so the view is not listed twice.
void RegisterAnalyticsView()
{
    static bool registered = false;
    if (registered)
        return;
    registered = true;
    // The order constant sits in an unnamed namespace inside Analytics, so it can be reached from
    // here but not from another source file.
    RegisterView(Analytics::kAvViewOrder, ViewClassOf<Analytics::TAnalyticsView>());
}
