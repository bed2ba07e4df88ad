// An order window open while the channel's import makes its order anew (the
// reservation changed: the order is deleted and added again under the same
// number) keeps the user's edit: OK saves onto the order as it now is, as
// for an order another workstation changed. A field only the import changed
// keeps the import's value; where both changed a field (or the window's
// calculation and the import's lines) the user is asked whether to keep the
// import's change and see the order as it now is, or to write over it.
// Never "Запись не найдена…", never a second order.
#include "DeskWorkFixture.h"

#include "engine/services/unRecordSaveConflict.h"
#include "forms/binds/unBinds.h"
#include "orders/form/unOrderFormModel.h"
#include "orders/pricing/unOrderCalcTable.h"
#include "orders/tables/unOrderLinesTables.h"

#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

namespace
{

// Answers the question of a save conflict and keeps what it was asked.
class RowAnswers : public TRecordSaveConflictQuestion
{
public:
    explicit RowAnswers(TRecordSaveConflictAnswer AAnswer) : FAnswer(AAnswer)
    {
        SetRecordSaveConflictQuestion(this);
    }
    ~RowAnswers() override { SetRecordSaveConflictQuestion(nullptr); }
    TRecordSaveConflictAnswer Ask(const TRecordSaveConflict &AConflict) override
    {
        Asked << AConflict.Fields;
        return FAnswer;
    }
    QList<QStringList> Asked;

private:
    TRecordSaveConflictAnswer FAnswer;
};

class ReplacedOrderWindow : public DeskWorkWindow
{
protected:
    // The reservation's orders: (identifier, number, notes, from, to).
    struct RowOrder {
        TID ID;
        QString Key;
        QString Notes;
        TDateTime From = 0, To = 0;
        int Living = 0; // accommodation lines
    };
    QList<RowOrder> OrdersOf(const QString &AReservation)
    {
        QList<RowOrder> found;
        TOrdersTable *orders = Orders();
        auto *living = static_cast<TOrderLivingTable *>(OrderLivingTable);
        TTableReadLock lock(orders);
        for (orders->First(); !orders->Eof(); orders->Next())
            if (orders->ExternalSystemID()->Value() == AReservation)
                found << RowOrder{orders->Cur(), orders->Key()->Value(), orders->Notes()->Value(),
                                  orders->DateFrom()->Value(), orders->DateTo()->Value(), 0};
        TTableReadLock lines(living);
        for (RowOrder &order : found)
            for (living->First(); !living->Eof(); living->Next())
                order.Living += living->OrderID()->Value() == order.ID ? 1 : 0;
        return found;
    }
    static TlReservation Reservation(TDateTime AFrom, const QString &ATotal)
    {
        TlReservation r;
        r.ID = QStringLiteral("R-1");
        r.Total = ATotal;
        r.Guests = {{QStringLiteral("1"), QStringLiteral("Анна"), QStringLiteral("Петрова")}};
        r.Stays = {{Day(AFrom), Day(AFrom + 2), {{QStringLiteral("7"), 1}}, ATotal,
                    {QStringLiteral("1")}}};
        return r;
    }
    // The reservation imported with other reservations, as the channel sends
    // it among others, slice by slice.
    void ImportWith(const TlReservation &AReservation, const QString &APrefix)
    {
        QList<TlReservation> list = Nights(APrefix, 30, Today() + 20);
        list.insert(15, AReservation);
        Import import(*this, list);
        ASSERT_TRUE(import.Start());
        ASSERT_TRUE(DeskWork::PumpUntil([&] { return import.Finished(); }));
        ASSERT_EQ(import.Result(), 31);
    }
    TOrderForm *OpenOrder(const TID &AOrder)
    {
        TEditFormParams params(Orders(), AOrder);
        OrderFormExecuteEdit(params);
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *window = qobject_cast<TOrderEditForm *>(w); window && window->isVisible())
                if (auto *form = qobject_cast<TOrderForm *>(window->SatelliteForm());
                    form && window->RecordID() == AOrder)
                    return form;
        return nullptr;
    }
    static QPlainTextEdit *NotesEdit(TOrderForm *AForm)
    {
        TBind *bind = AForm->EditForm()->Binds()->FindByField(Orders()->Notes());
        return bind ? qobject_cast<QPlainTextEdit *>(bind->Control()) : nullptr;
    }
    // Types at the end of the order's comment, as the user does.
    static void TypeComment(TOrderForm *AForm, const QString &AText)
    {
        QPlainTextEdit *notes = NotesEdit(AForm);
        ASSERT_NE(notes, nullptr);
        notes->setFocus();
        QTest::keyClick(notes, Qt::Key_End, Qt::ControlModifier);
        for (const QChar ch : AText) {
            QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(ch));
            QApplication::sendEvent(notes, &press);
            QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(ch));
            QApplication::sendEvent(notes, &release);
        }
    }
    bool NotFoundShown() const
    {
        for (const QString &text : Boxes.Texts)
            if (text.contains(QStringLiteral("Запись не найдена")))
                return true;
        return false;
    }
};

} // namespace

