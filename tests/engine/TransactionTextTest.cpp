// Posted records go straight into their transaction's text: the file holds
// exactly the text the document of knots gives, for every field kind and
// every kind of value, and the transaction behaves the same whichever way
// its actions were written.
#include "TlmTableFixture.h"
#include "base/files/cuDeflate.h"
#include "engine/fields/unTlmDateFields.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace
{

// One field of each kind the test covers, so that every way of writing a value is used at least
// once. SetTextRecord fills them all; a field added here needs a member in TextRecord and a line
// there as well.
class TextKindsTable : public TTlmTable
{
public:
    TTlmStringField *Str = nullptr;
    TTlmMemoField *Memo = nullptr;
    TTlmPhoneField *Phone = nullptr;
    TTlmRefField *Ref = nullptr;
    TTlmRefsField *Refs = nullptr;
    TTlmBooleanField *Flag = nullptr;
    TTlmIntegerField *Count = nullptr;
    TTlmPercentField *Share = nullptr;
    TTlmEnumField *Kind = nullptr;
    TTlmFloatField *Rate = nullptr;
    TTlmCurrencyField *Paid = nullptr;
    TTlmDateField *Day = nullptr;
    TTlmTimeField *At = nullptr, *AtSeconds = nullptr;

protected:
    void CreateFields() override
    {
        Str = AddStringField(QStringLiteral("Str"), QStringLiteral("Строка"));
        Memo = AddMemoField(QStringLiteral("Memo"), QStringLiteral("Текст"));
        Phone = AddPhoneField(QStringLiteral("Phone"), QStringLiteral("Телефон"));
        Ref = AddRefField(QStringLiteral("Ref"), QStringLiteral("Ссылка"), nullptr);
        Refs = AddRefsField(QStringLiteral("Refs"), QStringLiteral("Ссылки"), nullptr);
        Flag = AddBooleanField(QStringLiteral("Flag"), QStringLiteral("Флаг"));
        // Count, Rate and Paid carry foTransactionDifference. The first test looks for
        // "Count.Difference=" and "Paid.Difference=" in the text, so dropping the option here
        // would make it fail.
        Count = AddIntegerField(QStringLiteral("Count"), QStringLiteral("Число"),
                                {foTransactionDifference}, 0, 0);
        Share = AddPercentField(QStringLiteral("Share"), QStringLiteral("Доля"));
        Kind = AddEnumField(QStringLiteral("Kind"), QStringLiteral("Вид"));
        Rate = AddFloatField(QStringLiteral("Rate"), QStringLiteral("Курс"),
                             {foTransactionDifference});
        Paid = AddCurrencyField(QStringLiteral("Paid"), QStringLiteral("Оплачено"),
                                {foTransactionDifference});
        Day = AddDateField(QStringLiteral("Day"), QStringLiteral("День"));
        At = AddTimeField(QStringLiteral("At"), QStringLiteral("Время"));
        // SetTextRecord gives At and AtSeconds the same value, so a time such as 13:45:07 is
        // written both with and without foTimeFieldUseSeconds.
        AtSeconds = AddTimeField(QStringLiteral("AtSeconds"), QStringLiteral("Секунды"),
                                 {foTimeFieldUseSeconds});
        AddCreateDateTimeFields();
    }
};

// The values of one record. An empty optional means the field is cleared, which differs from a
// zero; the strings have no such state and are simply set empty.
struct TextRecord {
    QString Str, Memo, Phone, Ref;
    QStringList Refs;
    // Has no default of its own: the record written as {} gets false because aggregate
    // initialization zeroes what the braces leave out. A plain local TextRecord would hold an
    // undetermined flag.
    bool Flag;
    std::optional<qint32> Count, Share, Kind;
    std::optional<double> Rate;
    std::optional<qint64> Paid; // 1/10,000
    std::optional<double> Day, At;
};

const QList<TextRecord> &TextRecords()
{
    // The order matters, because PostEverything edits each record into its neighbour's values.
    // Count thus goes from empty to 3, -7, 2147483647, -2147483648, 0 and back to empty; the step
    // from -7 to 2147483647 is a difference of 2147483654, more than a qint32 holds.
    static const QList<TextRecord> records = {
        {}, // every field empty
        {"Иванов Иван", "Поздний заезд,\r\nнужна кроватка", "+7 916 123-45-67", "Xy7kQ2mWn4vB9sLd1aZc0e",
         {"a", "b"}, true, 3, 15, 2, 2.6, 42355000, EncodeDate(2024, 3, 5), EncodeTime(13, 45, 7)},
        {"-", "<tag attr=\"x\"> & &amp; 'q'", "", "", {}, false, -7, -100, 0, -4235.5, -5000,
         EncodeDate(1, 1, 1), 0},
        {"\t\x01\x1f€😀 ё", QString(2000, QLatin1Char('z')), "8", "id", {"only"}, true,
         2147483647, 0, -1, 1e300, 9000000000000000000LL, EncodeDate(9999, 12, 31) + 0.75,
         EncodeTime(23, 59, 59, 999)},
        {" leading and trailing ", "/>", "", "", {}, false, -2147483647 - 1, 1, 7, 1.0 / 3, 1,
         -36522.25, 0.5},
        {"0", "0", "0", "0", {"0"}, false, 0, 0, 0, 0.0001, 10000, 0, 0},
    };
    return records;
}

// The table must already be inserting or editing a record. Every field is assigned, the empty ones
// too, so that an edit leaves nothing of the values the record had before.
void SetTextRecord(TextKindsTable *t, const TextRecord &r)
{
    t->Str->SetValue(r.Str);
    t->Memo->SetValue(r.Memo);
    t->Phone->SetValue(r.Phone);
    t->Ref->SetValue(r.Ref);
    // An empty list goes in as a null variant, not as a list without items.
    t->Refs->SetAsVariant(r.Refs.isEmpty() ? TVariant() : TVariant(r.Refs));
    t->Flag->SetValue(r.Flag);
    // Generic because the optionals hold different types; AMake turns the held value into the
    // variant the field is given. An empty optional takes the Clear branch, so the first record
    // (empty) and the last one (zeros) stay separate cases.
    const auto set = [](TTlmField *AField, const auto &AValue, auto AMake) {
        if (AValue)
            AField->SetAsVariant(AMake(*AValue));
        else
            AField->Clear();
    };
    // Passes the number on in its own type. Paid needs TMoney::FromRaw instead, since its numbers
    // count 1/10,000: 42355000 is 4235.5.
    const auto number = [](auto AValue) { return TVariant(AValue); };
    set(t->Count, r.Count, number);
    set(t->Share, r.Share, number);
    set(t->Kind, r.Kind, number);
    set(t->Rate, r.Rate, number);
    set(t->Paid, r.Paid, [](qint64 AValue) { return TVariant(TMoney::FromRaw(AValue)); });
    set(t->Day, r.Day, number);
    set(t->At, r.At, number);
    set(t->AtSeconds, r.At, number);
    // Fixed, not read from the clock: the texts of two runs are compared whole, and R0 is later
    // edited into equal values, which must not count as a change.
    t->CreateDateTime()->Date()->SetValue(EncodeDate(2026, 12, 13));
    t->CreateDateTime()->Time()->SetValue(EncodeTime(10, 11, 12));
}

// The text of a written transaction, with its identifier replaced.
QString TransactionText(const TTlmTransaction &ATransaction)
{
    const QByteArray bytes = ATransaction.FileBytes();
    QByteArray text;
    // The first four bytes are not part of the zlib stream and are skipped. Output is limited to
    // 64 << 20 = 67,108,864 bytes; the cast comes first so that the shift is done in qsizetype.
    EXPECT_TRUE(ZlibInflate(QByteArrayView(bytes).sliced(4), qsizetype(64) << 20, text));
    // Two transactions have different identifiers, so without this their texts could never be
    // equal.
    return QString::fromUtf8(text).replace(ATransaction.TransactionID(), QStringLiteral("<id>"));
}

// Adds every record, edits them in turn into the next one's values (and
// one into the same values: no action), deletes one; AKnots makes the
// transaction write knots from the start.
QString PostEverything(bool AKnots)
{
    // Made anew on each call, so both runs start from the same empty table.
    FakeDataBase db;
    auto *t = db.Add<TextKindsTable>(QStringLiteral("Kinds"), QStringLiteral("K"));
    t->IncRefCount();
    db.BeginTransaction(etpNormal);
    // Called only for its side effect: once the document has been asked for, later actions are
    // written as knots. It has to come before the first Post.
    if (AKnots)
        db.Transaction()->Data();
    const QList<TextRecord> &records = TextRecords();
    for (qsizetype i = 0; i < records.size(); ++i) {
        t->BeginUpdate();
        // Given identifiers, not generated ones, keep the two runs comparable and let R0 and R2 be
        // found again below.
        t->AppendWithID(QStringLiteral("R%1").arg(i));
        SetTextRecord(t, records[i]);
        t->Post();
        t->EndUpdate(false);
    }
    // The index wraps round: R0 goes from empty to full, and R5, all zeros, gets the empty first
    // record, so a zero being cleared is covered too.
    for (qsizetype i = 0; i < records.size(); ++i)
        EditRecord(t, QStringLiteral("R%1").arg(i),
                   [&] { SetTextRecord(t, records[(i + 1) % records.size()]); });
    // R0 already holds records[1] after the loop, so this edit changes nothing and must add no
    // action.
    EditRecord(t, QStringLiteral("R0"), [&] { SetTextRecord(t, records[1]); });
    t->BeginUpdate();
    // Delete acts on the current record, so R2 is made current first.
    t->Locate(QStringLiteral("R2"));
    t->Delete();
    t->EndUpdate();
    db.EndTransaction();
    t->DecRefCount();
    // An EXPECT does not stop the function, hence the separate check before back() is used.
    EXPECT_EQ(db.Written.size(), 1u);
    if (db.Written.empty())
        return {};
    const TTlmTransaction &written = *db.Written.back();
    // Shows that the two runs really took different ways; otherwise the test would compare one way
    // with itself.
    EXPECT_EQ(written.WritesText(), !AKnots);
    // One add and one edit for each record and the one delete: 2 * 6 + 1 = 13. An action from the
    // unchanged edit of R0 would make it 14.
    EXPECT_EQ(written.ActionCount(), 2 * records.size() + 1);
    return TransactionText(written);
}

TEST(TransactionText, PostedRecordsWriteTheTextOfTheirKnots)
{
    const QString text = PostEverything(false);
    EXPECT_EQ(text, PostEverything(true));
    // The cases reached what they are for.
    EXPECT_TRUE(text.contains(QStringLiteral("Count.Difference=")));
    EXPECT_TRUE(text.contains(QStringLiteral("Paid.Difference=")));
    // Comes from the quotes in the memo <tag attr="x">.
    EXPECT_TRUE(text.contains(QStringLiteral("&quot;x&quot;")));
    EXPECT_TRUE(text.contains(QStringLiteral("Kinds.Delete ID=\"R2\"/>")));
}

// Actions written as text and as knots keep their order; an action left
// without Commit leaves nothing, one left by an exception keeps what it
// wrote (as a knot's action would); truncating drops text actions too.
TEST(TransactionText, TextAndKnotActionsMakeOneDocument)
{
    // Both transactions get the same actions, one through TTransactionActionText and one through
    // knots, and their texts must agree after each stage.
    TTlmTransaction text("DB1", TransactionAppName, TransactionAppVersion);
    TTlmTransaction knots("DB1", TransactionAppName, TransactionAppVersion);
    knots.Data();
    EXPECT_FALSE(text.HasActions());
    {
        // The braces matter: an action ends when its object is destroyed, and the next one is
        // begun only after that.
        TTransactionActionText add(text, QStringLiteral("Orders"), QStringLiteral("Add"),
                                   QStringLiteral("R1"));
        add.Params().WriteStr(QStringLiteral("Name"), QStringLiteral("Иванов \"И\" <&>"));
        add.Params().WriteDate(QStringLiteral("Day"), EncodeDate(2026, 1, 2));
        add.Commit();
    }
    TKnot *add = knots.WriteActionAdd(QStringLiteral("Orders"), QStringLiteral("R1"));
    add->WriteStr(QStringLiteral("Name"), QStringLiteral("Иванов \"И\" <&>"));
    add->WriteDate(QStringLiteral("Day"), EncodeDate(2026, 1, 2));
    {
        TTransactionActionText dropped(text, QStringLiteral("Orders"), QStringLiteral("Edit"),
                                       QStringLiteral("R9"));
        // A parameter is written but Commit is not called, so leaving the block normally must
        // discard the whole action, parameter included. Its R9 has no counterpart in knots.
        dropped.Params().WriteInt(QStringLiteral("N"), 9);
    }
    EXPECT_EQ(text.ActionCount(), 1);
    try {
        TTransactionActionText failed(text, QStringLiteral("Orders"), QStringLiteral("Edit"),
                                      QStringLiteral("R3"));
        // The throw destroys this object without Commit, but during unwinding, and then the action
        // stays with N=-6. The matching edit of R3 is therefore added to knots below.
        failed.Params().WriteInt(QStringLiteral("N"), -6);
        throw std::runtime_error("value");
    } catch (const std::runtime_error &) {
    }
    knots.WriteActionEdit(QStringLiteral("Orders"), QStringLiteral("R3"))
        ->WriteInt(QStringLiteral("N"), -6);
    text.WriteDelete(QStringLiteral("Clients"), QStringLiteral("R4"));
    knots.WriteDelete(QStringLiteral("Clients"), QStringLiteral("R4"));
    EXPECT_TRUE(text.WritesText());
    // R1 added, R3 edited and R4 deleted; the dropped R9 is not counted.
    EXPECT_EQ(text.ActionCount(), 3);
    const QString expected = TransactionText(knots);
    EXPECT_EQ(TransactionText(text), expected);

    // Truncated in text mode: the first action stays.
    TTlmTransaction truncated("DB1", TransactionAppName, TransactionAppVersion);
    for (const char *id : {"A", "B", "C"}) {
        TTransactionActionText action(truncated, QStringLiteral("T"), QStringLiteral("Add"),
                                      QString::fromLatin1(id));
        action.Commit();
    }
    // The number is how many actions to keep: of A, B and C only A remains.
    truncated.TruncateActions(1, QStringLiteral("T"));
    EXPECT_EQ(truncated.ActionCount(), 1);
    EXPECT_EQ(FakeDataBase::Actions(truncated), QStringList({"T.Add:A"}));

    // A knot action after text ones: the document holds them all, in order,
    // and writes the same text.
    text.WriteActionAdd(QStringLiteral("Log"), QStringLiteral("L1"))
        ->WriteStr(QStringLiteral("Details"), QStringLiteral("x"));
    knots.WriteActionAdd(QStringLiteral("Log"), QStringLiteral("L1"))
        ->WriteStr(QStringLiteral("Details"), QStringLiteral("x"));
    // Asking for a knot moved the transaction out of text mode, so the three earlier actions had
    // to be turned into knots.
    EXPECT_FALSE(text.WritesText());
    EXPECT_EQ(FakeDataBase::Actions(text),
              QStringList({"Orders.Add:R1", "Orders.Edit:R3", "Clients.Delete:R4", "Log.Add:L1"}));
    // Reads back a value first written as text: its quotes and the <&> must come out as they went
    // in.
    EXPECT_EQ(text.Data()->FirstKnot()->ReadStr(QStringLiteral("Name")),
              QStringLiteral("Иванов \"И\" <&>"));
    EXPECT_EQ(TransactionText(text), TransactionText(knots));

    // The document asked for while an action is being written: the action
    // follows the others once committed; one never committed leaves nothing.
    TTlmTransaction open("DB1", TransactionAppName, TransactionAppVersion);
    // An unnamed object, destroyed at the end of the statement, so the action is complete before
    // the next one starts.
    TTransactionActionText(open, QStringLiteral("T"), QStringLiteral("Add"), QStringLiteral("A"))
        .Commit();
    {
        TTransactionActionText late(open, QStringLiteral("T"), QStringLiteral("Edit"),
                                    QStringLiteral("A"));
        late.Params().WriteStr(QStringLiteral("Name"), QStringLiteral("x y"));
        // The edit is half written here and must not show yet. Asking for the actions must not
        // disturb it either, as the next line goes on writing to it.
        EXPECT_EQ(FakeDataBase::Actions(open), QStringList({"T.Add:A"}));
        late.Params().WriteInt(QStringLiteral("N"), 2);
        late.Commit();
    }
    {
        TTransactionActionText dropped(open, QStringLiteral("T"), QStringLiteral("Delete"),
                                       QStringLiteral("A"));
    }
    EXPECT_EQ(FakeDataBase::Actions(open), QStringList({"T.Add:A", "T.Edit:A"}));
    // Name was written before the actions were asked for and N after; both must be there, in that
    // order.
    EXPECT_EQ(FakeDataBase::Params(open.Data()->LastKnot()), QStringList({"Name=x y", "N=2"}));
}

} // namespace
