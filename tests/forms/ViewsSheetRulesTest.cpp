// The sections sheet's rules without a window: which sections show, how a
// section that cannot open explains itself, how clicks open, which section
// lists a table's views, and the export and import of every table as XML.
#include "../engine/DataBaseTestTables.h"
#include "../engine/TlmTableFixture.h"
#include "../orders/MessageBoxRecorder.h"
#include "TestFolder.h"
#include "base/knots/cuKnot.h"
#include "engine/tables/unTlmArchive.h"
#include "forms/sheets/unViewsSheetRules.h"
#include "shell/unNotifyItems.h"
#include "shell/unViews.h"

#include <QFileInfo>

#include <gtest/gtest.h>

namespace
{

// The hints expected below give the captions of these modules: 16 is "Касса" and 40 is "Множество
// собственных организаций".
constexpr int kCashboxModule = 16;
constexpr int kOwnCompaniesModule = 40;

// The order of the members matters: Container is given the address of Notify, and Cell is taken
// from Container, so each must be built after the one it uses.
struct ViewsRulesCell {
    TNotifyItems Notify;
    TViewsContainer Container{nullptr, &Notify};
    TViewCell *Cell = Container.Columns(0)->AddCell();
    // The caption is set as the hint too, so a test can see whether an explanation is added to the
    // section's own hint or replaces it.
    TViewItem *Add(const QString &ACaption, bool AReadable = true)
    {
        TViewItem *item = Cell->Add([](bool, bool) {}, ACaption, -1, AReadable);
        item->SetHint(ACaption);
        return item;
    }
};

} // namespace

TEST(ViewsSheetRules, ASwitchedOffSectionIsHiddenOrShownDisabledWithTheModule)
{
    ViewsRulesCell cells;
    TViewItem *cash = cells.Add(QStringLiteral("Касса"));
    cash->ModuleDepending().NeedModule(kCashboxModule);
    const TIntegerDynArray none, enabled{kCashboxModule};

    // The third argument asks for switched-off sections to be shown as well, the fourth for
    // low-level ones. With the module off and both false the section is hidden.
    EXPECT_FALSE(ViewsSheetItemShown(cash, none, false, false));
    EXPECT_TRUE(ViewsSheetItemShown(cash, none, true, false));
    EXPECT_TRUE(ViewsSheetItemShown(cash, enabled, false, false));
    const TViewsSheetItemState off = ViewsSheetItemState(cash, none);
    EXPECT_FALSE(off.Enabled);
    // With one missing module the section's own hint is kept and the explanation follows after an
    // empty line.
    EXPECT_EQ(off.Hint, QStringLiteral("Касса\r\n\r\nЧтобы действие стало доступным, включите "
                                       "модуль \"Касса\" в разделе Администрирование – Модули."));
    EXPECT_TRUE(ViewsSheetItemState(cash, enabled).Enabled);

    // Two missing modules: only the sentence that names both.
    cash->ModuleDepending().NeedModule(kOwnCompaniesModule);
    EXPECT_EQ(ViewsSheetItemState(cash, none).Hint,
              QStringLiteral("Чтобы действие стало доступным, включите модули \"Касса\", "
                             "\"Множество собственных организаций\" в разделе "
                             "Администрирование – Модули."));

    // Without the right to read.
    TViewItem *secret = cells.Add(QStringLiteral("Зарплата"), false);
    // This section needs no module, so the empty module list plays no part and the refusal comes
    // from the missing right alone.
    const TViewsSheetItemState refused = ViewsSheetItemState(secret, none);
    EXPECT_FALSE(refused.Enabled);
    EXPECT_TRUE(refused.Hint.endsWith(QStringLiteral(
        "\r\n\r\nДействие недоступно, т.к. у вас нет прав на просмотр этих данных.")));

    TViewItem *hidden = cells.Cell->Add([](bool, bool) {}, QStringLiteral("Скрытый"), -1, true,
                                        vioHideInView);
    TViewItem *lowLevel = cells.Cell->Add([](bool, bool) {}, QStringLiteral("Низкий уровень"), -1,
                                          true, vioLowLevel);
    // Hidden wins over both permissions, while a low-level section depends on the fourth argument
    // alone: the third neither shows it nor is needed for it.
    EXPECT_FALSE(ViewsSheetItemShown(hidden, none, true, true));
    EXPECT_FALSE(ViewsSheetItemShown(lowLevel, none, true, false));
    EXPECT_TRUE(ViewsSheetItemShown(lowLevel, none, false, true));
}

