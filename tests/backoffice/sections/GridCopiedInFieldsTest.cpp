// A grid's default columns come from the fields a table has made: the fields
// it copies in from the tables its references point at (made on first need)
// stay unmade until the user chooses among all fields. On the demo database,
// every table's grid (as a section shows it and as a select form does) has
// the same columns, filters and rows, and the list of fields to choose from
// is the same, whether those fields are made on first need or with the
// tables; and a copied-in field chosen for a view shows the referenced
// records' values.
#include "../DemoWindowFixture.h"
#include "base/process/cuLog.h"
#include "engine/fields/unTlmField.h"
#include "engine/fields/unTlmRefFields.h"
#include "engine/fields/unTlmStringFields.h"
#include "engine/services/unGridFilters.h"
#include "engine/storage/unTlmDataBase.h"
#include "engine/tables/unTlmTableLocks.h"
#include "forms/binds/unRefsSubForm.h"
#include "forms/grid/unGridColumns.h"
#include "forms/grid/unGridCore.h"
#include "forms/grid/unGridModel.h"
#include "forms/grid/unGridSubForm.h"
#include "forms/money/unMoneyForms.h"
#include "forms/records/unTunedFieldsForm.h"
#include "forms/records/unTunedTableForm.h"
#include "matrix/chessboard/unOrdersView.h"
#include "model/money/unCashboxTables.h"
#include "model/settings/unTunedFieldsTableEx.h"
#include "model/settings/unTunedTables.h"

#include <QApplication>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>

namespace
{

// The grid's columns in the model's order with everything a user sees of
// them, its fast filters and filters, the minor-fields command and the rows.
QStringList CopiedInDescribeGrid(TGridCore &AGrid, const QString &AKind)
{
    QStringList lines;
    const QString head = AGrid.Table()->TableName() + QLatin1Char(' ') + AKind;
    TGridModel &model = AGrid.Model();
    for (int i = 0; i < model.ColumnCount(); ++i) {
        const TGridColumn *c = model.Columns(i);
        lines << QStringList{head,
                             QString::number(i),
                             c->Data.Field ? c->Data.Field->FieldName() : QStringLiteral("-"),
                             c->Header,
                             c->Hint,
                             QString::number(c->Visible),
                             QString::number(c->Width),
                             QString::number(c->Band),
                             QString::number(c->SortIndex),
                             QString::number(c->SortDescending),
                             QString::number(c->GlyphIndex),
                             QString::number(int(c->Alignment)),
                             QString::number(c->Data.SummaryItem != nullptr),
                             c->CurrencyNameColumn && c->CurrencyNameColumn->Data.Field
                                 ? c->CurrencyNameColumn->Data.Field->FieldName()
                                 : QString()}
                     .join(QLatin1Char('|'));
    }
    QStringList fast;
    for (TTlmField *f : AGrid.FastFilterFields())
        fast << f->FieldName();
    lines << head + QStringLiteral(" fast filters ") + fast.join(QLatin1Char(','));
    QStringList filters;
    for (TGridFilter *filter : AGrid.GridFilters().List()) {
        QStringList fields;
        for (TTlmField *f : filter->Fields())
            fields << (f ? f->FieldName() : QStringLiteral("-"));
        filters << fields.join(QLatin1Char('+'));
    }
    lines << head + QStringLiteral(" filters ") + filters.join(QLatin1Char(','));
    // The log gains lines with every login.
    const bool log = AGrid.Table()->TableName() == QStringLiteral("Log");
    lines << head + QStringLiteral(" minor ") +
                 QString::number(AGrid.Action(gaShowMinorFields).Visible) +
                 QStringLiteral(" rows ") +
                 (log ? QStringLiteral("-") : QString::number(AGrid.Model().NodeCount()));
    return lines;
}

// The list the user chooses a view's fields from, with and without the
// fields that have no macro.
QStringList CopiedInDescribeChooser(TTlmTable *ATable)
{
    QStringList lines;
    TTunedFieldsTableEx list(ATable);
    list.CreateIndependent(etoSmallDictionary);
    for (const bool macroOnly : {false, true}) {
        list.Fill(macroOnly);
        list.ForEachRead(
            [&] {
                lines << QStringList{ATable->TableName(),
                                     QString::number(macroOnly),
                                     list.Cur(),
                                     list.Name()->Value(),
                                     QString::number(list.Kind()->Value()),
                                     list.BasedOnField()->Value(),
                                     list.Macro()->Value()}
                             .join(QLatin1Char('|'));
            },
            feoNoSetWaitCursor);
    }
    return lines;
}

// The sections' own registrations: the cash box and the orders.
void CopiedInRegister()
{
    RegisterOrdersView();
    RegisterMoneyForms();
}

// The grid of a section's page.
TGridSubForm *CopiedInSectionGrid(TMainForm &AWindow, const QString &ACaption)
{
    QWidget *page = DemoWindowFixture::OpenSection(AWindow, ACaption);
    if (auto *grid = qobject_cast<TGridSubForm *>(page))
        return grid;
    return page ? page->findChild<TGridSubForm *>() : nullptr;
}

// The tables whose copied-in fields are still to be made.
QStringList CopiedInPending(TTlmDataBase *ADataBase)
{
    QStringList pending;
    for (int i = 0; i < ADataBase->TableCount(); ++i)
        if (ADataBase->Tables(i)->InvitedFieldsPending())
            pending << ADataBase->Tables(i)->TableName();
    return pending;
}

class GridCopiedInFields : public ::testing::Test, public MainFormFixture
{
protected:
    GridCopiedInFields() { DemoWindowFixture::RegisterDemoWindowForms(&CopiedInRegister); }
    ~GridCopiedInFields() override { TTlmCustomTable::SetInvitedFieldsOnDemand(true); }

