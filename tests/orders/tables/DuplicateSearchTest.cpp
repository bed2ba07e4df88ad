// Duplicates of the clients: names made comparable, the automatic and the
// custom search, a record in one group only, leaving records out of a group,
// the keyed search against the pairwise rule, and the merge in one piece.
#include "../BusinessFixture.h"
#include "engine/fields/unTlmStringFields.h"
#include "model/persons/unDuplicateSearch.h"

#include <QRandomGenerator>

#include <gtest/gtest.h>

namespace
{

// The rule tests build TDuplicateRecord lists in memory with DupRecord, describe a search with
// DupCustom and compare the groups found as strings of joined IDs, so that both membership and
// member order count. The DuplicateClients tests write client records to a test database, read
// them back through ReadDuplicateRecords, and hand the groups found, or groups built by hand, to
// MergeDuplicateGroups. Every search gets a minimal date besides its settings: 0 when Recent is
// off, and six days before this constant when it is on.
constexpr TDateTime kDupToday = 45292; // 2024-01-01

// ExtractFIO fills the three name parts from the same string as Name, so the full name and its
// parts cannot disagree in a test. ActualFrom is today, which makes a record recent until a test
// moves the date back.
TDuplicateRecord DupRecord(const QString &AID, const QString &AName, const QString &APhone = {},
                           const QString &AEmail = {}, TDateTime ABirthday = 0)
{
    TDuplicateRecord r;
    r.ID = AID;
    r.Name = AName;
    TCustomPersonsTable::ExtractFIO(AName, r.LastName, r.FirstName, r.MiddleName);
    r.Phone = APhone;
    r.Email = AEmail;
    r.Birthday = ABirthday;
    r.ActualFrom = kDupToday;
    return r;
}

// A criterion left at 0 is not compared. ACondition 0 joins the criteria with AND, 1 with OR.
// Recent is switched off here, so a test that wants the date limit has to set it again and pass a
// minimal date.
TDuplicateSearchSettings DupCustom(int AMain, int ABirthday = 0, int APhone = 0, int AEmail = 0,
                                   int ACondition = 0)
{
    TDuplicateSearchSettings s;
    s.Automatic = false;
    s.Main = AMain;
    s.Birthday = ABirthday;
    s.Phone = APhone;
    s.Email = AEmail;
    s.Condition = ACondition;
    s.Recent = false;
    return s;
}

// Turns each group into one string such as "A,B,C". The member that founded the group comes first,
// so a search that finds the right records in another order fails the comparison.
QStringList DupGroups(const std::vector<TDuplicateGroup> &AGroups)
{
    QStringList result;
    for (const TDuplicateGroup &g : AGroups)
        result << g.Members.join(QLatin1Char(','));
    return result;
}

class DuplicateClients : public ::testing::Test
{
protected:
    // The database must stay declared before the table pointer: members are initialised in the
    // order of declaration, and the pointer is read out of db.
    BusinessDataBase db;
    TClientsTable *clients = db.clients;
    // Returns the ID of the new client, passed out through both lambdas. The phone is written only
    // when one is given, so the field of the other clients stays untouched.
    TID Add(const QString &AName, bool ACompany = false, const QString &APhone = {})
    {
        return db.InTransaction([&] {
            return AddRecord(clients, [&] {
                clients->NameField()->SetValue(AName);
                clients->IsCompany()->SetValue(ACompany);
                if (!APhone.isEmpty())
                    clients->Phone()->SetValue(APhone);
            });
        });
    }
    // The same settings drive both the reading and the grouping. The minimal date is fixed at 0,
    // so callers turn Recent off first.
    std::vector<TDuplicateGroup> Search(const TDuplicateSearchSettings &ASettings)
    {
        return FindDuplicateGroups(ReadDuplicateRecords(clients, ASettings), ASettings, 0);
    }
    // Locate works on the table's current record, so the read lock is held until the function
    // returns.
    bool Exists(const TID &AID)
    {
        TTableReadLock lock(clients);
        return clients->Locate(AID);
    }
};

} // namespace

// A run of blanks is not simply collapsed to one. Five blanks become two and four become one,
// which is what two passes of replacing each pair by a single blank give: 5, 3, 2 and 4, 2, 1.
// Blanks and tabs at the ends go away. With false as the second argument the text comes back
// unchanged, ends included.
TEST(DuplicateNames, BlankRunsShrinkAsTheRuleSays)
{
    EXPECT_EQ(NormalizeDuplicateName(QStringLiteral("\t Иванов     Иван  "), true),
              QStringLiteral("Иванов  Иван"));
    EXPECT_EQ(NormalizeDuplicateName(QStringLiteral("Иванов    Иван"), true),
              QStringLiteral("Иванов Иван"));
    EXPECT_EQ(NormalizeDuplicateName(QStringLiteral(" Иванов  Иван "), false),
              QStringLiteral(" Иванов  Иван "));
}

