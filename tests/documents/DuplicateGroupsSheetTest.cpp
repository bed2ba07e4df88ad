// The duplicates wizard's "Печать отмеченных" against a real LibreOffice: the
// members of the checked groups only, in group and member order, under the
// captions of the fields a user can see, the captions in bold, the print
// font on what was written; a cancel stops after the current group.
#include "../forms/PersonFormFixture.h"
#include "OfficeTestSuite.h"

#include "base/process/cuProgress.h"
#include "documents/office/unOpenOffice.h"
#include "documents/office/unOpenOfficeSheets.h"
#include "documents/unExcelWriter.h"
#include "forms/persons/unUnitePersonsForm.h"

#include <gtest/gtest.h>

namespace
{

// Clients are added to a test database, arranged by hand into duplicate groups and written to a
// sheet, which is then read back cell by cell. The fixture supplies the records, a writer that
// shows nothing at the end, and the position of the name column worked out from the table's
// fields. Groups hold record ids, so the clients must be added before the groups are built.
struct DuplicateGroupsSheet : OfficeDocumentTest
{
    PersonFormDataBase db;

    TID Add(const QString &AName)
    {
        return db.AddIn(db.clients, [&] { db.clients->NameField()->SetValue(AName); });
    }
    std::unique_ptr<TExcelWriter> Make()
    {
        auto writer = std::make_unique<TExcelWriter>(ewmLibreOpenOfficeCalc, QString());
        writer->SetShowAtFinish(false);
        return writer;
    }
    // Counts the active fields that are neither hidden nor low-level, from 1, until it meets the
    // name field. Zero means the name is not among the visible columns, so callers must not
    // subtract 1 from it unchecked.
    int NameColumn()
    {
        int col = 0;
        for (int i = 0; i < db.clients->FieldCount(); ++i) {
            TTlmField *field = db.clients->Fields(i);
            if (!field->Active() || field->Options().Contains(foHidden) ||
                field->Options().Contains(foLowLevel))
                continue;
            ++col;
            if (field == db.clients->NameField())
                return col;
        }
        return 0;
    }
};

} // namespace

TEST_F(DuplicateGroupsSheet, TheCheckedGroupsMembersUnderTheVisibleCaptions)
{
    const TID a1 = Add(QStringLiteral("Орлов Илья"));
    // The double space makes this a distinct text, which must reach the sheet unchanged.
    const TID a2 = Add(QStringLiteral("Орлов  Илья"));
    const TID b1 = Add(QStringLiteral("Сомов Олег"));
    const TID b2 = Add(QStringLiteral("Сомов Олег Ильич"));
    const TID c1 = Add(QStringLiteral("Зайцев Пётр"));
    std::vector<TDuplicateGroup> groups(3);
    // The members are listed against their order of creation, so the test shows that the sheet
    // follows the group.
    groups[0].Members = {b2, b1};
    groups[0].Checked = true;
    // This client is also in the checked third group and must appear once, from there.
    groups[1].Members = {c1, a1};
    groups[1].Checked = false;
    groups[2].Members = {a1, a2};
    groups[2].Checked = true;

    auto writer = Make();
    ASSERT_TRUE(WriteDuplicateGroupsSheet(writer.get(), db.clients, groups,
                                          QStringLiteral("DejaVu Serif")));
    const int name = NameColumn();
    ASSERT_GT(name, 0);
    TOOCalcSheet *sheet = writer->OpenOfficeSheet();
    // NameColumn counts from 1 and GetCell from 0, hence the subtraction.
    EXPECT_EQ(sheet->GetCell(name - 1, 0)->AsText(), db.clients->NameField()->Caption());
    EXPECT_EQ(sheet->GetCell(name - 1, 0)->Font()->Weight(), 150) << "captions in bold";
    const QStringList expected{QStringLiteral("Сомов Олег Ильич"), QStringLiteral("Сомов Олег"),
                               QStringLiteral("Орлов Илья"), QStringLiteral("Орлов  Илья")};
    for (int row = 0; row < expected.size(); ++row)
        EXPECT_EQ(sheet->GetCell(name - 1, row + 1)->AsText(), expected[row]) << row;
    // Row 0 holds the captions and rows 1 to 4 the four members of the checked groups, so row 5
    // must be empty.
    EXPECT_TRUE(sheet->GetCell(name - 1, 5)->AsText().isEmpty()) << "unchecked group left out";
    EXPECT_EQ(sheet->GetCell(name - 1, 4)->Font()->FontName(), QStringLiteral("DejaVu Serif"));
    EXPECT_NE(sheet->GetCell(name - 1, 1)->Font()->Weight(), 150);

    // No hidden or low-level field: the identifier is not a column.
    int columns = 0;
    // The caption row is scanned up to its first empty cell to find how many columns were written.
    while (!sheet->GetCell(columns, 0)->AsText().isEmpty())
        ++columns;
    for (int col = 0; col < columns; ++col)
        EXPECT_NE(sheet->GetCell(col, 0)->AsText(), db.clients->ID()->Caption());
}

TEST_F(DuplicateGroupsSheet, ACancelStopsAfterTheCurrentGroup)
{
    const TID a = Add(QStringLiteral("Орлов Илья"));
    const TID b = Add(QStringLiteral("Сомов Олег"));
    std::vector<TDuplicateGroup> groups(2);
    groups[0].Members = {a};
    groups[0].Checked = true;
    groups[1].Members = {b};
    groups[1].Checked = true;
    auto writer = Make();
    TProgressSession progress(QStringLiteral("Печать..."), poAllowCancel | poNoInformCancelled);
    // The cancel is already pending when writing starts, yet the first group is still written: row
    // 1 is filled, row 2 is empty and the result is false.
    TProgress::Cancel();
    EXPECT_FALSE(WriteDuplicateGroupsSheet(writer.get(), db.clients, groups, QString()));
    const int name = NameColumn();
    EXPECT_EQ(writer->OpenOfficeSheet()->GetCell(name - 1, 1)->AsText(), QStringLiteral("Орлов Илья"));
    EXPECT_TRUE(writer->OpenOfficeSheet()->GetCell(name - 1, 2)->AsText().isEmpty());
}
