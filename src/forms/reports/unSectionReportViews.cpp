#include "forms/reports/unSectionReportViews.h"

#include "engine/fields/unTlmDateFields.h"
#include "engine/fields/unTlmRefFields.h"
#include "engine/fields/unTlmStringFields.h"
#include "engine/tables/unTlmTableLocks.h"
#include "forms/grid/unGridCore.h"
#include "forms/grid/unGridSubForm.h"
#include "forms/reports/unReportView.h"
#include "messaging/phone/unPhoneCallsTable.h"
#include "reports/unPhoneReports.h"

namespace
{

constexpr int kSrPhoneViewOrder = 9940;

// A double click on a count of calls opens those calls, captioned by the
// row (ACaption of the table and its current row).
TGridReportInitProc SrCallsDrillDown(std::function<QString(TTlmTable *)> ACaption)
{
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
                    TTableReadLock lock(table);
                    table->SetCurrentRecordIndex(row);
                    if (!table->CallsOfField(AField, ids))
                        return;
                    caption = ACaption(table);
                }
                ShowReportRecords(PhoneCallsTable, ids, caption);
            });
        };
    };
}

} // namespace

void TPhoneReportView::CreateNodes()
{
    TView::CreateNodes();
    TViewItem *item = AddReportPage(
        this, ReportsNode(this), FormClassOf<TReportSubForm>(), QStringLiteral("Звонки"),
        [](TReportSubForm *APage) {
            APage->Initialize(QStringLiteral("Общая статистика по звонкам."),
                              TReportSubFormOptions(rsfoOnPeriod) | rsfoPeriodStep);
            TGridReportItem *dates = APage->AddGrid(
                TableCreatorOf<TPhoneByDateReportTable>(),
                SrCallsDrillDown([](TTlmTable *ATable) -> QString {
                    return QStringLiteral("Звонки с ") +
                           static_cast<TPhoneByDateReportTable *>(ATable)->Date()->AsDisplayText();
                }));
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
                               TTlmStringField *name = LookupName(
                                   static_cast<TPhoneByMarkReportTable *>(ATable)->PhoneMark());
                               return QStringLiteral("Звонки с меткой ") +
                                      (name ? name->Value() : QString());
                           }));
        });
    item->ModuleDepending().NeedModule(ModulePhone);
}

void RegisterSectionReportViews()
{
    RegisterView(kSrPhoneViewOrder, ViewClassOf<TPhoneReportView>());
}
