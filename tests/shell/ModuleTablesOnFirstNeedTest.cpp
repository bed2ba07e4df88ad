// The tables of modules made on first need (the chat's, the calls', the
// settlements' details, the web hooks' history and the currency rates): the
// opening and the first screen leave the tables of
// switched-off modules unmade; made later by a section, an accessor, their
// name or their marks table's name, they hold the same fields and records as
// when made at the opening, also the records another workstation wrote while
// they were not made, and the section tree and its sections are the same.
#include "MainFormFixture.h"
#include "base/knots/cuKnot.h"
#include "base/net/cuDateTimeObject.h"
#include "channels/unWebHooks.h"
#include "engine/fields/unTlmField.h"
#include "engine/services/unCustomRulesTable.h"
#include "engine/services/unMarksTable.h"
#include "engine/storage/unTlmCompound.h"
#include "engine/storage/unTlmDataBase.h"
#include "engine/storage/unTlmTransaction.h"
#include "engine/tables/unTableLinks.h"
#include "engine/tables/unTlmTableLocks.h"
#include "forms/channels/unWebBookingView.h"
#include "forms/channels/unWebHooksView.h"
#include "forms/grid/unGridCore.h"
#include "forms/grid/unGridModel.h"
#include "forms/grid/unGridSubForm.h"
#include "forms/messaging/unPhoneView.h"
#include "forms/persons/unCalcsViews.h"
#include "forms/persons/unPersonForms.h"
#include "forms/pickers/unGridForm.h"
#include "forms/reports/unSectionReportViews.h"
#include "messaging/phone/unPhoneCallsTable.h"
#include "model/money/unCalcsDetailsTables.h"
#include "model/money/unCustomCashboxTable.h"
#include "model/money/unMultiCurrencyTables.h"
#include "model/money/unSalaryTables.h"
#include "model/persons/unOrderInterfaces.h"
#include "model/persons/unWebBookingTables.h"
#include "model/settings/unGeneralValues.h"
#include "model/settings/unModuleDescriptors.h"
#include "shell/chrome/unMainCommands.h"
#include "shell/main/unMainForm.h"
#include "shell/sheets/unTreeSheetSubForm.h"
#include "shell/unViews.h"
#include "sync/chat/unChatTable.h"

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QMenu>

#include <gtest/gtest.h>

#include <algorithm>

namespace
{

struct TMtDeferred {
    TTlmTable **Var;
    const char *Name;
};

// Every table the program makes on first need.
const TMtDeferred kMtDeferred[] = {
    {&ChatTable, "Chat"},
    {&PhoneCallsTable, "VirIzorirCallList"},
    {&SalaryDetailsTable, "SalaryDetails"},
    {&PartnerCalcsDetailsTable, "PartnerCalcsDetails"},
    {&WebHooksTable, "WebHooks"},
    {&MultiCurrencyRatesTable, "MultiCurrencyRates"},
};

// The modules of those tables' sections (and the partners the partners'
// settlements need, and the web booking). The chat's stays off: on, its
// panel is on the first screen and makes its table.
const int kMtModules[] = {ModulePhone, ModuleSalary,   ModulePartnerCalcs, 32,
                          40,          ModuleWebHooks, ModuleWebBooking,   ModuleMultiCurrency};

// The tables the start leaves unmade with those modules on: the sections'
// views ask for the tables of switched-on modules as the tree is made, the
// login's trigger event for the web hooks' history.
const QString kMtUnmadeWithTheModules = QStringLiteral("Chat,MultiCurrencyRates");

// A table's fields and records as the user meets them.
QStringList MtDescribe(TTlmTable *ATable)
{
    QStringList lines;
    const QString table = ATable->TableName();
    lines << table + QStringLiteral(" active ") + QString::number(ATable->Active());
    for (int i = 0; i < ATable->FieldCount(); ++i) {
        TTlmField *f = ATable->Fields(i);
        lines << QStringList{table,
                             f->FieldName(),
                             f->ClassName(),
                             f->Caption(),
                             QString::number(f->Active()),
                             QString::number(f->ReadOnly()),
                             QString::number(f->UserHasReadAccess()),
                             QString::number(f->UserHasWriteAccess())}
                     .join(u'|');
    }
    TTableReadLock lock(ATable);
    QStringList ids;
    ATable->ForEachRead([&] { ids << ATable->Cur(); }, {});
    ids.sort();
    lines << table + QStringLiteral(" records ") + ids.join(u',');
    return lines;
}

class ModuleTablesOnFirstNeed : public ::testing::Test, public MainFormFixture
{
protected:
    ModuleTablesOnFirstNeed()
    {
        RegisterChatTables(); // after the other tables, as the program registers it
        RegisterGridForms();
        RegisterPersonForms();
        RegisterCalcsViews();
        RegisterPhoneForms();
        RegisterWebHooksView();
        RegisterWebBookingViews();
        RegisterSectionReportViews();
        Window.resize(1100, 700);
    }
    ~ModuleTablesOnFirstNeed() override
    {
        SetMadeOnFirstNeed(true);
        Window.close();
    }