TEST(ViewsSheetRules, ClicksAndMenuCommandsOpenWhereAsked)
{
    // Ctrl changes only the plain open command, which then goes to a background tab. An explicit
    // "new tab" stays in front even with Ctrl, and a background tab always counts as a new tab
    // too.
    const struct {
        TViewsSheetOpenCommand Command;
        bool Ctrl, NewTab, BkTab;
    } cases[] = {
        {vsoOpen, false, false, false},         {vsoOpen, true, true, true},
        {vsoOpenInNewTab, false, true, false},  {vsoOpenInBkTab, false, true, true},
        {vsoOpenInNewTab, true, true, false},
    };
    for (const auto &c : cases) {
        const TViewsSheetOpening opening = ViewsSheetOpening(c.Command, c.Ctrl);
        EXPECT_EQ(opening.NewTab, c.NewTab) << int(c.Command) << c.Ctrl;
        EXPECT_EQ(opening.BkTab, c.BkTab) << int(c.Command) << c.Ctrl;
    }
}

TEST(ViewsSheetRules, ATablesViewsGoUnderItsFirstSectionOnly)
{
    // Two distinct addresses are enough, as the table pointers are only compared here. If
    // TakeViewsSheetTuned ever read through them, this test would need real tables.
    int a = 0, b = 0;
    auto *rooms = reinterpret_cast<TTlmTable *>(&a);
    auto *clients = reinterpret_cast<TTlmTable *>(&b);
    QList<TViewsSheetTuned> views = {{QStringLiteral("1"), QStringLiteral("Должники"), 0, clients},
                                     {QStringLiteral("2"), QStringLiteral("Люкс"), 0, rooms},
                                     {QStringLiteral("3"), QStringLiteral("Новые"), 0, clients}};
    // The matching views are moved out of the list, which is why it is passed as a variable. Views
    // 1 and 3 leave in their old order and view 2 stays, so the next call for the same table finds
    // nothing.
    const QList<TViewsSheetTuned> first = TakeViewsSheetTuned(views, clients);
    ASSERT_EQ(first.size(), 2);
    EXPECT_EQ(first[0].Name, QStringLiteral("Должники"));
    EXPECT_EQ(first[1].Name, QStringLiteral("Новые"));
    EXPECT_TRUE(TakeViewsSheetTuned(views, clients).isEmpty()) << "a second section gets none";
    EXPECT_EQ(views.size(), 1);
}

TEST(ViewsSheetRules, TablesExportedAndImportedIntoAnEmptyDataBaseComeBackWhole)
{
    // Three separate folders: the database exported from, the XML files, and the database imported
    // into.
    TestFolder source, files, target;
    MessageBoxRecorder boxes;
    // The dumps are kept outside the block below, because the source database is closed at its end
    // and can't be asked again.
    QStringList guestsBefore, staysBefore;
    {
        auto db = OpenTestDataBase(source.path());
        auto *guests = TestTable<GuestsTestTable>(*db, QStringLiteral("Guests"));
        auto *stays = TestTable<StaysTestTable>(*db, QStringLiteral("Stays"));
        auto *settings = TestTable<SettingsTestTable>(*db, QStringLiteral("Settings"));
        for (TTlmTable *table : {static_cast<TTlmTable *>(guests), static_cast<TTlmTable *>(stays),
                                 static_cast<TTlmTable *>(settings)})
            UseTable(*db, table);
        AddGuest(*db, guests, QStringLiteral("Анна"), 100);
        AddGuest(*db, guests, QStringLiteral("Борис"), 250);
        AddRecord(stays, [&] { stays->Room->SetValue(QStringLiteral("101")); });
        const TID old = AddRecord(stays, [&] { stays->Room->SetValue(QStringLiteral("102")); });
        // One of the two stays goes to the archive, so the files must carry an archived record as
        // well as current ones.
        MarkRecordsToArchive(stays, {old}, 1);
        db->BeginTransaction(etpNormal);
        settings->BeginUpdate();
        // The settings record is not added but edited at index 0, where it already exists. This
        // matters for the counts of the import below.
        settings->SetCurrentRecordIndex(0);
        settings->Edit();
        settings->Caption->SetValue(QStringLiteral("Гостиница"));
        settings->Post();
        settings->EndUpdate();
        db->EndTransaction();
        guestsBefore = DumpTable(guests);
        staysBefore = DumpTable(stays);
        // The result is the number of tables written. It equals the table count, so a table is
        // exported whether or not this test put records into it.
        EXPECT_EQ(ExportTablesToXML(db.get(), files.path()), db->TableCount());
        for (TTlmTable *table : {static_cast<TTlmTable *>(guests), static_cast<TTlmTable *>(stays),
                                 static_cast<TTlmTable *>(settings)})
            table->DecRefCount();
    }
    EXPECT_TRUE(QFileInfo::exists(files.file(QStringLiteral("Guests.xml"))));

    auto db = OpenTestDataBase(target.path(), QStringLiteral("OTHERDB"));
    auto *guests = TestTable<GuestsTestTable>(*db, QStringLiteral("Guests"));
    auto *stays = TestTable<StaysTestTable>(*db, QStringLiteral("Stays"));
    auto *settings = TestTable<SettingsTestTable>(*db, QStringLiteral("Settings"));
    const QList<TTlmTable *> tables = TablesWithXMLFiles(db.get(), files.path());
    EXPECT_EQ(tables.size(), db->TableCount());
    // Starts at a value the import can't give, so the zero checked below must have been set by the
    // call.
    int skipped = -1;
    // Two guests and two stays make 4. The settings record is counted neither as added nor as
    // skipped, although its caption does arrive, as checked below.
    EXPECT_EQ(ImportTablesFromXML(db.get(), tables, files.path(), skipped), 4);
    EXPECT_EQ(skipped, 0);
    UseTable(*db, guests);
    UseTable(*db, stays);
    UseTable(*db, settings);
    EXPECT_EQ(DumpTable(guests), guestsBefore);
    EXPECT_EQ(DumpTable(stays), staysBefore);
    settings->SetCurrentRecordIndex(0);
    EXPECT_EQ(settings->Caption->Value(), QStringLiteral("Гостиница"));

    // Imported again: every record is kept, counted, and nothing added.
    EXPECT_EQ(ImportTablesFromXML(db.get(), tables, files.path(), skipped), 0);
    // The records are recognised by their IDs, so the same 4 that were added before are now
    // skipped and the dumps don't change.
    EXPECT_EQ(skipped, 4);
    EXPECT_EQ(DumpTable(guests), guestsBefore);
    EXPECT_EQ(DumpTable(stays), staysBefore);
    EXPECT_EQ(ViewsSheetImportDoneText(0, 4),
              QStringLiteral("Добавлено записей: 0.\r\nПропущено записей, ID которых уже есть в "
                             "таблице: 4."));
    // Each table taken into use by UseTable is released here, before the database goes at the end
    // of the test.
    for (TTlmTable *table : {static_cast<TTlmTable *>(guests), static_cast<TTlmTable *>(stays),
                             static_cast<TTlmTable *>(settings)})
        table->DecRefCount();
}