TEST_F(ReplacedOrderWindow, OKSavesOntoTheOrderAsItNowIsAskingWhereBothChanged)
{
    const QString comment = QStringLiteral(" Гость просит детскую кроватку");
    const TDateTime from = Today() + 5;
    const struct {
        const char *Name;
        QString NewTotal;     // the changed reservation's total (its note follows)
        bool ChangeCalc;      // the user adds a line to the calculation
        TRecordSaveConflictAnswer Answer;
        const char *Asked;    // what the question names: "notes", "calc" or none
    } cases[] = {
        {"the import moves the dates, the user writes a comment", QStringLiteral("5000"), false,
         TRecordSaveConflictAnswer::Overwrite, nullptr},
        {"both change the comment, the user keeps his", QStringLiteral("6000"), false,
         TRecordSaveConflictAnswer::Overwrite, "notes"},
        {"both change the comment, the user takes the import's", QStringLiteral("6000"), false,
         TRecordSaveConflictAnswer::KeepTheirs, "notes"},
        {"both change the lines, the user keeps his", QStringLiteral("5000"), true,
         TRecordSaveConflictAnswer::Overwrite, "calc"},
    };
    // The memo gives the import's line breaks and its money texts'
    // non-breaking spaces back as its own.
    const auto plain = [](QString AText) {
        return AText.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(QChar::Nbsp, u' ');
    };
    int round = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        const QString prefix = QStringLiteral("C%1-").arg(round++);
        TlReservation first = Reservation(from, QStringLiteral("5000"));
        first.ID = prefix + QStringLiteral("R");
        first.Modified = QStringLiteral("2024-05-01T10:00:0") + QString::number(round);
        ASSERT_NO_FATAL_FAILURE(ImportWith(first, prefix + QStringLiteral("a")));
        const QList<RowOrder> before = OrdersOf(first.ID);
        ASSERT_EQ(before.size(), 1);

        TOrderForm *dialog = OpenOrder(before[0].ID);
        ASSERT_NE(dialog, nullptr);
        QPointer<TEditForm> window = dialog->EditForm();
        ASSERT_NO_FATAL_FAILURE(TypeComment(dialog, comment));
        TMoney price;
        if (c.ChangeCalc) {
            TOrderCalcTable *calc = dialog->Model().Calc();
            const TID line = dialog->Model().AddCustomLine();
            TTableUpdateLock lock(calc, false);
            ASSERT_TRUE(calc->Locate(line));
            calc->Edit();
            calc->CustomName()->SetValue(QStringLiteral("Детская кроватка"));
            calc->Price()->SetValue(TMoney::FromInt(700));
            calc->Post();
        }

        // The reservation changes while the window is open: its order is made
        // anew, amid other reservations.
        TlReservation changed = Reservation(from + 1, c.NewTotal);
        changed.ID = first.ID;
        changed.Modified = QStringLiteral("2024-05-02T10:00:0") + QString::number(round);
        ASSERT_NO_FATAL_FAILURE(ImportWith(changed, prefix + QStringLiteral("b")));
        const QList<RowOrder> replaced = OrdersOf(first.ID);
        ASSERT_EQ(replaced.size(), 1);
        ASSERT_NE(replaced[0].ID, before[0].ID) << "the import made the order anew";
        EXPECT_EQ(replaced[0].Key, before[0].Key);
        price = dialog->Model().Price;

        RowAnswers answers(c.Answer);
        Boxes.Texts.clear();
        QTest::mouseClick(window->OKButton(), Qt::LeftButton);
        DeskWork::PumpUntil([&] { return !window || !window->isVisible(); }, 2000);
        EXPECT_FALSE(NotFoundShown()) << Boxes.Texts.join(u'|').toStdString();
        QList<QStringList> asked;
        if (c.Asked)
            asked << QStringList{QByteArray(c.Asked) == "notes" ? Orders()->Notes()->Caption()
                                                                : QStringLiteral("Расчет")};
        EXPECT_EQ(answers.Asked, asked);

        const QList<RowOrder> after = OrdersOf(first.ID);
        ASSERT_EQ(after.size(), 1) << "one order of the reservation";
        EXPECT_EQ(after[0].ID, replaced[0].ID);
        EXPECT_EQ(after[0].Key, before[0].Key);
        // The import's dates stand: the user did not change them.
        EXPECT_EQ(after[0].From, from + 1);
        EXPECT_EQ(after[0].To, from + 3);
        if (c.Answer == TRecordSaveConflictAnswer::KeepTheirs) {
            // Nothing was written; the window shows the order as it is now,
            // its number, and saves onto it when OK comes again.
            EXPECT_EQ(after[0].Notes.toStdString(), replaced[0].Notes.toStdString());
            ASSERT_TRUE(window && window->isVisible());
            EXPECT_EQ(window->RecordID(), replaced[0].ID);
            ASSERT_NE(NotesEdit(dialog), nullptr);
            EXPECT_EQ(NotesEdit(dialog)->toPlainText().toStdString(),
                      plain(replaced[0].Notes).toStdString());
            QTest::mouseClick(window->OKButton(), Qt::LeftButton);
            DeskWork::PumpUntil([&] { return !window || !window->isVisible(); }, 2000);
            EXPECT_EQ(answers.Asked.size(), 1) << "no second question";
            EXPECT_EQ(OrdersOf(first.ID)[0].Notes.toStdString(), replaced[0].Notes.toStdString());
        } else {
            EXPECT_EQ(plain(after[0].Notes).toStdString(),
                      QString(plain(before[0].Notes) + comment).toStdString());
        }
        EXPECT_TRUE(!window || !window->isVisible()) << "the window closed";
        if (c.ChangeCalc) {
            // The window's lines stand in place of the import's: its
            // accommodation line and the cot.
            EXPECT_EQ(after[0].Living, 2);
            TOrdersTable *orders = Orders();
            TTableReadLock lock(orders);
            ASSERT_TRUE(orders->Locate(after[0].ID));
            EXPECT_EQ(MoneyOrZero(orders->Price()), price);
        } else {
            EXPECT_EQ(after[0].Living, replaced[0].Living);
        }
        CloseRecordWindows();
    }
}

