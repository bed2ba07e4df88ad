// Binds on the toolkit's real controls: showing, checking and writing back a
// record's values, the set's rules for read-only binds, copies, appending and
// editing, and the locks of further tables.
#include "../engine/TlmTableFixture.h"
#include "base/process/cuEnum.h"
#include "base/process/cuExceptions.h"
#include "controls/widgets/baComEdit.h"
#include "engine/fields/unTlmDateFields.h"
#include "engine/fields/unTlmFloatFields.h"
#include "engine/fields/unTlmNumberFields.h"
#include "engine/fields/unTlmStringFields.h"
#include "engine/services/unLogTable.h"
#include "forms/binds/unBindClasses.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDate>
#include <QKeyEvent>

#include <gtest/gtest.h>

namespace {

// Has a field for each kind of bind under test. The options differ on purpose, so that required,
// unique, limited and plain fields can be told apart by how their binds behave.
class BindsRecordsTable : public TTlmTable
{
public:
    TTlmStringField *Name = nullptr;
    TTlmStringField *Code = nullptr;
    TTlmStringField *Note = nullptr;
    TTlmIntegerField *Count = nullptr;
    TTlmPercentField *Share = nullptr;
    TTlmBooleanField *Flag = nullptr;
    TTlmDateField *Day = nullptr;
    TTlmEnumField *Kind = nullptr;
    TTlmEnumField *Level = nullptr;
    TTlmFloatField *Area = nullptr;
    TTlmCurrencyField *Amount = nullptr;
    TTlmTimeField *Hour = nullptr;
    TTlmStringField *Mail = nullptr;

protected:
    void CreateFields() override
    {
        Name = AddNameField();
        Code = AddStringField(QStringLiteral("Code"), QStringLiteral("Код"), {foNoDuplicate});
        // This is the text a copied record shows for Code: the field forbids duplicates, so the
        // original's A1 may not be taken over.
        Code->SetNewRecordDefaultValue(TVariant(QStringLiteral("НОВЫЙ")));
        // The predefined values become the drop-down items of the edit.
        Code->AddPredefinedValue(QStringLiteral("A1"));
        Code->AddPredefinedValue(QStringLiteral("B2"));
        Note = AddStringField(QStringLiteral("Note"), QStringLiteral("Примечание"),
                              {foRequired, foWordsFirstCaps});
        // The last two numbers are the limits, both allowed: 1 and 1000 pass, 0 and 1001 do not.
        Count = AddIntegerField(QStringLiteral("Count"), QStringLiteral("Количество"), {}, 1,
                                1000);
        Share = AddPercentField(QStringLiteral("Share"), QStringLiteral("Доля"));
        Flag = AddBooleanField(QStringLiteral("Flag"), QStringLiteral("Флаг"));
        Day = AddDateField(QStringLiteral("Day"), QStringLiteral("День"));
        Kind = AddEnumField(QStringLiteral("Kind"), QStringLiteral("Вид"), {foRequired});
        // The first item is switched off, so the first one that can be chosen has the value 2. A
        // bind that took item 1 as the default would be caught.
        Kind->Enum().Add(1, -1, QStringLiteral("Старый")).SetActive(false);
        Kind->Enum().Add(2, -1, QStringLiteral("Квартира"));
        Kind->Enum().Add(3, -1, QStringLiteral("Дом"));
        Level = AddEnumField(QStringLiteral("Level"), QStringLiteral("Уровень"));
        Level->Enum().Add(1, -1, QStringLiteral("Низкий"));
        // A union item covers others and is no value to store, so the combo box leaves it out.
        Level->Enum().Add(2, -1, QStringLiteral("Любой")).SetIsUnion(true);
        Level->Enum().Add(3, -1, QStringLiteral("Высокий"));
        Area = AddFloatField(QStringLiteral("Area"), QStringLiteral("Площадь"));
        Amount = AddCurrencyField(QStringLiteral("Amount"), QStringLiteral("Сумма"));
        Hour = AddTimeField(QStringLiteral("Hour"), QStringLiteral("Время"));
        Mail = AddStringField(QStringLiteral("Mail"), QStringLiteral("E-mail"), {foIsEmail});
    }
};

class BindsPricesTable : public TTlmTable
{
public:
    TTlmStringField *Name = nullptr;

protected:
    void CreateFields() override { Name = AddNameField(); }
};

// Stands for a bind that writes a further table: it notes the locks it finds.
class BindsFurtherTableBind : public TBind
{
public:
    // The control is passed on to TBind, while the further table is just remembered; the tests
    // keep both alive longer than the bind.
    BindsFurtherTableBind(TTlmField *AField, QWidget *AControl, TTlmTable *AFurther)
        : TBind(AField, nullptr, AControl, 0), Further(AFurther)
    {
    }
    TTlmTable *Further;
    // One number is added on each ApplyValue, so a list shows how often the bind was applied as
    // well as the lock depth it met.
    QList<int> UpdateLocks, LoggingLocks;
    bool Fail = false;
    // What the bind writes into its further table.
    std::function<void()> Write;

