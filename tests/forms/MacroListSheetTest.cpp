// The macro list: left-out identifiers, a row block's records in order,
// shared group nodes, copying all, and the example column.
#include "../shell/ShellFixture.h"
#include "engine/fields/unTlmNumberFields.h"
#include "engine/fields/unTlmRefFields.h"
#include "engine/fields/unTlmStringFields.h"
#include "engine/tables/unMacros.h"
#include "engine/tables/unTlmTableLocks.h"
#include "forms/sheets/unMacroListSheetSubForm.h"

#include <QApplication>
#include <QClipboard>

#include <gtest/gtest.h>

namespace
{

// A row block with ID, NUMBER and SUM, only SUM summable.
class MlsRows : public TMacroRows
{
public:
    // The captions are optional, so the pointer is checked. SUM gets an empty caption on purpose:
    // its description then falls back to the block's own, "Строки", where NUMBER gives "Строки:
    // Номер".
    void GetFieldNames(QStringList &ANames, QStringList *ACaptions) override
    {
        ANames << QStringLiteral("ID") << QStringLiteral("NUMBER") << QStringLiteral("SUM");
        if (ACaptions)
            *ACaptions << QStringLiteral("Код") << QStringLiteral("Номер") << QString();
    }
    // Decides which fields get a sum record: {SUMM(LINES.SUM)} is listed, and there is none for
    // NUMBER.
    bool CanSumm(const QString &AFieldName) override { return AFieldName == "SUM"; }
};

// A plain copy of one table row, with the parent's name in place of its id so that the expected
// values can be written as text.
struct MlsRecord {
    QString Name, Description, Parent;
    bool Group, Rows;
};

// Returns the rows in the table's reading order, which the tests compare as a whole. A top-level
// row has an empty parent.
QList<MlsRecord> MlsRecords(TMacrosFormTable &ATable)
{
    QList<MlsRecord> records;
    TTableReadLock lock(&ATable);
    ATable.ForEachRead(
        [&] {
            const TID parent = ATable.ParentID()->Value();
            records << MlsRecord{ATable.NameField()->Value(), ATable.Description()->Value(),
                                 parent.isEmpty() ? QString() : ATable.DisplayNameByID(parent),
                                 ATable.IsGroup()->Value(), ATable.IsMacroRows()->Value()};
        },
        {});
    return records;
}

TEST(MacroListSheetTest, IdentifiersAreLeftOutRowBlocksGiveTheirRecordsAndGroupsAreShared)
{
    TMacros macros(mtDefine, mfmDefine);
    // This macro and the next two must not reach the list: two are identifiers, bare and after a
    // dot, and the third is marked deprecated.
    macros.Add(QStringLiteral("ID"), QString(), QStringLiteral("Код"));
    macros.Add(QStringLiteral("CLIENT.ID"), QString(), QStringLiteral("Код клиента"));
    macros.Add(QStringLiteral("OLD"), QString(), QStringLiteral("Старый"), moDeprecated);
    macros.Add(QStringLiteral("CLIENT.NAME"), QString(), QStringLiteral("Имя"), {},
               QStringLiteral("Клиент"));
    // The character with code 1 separates group levels, so "Связь" becomes a group inside
    // "Клиент". That group already exists from the macro before and must be reused, not added
    // again.
    macros.Add(QStringLiteral("CLIENT.PHONE"), QString(), QStringLiteral("Телефон"), {},
               QStringLiteral("Клиент") + QChar(1) + QStringLiteral("Связь"));
    macros.AddRows(QStringLiteral("LINES"), std::make_unique<MlsRows>(),
                   QStringLiteral("Строки"));
    TMacrosFormTable table;
    table.FillFromMacros(&macros);
    const QList<MlsRecord> records = MlsRecords(table);
    QStringList names;
    for (const MlsRecord &record : records)
        names << record.Name;
    // Nine rows: three groups, two client macros and four records of the block. Its ID is left
    // out, NUMBER and SUM stay, then come the row count and the one allowed sum.
    EXPECT_EQ(names, (QStringList{"Клиент", "{CLIENT.NAME}", "Связь", "{CLIENT.PHONE}", "Строки",
                                  "{LINES.NUMBER}", "{LINES.SUM}", "{COUNT(LINES)}",
                                  "{SUMM(LINES.SUM)}"}));
    EXPECT_TRUE(records[0].Group);
    EXPECT_EQ(records[1].Parent, "Клиент");
    EXPECT_EQ(records[2].Parent, "Клиент");
    EXPECT_EQ(records[3].Parent, "Связь");
    EXPECT_EQ(records[5].Description, "Строки: Номер");
    EXPECT_EQ(records[6].Description, "Строки");
    EXPECT_EQ(records[7].Description, "Строки (количество записей)");
    EXPECT_EQ(records[8].Description, "Строки (сумма всех значений)");
    EXPECT_TRUE(records[8].Rows);
    EXPECT_EQ(records[8].Parent, "Строки");

    // A group is a line too, with nothing after the dash, and lines end with a carriage return and
    // line feed.
    EXPECT_TRUE(table.AllMacrosText().startsWith("Клиент - \r\n{CLIENT.NAME} - Имя\r\n"));
    TMacros empty(mtDefine, mfmDefine);
    // Filling again replaces the old rows: from an empty set the text is empty, with none of the
    // earlier macros left.
    table.FillFromMacros(&empty);
    EXPECT_EQ(table.AllMacrosText(), QString());
}

TEST(MacroListSheetTest, TheExampleColumnFillsFromPlainValues)
{
    TMacros define(mtDefine, mfmDefine);
    define.Add(QStringLiteral("NAME"), QString(), QStringLiteral("Имя"));
    // Has no counterpart among the plain values below, so its example must stay empty.
    define.Add(QStringLiteral("MISSING"), QString(), QStringLiteral("Нет"));
    define.AddRows(QStringLiteral("LINES"), std::make_unique<MlsRows>(), QStringLiteral("Строки"));
    TMacrosFormTable table;
    table.FillFromMacros(&define);

    TMacros plain(mtGeneral, mfmPlainValues);
    plain.Add(QStringLiteral("NAME"), QStringLiteral("Анна"));
    plain.AddRows(QStringLiteral("LINES"), std::make_unique<MlsRows>());
    // A picture cannot be shown as text in the example column, so this value gives the "(пример
    // недоступен)" note instead.
    plain.AddObject(QStringLiteral("LINES.NUMBER"), std::make_unique<TMacroPictureValueObject>());
    table.FillExample(&plain);
    QHash<QString, QString> examples;
    {
        TTableReadLock lock(&table);
        table.ForEachRead([&] { examples[table.NameField()->Value()] = table.Example()->Value(); },
                          {});
    }
    EXPECT_EQ(examples["{NAME}"], "Анна");
    EXPECT_EQ(examples["{MISSING}"], "");
    EXPECT_EQ(examples["{LINES.NUMBER}"], "(пример недоступен)");
    // The count and the group row are in the list but get no value from the plain set, so their
    // examples are empty.
    EXPECT_EQ(examples["{COUNT(LINES)}"], "");
    EXPECT_EQ(examples["Строки"], "");
}

TEST(MacroListSheetTest, TheSheetListsAGroupsMacrosAndCopiesAll)
{
    GlobalFixture global;
    TMacroListSheetSubForm sheet;
    sheet.Initialize(nullptr);
    // The sheet is told it is showing before its table is looked at, and told the opposite at the
    // end.
    sheet.SetFormShowing(true);
    // The general macros of a set without a database.
    EXPECT_GT(sheet.Table()->RecordCount(), 0);
    sheet.CopyAll();
    // Compared with the table's own text, so the test holds whatever general macros the program
    // lists.
    EXPECT_EQ(QApplication::clipboard()->text(), sheet.Table()->AllMacrosText());
    sheet.SetFormShowing(false);
}

} // namespace
