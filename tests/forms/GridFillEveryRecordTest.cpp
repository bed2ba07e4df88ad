// The flat fill's rows against the record test asked of every record: where
// nothing a record could fail is asked, the fill takes every record without
// reading one; the cases around that must give the very rows the record
// test gives (filters with and without a value, actuality, the read right's
// restrictions, the class's own read check, the record being added).
#include "../engine/RestrictedSession.h"
#include "GridFixture.h"
#include "base/net/cuDateTimeObject.h"
#include "engine/fields/unTlmDateFields.h"
#include "engine/fields/unTlmRefFields.h"
#include "engine/tables/unTlmRecordAccess.h"
#include "engine/tables/unTlmUserSession.h"

#include <functional>

#include <gtest/gtest.h>

namespace {

// The grid tests' rows (the class keeps the base read check) with the
// actual period fields.
class FillActualTable : public GridRowsTable
{
protected:
    void CreateFields() override
    {
        GridRowsTable::CreateFields();
        AddActualPeriodFields();
    }
};

// The grid tests' rows whose own read check refuses the records named
// "hidden".
class FillCheckedTable : public GridRowsTable
{
public:
    bool CurrentCheckReadAccessEx() override
    {
        // The answer depends on the current record's name, so a fill that skips reading records
        // would wrongly show these rows.
        return NameField()->AsDisplayText() != QStringLiteral("hidden");
    }
};

struct FillCase {
    const char *Name;
    TTlmTable *Table;
    // Sets the grid's filters and the session up before the fill.
    std::function<void(TGridCore &)> Setup;
    // Appends a record (left unposted) before the fill.
    bool Adding = false;
};

class GridFillEveryRecordTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The session is a member of this fixture, so TearDown has to take the pointer back before
        // the fixture is destroyed.
        SetTableUserSession(&Session);
        const TTlmTableOptions owning = {etoRecordsOwning, etoUseAccessCanRestrictBy};
        Plain = Data.db.Add<GridRowsTable>(QStringLiteral("FillPlain"), QStringLiteral("A"),
                                            owning);
        Actual = Data.db.Add<FillActualTable>(QStringLiteral("FillActual"), QStringLiteral("B"),
                                              owning);
        Checked = Data.db.Add<FillCheckedTable>(QStringLiteral("FillChecked"),
                                                QStringLiteral("K"), owning);
        // One reference per table is held for the whole test, since the grids that take and
        // release their own are made anew for each case.
        for (TTlmTable *t : Tables())
            t->IncRefCount();
        Data.persons->IncRefCount();
        Ann = AddRecord(Data.persons, [&] { Data.persons->NameField()->SetValue(QStringLiteral("Анна")); });
        Bob = AddRecord(Data.persons, [&] { Data.persons->NameField()->SetValue(QStringLiteral("Борис")); });
        // With Ann as the session's employee, the rows marked as hers (records 0, 4, 5 and 6) are
        // the own ones in the owner-only cases.
        Session.Employee = Ann;
        const TDateTime today = LocalDateToday();
        struct Row {
            const char *Name;
            bool Flag;
            bool Ann;
            TDateTime From, To; // the actual period where the table has one
        };
        // The periods cover the edges around today: ended yesterday, ending today, starting in
        // five days, open at the end, and with both bounds zero. Seven rows go into each of the
        // three tables.
        const Row rows[] = {
            {"a", true, true, today - 10, 0},     {"b", false, false, today - 10, today - 1},
            {"hidden", true, false, 0, 0},        {"c", true, false, today + 5, 0},
            {"d", false, true, today - 3, today}, {"hidden", false, true, today - 40, today - 20},
            {"e", true, true, 0, 0},
        };
        for (GridRowsTable *t : Tables())
            for (const Row &r : rows)
                AddRecord(t, [&] {
                    t->NameField()->SetValue(QString::fromUtf8(r.Name));
                    t->Flag->SetValue(r.Flag);
                    t->OwnerEmployee()->ID()->SetValue(r.Ann ? Ann : Bob);
                    // Only the table with the actual period fields has these; for the other two
                    // the dates of the row are ignored.
                    if (t->ActualFrom()) {
                        t->ActualFrom()->SetValue(r.From);
                        t->ActualTo()->SetValue(r.To);
                    }
                });
    }
    void TearDown() override
    {
        Data.persons->DecRefCount();
        for (TTlmTable *t : Tables())
            t->DecRefCount();
        SetTableUserSession(nullptr);
    }
    std::vector<GridRowsTable *> Tables() const { return {Plain, Actual, Checked}; }

    // The records the record test passes, asked of each record in turn.
    static std::vector<qint32> AcceptedOneByOne(TGridCore &AGrid, TTlmTable *ATable)
    {
        std::vector<qint32> result;
        const TDateTime today = LocalDateToday();
        const bool actuality = ATable->ActualFrom() != nullptr;
        // Outside a fill the table has no grid filters attached, so they are hung on by hand for
        // this pass and taken off again at the end.
        ATable->SetGridFilters(&AGrid.GridFilters(), nullptr);
        {
            TGridReadLock read(ATable);
            for (qint32 i = 0; i < ATable->RecordCount(); ++i) {
                ATable->SetCurrentRecordIndex(i);
                // The record being added passes before any test is asked. For the others the read
                // check comes first, then actuality where the table has the period fields, then
                // the grid's filters.
                if ((ATable->InsertingIndex() >= 0 && i == ATable->InsertingIndex()) ||
                    (CurrentCheckReadAccess(ATable, false) &&
                     (!actuality || ATable->CurrentIsActualOnDate(true, today)) &&
                     AGrid.GridFilters().CurrentAccepted()))
                    result.push_back(i);
            }
        }
        ATable->SetGridFilters(nullptr, nullptr);
        return result;
    }

    ClientsDataBase Data;
    RestrictedSession Session;
    GridRowsTable *Plain = nullptr, *Actual = nullptr, *Checked = nullptr;
    TID Ann, Bob;
};

} // namespace