    // Names the table this bind will write, which lets the set lock it before any ApplyValue runs.
    void GetAdditEditingTables(QList<TTlmTable *> &ATables) override { ATables << Further; }
    // The lock counts are noted first, then the write is done, and the failure comes last, so a
    // failing bind has still recorded what it found.
    void ApplyValue() override
    {
        UpdateLocks << Further->UpdateLockCount();
        LoggingLocks << Further->LoggingLockCount();
        if (Write)
            Write();
        if (Fail)
            throw Exception(QStringLiteral("сбой"));
    }

protected:
    TVariant GetAsVariant() override { return {}; }
    void SetAsVariantValue(const TVariant &) override {}
};

// Sends one key press for each character straight to the control, which needs no focus. The text
// passes through the same handling as typing and marks the bind changed, which setText does not
// do.
void BindsType(QWidget *AControl, const QString &AText)
{
    for (QChar c : AText) {
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
        QApplication::sendEvent(AControl, &press);
    }
}

// Gives the message of a failed check and an empty string for a passed one, so the case tables can
// list both kinds side by side.
QString BindsCheckMessage(TBind *ABind)
{
    try {
        ABind->CheckValue();
    } catch (const Exception &E) {
        return E.Message();
    }
    return {};
}

struct BindsFixture : ::testing::Test {
    FakeDataBase db;
    // The tables are made by member initialisers that use db, so db has to stay declared above
    // them.
    BindsRecordsTable *records =
        db.Add<BindsRecordsTable>(QStringLiteral("Records"), QStringLiteral("R"));
    BindsPricesTable *prices =
        db.Add<BindsPricesTable>(QStringLiteral("Prices"), QStringLiteral("P"));
    TComEdit nameEdit, codeEdit, noteEdit, countEdit, shareEdit, dayEdit;
    QCheckBox flagBox;
    QComboBox kindBox, levelBox;
    TID first;

    void SetUp() override
    {
        // Each reference taken here is given back in TearDown, in the reverse order.
        records->IncRefCount();
        prices->IncRefCount();
        // Fills seven fields of the record and leaves Level, Share, Area, Amount, Hour and Mail
        // empty; some tests count on that emptiness.
        first = AddRecord(records, [&] {
            records->Name->SetValue(QStringLiteral("Дом у моря"));
            records->Code->SetValue(QStringLiteral("A1"));
            records->Note->SetValue(QStringLiteral("Тихо"));
            records->Count->SetValue(7);
            records->Flag->SetValue(true);
            records->Day->SetValueLocal(DateFromQDate(QDate(2024, 3, 5)));
            records->Kind->SetValue(3);
        });
    }
    void TearDown() override
    {
        prices->DecRefCount();
        records->DecRefCount();
    }