    struct Described {
        QStringList Grids, Choosers;
        // With the fields made on first need: the tables still to make
        // them after the login and the sections, and after every grid.
        QStringList PendingBefore, PendingAfter;
        QString Cashbox;
    };

    // Logs in to the demo with the copied-in fields made either way, opens
    // the sections that show big tables, then a grid on every table as a
    // section shows it and as a select form does, then the lists of fields
    // to choose from.
    Described Describe(bool AOnDemand)
    {
        TTlmCustomTable::SetInvitedFieldsOnDemand(AOnDemand);
        Described result;
        TMainForm window;
        DemoWindowFixture::OpenDemoWindow(window);
        EXPECT_EQ(window.AppMode(), amWorking);
        TTlmDataBase *db = window.DataBase();
        if (!db)
            return result;
        for (const QString &section : {QStringLiteral("Касса"), QStringLiteral("Клиенты")})
            if (TGridSubForm *grid = CopiedInSectionGrid(window, section)) {
                grid->Core().FirstFill();
                result.Grids << CopiedInDescribeGrid(grid->Core(), section);
            } else {
                ADD_FAILURE() << section.toStdString();
            }
        result.PendingBefore = CopiedInPending(db);
        result.Cashbox = static_cast<TTlmTable *>(CashboxTable)->TableName();
        for (int i = 0; i < db->TableCount(); ++i) {
            TTlmTable *table = db->Tables(i);
            const std::pair<QString, TGridFormOptions> kinds[] = {
                {QStringLiteral("grid"), {}}, {QStringLiteral("select"), {gfoSelectForm}}};
            for (const auto &[kind, options] : kinds) {
                TGridSubForm grid;
                try {
                    grid.Core().Initialize(table, options);
                    grid.Core().SetFormShowing(true);
                    grid.Core().FirstFill();
                    result.Grids << CopiedInDescribeGrid(grid.Core(), kind);
                    grid.Core().SetFormShowing(false);
                } catch (const std::exception &e) {
                    result.Grids << table->TableName() + QStringLiteral(" error ") +
                                        ExceptionText(e);
                }
            }
        }
        result.PendingAfter = CopiedInPending(db);
        for (int i = 0; i < db->TableCount(); ++i)
            result.Choosers << CopiedInDescribeChooser(db->Tables(i));
        window.close();
        return result;
    }