TEST(DuplicateRules, CustomCriteriaAndConditions)
{
    // A and B differ only in the case of the name and share a phone. C has no patronymic, and
    // shares with D an e-mail that differs in case, while their birthdays are one day apart.
    const std::vector<TDuplicateRecord> records = {
        DupRecord(QStringLiteral("A"), QStringLiteral("Иванов Иван Петрович"), QStringLiteral("79001112233")),
        DupRecord(QStringLiteral("B"), QStringLiteral("иванов иван петрович"), QStringLiteral("79001112233")),
        DupRecord(QStringLiteral("C"), QStringLiteral("Иванов Иван"), {}, QStringLiteral("I@Mail.ru"), 40000),
        DupRecord(QStringLiteral("D"), QStringLiteral("Иванов Иван Сидорович"), {}, QStringLiteral("i@mail.ru"), 40001),
    };
    // Criterion 0 compares the whole name, ignoring case by default. Once case counts, A and B
    // differ too and no group is left.
    TDuplicateSearchSettings byName = DupCustom(0);
    EXPECT_EQ(DupGroups(FindDuplicateGroups(records, byName, 0)),
              QStringList{QStringLiteral("A,B")});
    byName.CaseSensitive = true;
    EXPECT_TRUE(FindDuplicateGroups(records, byName, 0).empty());
    // A two-word name matches a three-word one; differing patronymics do not.
    EXPECT_EQ(DupGroups(FindDuplicateGroups(records, DupCustom(1), 0)),
              QStringList{QStringLiteral("A,B,C")});
    // Criterion 2 finds the two records that share a phone. C and D both have none, and two empty
    // phones do not make a pair.
    EXPECT_EQ(DupGroups(FindDuplicateGroups(records, DupCustom(2), 0)),
              QStringList{QStringLiteral("A,B")});
    // Criterion 3 goes by the e-mail and ignores its case. A and B have equal names and phones but
    // no e-mail, so they stay out.
    EXPECT_EQ(DupGroups(FindDuplicateGroups(records, DupCustom(3), 0)),
              QStringList{QStringLiteral("C,D")});
    // The phone must be equal and set; with OR a condition left unchecked lets
    // every record of the main criterion in.
    EXPECT_EQ(DupGroups(FindDuplicateGroups(records, DupCustom(1, 0, 2, 0, 0), 0)),
              QStringList{QStringLiteral("A,B")});
    EXPECT_EQ(DupGroups(FindDuplicateGroups(records, DupCustom(1, 0, 2, 0, 1), 0)),
              QStringList{QStringLiteral("A,B,C")});
    // Only one side's phone or e-mail is set: no conflict; birthdays of
    // different days that were not compared are one.
    std::vector<TDuplicateGroup> groups = FindDuplicateGroups(records, DupCustom(1), 0);
    // ASSERT rather than EXPECT, because the next lines index groups[0] and would read past the
    // end of an empty vector.
    ASSERT_EQ(groups.size(), 1u);
    // Groups of a custom search come unchecked, unlike those of the automatic one, which the
    // client tests below expect to be checked.
    EXPECT_FALSE(groups[0].Checked);
    EXPECT_FALSE(groups[0].Conflicts);
    groups = FindDuplicateGroups(records, DupCustom(3), 0);
    ASSERT_EQ(groups.size(), 1u);
    EXPECT_TRUE(groups[0].Conflicts);
}

TEST(DuplicateRules, ARecordMatchingTwoCandidatesJoinsOneGroup)
{
    // Among recent records every record is compared from the first: A (old)
    // matches both recent B and C, and C matches B. A record joins one group
    // and a grouped one founds none: one group B, A, C.
    std::vector<TDuplicateRecord> records = {
        DupRecord(QStringLiteral("A"), QStringLiteral("Петров Пётр")),
        DupRecord(QStringLiteral("B"), QStringLiteral("Петров Пётр")),
        DupRecord(QStringLiteral("C"), QStringLiteral("Петров Пётр")),
    };
    // Now A is older than the minimal date of six days back. An old record may join a group but
    // not found one, so B becomes the founder and stands first, followed by the others in record
    // order.
    records[0].ActualFrom = kDupToday - 30;
    TDuplicateSearchSettings settings = DupCustom(0);
    settings.Recent = true;
    const std::vector<TDuplicateGroup> groups = FindDuplicateGroups(records, settings, kDupToday - 6);
    EXPECT_EQ(DupGroups(groups), QStringList{QStringLiteral("B,A,C")});
    EXPECT_EQ(DupGroups(FindDuplicateGroupsPairwise(records, settings, kDupToday - 6)),
              DupGroups(groups));
}