    // The edit cycle of the record edit window around ApplyValues.
    void Apply(TBinds &ABinds, bool AAppending)
    {
        records->BeginUpdate();
        if (AAppending) {
            records->Append();
        } else {
            records->Locate(first);
            records->Edit();
        }
        ABinds.ApplyValues(AAppending);
        records->Post();
        records->EndUpdate(false);
    }
    void Show(TBinds &ABinds, bool ACopy = false)
    {
        // Binds read the current record, so the table is moved to it first. Clearing the marks
        // afterwards makes the shown state the starting point for Changed().
        records->Locate(first);
        ABinds.ShowValues(ACopy);
        ABinds.ResetChanged();
    }
};

TEST_F(BindsFixture, ShowsTheRecordAndACopyShowsNewRecordValuesForNoDuplicateFields)
{
    TBinds binds;
    binds.Add(new TStringInEditBind(records->Name, nullptr, &nameEdit, 0));
    binds.Add(new TStringInEditBind(records->Code, nullptr, &codeEdit, 0));
    binds.Add(new TIntegerInEditBind(records->Count, nullptr, &countEdit, 0));
    binds.Add(new TBooleanInCheckBoxBind(records->Flag, nullptr, &flagBox, 0));
    binds.Add(new TDateInEditBind(records->Day, nullptr, &dayEdit, 0));
    binds.Add(new TEnumInComboBoxBind(records->Kind, nullptr, &kindBox, 0));
    Show(binds);
    EXPECT_EQ(nameEdit.text(), QStringLiteral("Дом у моря"));
    EXPECT_EQ(codeEdit.text(), QStringLiteral("A1"));
    EXPECT_EQ(codeEdit.Items(), (QStringList{QStringLiteral("A1"), QStringLiteral("B2")}));
    EXPECT_EQ(countEdit.text(), QStringLiteral("7"));
    EXPECT_TRUE(flagBox.isChecked());
    // 5 March 2024 is shown as day, month and year with leading zeros.
    EXPECT_EQ(dayEdit.text(), QStringLiteral("05.03.2024"));
    EXPECT_EQ(kindBox.currentText(), QStringLiteral("Дом"));
    EXPECT_FALSE(binds.Changed());

    // In a copy the name gets a prefix, the field that forbids duplicates falls back to its
    // default for new records, and an ordinary field such as Count keeps its 7.
    Show(binds, true);
    EXPECT_EQ(nameEdit.text(), QStringLiteral("Копия Дом у моря"));
    EXPECT_EQ(codeEdit.text(), QStringLiteral("НОВЫЙ"));
    EXPECT_EQ(countEdit.text(), QStringLiteral("7"));
}

TEST_F(BindsFixture, AReadOnlyBindIsNeverChecked)
{
    // The field is required and the edit is empty, as nothing has been shown in it, so the check
    // would raise if the bind were not read-only.
    records->Note->DenyWriteAccess();
    TBinds denied;
    denied.Add(new TStringInEditBind(records->Note, nullptr, &noteEdit, 0));
    EXPECT_TRUE(denied.Binds(0)->ReadOnly());
    EXPECT_TRUE(noteEdit.isReadOnly());
    EXPECT_NO_THROW(denied.CheckValues());

    TBinds forced;
    // Read-only outweighs required: the user could not fill in the value, so asking for it would
    // block the record for good.
    forced.Add(new TStringInEditBind(records->Name, nullptr, &nameEdit,
                                     boForceReadOnly | boForceRequired));
    EXPECT_NO_THROW(forced.CheckValues());

    TBinds required;
    // The same field without the read-only option is refused, which proves that the case above
    // passed because of that option.
    required.Add(new TStringInEditBind(records->Name, nullptr, &codeEdit, boForceRequired));
    try {
        required.CheckValues();
        FAIL() << "an empty required value passed";
    } catch (const Exception &E) {
        EXPECT_EQ(E.Message(), QStringLiteral("Значение нужно задать: Наименование"));
    }
}

TEST_F(BindsFixture, AChangedAddressMustBeAnAddressForAMailServer)
{
    // A value stored before is shown and kept as it is.
    EditRecord(records, first, [&] { records->Mail->SetValue(QStringLiteral("old<address>")); });
    TComEdit mailEdit;
    TBinds binds;
    binds.Add(new TStringInEditBind(records->Mail, nullptr, &mailEdit, 0));
    Show(binds);
    // Show has cleared the marks, so the stored text is not checked again although it is no
    // address. Otherwise a record with an old value could not be saved at all.
    EXPECT_NO_THROW(binds.CheckValues());
    // A typed list of addresses passes, an injected one does not.
    for (const QString &good :
         {QStringLiteral("anna@bereg.ru"), QStringLiteral("a@b.ru, c@d.ru; e@f.ru")}) {
        mailEdit.setText(good);
        // setText does not mark a change, and an unchanged address is not checked, so without this
        // line the loop would prove nothing.
        binds.Binds(0)->MarkChanged();
        EXPECT_NO_THROW(binds.CheckValues()) << good.toStdString();
    }
    mailEdit.setText(QStringLiteral("guest@bereg.ru>\r\nRCPT TO:<victim@evil.ru>"));
    binds.Binds(0)->MarkChanged();
    const QString message = BindsCheckMessage(binds.Binds(0));
    // The message opens with the field's caption; its remainder is printed on failure but not
    // compared.
    EXPECT_TRUE(message.startsWith(QStringLiteral("E-mail: недопустимый адрес"))) << message.toStdString();
}

TEST_F(BindsFixture, EditingWritesChangedBindsAndAppendingWritesEveryDataField)
{
    TBinds binds;
    binds.Add(new TStringInEditBind(records->Name, nullptr, &nameEdit, 0));
    binds.Add(new TIntegerInEditBind(records->Count, nullptr, &countEdit, 0));
    Show(binds);
    // Set by the program, not typed: no change to write.
    countEdit.setText(QStringLiteral("9"));
    // Emptied from code first, so the typed letters make up the whole text instead of being added
    // to the shown name.
    nameEdit.setText(QString());
    BindsType(&nameEdit, QStringLiteral("Вилла"));
    EXPECT_TRUE(binds.Changed());
    EXPECT_TRUE(binds.Binds(0)->Changed());
    EXPECT_FALSE(binds.Binds(1)->Changed());
    Apply(binds, false);
    ASSERT_TRUE(records->Locate(first));
    EXPECT_EQ(records->Name->Value(), QStringLiteral("Вилла"));
    // The edit shows 9, but the bind was not marked changed, so editing leaves the stored 7 alone.
    EXPECT_EQ(records->Count->Value(), 7);

    binds.ResetChanged();
    // All marks are cleared, yet both values reach the new record: it has nothing stored to keep,
    // so the marks do not matter when appending.
    Apply(binds, true);
    EXPECT_EQ(records->RecordCount(), 2);
    EXPECT_EQ(records->Name->Value(), QStringLiteral("Вилла"));
    EXPECT_EQ(records->Count->Value(), 9);
}

TEST_F(BindsFixture, TwoBindsOfOneFurtherTableLockItOnceWithOneSummaryEntry)
{
    // The widgets are declared before the set, so the binds are gone before their controls are.
    QWidget a, b;
    TBinds binds;
    auto *first = binds.Add(new BindsFurtherTableBind(records->Name, &a, prices));
    auto *second = binds.Add(new BindsFurtherTableBind(records->Code, &b, prices));
    // Drops the entries made while the record was set up.
    db.Log.clear();
    Apply(binds, true);
    // A list with a single 1 says two things: the bind was applied once, and the table was locked
    // once at that moment. A lock for each bind would give 2.
    EXPECT_EQ(first->UpdateLocks, QList<int>{1});
    EXPECT_EQ(second->UpdateLocks, QList<int>{1});
    EXPECT_EQ(second->LoggingLocks, QList<int>{1});
    EXPECT_EQ(prices->UpdateLockCount(), 0);
    EXPECT_EQ(prices->LoggingLockCount(), 0);
    QList<LoggedAction> pricesLog;
    // The new record may log an entry of its own, so the entries of the further table are picked
    // out by name.
    for (const LoggedAction &e : std::as_const(db.Log))
        if (e.Table == QStringLiteral("Prices"))
            pricesLog << e;
    ASSERT_EQ(pricesLog.size(), 1);
    EXPECT_EQ(pricesLog[0].Action, LogActionEdited);
    // The entry stands for the table as a whole, so it names no record and gives no details.
    EXPECT_TRUE(pricesLog[0].Record.isEmpty());
    EXPECT_TRUE(pricesLog[0].Details.isEmpty());

    // A failing write still unlocks and logs, then passes on.
    second->Fail = true;
    db.Log.clear();
    // The edit cycle is written out here because Apply would be left by the exception before Post
    // and EndUpdate, and the records table would stay locked.
    records->BeginUpdate();
    records->Append();
    EXPECT_THROW(binds.ApplyValues(true), Exception);
    records->Cancel();
    records->EndUpdate(false);
    EXPECT_EQ(prices->UpdateLockCount(), 0);
    EXPECT_EQ(prices->LoggingLockCount(), 0);
    // The cancelled record logs nothing, so the one entry left is the summary of the further
    // table, written in spite of the failure.
    EXPECT_EQ(db.Log.size(), 1);
}

// A table whose unlock raises (a listener of its changes fails) leaves no
// other table locked: every lock goes, and the failure passes on.
TEST_F(BindsFixture, AnUnlockThatRaisesLeavesNoTableLocked)
{
    // A second further table, so that two are locked when the unlocking of one of them fails.
    auto *other = db.Add<BindsPricesTable>(QStringLiteral("Others"), QStringLiteral("O"));
    other->IncRefCount();
    const TID row = AddRecord(other, [&] { other->Name->SetValue(QStringLiteral("Старое")); });
    // Lets the listener raise once. It is disarmed before the throw, so notifications that come
    // while the locks are being released do not raise again.
    bool armed = true;
    const TItfNotifyEvent failing = TItfNotifyEvent::Make(
        this, 1, [&](TItfObject *, NativeInt ANotify, NativeInt AChanges, NativeInt) {
            constexpr int data = etcRecordCount | etcCurrentRecordData | etcData;
            // A notification may carry several kinds of change as bits; the listener reacts when
            // at least one of them concerns the data, and lets the others pass.
            if (armed && ANotify == TlmTableNotifyChanges && (AChanges & data)) {
                armed = false;
                throw Exception(QStringLiteral("сбой слушателя"));
            }
        });
    other->RegisterListener(failing);
    QWidget a, b;
    TBinds binds;
    binds.Add(new BindsFurtherTableBind(records->Name, &a, prices));
    auto *writing = binds.Add(new BindsFurtherTableBind(records->Code, &b, other));
    // The write happens while the table is under its update lock, so the listener hears of it when
    // the lock is released and its exception comes out of the unlock.
    writing->Write = [&] {
        other->Locate(row);
        other->Edit();
        other->Name->SetValue(QStringLiteral("Новое"));
        other->Post();
    };
    records->BeginUpdate();
    records->Append();
    EXPECT_THROW(binds.ApplyValues(true), Exception);
    // The exception passed through ApplyValues with the record still being appended, so the test
    // has to cancel it and end the update itself.
    records->Cancel();
    records->EndUpdate(false);
    // Both tables are looked at: the one whose unlock raised and the one that had nothing to do
    // with the failure.
    for (TTlmTable *table : {static_cast<TTlmTable *>(prices), static_cast<TTlmTable *>(other)}) {
        EXPECT_EQ(table->UpdateLockCount(), 0) << table->TableName().toStdString();
        EXPECT_EQ(table->LoggingLockCount(), 0) << table->TableName().toStdString();
    }
    // The listener refers to locals of this test, so it is taken off before they go out of scope
    // and before the table is given up.
    other->UnregisterListener(failing);
    other->DecRefCount();
}

TEST_F(BindsFixture, FreedBindsLeaveTheirControls)
{
    TBinds binds;
    binds.Add(new TStringInEditBind(records->Name, nullptr, &nameEdit, 0));
    // A bind hangs an object of its own on the control, seen here as a child. Clear has to take it
    // away, hence the smaller number below.
    const int children = int(nameEdit.children().size());
    binds.Clear();
    EXPECT_EQ(binds.Count(), 0);
    EXPECT_LT(int(nameEdit.children().size()), children);
    // Typing after Clear would reach a freed bind if anything of it still listened to the edit;
    // now the keys end up as plain text.
    BindsType(&nameEdit, QStringLiteral("ab"));
    EXPECT_EQ(nameEdit.text(), QStringLiteral("ab"));
    EXPECT_FALSE(binds.Changed());
}

TEST_F(BindsFixture, IntegerChecksGiveTheExactMessages)
{
    // The binds stand alone here, without a set, because CheckValue and AsVariant work on the
    // control's text and need no edited record.
    TIntegerInEditBind count(records->Count, nullptr, &countEdit, 0);
    TPercentInEditBind share(records->Share, nullptr, &shareEdit, 0);
    // Both limits of Count are tried just outside, and the upper one also exactly. An empty text
    // passes because Count is not required, and Share has no upper limit that would stop 5000.
    const struct {
        TBind *Bind;
        TComEdit *Edit;
        QString Text, Message;
    } cases[] = {
        {&count, &countEdit, QStringLiteral("0"),
         QStringLiteral("Значение \"Количество\" должно быть не меньше 1")},
        {&count, &countEdit, QStringLiteral("1001"),
         QStringLiteral("Значение \"Количество\" должно быть не больше 1 000")},
        {&count, &countEdit, QStringLiteral("7x"),
         QStringLiteral("Не удается преобразовать текст \"7x\" в целое число")},
        {&count, &countEdit, QStringLiteral("1000"), QString()},
        {&count, &countEdit, QString(), QString()},
        {&share, &shareEdit, QStringLiteral("5000"), QString()},
        {&share, &shareEdit, QStringLiteral("пять"),
         QStringLiteral("Не удается преобразовать текст \"пять\" в целое число")},
    };
    for (const auto &c : cases) {
        c.Edit->setText(c.Text);
        EXPECT_EQ(BindsCheckMessage(c.Bind), c.Message) << c.Text.toStdString();
    }
    // The last case for this edit left it empty, and an empty number is null, not 0.
    EXPECT_TRUE(count.AsVariant().IsNull());
    countEdit.setText(QStringLiteral("12"));
    EXPECT_EQ(count.AsVariant().ToInteger(), 12);
}

TEST_F(BindsFixture, ARequiredEnumerationShowsAndWritesItsFirstActiveItem)
{
    records->BeginUpdate();
    records->Locate(first);
    records->Edit();
    // SetUp stored 3, so the field is emptied to get a record without a value in a required field.
    records->Kind->Clear();
    records->Post();
    records->EndUpdate(false);

    TBinds binds;
    auto *kind = binds.Add(new TEnumInComboBoxBind(records->Kind, nullptr, &kindBox, 0));
    auto *level = binds.Add(new TEnumInComboBoxBind(records->Level, nullptr, &levelBox, 0));
    EXPECT_EQ(kindBox.count(), 2); // the inactive item left out, no empty item
    ASSERT_EQ(levelBox.count(), 3); // an empty item, the union left out
    EXPECT_EQ(levelBox.itemText(0), QString());
    // Index 2 holds the third item of the enumeration, because the empty entry at the front takes
    // the place of the skipped union.
    EXPECT_EQ(levelBox.itemText(2), QStringLiteral("Высокий"));
    Show(binds);
    EXPECT_EQ(kindBox.currentText(), QStringLiteral("Квартира"));
    EXPECT_EQ(kind->AsVariant().ToInteger(), 2);
    EXPECT_TRUE(level->AsVariant().IsNull());
    EXPECT_NO_THROW(binds.CheckValues());
    // Nobody touched the box, and still the shown "Квартира" has to be written, or the screen
    // would promise a value that the record lacks. Level is not required and stays null.
    Apply(binds, false);
    ASSERT_TRUE(records->Locate(first));
    EXPECT_EQ(records->Kind->Value(), 2);
    EXPECT_TRUE(records->Level->IsNull());

    // With no item chosen a required bind has nothing to write, so the check refuses it.
    kindBox.setCurrentIndex(-1);
    EXPECT_EQ(BindsCheckMessage(kind), QStringLiteral("Значение нужно задать: Вид"));
}

TEST_F(BindsFixture, ADateEditShowingOnlyTheMaskIsEmpty)
{
    TDateInEditBind day(records->Day, nullptr, &dayEdit, 0);
    // Put on another edit, so that the optional and the required bind of the same field do not
    // share a control.
    TDateInEditBind required(records->Day, nullptr, &codeEdit, boForceRequired);
    EXPECT_FALSE(dayEdit.EditMask().isEmpty());
    // The mask puts its own characters into the edit, so "empty" cannot be told by an empty text;
    // the bind has to see that no date was typed.
    EXPECT_TRUE(day.AsVariant().IsNull());
    EXPECT_EQ(BindsCheckMessage(&day), QString());
    EXPECT_EQ(BindsCheckMessage(&required), QStringLiteral("Значение нужно задать: День"));

    // The text fits the mask, but February has no 31st, so it is the conversion that refuses it.
    dayEdit.setText(QStringLiteral("31.02.2024"));
    EXPECT_EQ(BindsCheckMessage(&day),
              QStringLiteral("Не удается преобразовать текст \"31.02.2024\" в дату"));

    records->BeginUpdate();
    records->Locate(first);
    records->Edit();
    dayEdit.setText(QStringLiteral("01.12.2025"));
    // ApplyValue writes straight into the current record, which is why the table was put into edit
    // state by hand above.
    day.ApplyValue();
    EXPECT_EQ(records->Day->ValueLocal(), DateFromQDate(QDate(2025, 12, 1)));
    // A cleared edit writes null, so the date stored a moment ago does not survive.
    dayEdit.clear();
    day.ApplyValue();
    EXPECT_TRUE(records->Day->IsNull());
    records->Post();
    records->EndUpdate(false);
}

TEST_F(BindsFixture, NumberAndTimeChecksGiveTheConversionMessages)
{
    TComEdit areaEdit, amountEdit, hourEdit;
    TFloatInEditBind area(records->Area, nullptr, &areaEdit, 0);
    TCurrencyInEditBind amount(records->Amount, nullptr, &amountEdit, 0);
    TTimeInEditBind hour(records->Hour, nullptr, &hourEdit, 0);
    TTimeInEditBind requiredHour(records->Hour, nullptr, &shareEdit, boForceRequired);
    // Both the point and the comma are taken as the decimal sign, and an amount may have its
    // thousands spaced. An empty time is refused for the required bind alone.
    const struct {
        TBind *Bind;
        TComEdit *Edit;
        QString Text, Message;
    } cases[] = {
        {&area, &areaEdit, QStringLiteral("2.5"), QString()},
        {&area, &areaEdit, QStringLiteral("2,5"), QString()},
        {&area, &areaEdit, QStringLiteral("два"),
         QStringLiteral("Не удается преобразовать текст \"два\" в число")},
        {&amount, &amountEdit, QStringLiteral("1 200,50"), QString()},
        {&amount, &amountEdit, QStringLiteral("12р"),
         QStringLiteral("Не удается преобразовать текст \"12р\" в денежное значение")},
        {&hour, &hourEdit, QStringLiteral("25:00"),
         QStringLiteral("Некорректный ввод времени: \"25:00\"")},
        {&hour, &hourEdit, QString(), QString()},
        {&requiredHour, &shareEdit, QString(), QStringLiteral("Значение нужно задать: Время")},
        {&hour, &hourEdit, QStringLiteral("09:30"), QString()},
    };
    // The cases leave their texts in the edits: hourEdit ends with 09:30 and amountEdit with a
    // text that is no amount. The steps below build on that, so the order of the rows matters.
    for (const auto &c : cases) {
        c.Edit->setText(c.Text);
        EXPECT_EQ(BindsCheckMessage(c.Bind), c.Message) << c.Text.toStdString();
    }
    EXPECT_FALSE(hourEdit.EditMask().isEmpty());
    EXPECT_EQ(hourEdit.Items().size(), 24);

    areaEdit.setText(QStringLiteral("2,5"));
    EXPECT_DOUBLE_EQ(area.AsVariant().ToFloat(), 2.5);
    records->BeginUpdate();
    records->Locate(first);
    records->Edit();
    area.ApplyValue();
    // Writes the 09:30 left by the last case; the end of the test reads it back.
    hour.ApplyValue();
    // The bad amount text has to go before ApplyValue, and the empty edit also shows that no
    // amount is stored as null.
    amountEdit.clear();
    amount.ApplyValue();
    records->Post();
    records->EndUpdate(false);
    ASSERT_TRUE(records->Locate(first));
    EXPECT_DOUBLE_EQ(records->Area->Value(), 2.5);
    EXPECT_TRUE(records->Amount->IsNull());
    // Empties the control alone; the record keeps its time. ShowValue then brings 09:30 back,
    // which proves that the time had really been stored.
    hour.SetAsVariant(TVariant());
    EXPECT_TRUE(hour.AsVariant().IsNull());
    hour.ShowValue(false);
    EXPECT_EQ(hourEdit.text(), QStringLiteral("09:30"));
}

TEST_F(BindsFixture, WordsFirstCapsTurnsInitialsTypedAtTheEnd)
{
    TStringInEditBind note(records->Note, nullptr, &noteEdit, 0);
    // Typed in small letters at the end of the text, so the first letter and the one after the
    // space are turned into capitals on the way in.
    BindsType(&noteEdit, QStringLiteral("иван петров"));
    EXPECT_EQ(noteEdit.text(), QStringLiteral("Иван Петров"));
    EXPECT_TRUE(note.Changed());
    // Position 5 is behind "Иван " (four letters and a space), at the start of the second word. A
    // letter typed there is left small, because the rule works at the end of the text and does not
    // touch insertions.
    noteEdit.setCursorPosition(5);
    BindsType(&noteEdit, QStringLiteral("а"));
    EXPECT_EQ(noteEdit.text(), QStringLiteral("Иван аПетров"));
}

TEST_F(BindsFixture, ACheckBoxClickMarksChangedAndIsWritten)
{
    TBinds binds;
    binds.Add(new TBooleanInCheckBoxBind(records->Flag, nullptr, &flagBox, 0));
    Show(binds);
    // click() behaves like the user's own click, so the bind is marked without help. The record
    // was stored with the flag set, hence the false expected after writing.
    flagBox.click();
    EXPECT_TRUE(binds.Changed());
    Apply(binds, false);
    ASSERT_TRUE(records->Locate(first));
    EXPECT_FALSE(records->Flag->Value());
}

} // namespace