    static void SetMadeOnFirstNeed(bool AValue)
    {
        for (const TMtDeferred &t : kMtDeferred)
            if (TTlmTableDescriptor *d = TableDescriptors().Find(t.Var))
                d->SetMadeOnFirstNeed(AValue);
    }

    // Logs in to a new account; with AModulesOn, switches the tables'
    // modules on and logs in again (the tables and sections follow the
    // modules at a login). Then shows the section tree's tab.
    void LogIn(const QString &AAccount, bool AModulesOn)
    {
        Window.SetLoginMode();
        Window.show();
        TDataBaseAccount *account = AddLocalAccount(AAccount);
        Window.TrySetWorkingMode(account, QStringLiteral("1"), QStringLiteral("1"));
        ASSERT_EQ(Window.AppMode(), amWorking);
        if (AModulesOn) {
            TIntegerDynArray modules = Window.DataBase()->EnabledModules();
            for (const int module : kMtModules)
                if (!modules.contains(module))
                    modules << module;
            GeneralValues()->SetValues(GeneralValueModules, ModuleCodesToCommaText(modules));
            ASSERT_TRUE(Window.CloseUserSession(false));
            Window.SetLoginMode();
            Window.TrySetWorkingMode(account, QStringLiteral("1"), QStringLiteral("1"));
            ASSERT_EQ(Window.AppMode(), amWorking);
        }
        QApplication::processEvents();
        Window.ActivateNextTab(true);
        QApplication::processEvents();
    }

    // The tables of the list not made so far.
    static QString Unmade()
    {
        QStringList names;
        for (const TMtDeferred &t : kMtDeferred)
            if (!*t.Var)
                names << QString::fromLatin1(t.Name);
        return names.join(u',');
    }
    static QString All()
    {
        QStringList names;
        for (const TMtDeferred &t : kMtDeferred)
            names << QString::fromLatin1(t.Name);
        return names.join(u',');
    }

    // The section tree as the user sees it.
    QStringList Tree()
    {
        QStringList lines;
        auto *tree = Window.findChild<TTreeSheetSubForm *>();
        if (!tree)
            return lines;
        for (const TTreeSheetEntry &entry : tree->Entries()) {
            QString line = QString(entry.Level * 2, u' ') + entry.Caption;
            if (entry.ViewNode && entry.ViewNode->Item() && entry.ViewNode->Item()->Table())
                line += QStringLiteral(" [") + entry.ViewNode->Item()->Table()->TableName() + u']';
            lines << line;
        }
        return lines;
    }

    // A menu's items as the user sees them, submenus within: as they are
    // when it opens.
    static void DescribeMenu(const QString &AHead, QMenu *AMenu, QStringList &ALines)
    {
        Q_EMIT AMenu->aboutToShow();
        for (QAction *a : AMenu->actions()) {
            if (a->isSeparator())
                continue;
            ALines << AHead + a->text() + u'|' + QString::number(a->isVisible()) +
                          QString::number(a->isEnabled()) + QString::number(a->isChecked());
            if (a->menu())
                DescribeMenu(AHead + QStringLiteral("  "), a->menu(), ALines);
        }
    }

    // The main menu with its submenus.
    QStringList MainMenu()
    {
        QStringList lines;
        if (QMenu *menu = Window.Commands() ? Window.Commands()->MainMenu() : nullptr)
            DescribeMenu(QStringLiteral("menu "), menu, lines);
        return lines;
    }

