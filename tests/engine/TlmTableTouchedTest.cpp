// The change notice names the records it touched: a short list of rows, or
// "many" when a change named no row or too many rows changed.
#include "TlmTableFixture.h"

#include <gtest/gtest.h>

namespace {

// A copy of what one notice carried. HasTouched keeps a notice that brought no record information
// apart from one whose row list is empty.
struct TouchedNotice {
    TTlmTableChanges Changes;
    bool HasTouched = false;
    QList<qint32> Rows;
    bool Many = false;
};

// Collects the change notices of a table for as long as it lives. The listener captures this
// object's address, so it must stay where it was built and be destroyed before the table; the
// tests declare it after the database for that reason.
class TouchedRecorder
{
public:
    explicit TouchedRecorder(TTlmTable *ATable) : FTable(ATable)
    {
        FTable->RegisterListener(Listener());
    }
    ~TouchedRecorder() { FTable->UnregisterListener(Listener()); }
    QList<TouchedNotice> Notices;

    // The last notice with data changes.
    TouchedNotice LastData() const
    {
        // Searches from the newest back and passes over notices without data changes, such as a
        // mere cursor move. With no match it returns a default notice, in which HasTouched and
        // Many are false.
        for (auto it = Notices.rbegin(); it != Notices.rend(); ++it)
            if (it->Changes & (etcData | etcCurrentRecordData | etcRecordCount))
                return *it;
        return {};
    }

private:
    // Called once to register and once to remove, with the same object and number both times.
    TItfNotifyEvent Listener()
    {
        return TItfNotifyEvent::Make(this, 1, [this](TItfObject *, NativeInt ANotify,
                                                     NativeInt AParam1, NativeInt AParam2) {
            if (ANotify != TlmTableNotifyChanges)
                return;
            TouchedNotice n;
            n.Changes = TTlmTableChanges::fromInt(quint32(AParam1));
            // The second parameter is a pointer carried as an integer and may be null. Its
            // contents are copied, so the notice can be read after the call has returned.
            if (auto *t = reinterpret_cast<const TTlmTableTouchedRecords *>(AParam2)) {
                n.HasTouched = true;
                n.Rows = t->Rows;
                n.Many = t->Many;
            }
            Notices.append(n);
        });
    }
    TTlmTable *FTable;
};

TEST(TlmTableTouched, AnEditNamesItsRow)
{
    ClientsDataBase d;
    TIDs ids;
    for (int i = 0; i < 3; ++i)
        ids << AddRecord(d.clients, [&] { d.clients->NameField()->SetValue(QString::number(i)); });
    // Created after the records were added, so their own notices are not collected.
    TouchedRecorder recorder(d.clients);
    EditRecord(d.clients, ids[1], [&] { d.clients->Visits->SetValue(5); });
    const TouchedNotice n = recorder.LastData();
    ASSERT_TRUE(n.HasTouched);
    EXPECT_FALSE(n.Many);
    // Rows are counted from zero: the second record is row 1.
    EXPECT_EQ(n.Rows, QList<qint32>({1}));
    EXPECT_TRUE(n.Changes.testFlag(etcData)) << "the kinds stay as they were";
    // Two records in one update: both rows.
    recorder.Notices.clear();
    // The update holds both edits together, so their rows arrive in one notice, in the order they
    // were touched.
    d.clients->BeginUpdate();
    for (int i : {0, 2}) {
        d.clients->Locate(ids[i]);
        d.clients->Edit();
        d.clients->Visits->SetValue(7);
        d.clients->Post();
    }
    d.clients->EndUpdate();
    EXPECT_EQ(recorder.LastData().Rows, QList<qint32>({0, 2}));
}

TEST(TlmTableTouched, ChangesWithoutARowAreMany)
{
    ClientsDataBase d;
    AddRecord(d.clients, [&] { d.clients->NameField()->SetValue(QStringLiteral("a")); });
    TouchedRecorder recorder(d.clients);
    d.clients->NotifyChanges(etcData);
    ASSERT_FALSE(recorder.Notices.isEmpty());
    EXPECT_TRUE(recorder.Notices.last().Many);
    // Dropped changes take their rows with them.
    recorder.Notices.clear();
    d.clients->LockNotifies();
    d.clients->NotifyChanges(etcData);
    d.clients->UnlockNotifies(false);
    // Gives the table an occasion to send something after the drop; the discarded "many" must not
    // come along with it.
    d.clients->First();
    EXPECT_FALSE(recorder.LastData().Many);
}

// Values changed while "many" waits to be sent add nothing to the notice;
// once it is sent or dropped, the next value's row is named again.
TEST(TlmTableTouched, RowsAreNamedAgainOnceManyIsSentOrDropped)
{
    for (bool send : {true, false}) {
        ClientsDataBase d;
        TIDs ids;
        for (int i = 0; i < 3; ++i)
            ids << AddRecord(d.clients,
                             [&] { d.clients->NameField()->SetValue(QString::number(i)); });
        TouchedRecorder recorder(d.clients);
        d.clients->LockNotifies();
        d.clients->NotifyChanges(etcData);
        // Both values fall in row 0 while "many" is already waiting behind the lock.
        EditRecord(d.clients, ids[0], [&] {
            d.clients->Visits->SetValue(1);
            d.clients->Visits->SetValue(2);
        });
        d.clients->UnlockNotifies(send);
        // When sent, the notice says "many"; when dropped, no trace of it may remain.
        EXPECT_EQ(recorder.LastData().Many, send);
        recorder.Notices.clear();
        EditRecord(d.clients, ids[2], [&] { d.clients->Visits->SetValue(3); });
        const TouchedNotice n = recorder.LastData();
        EXPECT_FALSE(n.Many) << send;
        // Row 0 from the locked edit must not reappear beside row 2.
        EXPECT_EQ(n.Rows, QList<qint32>({2})) << send;
    }
}

TEST(TlmTableTouched, TooManyRowsAreMany)
{
    TTlmTableTouchedRecords t;
    for (int i = 0; i < TTlmTableTouchedRecords::MaxRows; ++i)
        t.Touch(i);
    // A row already listed takes no new place, so the full list stays valid; the next new row
    // makes it "many" and empties the list.
    t.Touch(3);
    EXPECT_FALSE(t.Many);
    EXPECT_EQ(t.Rows.size(), TTlmTableTouchedRecords::MaxRows);
    t.Touch(TTlmTableTouchedRecords::MaxRows);
    EXPECT_TRUE(t.Many);
    EXPECT_TRUE(t.Rows.isEmpty());
    TTlmTableTouchedRecords none;
    // A negative row stands for no particular row, which is "many" from the first call.
    none.Touch(-1);
    EXPECT_TRUE(none.Many);
}

} // namespace
