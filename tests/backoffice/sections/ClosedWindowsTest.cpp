// A window closed while work goes on behind the desk hears no more of the
// tables' changes: whatever closes it (OK, "Отмена", its close button,
// Escape, the deletion of its record, a refused save and then "Отмена"),
// between two slices of the channel's import or two reloads of a
// synchronisation. Its controls' listeners are silent from the moment it
// hides, before its dialog object and the window itself are freed; the work
// goes on to its end and nothing is called on what was freed.
#include "DeskWorkFixture.h"

#include "forms/binds/unRefsSubForm.h"

#include <QAction>
#include <QPushButton>
#include <QTest>

namespace
{

// Measures by counting: the listeners of all made tables are taken before a window opens, while it
// is open, when it hides and after it is freed. One client serves all runs, while each run gets
// its own order.
class ClosedWindows : public DeskWorkWindow
{
protected:
    void SetUp() override
    {
        // The base class goes first: AddClient needs the window and database it prepares.
        DeskWorkWindow::SetUp();
        Client = AddClient(QStringLiteral("Смирнов"));
    }
    // The listeners every table of the database tells of a change now.
    QHash<QString, int> Listeners()
    {
        QHash<QString, int> counts;
        TTlmDataBase *db = Window.DataBase();
        // A slot may hold no table and is then skipped. Counts are keyed by table name, so two
        // snapshots can be compared whatever order the tables come in.
        for (int i = 0; i < db->MadeTableCount(); ++i)
            if (TTlmTable *table = db->MadeTables(i))
                counts.insert(table->TableName(), table->ListenerCount());
        return counts;
    }
    TID Client;
    // Set anew in each run. The lambdas that open or edit it capture the fixture, so they read the
    // current value when they are called.
    TID Order;
};

// What the tables' listeners are when the window hides.
class CwHideWatch : public QObject
{
public:
    // An event filter sees the hide event before the window handles it, so the count is taken at
    // that very moment and not after later clean-up. The filter is on this one window, so hiding
    // its child widgets does not count.
    CwHideWatch(QWidget *AWindow, std::function<QHash<QString, int>()> ACount)
        : FCount(std::move(ACount))
    {
        AWindow->installEventFilter(this);
    }
    bool Seen = false;
    QHash<QString, int> Counts;

protected:
    bool eventFilter(QObject *, QEvent *AEvent) override
    {
        // Just the first hide is recorded; a later one must not overwrite the counts.
        if (AEvent->type() == QEvent::Hide && !Seen) {
            Seen = true;
            Counts = FCount();
        }
        // False lets the event go on to the window, which closes as it would without the watch.
        return false;
    }

private:
    std::function<QHash<QString, int>()> FCount;
};

// Lists the tables whose count changed, for example "Clients: 4 → 5", and returns an empty string
// if there are none. A table that is missing from the first snapshot counts as 0 there, so one
// made in between is reported once it has listeners.
std::string CwDifferences(const QHash<QString, int> &ABefore, const QHash<QString, int> &AAfter)
{
    QStringList differences;
    for (auto it = AAfter.cbegin(); it != AAfter.cend(); ++it)
        if (it.value() != ABefore.value(it.key()))
            differences << QStringLiteral("%1: %2 → %3")
                               .arg(it.key())
                               .arg(ABefore.value(it.key()))
                               .arg(it.value());
    // A QHash has no fixed order; sorting keeps the message the same from run to run.
    differences.sort();
    return differences.join(QStringLiteral(", ")).toStdString();
}

// Hidden windows are passed over, so one that is closed but not yet freed is not taken. If several
// match, the last in Qt's list is returned, and null if there is none.
template <class T> T *CwNewest()
{
    T *found = nullptr;
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *form = qobject_cast<T *>(w); form && form->isVisible())
            found = form;
    return found;
}

} // namespace