// An order deleted at the desk was replaced by nothing, though the other
// order of its reservation carries the same number: its window's OK says so
// and touches the other.
TEST_F(ReplacedOrderWindow, AnOrderDeletedAtTheDeskIsNotTakenForItsSibling)
{
    const TDateTime from = Today() + 5;
    TlReservation two = Reservation(from, QStringLiteral("9000"));
    two.ID = QStringLiteral("D-R");
    two.Stays << TlStay{Day(from + 4), Day(from + 6), {{QStringLiteral("7"), 1}},
                        QStringLiteral("4000"), {QStringLiteral("1")}};
    ASSERT_NO_FATAL_FAILURE(ImportWith(two, QStringLiteral("D-")));
    const QList<RowOrder> orders = OrdersOf(two.ID);
    ASSERT_EQ(orders.size(), 2);
    ASSERT_EQ(orders[0].Key, orders[1].Key);

    TOrderForm *dialog = OpenOrder(orders[0].ID);
    ASSERT_NE(dialog, nullptr);
    QPointer<TEditForm> window = dialog->EditForm();
    ASSERT_NO_FATAL_FAILURE(TypeComment(dialog, QStringLiteral(" Поздний заезд")));
    InTransaction([&] {
        TTableUpdateLock lock(Orders(), true);
        Orders()->Locate(orders[0].ID, etloRaiseException);
        Orders()->DeleteWithSubRecords();
        return TID();
    });
    Boxes.Texts.clear();
    QTest::mouseClick(window->OKButton(), Qt::LeftButton);
    EXPECT_TRUE(NotFoundShown()) << Boxes.Texts.join(u'|').toStdString();
    EXPECT_TRUE(window && window->isVisible());
    const QList<RowOrder> after = OrdersOf(two.ID);
    ASSERT_EQ(after.size(), 1);
    EXPECT_EQ(after[0].ID, orders[1].ID);
    EXPECT_EQ(after[0].Notes, orders[1].Notes);
    CloseRecordWindows();
}