TEST_F(GridFillEveryRecordTest, TheFlatFillGivesTheRowsTheRecordTestGives)
{
    // These state which way each table is meant to go: the first two have a class check that needs
    // no record, the third forces every record to be read. Without them the cases could pass while
    // testing one way only.
    EXPECT_FALSE(Plain->ClassReadCheckReadsRecord());
    EXPECT_FALSE(Actual->ClassReadCheckReadsRecord());
    EXPECT_TRUE(Checked->ClassReadCheckReadsRecord());
    // Makes a setup step bound to the flag field of Plain, so it suits only cases on that table.
    // The flag is true in records 0, 2, 3 and 6; the inverted filter wants the other three.
    const auto flagFilter = [this](TGridFilterKind AKind, bool AInverted) {
        return [=, this](TGridCore &AGrid) {
            AGrid.GridFilters().Add(Plain->Flag, true, AKind)->SetInverted(AInverted);
        };
    };
    const auto ownOnly = [this](bool AGod) {
        return [=, this](TGridCore &) {
            Session.Read.OwnerOnly = true;
            Session.God = AGod;
        };
    };
    // The filter has a field but no text, so it tests nothing and the fill may still take every
    // record.
    const auto emptyTextFilter = [this](TGridCore &AGrid) {
        auto *f = new TStringGridFilter(gfkUser);
        f->SetField(Plain->NameField());
        AGrid.GridFilters().AddFilter(f);
    };
    const FillCase cases[] = {
        {"no filters", Plain, {}},
        {"a filter without a value", Plain, emptyTextFilter},
        {"an internal filter", Plain, flagFilter(gfkInternal, false)},
        {"a user filter", Plain, flagFilter(gfkUser, false)},
        {"an inverted user filter", Plain, flagFilter(gfkUser, true)},
        {"actuality", Actual, {}},
        {"the class's own check of the record", Checked, {}},
        {"own records only", Plain, ownOnly(false)},
        {"own records only, unrestricted session", Plain, ownOnly(true)},
        {"no read right", Plain, [this](TGridCore &) { Session.ReadRight = false; }},
        {"a record being added", Plain, {}, true},
        {"a record being added, filtered out", Plain, flagFilter(gfkInternal, false), true},
        {"a record being added, the class's check", Checked, {}, true},
    };
    for (const FillCase &c : cases) {
        SCOPED_TRACE(c.Name);
        // The setup steps change the shared session, so each case starts by putting it back;
        // otherwise "no read right" would empty the cases after it.
        Session.Read = {};
        Session.God = false;
        Session.ReadRight = true;
        c.Table->UpdateAccessByUser();
        TGridCore grid;
        ShowGrid(grid, c.Table);
        if (c.Setup)
            c.Setup(grid);
        // Asked a second time because the setup may have changed the session after the grid was
        // shown.
        c.Table->UpdateAccessByUser();
        if (c.Adding) {
            c.Table->Append();
            // The name is one that the checked table refuses, so the new row can appear there only
            // through the exception for the record being added.
            c.Table->NameField()->SetValue(QStringLiteral("hidden"));
        }
        grid.Fill(false);
        // Kept to make sure that the walk over all records leaves the table on the record where it
        // stood.
        const qint32 current = c.Table->CurrentRecordIndex();
        const std::vector<qint32> expected = AcceptedOneByOne(grid, c.Table);
        EXPECT_EQ(c.Table->CurrentRecordIndex(), current);
        TGridModel &m = grid.Model();
        std::vector<qint32> shown;
        const auto &children = m.Root()->Children();
        // Besides the record order this checks the links of the flat model: each node hangs on the
        // root, knows its own position and is found again by its record.
        for (size_t i = 0; i < children.size(); ++i) {
            TGridNode *n = children[i].get();
            shown.push_back(n->RecordIndex);
            EXPECT_EQ(n->Parent, m.Root());
            EXPECT_EQ(n->Row, int(i));
            EXPECT_EQ(m.NodeByRecord(n->RecordIndex), n);
        }
        EXPECT_EQ(shown, expected);
        EXPECT_EQ(m.NodeCount(), int(expected.size()));
        // The reverse check: a refused record must not be left in the lookup by record, where a
        // stale node would go unnoticed by the row comparison.
        for (qint32 i = 0; i < c.Table->RecordCount(); ++i) {
            if (std::find(expected.begin(), expected.end(), i) == expected.end()) {
                EXPECT_EQ(m.NodeByRecord(i), nullptr) << i;
            }
        }
        // Drops the unposted record, so the next case on the same table starts with the seven
        // posted rows again.
        if (c.Adding)
            c.Table->Cancel();
    }
}