    // Compares line by line, so that a difference names its table and field.
    static void ExpectSame(const QStringList &AEager, const QStringList &AOnDemand)
    {
        EXPECT_EQ(AEager.size(), AOnDemand.size());
        int differences = 0;
        for (qsizetype i = 0; i < std::min(AEager.size(), AOnDemand.size()) && differences < 20;
             ++i)
            if (AEager[i] != AOnDemand[i]) {
                ++differences;
                ADD_FAILURE() << "with the tables: " << AEager[i].toStdString()
                              << "\non demand:       " << AOnDemand[i].toStdString();
            }
    }
};

TEST_F(GridCopiedInFields, EveryGridAndFieldListIsTheSameWithFieldsMadeOnFirstNeed)
{
    const Described eager = Describe(false);
    const Described onDemand = Describe(true);
    EXPECT_GT(eager.Grids.size(), 1000);
    EXPECT_GT(eager.Choosers.size(), 10000);
    ExpectSame(eager.Grids, onDemand.Grids);
    ExpectSame(eager.Choosers, onDemand.Choosers);
    // The grids made none of the copied-in fields: the sections left the
    // cash box's to be made, and every grid left every table's.
    EXPECT_TRUE(eager.PendingBefore.isEmpty());
    EXPECT_TRUE(onDemand.PendingBefore.contains(onDemand.Cashbox));
    EXPECT_GT(onDemand.PendingBefore.size(), 20);
    EXPECT_EQ(onDemand.PendingAfter, onDemand.PendingBefore);
}

class GridCopiedInChosen : public ::testing::Test, public DemoWindowFixture
{
protected:
    GridCopiedInChosen() : DemoWindowFixture(&CopiedInRegister) {}
};

// The user's path: the cash box's section, a new view of its table, the
// view's settings, "add" in its field list, the copied-in fields chosen
// among all fields, OK. The view's grid shows them with the referenced
// records' values.
TEST_F(GridCopiedInChosen, ACopiedInFieldChosenForAViewShowsTheReferencedValues)
{
    auto *cashbox = static_cast<TTlmTable *>(CashboxTable);
    TGridSubForm *section = CopiedInSectionGrid(Window, QStringLiteral("Касса"));
    ASSERT_NE(section, nullptr);
    section->Core().FirstFill();
    ASSERT_GT(section->Core().Model().NodeCount(), 5);
    ASSERT_TRUE(cashbox->InvitedFieldsPending());
    AddTunedTableBasedOn(cashbox, {}, true, false);
    Pump(20);
    TTunedTableForm *dialog = nullptr;
    for (QWidget *widget : QApplication::topLevelWidgets())
        if (auto *form = dynamic_cast<TTunedTableForm *>(widget); form && form->isVisible())
            dialog = form;
    ASSERT_NE(dialog, nullptr);
    TFacadeForm *page = Window.ActiveTabForm();
    ASSERT_NE(page, nullptr);
    auto *grid = qobject_cast<TGridSubForm *>(page->Form());
    ASSERT_NE(grid, nullptr);

    // Every direct copy of a text field of another table, chosen in the
    // list of all fields.
    QStringList chosenNames;
    bool chooserShown = false;
    QTimer::singleShot(0, [&] {
        TTunedFieldsForm *chooser = nullptr;
        for (QWidget *widget : QApplication::topLevelWidgets())
            if (auto *form = dynamic_cast<TTunedFieldsForm *>(widget); form && form->isVisible())
                chooser = form;
        if (!chooser) {
            if (QWidget *modal = QApplication::activeModalWidget())
                modal->close();
            return;
        }
        chooserShown = true;
        TTunedFieldsTableEx *list = chooser->Table();
        TIDs rows;
        list->ForEachRead(
            [&] {
                TTlmField *f = cashbox->FieldByName(list->BasedOnField()->Value());
                if (f && f->InviteLevel() == 1 && f->Active() &&
                    dynamic_cast<TTlmCustomStringField *>(f->InvitedExternalField()) &&
                    dynamic_cast<TTlmRefField *>(f->InvitedByOwnField())) {
                    rows << list->Cur();
                    chosenNames << f->FieldName();
                }
            },
            feoNoSetWaitCursor);
        chooser->GridSubForm()->Core().SetSelectedIDs(rows);
        chooser->GridSubForm()->Core().SelectionChanged();
        chooser->AddClick();
    });
    TRefsSubForm *fields = dialog->FieldList()->RefsSubForm();
    const int before = fields->Count();
    fields->AddUI(false);
    ASSERT_TRUE(chooserShown);
    ASSERT_GT(chosenNames.size(), 3);
    EXPECT_EQ(fields->Count(), before + chosenNames.size());
    dialog->btOKClick();
    Pump(100);

    // Each chosen column shows, row by row, the referenced record's value.
    TGridCore &core = grid->Core();
    core.FirstFill();
    ASSERT_GT(core.Model().NodeCount(), 5);
    int filled = 0;
    for (const QString &name : std::as_const(chosenNames)) {
        SCOPED_TRACE(name.toStdString());
        TTlmField *f = cashbox->FieldByName(name);
        TGridColumn *column = core.FieldToColumn(f);
        ASSERT_NE(column, nullptr);
        EXPECT_TRUE(column->Visible);
        EXPECT_EQ(column->Header, f->Caption());
        auto *ref = dynamic_cast<TTlmRefField *>(f->InvitedByOwnField());
        TTlmField *source = f->InvitedExternalField();
        auto *sourceTable = static_cast<TTlmTable *>(source->Table());
        for (TGridNode *node : core.Model().NodesInOrder()) {
            TID id;
            core.Model().WithRecord(node->RecordIndex, [&] { id = ref->Value(); });
            QString expected;
            if (!id.isEmpty()) {
                TTableReadLock lock(sourceTable);
                if (sourceTable->Locate(id))
                    expected = source->AsDisplayText();
            }
            filled += !expected.isEmpty();
            EXPECT_EQ(core.Model().CellText(node, column), expected);
        }
    }
    EXPECT_GT(filled, 5);
}

} // namespace