TEST_F(ClosedWindows, AClosedWindowHearsNoMoreOfTheWorkBehindTheDesk)
{
    struct Opener {
        const char *Name;
        std::function<TEditForm *(int ACase)> Open;
    };
    const Opener orderWindow{"the order window", [this](int) -> TEditForm * {
                                 TEditFormParams params(Orders(), Order);
                                 OrderFormExecuteEdit(params);
                                 return CwNewest<TOrderEditForm>();
                             }};
    const Opener newBooking{"a new booking", [this](int ACase) -> TEditForm * {
                                TAddFormParams params(Orders());
                                // The case number moves the booking by a day per run, and the stay
                                // lasts from noon to noon: case 5 runs from Today() + 75.5 to
                                // Today() + 76.5. It takes the last room, while the runs' own
                                // orders are put in the first.
                                const TDateTime from = Today() + 70 + ACase;
                                OrderFormExecuteAddEx(params, okItems, RoomIDs.last(), false,
                                                      {from + 0.5, from + 1.5});
                                return CwNewest<TOrderEditForm>();
                            }};
    const Opener clientCard{"the client's card", [this](int) -> TEditForm * {
                                ExecuteEditFormOnce(ClientsTable->EditFormExecute(),
                                                    TEditFormParams(ClientsTable, Client));
                                return CwNewest<TEditForm>();
                            }};
    struct Closer {
        const char *Name;
        std::function<void(TEditForm *)> Close;
    };
    const Closer ok{"OK", [](TEditForm *AWindow) {
                        QTest::mouseClick(AWindow->OKButton(), Qt::LeftButton);
                    }};
    const Closer cancel{"Отмена", [](TEditForm *AWindow) {
                            QTest::mouseClick(AWindow->CancelButton(), Qt::LeftButton);
                        }};
    const Closer closeButton{"its close button", [](TEditForm *AWindow) { AWindow->close(); }};
    const Closer escape{"Escape", [](TEditForm *AWindow) {
                            QTest::keyClick(AWindow, Qt::Key_Escape);
                        }};
    const Closer deletion{"deleting its record", [this](TEditForm *AWindow) {
                              // The answer is laid ready before the action is triggered, because
                              // the confirmation is asked for during the trigger.
                              Boxes.Answers = {IDOK};
                              AWindow->RecordDeleteAction()->trigger();
                          }};
    const Closer refused{"a refused save, then Отмена", [](TEditForm *AWindow) {
                             // No room: the save is refused and the window stays.
                             auto *order = qobject_cast<TOrderEditForm *>(AWindow);
                             // Works on the order's items, so this closer can be paired with order
                             // windows only; for the client's card the cast would give null.
                             auto *dialog = qobject_cast<TOrderForm *>(order->SatelliteForm());
                             TRefsSubForm *items = dialog->ItemsList();
                             items->SetSelectedIndexes({0});
                             items->DeleteUI();
                             QTest::mouseClick(AWindow->OKButton(), Qt::LeftButton);
                             ASSERT_TRUE(AWindow->isVisible());
                             // Answers "no" to the question about saving, so the cancel button
                             // discards the changes without waiting for a user. The run resets
                             // this hook at its end.
                             SetEditFormPromptSaveOnExit([](const QString &) { return mrNo; });
                             QTest::mouseClick(AWindow->CancelButton(), Qt::LeftButton);
                         }};
    // The pairs hold references to the openers and closers above, which must therefore outlive the
    // array. Nine pairs under two kinds of work make 18 runs.
    const struct {
        const Opener &Window;
        const Closer &Close;
    } windows[] = {
        {orderWindow, ok},   {orderWindow, cancel},     {orderWindow, closeButton},
        {orderWindow, escape}, {orderWindow, deletion}, {newBooking, ok},
        {newBooking, refused}, {clientCard, ok},        {clientCard, closeButton},
    };
    TOrdersTable *orders = Orders();
    int run = 0;
    for (const bool import : {true, false}) {
        for (const auto &w : windows) {
            // Keeps the runs apart in names and dates. Run 3 imports under "W3-" from Today() + 7
            // and has its order from Today() + 69 to Today() + 71; the next order starts a day
            // after that one ends.
            const int index = run++;
            std::unique_ptr<DeskWork::Work> work;
            if (import)
                work = std::make_unique<Import>(
                    *this, Nights(QStringLiteral("W%1-").arg(index), 2 * RoomCount, Today() + 1 + 2 * index));
            else
                work = std::make_unique<Reloads>(
                    *this, 40, [this, orders](TTlmTransaction &ATransaction, int AIndex) {
                        // Edits the very records the windows show, the client and the order. The
                        // index in the text makes each write a real change.
                        ATransaction.WriteActionEdit(ClientsTable->TableName(), Client)
                            ->WriteStr(ClientsTable->NameField()->FieldName(),
                                       QStringLiteral("Смирнов %1").arg(AIndex));
                        ATransaction.WriteActionEdit(orders->TableName(), Order)
                            ->WriteStr(orders->Notes()->FieldName(),
                                       QStringLiteral("Заметка %1").arg(AIndex));
                        return ClientsTable->CharName() + orders->CharName();
                    });
            SCOPED_TRACE(std::string(w.Window.Name) + ", closed by " + w.Close.Name + ", during " +
                         work->Name());
            // An order of its own: a case deletes it.
            Order = AddOrder(Client, RoomIDs[0], Today() + 60 + 3 * index, Today() + 62 + 3 * index);
            // Taken after the order is added and before the window opens, so a difference from
            // here on comes from the window.
            const QHash<QString, int> before = Listeners();
            // A QPointer turns null when its object is deleted, which is how the end of the run
            // can tell that the window was freed.
            QPointer<TEditForm> window = w.Window.Open(index);
            ASSERT_TRUE(window);
            // Without listeners to begin with, finding none after the close would prove nothing.
            EXPECT_FALSE(CwDifferences(before, Listeners()).empty()) << "the window listens";
            CwHideWatch watch(window, [this] { return Listeners(); });
            ASSERT_TRUE(work->Start());
            // The close has to fall in the middle of the work: at least one step has been applied,
            // and the next check makes sure that it has not ended.
            ASSERT_TRUE(DeskWork::PumpUntil([&] { return work->Applied() > 0; }));
            ASSERT_FALSE(work->Finished()) << "the work ended before the window closed";
            w.Close.Close(window);
            work->Release();
            // The window may hide some time after the close was asked for, so the events are
            // pumped until the watch has seen it. If it never hides, the message boxes' texts are
            // printed to show what held it.
            ASSERT_TRUE(DeskWork::PumpUntil([&] { return watch.Seen; }, 20000))
                << Boxes.Texts.join(u'|').toStdString();
            // Uses the counts caught at the hide, not the present ones: by now the window may be
            // freed, which would cover up listeners dropped too late.
            EXPECT_EQ(CwDifferences(before, watch.Counts), "") << "listeners of the closed window";
            ASSERT_TRUE(DeskWork::PumpUntil([&] { return work->Finished(); }));
            for (int round = 0; round < 3; ++round) {
                QApplication::processEvents();
                // Deferred deletions are sent by hand because processEvents() alone does not
                // deliver them outside an event loop.
                QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            }
            EXPECT_FALSE(window) << "the closed window is freed";
            // Checked again after the work has ended and the window is gone, so a listener added
            // after the hide would show as well.
            EXPECT_EQ(CwDifferences(before, Listeners()), "");
            SetEditFormPromptSaveOnExit({});
            if (import) {
                // The work must not suffer from the close: the import has to bring in all 2 *
                // RoomCount bookings, and the other kind has to apply all 40 reloads.
                const auto *imported = static_cast<Import *>(work.get());
                EXPECT_EQ(imported->Result(), 2 * RoomCount);
            } else {
                EXPECT_EQ(work->Applied(), 40);
            }
        }
    }
}
