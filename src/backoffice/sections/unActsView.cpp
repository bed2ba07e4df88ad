/*
 * Puts the acts table into the back office and gives it an add and an edit dialog. The registered
 * view hooks two executor functions onto the global acts table when it creates its nodes, and each
 * executor builds a TActForm on the table named in its parameters. Both the access list and the
 * nodes depend on the same lookup, so without an active acts table the section adds nothing to
 * either.
 */
#include "backoffice/sections/unActsView.h"

#include "backoffice/sections/unBackOfficeForms.h"
#include "base/net/cuDateTimeObject.h"
#include "base/process/cuLog.h"
#include "base/process/cuSystemUtils.h"
#include "engine/fields/unTlmDateFields.h"
#include "engine/fields/unTlmRefFields.h"
#include "engine/fields/unTlmStringFields.h"
#include "forms/binds/unBinds.h"
#include "model/money/unActsTable.h"
#include "model/rights/unAccessItems.h"

namespace
{

constexpr int kAvViewOrder = 552;

// Yields nullptr when the global table is unset, of another class or inactive.
TActsTable *AvActs()
{
    auto *acts = dynamic_cast<TActsTable *>(ActsTable);
    return acts && acts->Active() ? acts : nullptr;
}

} // namespace

void TActForm::Build(TTlmTable *ATable)
{
    TWaitCursor wait;
    auto *acts = dynamic_cast<TActsTable *>(ATable);
    if (!acts)
        throw Exception(QStringLiteral("Не задана таблица актов"));
    Initialize(ATable);
    TWrapperDB *main = AddWrapper(QStringLiteral("Основное"), -1, 0, true)->Wrapper;
    // Agreement and invoice get a row only where their field exists and is active; number and date
    // are added unconditionally.
    if (acts->Agreement() && acts->Agreement()->Active())
        AddField(main, acts->Agreement(), woWidthFull);
    if (acts->Invoice() && acts->Invoice()->Active())
        AddField(main, acts->Invoice(), woWidthFull);
    FNumber = AddField(main, acts->Number());
    FDate = AddField(main, acts->Date(), woContinuesRow);
    SetInitialControl(FNumber);
    AddTemplatePrintButton(this, main);
    AddMarksAndNotesRows(main, acts);
}

void TActForm::DoNewRecord()
{
    // The base goes first, so today's date and the generated number land on a record already
    // begun.
    TSimpleEditForm::DoNewRecord();
    auto *acts = static_cast<TActsTable *>(Table());
    if (TBind *date = Binds()->Get(FDate))
        date->SetAsVariant(TVariant(double(LocalDateToday())));
    if (TBind *number = Binds()->Get(FNumber))
        number->SetAsVariant(TVariant(acts->GenerateNextActNumber()));
}

bool ActFormExecuteAdd(TAddFormParams &AParams)
{
    LogInfo(QStringLiteral("ActFormExecuteAdd"));
    return BuildEditForm<TActForm>(AParams.Table)->ExecuteAdd(AParams, QStringLiteral("Добавление акта"));
}

bool ActFormExecuteEdit(TEditFormParams &AParams)
{
    LogInfo(QStringLiteral("ActFormExecuteEdit"));
    BuildEditForm<TActForm>(AParams.Table)->ExecuteEdit(AParams, QStringLiteral("Акт"));
    // The answer is false however the dialog ended.
    return false;
}

void TActsView::FillAccessItems(TAccessItems &AItems)
{
    TView::FillAccessItems(AItems);
    if (TActsTable *acts = AvActs())
        AItems.Add(acts);
}

void TActsView::CreateNodes()
{
    TView::CreateNodes();
    TActsTable *acts = AvActs();
    if (!acts)
        return;
    acts->SetAddFormExecute(&ActFormExecuteAdd);
    acts->SetEditFormExecute(&ActFormExecuteEdit);
    TViewCell *cell = Container()->Columns(0)->AddCell();
    AddNodeBeforeOfficeNodes(this, cell->Add(acts));
}

void RegisterActsView()
{
    RegisterView(kAvViewOrder, ViewClassOf<TActsView>());
}
