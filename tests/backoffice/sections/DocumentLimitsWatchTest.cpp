// The watch of expiring person documents over the real clients, employees
// and orders, with the clock set: who is warned and with what, and that a
// run writes only the marks that changed.
#include "../../orders/BusinessFixture.h"

#include "backoffice/sections/unPersonDocumentLimitsWatchView.h"
#include "engine/fields/unTlmDateFields.h"
#include "engine/fields/unTlmStringFields.h"

#include <gtest/gtest.h>

namespace
{

// 2026-03-10, noon.
constexpr TDateTime WtToday = 46091;
TDateTime WtClock()
{
    return WtToday + 0.5;
}

struct WtDocs {
    TDateTime Passport = 0, Visa = 0, Stay = 0, Patent = 0, Delay = 0;
    bool Foreign = false;
};

class DocumentLimitsWatch : public ::testing::Test
{
protected:
    DocumentLimitsWatch()
    {
        TDateTimeObject::Instance().SetMachineClock(&WtClock);
        Restart();
    }
    ~DocumentLimitsWatch() override
    {
        watch.reset();
        TDateTimeObject::Instance().SetMachineClock(&MachineLocalDateTime);
    }
    static TIntegerDynArray Modules()
    {
        TIntegerDynArray modules = BusinessModules();
        modules << ModuleDocumentLimitsWatchView << 22;
        return modules;
    }
    // A new session's watch: nothing known of earlier runs.
    void Restart()
    {
        watch = std::make_unique<TPersonDocumentLimitsWatchView>();
        watch->CreateEx(nullptr, nullptr);
    }
    void SetDocs(TCustomPersonsTable *ATable, const TID &AID, const WtDocs &ADocs)
    {
        db.InTransaction([&] {
            EditRecord(ATable, AID, [&] {
                ATable->PassportTo()->SetValue(ADocs.Passport);
                ATable->IsForeign()->SetValue(ADocs.Foreign);
                ATable->VisitDocTo()->SetValue(ADocs.Visa);
                ATable->VisitTo()->SetValue(ADocs.Stay);
                ATable->PatentTo()->SetValue(ADocs.Patent);
                ATable->DocumentLimitsDelay()->SetValue(ADocs.Delay);
            });
            return AID;
        });
    }
    TID Client(const WtDocs &ADocs, bool ACompany = false)
    {
        const TID id = db.AddClient(QStringLiteral("Гость %1").arg(++names), ACompany);
        SetDocs(db.clients, id, ADocs);
        return id;
    }
    std::pair<QString, TDateTime> Marks(TCustomPersonsTable *ATable, const TID &AID)
    {
        TTableReadLock lock(ATable);
        EXPECT_TRUE(ATable->Locate(AID));
        return {ATable->DocumentLimitsDocs()->Value(), ATable->DocumentLimitsNearDate()->Value()};
    }