    // What the user meets in a section's page: its kind, each grid's table,
    // columns, rows, commands and their menus, and the page's other menus.
    static QStringList DescribeSection(const QString &ACaption, QWidget *APage, bool ACategory)
    {
        if (!APage)
            return {ACaption +
                    (ACategory ? QStringLiteral(" (category)") : QStringLiteral(" (no page)"))};
        QStringList lines{ACaption + u' ' + QString::fromLatin1(APage->metaObject()->className())};
        for (TGridSubForm *grid : APage->findChildren<TGridSubForm *>()) {
            TGridCore &core = grid->Core();
            if (!core.Table())
                continue;
            core.FirstFill();
            // A report's table is made for the page, with a number.
            const QString table = core.Table()->TableName().startsWith(QLatin1String("IndpTbl"))
                                      ? core.Table()->TableCaption()
                                      : core.Table()->TableName();
            const QString head = ACaption + u' ' + table + u' ';
            QStringList columns;
            for (int i = 0; i < core.Model().ColumnCount(); ++i)
                if (core.Model().Columns(i)->Visible)
                    columns << core.Model().Columns(i)->Header;
            lines << head + QStringLiteral("columns ") + columns.join(u',');
            // The log gains lines with every login.
            if (core.Table()->TableName() != QStringLiteral("Log"))
                lines << head + QStringLiteral("rows ") + QString::number(core.Model().NodeCount());
            QString actions;
            for (int a = 0; a < GridActionCount; ++a) {
                const TGridActionState &state = core.Action(TGridAction(a));
                actions += QString::number(state.Visible) + QString::number(state.Enabled) +
                           QString::number(state.Checked) + u' ';
            }
            lines << head + QStringLiteral("actions ") + actions;
            for (size_t c = 0; c < core.Commands().size(); ++c) {
                const TCommand &command = core.Commands()[c];
                const TGridActionState &state = core.CommandState(int(c));
                lines << head + QStringLiteral("command ") + command.Caption + u'|' +
                             QString::number(state.Visible) + QString::number(state.Enabled);
                if (command.DropDownMenu)
                    DescribeMenu(head + QStringLiteral("  "), command.DropDownMenu, lines);
            }
        }
        for (QMenu *menu : APage->findChildren<QMenu *>())
            DescribeMenu(ACaption + QStringLiteral(" menu "), menu, lines);
        return lines;
    }

    // Opens every section of the tree once and describes each.
    QStringList OpenEverySection()
    {
        auto *tree = Window.findChild<TTreeSheetSubForm *>();
        if (!tree)
            return {QStringLiteral("(no tree)")};
        QStringList lines;
        const QList<TTreeSheetEntry> entries = tree->Entries();
        QSet<TViewNode *> opened;
        for (const TTreeSheetEntry &entry : entries) {
            if (!entry.ViewNode || !entry.TunedTable.isEmpty() || opened.contains(entry.ViewNode))
                continue;
            opened.insert(entry.ViewNode);
            tree->SetActiveNode(entry.ViewNode, {}, true, false);
            // The grids' own first fill is posted 55 ms ahead: it is let run
            // every time, so that a slow machine and a fast one describe the
            // page after the same steps.
            QElapsedTimer waited;
            waited.start();
            while (waited.elapsed() < 70)
                QApplication::processEvents(QEventLoop::AllEvents, 10);
            lines << DescribeSection(entry.Caption, tree->ActiveForm(), entry.HasSubs);
        }
        return lines;
    }

    // Compares line by line, so that a difference names its section.
    static void ExpectSameLines(const QStringList &AAtOpening, const QStringList &AOnFirstNeed)
    {
        EXPECT_EQ(AAtOpening.size(), AOnFirstNeed.size());
        int differences = 0;
        for (qsizetype i = 0;
             i < std::min(AAtOpening.size(), AOnFirstNeed.size()) && differences < 20; ++i)
            if (AAtOpening[i] != AOnFirstNeed[i]) {
                ++differences;
                ADD_FAILURE() << "at the opening: " << AAtOpening[i].toStdString()
                              << "\non first need: " << AOnFirstNeed[i].toStdString();
            }
    }