// The result tells whether the group is still worth keeping, that is, whether at least two members
// remain. Removing A leaves B and C and gives true; removing C then leaves B alone and gives
// false, though the member list is still updated. When the major record is removed, its role
// passes on.
TEST(DuplicateRules, LeavingRecordsOut)
{
    TDuplicateGroup group;
    group.Members = {QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")};
    group.Major = QStringLiteral("A");
    EXPECT_TRUE(ExcludeFromDuplicateGroup(group, {QStringLiteral("A")}));
    EXPECT_EQ(group.Major, QStringLiteral("B")) << "the first one left stays";
    EXPECT_FALSE(ExcludeFromDuplicateGroup(group, {QStringLiteral("C")}));
    EXPECT_EQ(group.Members, TIDs{QStringLiteral("B")});
}

// The pairwise search serves as the reference: the keyed one must give the same groups in the same
// order for each combination of settings.
TEST(DuplicateRules, TheKeyedSearchEqualsThePairwiseRule)
{
    // A fixed seed repeats the same sequence on every run, so a failure can be reproduced.
    QRandomGenerator random(59);
    // The value lists are kept tiny on purpose of collisions: 3 surnames, 2 first names and 3
    // patronymics give just 18 names for 300 records. Two of the surnames differ in case alone,
    // which exercises the comparison that ignores case.
    const QStringList last = {QStringLiteral("Иванов"), QStringLiteral("иванов"), QStringLiteral("Петров")};
    const QStringList first = {QStringLiteral("Иван"), QStringLiteral("Пётр")};
    const QStringList middle = {QString(), QStringLiteral("Ильич"), QStringLiteral("Петрович")};
    std::vector<TDuplicateRecord> records;
    for (int i = 0; i < 300; ++i) {
        QString name = last[random.bounded(last.size())] + u' ' + first[random.bounded(first.size())];
        const QString m = middle[random.bounded(middle.size())];
        if (!m.isEmpty())
            name += u' ' + m;
        // About a third of the records get no phone, a third no e-mail and half no birthday, so
        // empty values meet set ones in many pairs.
        TDuplicateRecord r = DupRecord(QStringLiteral("R%1").arg(i), name,
                                       random.bounded(3) ? QString::number(random.bounded(4)) : QString(),
                                       random.bounded(3) ? QStringLiteral("a%1@x.ru").arg(random.bounded(4)) : QString(),
                                       random.bounded(2) ? 40000 + random.bounded(3) : 0);
        // Kind, age, eligibility and the other values vary independently, so that each reason to
        // keep a record out of a group occurs together with the rest.
        r.IsCompany = random.bounded(5) == 0;
        r.ActualFrom = random.bounded(2) ? kDupToday : kDupToday - 30;
        r.Eligible = random.bounded(10) != 0;
        r.OtherValues = {TVariant(int(random.bounded(2)))};
        r.Values = {TVariant(r.Name), TVariant(r.Phone)};
        records.push_back(r);
    }
    // Two modes, four main criteria, two conditions and both states of Recent make 32 searches
    // over the same records.
    for (bool automatic : {true, false})
        for (int main = 0; main < 4; ++main)
            for (int condition = 0; condition < 2; ++condition)
                for (bool recent : {true, false}) {
                    TDuplicateSearchSettings s = DupCustom(main, 1, 2, 1, condition);
                    s.Automatic = automatic;
                    s.Recent = recent;
                    const TDateTime minDate = recent ? kDupToday - 6 : 0;
                    const auto keyed = FindDuplicateGroups(records, s, minDate);
                    const auto pairwise = FindDuplicateGroupsPairwise(records, s, minDate);
                    EXPECT_EQ(DupGroups(keyed), DupGroups(pairwise))
                        << automatic << main << condition << recent;
                    // The sizes must agree before the loop, which indexes both vectors with one
                    // counter.
                    ASSERT_EQ(keyed.size(), pairwise.size());
                    for (size_t i = 0; i < keyed.size(); ++i)
                        EXPECT_EQ(keyed[i].Conflicts, pairwise[i].Conflicts);
                }
}

TEST_F(DuplicateClients, AutomaticModeGroupsOnlyWholeThreeWordNamesOfOneKind)
{
    // Only a and b should meet. The clients added after them each break one condition: a name of
    // two words, a company instead of a person, and a phone that the others do not have.
    const TID a = Add(QStringLiteral("Сидоров Олег Павлович"));
    const TID b = Add(QStringLiteral("Сидоров Олег Павлович"));
    // Differing only in the record ID and the actual-from date.
    db.InTransaction([&] {
        EditRecord(clients, b, [&] { clients->ActualFrom()->SetValue(kDupToday - 40); });
        return b;
    });
    Add(QStringLiteral("Сидоров Олег"));
    Add(QStringLiteral("Сидоров Олег"));
    Add(QStringLiteral("Сидоров Олег Павлович"), true);
    Add(QStringLiteral("Сидоров Олег Павлович"), false, QStringLiteral("+79001112233"));
    TDuplicateSearchSettings automatic;
    automatic.Recent = false;
    const std::vector<TDuplicateGroup> groups = Search(automatic);
    ASSERT_EQ(groups.size(), 1u);
    EXPECT_EQ(groups[0].Members, (TIDs{a, b}));
    EXPECT_TRUE(groups[0].Checked);
    EXPECT_EQ(groups[0].Major, a);
}

TEST_F(DuplicateClients, AGroupOfThreeMergesTwoRecordsAndTheirOrdersFollow)
{
    const TID a = Add(QStringLiteral("Орлов Илья Ильич"));
    const TID b = Add(QStringLiteral("Орлов Илья Ильич"));
    const TID c = Add(QStringLiteral("Орлов Илья Ильич"));
    // The order belongs to c, the last member, so the merge has to redirect a reference from a
    // record that disappears.
    const TID order = db.AddOrder({.Clients = {c}});
    TDuplicateSearchSettings automatic;
    automatic.Recent = false;
    const std::vector<TDuplicateGroup> groups = Search(automatic);
    ASSERT_EQ(groups.size(), 1u);
    // The result counts the records merged away, not the groups: three members with one kept give
    // 2.
    EXPECT_EQ(MergeDuplicateGroups(clients, groups, false), 2);
    EXPECT_TRUE(Exists(a));
    EXPECT_FALSE(Exists(b));
    EXPECT_FALSE(Exists(c));
    TTableReadLock lock(db.orders);
    ASSERT_TRUE(db.orders->Locate(order));
    EXPECT_EQ(db.orders->Clients()->Value(), TIDs{a});
}

TEST_F(DuplicateClients, AFailureDuringTheMergeLeavesEveryTableAsItWas)
{
    const TID a = Add(QStringLiteral("Орлов Илья Ильич"));
    const TID b = Add(QStringLiteral("Орлов Илья Ильич"));
    const TID order = db.AddOrder({.Clients = {b}});
    TDuplicateGroup group;
    group.Checked = true;
    group.Major = a;
    // The second member is gone: its union raises after b was merged.
    group.Members = {a, b, QStringLiteral("GONE")};
    // Taken after the setup, so the comparison below covers the writes of the merge alone.
    const size_t written = db.Written.size();
    EXPECT_ANY_THROW(MergeDuplicateGroups(clients, {group}, false));
    EXPECT_TRUE(Exists(b));
    EXPECT_EQ(db.Written.size(), written);
    TTableReadLock lock(db.orders);
    ASSERT_TRUE(db.orders->Locate(order));
    // The order still names b, so the redirecting of references was undone together with the
    // removal of the record.
    EXPECT_EQ(db.orders->Clients()->Value(), TIDs{b});
}

TEST_F(DuplicateClients, TheMergeIsOneEntryOfTheActionLog)
{
    const TID a = Add(QStringLiteral("Орлов Илья Ильич"));
    const TID b = Add(QStringLiteral("Орлов Илья Ильич"));
    // The order makes the merge change a second table as well, and still one log entry is
    // expected.
    db.AddOrder({.Clients = {b}});
    TDuplicateGroup group;
    group.Checked = true;
    group.Major = a;
    group.Members = {a, b};
    // Adding the clients and the order may have logged entries of their own, so the log is emptied
    // just before the merge.
    db.Log.clear();
    EXPECT_EQ(MergeDuplicateGroups(clients, {group}, false), 1);
    ASSERT_EQ(db.Log.size(), 1);
    EXPECT_EQ(db.Log[0].Action, 5);
    EXPECT_EQ(db.Log[0].Table, clients->TableName());
    EXPECT_EQ(db.Log[0].Details, QStringLiteral("Объединение записей"));
    // Logging must not stay locked after the merge, or later actions would be affected by it.
    EXPECT_EQ(db.LoggingLocks, 0);
}