TEST(ViewsSheetRules, AFolderWithoutFilesOffersNothingToImport)
{
    TestFolder folder, empty;
    auto db = OpenTestDataBase(folder.path());
    EXPECT_TRUE(TablesWithXMLFiles(db.get(), empty.path()).isEmpty());
    EXPECT_EQ(ViewsSheetNoImportFilesText(),
              QStringLiteral("В указанном каталоге не обнаружено файлов XML для импорта таблиц"));
    // Only the start of the question is compared, as that is where the number of files stands.
    EXPECT_TRUE(ViewsSheetImportQuestion(3).startsWith(
        QStringLiteral("В указанном каталоге обнаружено файлов для импорта: 3.")));
}

TEST(ViewsSheetRules, ColumnsShareTheWidthUnlessACaptionNeedsMore)
{
    // Needs holds the least width of each column, Available the width to share, and Widths the
    // expected result.
    struct Case {
        QList<int> Needs;
        int Available;
        QList<int> Widths;
    };
    // A column that needs more than the equal share gets its need and the others share the rest:
    // with 480 among 1200 they get (1200 - 480) / 3 = 240. Taking one out can push another over
    // the new share: after 500 and 480, 220 / 2 = 110 is too little for 300, so that column keeps
    // its 300 and the last one its 100, though the sum of 1380 exceeds 1200.
    const Case cases[] = {
        {{200, 150, 250, 100}, 1200, {300, 300, 300, 300}}, // all fit an equal share
        {{200, 150, 480, 100}, 1200, {240, 240, 480, 240}}, // one wide caption
        {{500, 100, 480, 100}, 1200, {500, 110, 480, 110}}, // two wide; the rest share
        {{500, 300, 480, 100}, 1200, {500, 300, 480, 100}}, // a share that no longer holds one
        {{500, 300, 480, 100}, 900, {500, 300, 480, 100}},  // more than the window: scrolls
        {{0, 0}, 600, {300, 300}},
        {{}, 600, {}},
    };
    for (const Case &c : cases) {
        // The loop below checks the rule behind all the cases: a column never gets less than it
        // needs, even when the sum is wider than the window.
        const QList<int> widths = ViewsSheetColumnWidths(c.Needs, c.Available);
        EXPECT_EQ(widths, c.Widths) << c.Available;
        for (int i = 0; i < widths.size(); ++i)
            EXPECT_GE(widths[i], c.Needs[i]);
    }
}