    // Every table of the list, made by its accessor where it is not yet.
    static QStringList DescribeAll()
    {
        QStringList lines;
        for (const TMtDeferred &t : kMtDeferred) {
            TTlmTable *table = TableOfVar(t.Var);
            if (!table) {
                lines << QString::fromLatin1(t.Name) + QStringLiteral(" (none)");
                continue;
            }
            EXPECT_EQ(table->TableName(), QString::fromLatin1(t.Name));
            table->IncRefCount();
            lines << MtDescribe(table);
            if (TMarksTable *marks = MarksTableOf(table))
                lines << MtDescribe(marks);
            table->DecRefCount();
        }
        return lines;
    }

    // Another workstation adds a record to every table of the list and a
    // mark to each one's marks table; its transaction arrives through the
    // data folder and is announced.
    void AnotherWorkstationWrites()
    {
        TTlmDataBase *db = Window.DataBase();
        TTlmTransaction other(db->DataBaseID(), TransactionAppName, TransactionAppVersion);
        QString chars;
        for (const TMtDeferred &t : kMtDeferred) {
            const QString name = QString::fromLatin1(t.Name);
            const TTlmTableDescriptor *d = TableDescriptors().Find(t.Var);
            ASSERT_NE(d, nullptr);
            other.WriteActionAdd(name, QStringLiteral("other-") + name);
            other.AddTableCharNameUsed(d->CharName());
            chars += d->CharName();
            if (d->Options().testFlag(etoUseMarksTable))
                other
                    .WriteActionAdd(name + QStringLiteral("Marks"), QStringLiteral("mark-") + name)
                    ->WriteStr(QStringLiteral("Name"), QStringLiteral("Важный"));
        }
        other.AddTableCharNameUsed(QStringLiteral("Y"));
        chars += u'Y';
        const QString file =
            FormatTransactionFileName(GMTDateTimeNow(), chars, QStringLiteral("FFF"));
        other.SaveToFile(db->DataPath() + file);
        db->Reload(false, {file});
    }

    TMainForm Window;
};

} // namespace

TEST_F(ModuleTablesOnFirstNeed, TheProgramRegistersTheseTablesSo)
{
    QStringList registered;
    for (int i = 0; i < TableDescriptors().Count(); ++i)
        if (TableDescriptors().Items(i)->MadeOnFirstNeed())
            registered << TableDescriptors().Items(i)->TableName();
    QStringList listed = All().split(u',');
    registered.sort();
    listed.sort();
    EXPECT_EQ(registered.join(u','), listed.join(u','));
}

// Each table made on first need is none that acts or must be known from the
// start (a single-record, jobs, rules or orders table), and is inactive
// without each module its descriptor names: a caller that wants it only
// while active may leave it unmade then.
TEST_F(ModuleTablesOnFirstNeed, EachTableIsInactiveWithoutTheModulesItsDescriptorNames)
{
    LogIn(QStringLiteral("Modules"), false);
    for (int i = 0; i < TableDescriptors().Count(); ++i) {
        const TTlmTableDescriptor *d = TableDescriptors().Items(i);
        if (!d->MadeOnFirstNeed())
            continue;
        SCOPED_TRACE(d->TableName().toStdString());
        EXPECT_FALSE(d->Options().testFlag(etoSingleRecordTable));
        TTlmTable *table = TableOfVar(d->TableVar());
        ASSERT_NE(table, nullptr);
        EXPECT_EQ(dynamic_cast<ITlmJobsTable *>(table), nullptr);
        EXPECT_EQ(dynamic_cast<TCustomRulesTable *>(table), nullptr);
        EXPECT_EQ(dynamic_cast<IOrdersTable *>(table), nullptr);
        EXPECT_FALSE(d->NeededModules().isEmpty());
        ASSERT_NE(table->ModuleDepending(), nullptr);
        const TIntegerDynArray all = table->ModuleDepending()->CalcNeededModules({});
        EXPECT_TRUE(table->ModuleDepending()->ActiveForEnabledModules(all));
        for (const int module : d->NeededModules()) {
            TIntegerDynArray without = all;
            without.removeAll(module);
            EXPECT_FALSE(table->ModuleDepending()->ActiveForEnabledModules(without)) << module;
        }
    }
    ASSERT_TRUE(Window.CloseUserSession(false));
}