    BusinessDataBase db{Modules()};
    std::unique_ptr<TPersonDocumentLimitsWatchView> watch;
    int names = 0;
};

TEST_F(DocumentLimitsWatch, WarnsStayingGuestsAndEmployees)
{
    // A foreign guest staying without an end, his visa within the lead time.
    const TID staying = Client({0, WtToday + 3, 0, 0, 0, true});
    db.AddOrder({{staying}, WtToday - 2, 0, osLiving});
    // The same documents without a stay.
    const TID away = Client({0, WtToday + 3, 0, 0, 0, true});
    // A passport that ends the day after the stay's last day.
    const TID leaving = Client({WtToday + 5});
    db.AddOrder({{leaving}, WtToday - 1, WtToday + 5, osReserved});
    // One whose passport ends on the stay's last day.
    const TID short_ = Client({WtToday + 4});
    db.AddOrder({{short_}, WtToday - 1, WtToday + 5, osUnprocessed});
    // A company with an expired passport, staying.
    const TID company = Client({WtToday - 1}, true);
    db.AddOrder({{company}, WtToday, 0, osLiving});
    // Three documents of a foreign guest, staying; the visa is a foreigner's only.
    const TID three = Client({WtToday + 6, WtToday + 2, 0, WtToday + 4, 0, true});
    db.AddOrder({{three}, WtToday, 0, osLiving});
    const TID native = Client({0, WtToday + 2, 0, 0, 0, false});
    db.AddOrder({{native}, WtToday, 0, osLiving});
    // A cancelled stay does not count.
    const TID cancelled = Client({WtToday + 1});
    db.AddOrder({{cancelled}, WtToday, 0, osCancelled});
    // An employee, no order needed; a medical certificate counts for staff.
    const TID employee = db.InTransaction(
        [&] { return AddRecord(db.persons, [&] { db.persons->NameField()->SetValue(QStringLiteral("Сотрудник")); }); });
    db.InTransaction([&] {
        EditRecord(db.persons, employee, [&] { db.persons->MedicineTo()->SetValue(WtToday + 1); });
        return employee;
    });

    watch->Process();
    EXPECT_EQ(watch->LimitDate(), WtToday + 7);
    TIDs warned = watch->WarnClients();
    std::sort(warned.begin(), warned.end());
    TIDs expected{staying, short_, three};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(warned, expected);
    EXPECT_EQ(watch->WarnEmployees(), TIDs{employee});
    EXPECT_EQ(Marks(db.clients, staying), std::make_pair(QStringLiteral("Виза"), WtToday + 3));
    EXPECT_EQ(Marks(db.clients, three),
              std::make_pair(QStringLiteral("Паспорт, Виза, Патент"), WtToday + 2));
    EXPECT_EQ(Marks(db.clients, away), std::make_pair(QString(), TDateTime(0)));
    EXPECT_EQ(Marks(db.persons, employee), std::make_pair(QStringLiteral("Медсправка"), WtToday + 1));
}

TEST_F(DocumentLimitsWatch, LeadTimeFromTheGeneralValue)
{
    const TID id = Client({WtToday + 9});
    db.AddOrder({{id}, WtToday, 0, osLiving});
    for (const auto &[text, limit, warned] :
         {std::tuple{QStringLiteral("abc"), 7, false}, {QString(), 7, false}, {QStringLiteral("10"), 10, true}}) {
        GeneralValues()->SetValues(QStringLiteral("110"), text);
        watch->Process();
        EXPECT_EQ(watch->LimitDate(), WtToday + limit) << text.toStdString();
        EXPECT_EQ(watch->WarnClients().contains(id), warned) << text.toStdString();
    }
}

TEST_F(DocumentLimitsWatch, WritesOnlyWhatChanged)
{
    const TID guest = Client({WtToday + 2});
    db.AddOrder({{guest}, WtToday, 0, osLiving});
    const TID other = Client({});
    watch->Process();
    EXPECT_EQ(watch->RunCount(), 1);
    EXPECT_EQ(watch->WriteCount(), 1);
    const int version = db.clients->TableVersion();
    const size_t written = db.Written.size();

    // Nothing due: no run at all.
    watch->Process();
    EXPECT_EQ(watch->RunCount(), 1);
    // Another workstation's change of the clients makes a run due; it finds
    // the marks as they must be and writes nothing.
    db.InTransaction([&] {
        EditRecord(db.clients, other, [&] { db.clients->NameField()->SetValue(QStringLiteral("Другой")); });
        return other;
    });
    const int changed = db.clients->TableVersion();
    EXPECT_NE(changed, version);
    const size_t afterChange = db.Written.size();
    watch->Process();
    EXPECT_EQ(watch->RunCount(), 2);
    EXPECT_EQ(watch->WriteCount(), 1);
    EXPECT_EQ(db.clients->TableVersion(), changed);
    EXPECT_EQ(db.Written.size(), afterChange);
    EXPECT_EQ(afterChange, written + 1);

    // Put off past today: cleared at the next run.
    SetDocs(db.clients, guest, {WtToday + 2, 0, 0, 0, WtToday + 3});
    watch->Process();
    EXPECT_TRUE(watch->WarnClients().isEmpty());
    EXPECT_EQ(Marks(db.clients, guest), std::make_pair(QString(), TDateTime(0)));
}

TEST_F(DocumentLimitsWatch, MarksOfAnEarlierSessionAreCleared)
{
    const TID guest = Client({WtToday + 2});
    db.AddOrder({{guest}, WtToday, 0, osLiving});
    watch->Process();
    ASSERT_EQ(Marks(db.clients, guest).first, QStringLiteral("Паспорт"));
    Restart();
    SetDocs(db.clients, guest, {WtToday + 200});
    watch->Process();
    EXPECT_TRUE(watch->WarnClients().isEmpty());
    EXPECT_EQ(Marks(db.clients, guest), std::make_pair(QString(), TDateTime(0)));
    // A new session with nothing to change writes nothing.
    Restart();
    watch->Process();
    EXPECT_EQ(watch->RunCount(), 1);
    EXPECT_EQ(watch->WriteCount(), 0);
}

} // namespace