// Made at the opening or on first need, the tree, the main menu, every
// section (its grids, rows, commands and menus) and the tables are the same,
// with the tables' modules off or on; the opening and the first screen leave
// the tables of switched-off modules unmade.
TEST_F(ModuleTablesOnFirstNeed, TheTreeMenusSectionsAndTablesAreTheSameAsWhenMadeAtTheOpening)
{
    for (const bool modulesOn : {false, true}) {
        SCOPED_TRACE(modulesOn);
        SetMadeOnFirstNeed(false);
        LogIn(QStringLiteral("AtOpening%1").arg(modulesOn), modulesOn);
        EXPECT_EQ(Unmade().toStdString(), "");
        const QStringList treeAtOpening = Tree();
        const QStringList menuAtOpening = MainMenu();
        const QStringList sectionsAtOpening = OpenEverySection();
        const QStringList atOpening = DescribeAll();
        ASSERT_TRUE(Window.CloseUserSession(false));
        EXPECT_GT(treeAtOpening.size(), 5);
        EXPECT_GT(menuAtOpening.size(), 5);
        EXPECT_GT(sectionsAtOpening.size(), 100);
        EXPECT_FALSE(sectionsAtOpening.join(u'\n').contains(QStringLiteral("(no page)")))
            << sectionsAtOpening.join(u'\n').toStdString();

        SetMadeOnFirstNeed(true);
        LogIn(QStringLiteral("OnFirstNeed%1").arg(modulesOn), modulesOn);
        EXPECT_EQ(Unmade().toStdString(),
                  (modulesOn ? kMtUnmadeWithTheModules : All()).toStdString());
        EXPECT_EQ(Tree().join(u'\n').toStdString(), treeAtOpening.join(u'\n').toStdString());
        EXPECT_EQ(MainMenu().join(u'\n').toStdString(), menuAtOpening.join(u'\n').toStdString());
        ExpectSameLines(sectionsAtOpening, OpenEverySection());
        EXPECT_EQ(DescribeAll().join(u'\n').toStdString(), atOpening.join(u'\n').toStdString());
        // The tables' modules are on (the chat's off), or all off.
        for (const TMtDeferred &t : kMtDeferred)
            EXPECT_EQ((*t.Var)->Active(), modulesOn && t.Var != &ChatTable) << t.Name;
        ASSERT_TRUE(Window.CloseUserSession(false));
    }
}

// Another workstation's records, written while the tables are not made,
// are there when they are made: by an accessor, by their marks table's name,
// or by the compaction that takes every table's transactions in.
TEST_F(ModuleTablesOnFirstNeed, AnotherWorkstationsRecordsWrittenWhileUnmadeAreThere)
{
    enum TMaking { tmAtOpening, tmAccessor, tmMarksName, tmCompaction };
    QStringList expected;
    for (TMaking making : {tmAtOpening, tmAccessor, tmMarksName, tmCompaction}) {
        SCOPED_TRACE(int(making));
        SetMadeOnFirstNeed(making != tmAtOpening);
        LogIn(QStringLiteral("Other%1").arg(int(making)), false);
        AnotherWorkstationWrites();
        EXPECT_EQ(Unmade().toStdString(),
                  (making == tmAtOpening ? QString() : All()).toStdString());
        if (making == tmMarksName) {
            TTlmTable *marks =
                Window.DataBase()->TableByName(QStringLiteral("VirIzorirCallListMarks"), false);
            ASSERT_NE(marks, nullptr);
            EXPECT_EQ(MarksTableOf(PhoneCallsTable), marks);
        } else if (making == tmCompaction) {
            EXPECT_TRUE(CompoundEx(Window.DataBase(), false));
            EXPECT_EQ(Unmade().toStdString(), "");
        }
        const QStringList lines = DescribeAll();
        const QString text = lines.join(u'\n');
        for (const TMtDeferred &t : kMtDeferred)
            EXPECT_TRUE(text.contains(QStringLiteral("other-") + QString::fromLatin1(t.Name)))
                << t.Name;
        EXPECT_TRUE(text.contains(QStringLiteral("mark-VirIzorirCallList")));
        if (making == tmAtOpening)
            expected = lines;
        else
            EXPECT_EQ(lines.join(u'\n').toStdString(), expected.join(u'\n').toStdString());
        ASSERT_TRUE(Window.CloseUserSession(false));
    }
}
