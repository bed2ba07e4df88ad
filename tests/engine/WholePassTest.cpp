// The typed whole-pass readers against the current-record protocol: a table
// with a field of every stored kind, read in memory and again after it was
// saved to period files and loaded back (blocks decoded side by side on the
// thread pool).
#include "DataBaseTestTables.h"

#include "../common/TestFolder.h"
#include "engine/fields/unTlmBlobFields.h"
#include "engine/fields/unTlmFieldDeferred.h"
#include "engine/storage/unColumns.h"

#include <QDir>
#include <QHash>
#include <QSet>

#include <gtest/gtest.h>

#include <random>
#include <string_view>

namespace
{

class AllKindsTestTable : public TTlmTable
{
public:
    TTlmStringField *Text = nullptr, *Shared = nullptr, *Short = nullptr;
    TTlmMemoField *Memo = nullptr;
    TTlmPhoneField *Phone = nullptr;
    TTlmCommaSeparatedStringField *Words = nullptr;
    TTlmTableNameField *TableName = nullptr;
    TTlmRefField *Ref = nullptr;
    TTlmRefsField *Refs = nullptr;
    TTlmIntegerField *Count = nullptr;
    TTlmPercentField *Percent = nullptr;
    TTlmColorField *Color = nullptr;
    TTlmEnumField *Kind = nullptr;
    TTlmFloatField *Rate = nullptr;
    TTlmCurrencyField *Sum = nullptr;
    TTlmDateField *Day = nullptr;
    TTlmTimeField *Hour = nullptr;
    TTlmBooleanField *Flag = nullptr;
    TTlmCustomBlobField *Bytes = nullptr;

    TDateTime CurrentDataFileDate() override { return Day->Value(); }

protected:
    void CreateFields() override
    {
        Text = AddStringField(QStringLiteral("Text"), QStringLiteral("Текст"));
        Shared = AddStringField(QStringLiteral("Shared"), QStringLiteral("Общий"),
                                {foDuplicatedValues, foNoCaseSensitive});
        Short = AddStringField(QStringLiteral("Short"), QStringLiteral("Короткий"));
        Short->SetMaxLength(3);
        Memo = AddMemoField(QStringLiteral("Memo"), QStringLiteral("Заметка"));
        Phone = AddPhoneField(QStringLiteral("Phone"), QStringLiteral("Телефон"));
        Words = AddCommaSeparatedStringField(QStringLiteral("Words"), QStringLiteral("Слова"));
        TableName = AddTableNameField(QStringLiteral("TableName"), QStringLiteral("Таблица"), {},
                                      nullptr);
        Ref = AddRefField(QStringLiteral("RefID"), QStringLiteral("Ссылка"), nullptr);
        Refs = AddRefsField(QStringLiteral("RefIDs"), QStringLiteral("Ссылки"), nullptr);
        Count = AddIntegerField(QStringLiteral("Count"), QStringLiteral("Число"), {}, -1000, 1000);
        Percent = AddPercentField(QStringLiteral("Percent"), QStringLiteral("Процент"));
        Color = AddColorField(QStringLiteral("Color"), QStringLiteral("Цвет"));
        Kind = AddEnumField(QStringLiteral("Kind"), QStringLiteral("Вид"));
        Rate = AddFloatField(QStringLiteral("Rate"), QStringLiteral("Курс"));
        Sum = AddCurrencyField(QStringLiteral("Sum"), QStringLiteral("Сумма"));
        Day = AddDateField(QStringLiteral("Day"), QStringLiteral("День"));
        Hour = AddTimeField(QStringLiteral("Hour"), QStringLiteral("Час"));
        Flag = AddBooleanField(QStringLiteral("Flag"), QStringLiteral("Флаг"));
        Bytes = new TTlmCustomBlobField(this, QStringLiteral("Bytes"), QStringLiteral("Байты"), {});
    }
};

const TTlmTableDescriptors &AllKindsDescriptors()
{
    static TTlmTableDescriptors descriptors;
    if (descriptors.Count() == 0)
        descriptors.Add(nullptr, TableCreatorOf<AllKindsTestTable>(), {}, QStringLiteral("Kinds"),
                        QStringLiteral("K"));
    return descriptors;
}

std::unique_ptr<TTlmDataBase> OpenKinds(const QString &AFolder)
{
    auto db = std::make_unique<TTlmDataBase>(AFolder, QStringLiteral("Data"), nullptr,
                                             &AllKindsDescriptors(), 0, QStringLiteral("TESTDB"));
    db->SetBackupTransactions(false);
    db->SetBackupDataFiles(false);
    return db;
}

AllKindsTestTable *Kinds(TTlmDataBase &ADb)
{
    return static_cast<AllKindsTestTable *>(ADb.TableByName(QStringLiteral("Kinds"), false));
}

constexpr int WholePassRecords = 600;

// Record i: every kind with a value of its own, empty or null every few
// records, texts repeated, Latin-1 and Cyrillic.
void FillKinds(TTlmDataBase &ADb, AllKindsTestTable *t)
{
    const QString cyrillic = QStringLiteral("Ёлка №");
    ADb.BeginTransaction(etpNormal);
    t->BeginUpdate();
    for (int i = 0; i < WholePassRecords; ++i) {
        t->Append();
        if (i % 5 != 0)
            t->Text->SetValue((i % 2 ? cyrillic : QStringLiteral("Guest ")) + QString::number(i));
        if (i % 4 != 1)
            t->Shared->SetValue(QStringLiteral("Источник %1").arg(i % 7));
        t->Short->SetValue(QStringLiteral("abcdef").left(i % 6));
        if (i % 3 == 0)
            t->Memo->SetValue(QStringLiteral("Строка\nвторая ") + QString::number(i));
        if (i % 6 != 2)
            t->Phone->SetValue(QStringLiteral("+7 900 %1").arg(i % 50));
        if (i % 2)
            t->Words->SetValue({QStringLiteral("a"), QStringLiteral("b, c"), QString::number(i)});
        if (i % 9 == 0)
            t->TableName->SetValue(QStringLiteral("Orders"));
        if (i % 3 != 2)
            t->Ref->SetAsVariant(TVariant(QStringLiteral("R%1").arg(i % 40)));
        if (i % 4 == 0)
            t->Refs->SetValue({QStringLiteral("A%1").arg(i), QStringLiteral("B")});
        if (i % 7 != 3)
            t->Count->SetValue(i % 11 - 5);
        if (i % 2 == 0)
            t->Percent->SetValue(i % 100);
        if (i % 5 == 1)
            t->Color->SetValue(0x10203 * (i % 9));
        if (i % 3 == 1)
            t->Kind->SetValue(i % 4);
        if (i % 8 != 0)
            t->Rate->SetValue(i % 2 ? i / 4.0 : double(i));
        if (i % 6 != 0)
            t->Sum->SetValue(TMoney::FromRaw(qint64(i) * 12345));
        // Two yearly files and the open one (records without a date).
        if (i % 10 != 9)
            t->Day->SetValue(EncodeDate(2024 + i % 2, 1 + i % 12, 1 + i % 28));
        if (i % 4 != 3)
            t->Hour->SetValue(EncodeTime(i % 24, i % 60)); // kept to the minute
        t->Flag->SetValue(i % 3 == 0);
        if (i % 10 == 0)
            t->Bytes->SetAsStream(QByteArray::number(i) + '\0' + "x");
        t->Post();
    }
    t->EndUpdate();
    ADb.EndTransaction();
}

// The current record's text as its kind keeps it.
QString ProtocolText(TTlmCustomStringBasedField *AField)
{
    if (auto *text = dynamic_cast<TTlmCustomStringField *>(AField))
        return text->Value();
    if (auto *words = dynamic_cast<TTlmCommaSeparatedStringField *>(AField))
        return words->ValueStr();
    if (auto *refs = dynamic_cast<TTlmRefsField *>(AField))
        return refs->ValueStr();
    return VarToText(AField->AsVariant());
}

template <class F> void ExpectNullableSame(F *AField, qint32 ARow, int *AChecked)
{
    const bool has = !AField->IsNull();
    EXPECT_EQ(AField->HasValueAt(ARow), has) << AField->FieldName().toStdString() << ' ' << ARow;
    EXPECT_EQ(AField->ValueAt(ARow), AField->Value())
        << AField->FieldName().toStdString() << ' ' << ARow;
    ++*AChecked;
}

// Every field of every record: the typed reader gives what the record
// protocol gives. Returns how many values were compared per kind family.
int ExpectSameThroughBothPaths(AllKindsTestTable *t)
{
    TTlmFieldDynArray fields;
    for (int f = 0; f < t->DataFieldCount(); ++f)
        fields.append(t->DataFields(f));
    TTlmField::PrepareWholePass(fields);
    for (TTlmField *field : fields)
        EXPECT_EQ(field->DeferredData(), nullptr) << field->FieldName().toStdString();
    int checked = 0;
    const qint32 count = t->DataTable()->RecordCount();
    t->BeginRead();
    for (qint32 row = 0; row < count; ++row) {
        t->SetCurrentRecordIndex(row);
        for (TTlmField *field : fields) {
            if (auto *id = dynamic_cast<TTlmIDField *>(field)) {
                EXPECT_EQ(id->IDAt(row), id->Value());
                ++checked;
            } else if (auto *text = dynamic_cast<TTlmCustomStringBasedField *>(field)) {
                EXPECT_EQ(text->TextAt(row), ProtocolText(text))
                    << field->FieldName().toStdString() << ' ' << row;
                EXPECT_EQ(text->IsEmptyAt(row), field->IsNull());
                ++checked;
            } else if (auto *flag = dynamic_cast<TTlmBooleanField *>(field)) {
                EXPECT_EQ(flag->ValueAt(row), flag->Value()) << row;
                ++checked;
            } else if (auto *number = dynamic_cast<TTlmCustomIntegerField *>(field)) {
                ExpectNullableSame(number, row, &checked);
            } else if (auto *rate = dynamic_cast<TTlmCustomFloatField *>(field)) {
                ExpectNullableSame(rate, row, &checked);
            } else if (auto *sum = dynamic_cast<TTlmCurrencyField *>(field)) {
                ExpectNullableSame(sum, row, &checked);
            } else if (auto *day = dynamic_cast<TTlmDateField *>(field)) {
                ExpectNullableSame(day, row, &checked);
            } else if (auto *hour = dynamic_cast<TTlmTimeField *>(field)) {
                ExpectNullableSame(hour, row, &checked);
            } else if (auto *blob = dynamic_cast<TTlmCustomBlobField *>(field)) {
                EXPECT_EQ(blob->StreamAt(row), blob->AsStream()) << row;
                ++checked;
            } else {
                ADD_FAILURE() << "no typed reader for " << field->FieldName().toStdString();
            }
        }
    }
    t->EndRead();
    return checked;
}

// Saves the table to the files of 2024, 2025 and the open period, closes
// the database and drops its transactions, as a compaction does after
// saving; then opens it again from the files alone, the table in use.
std::unique_ptr<TTlmDataBase> ReopenFromYears(std::unique_ptr<TTlmDataBase> ADb,
                                              const QString &AFolder)
{
    AllKindsTestTable *saved = Kinds(*ADb);
    TTlmTableStorage *storage = ADb->Storage(saved);
    for (int year = 0; year < 3; ++year) {
        const TDateTime from = year == 0 ? 0 : EncodeDate(2023 + year, 1, 1);
        const TDateTime to = year == 2 ? 0 : EncodeDate(2024 + year, 1, 1) - 1;
        storage->SaveToFile(storage->DataFiles()->GenerateFileName(from), {from, to});
    }
    saved->DecRefCount();
    ADb.reset();
    QDir data(AFolder + QStringLiteral("/Data"));
    for (const QString &name : data.entryList({QStringLiteral("*.ts")}, QDir::Files))
        data.remove(name);
    auto db = OpenKinds(AFolder);
    UseTable(*db, Kinds(*db));
    return db;
}

} // namespace

TEST(WholePassTest, TypedReadersGiveWhatTheRecordProtocolGives)
{
    TestFolder folder;
    QDir().mkpath(folder.path() + QStringLiteral("/Data"));
    auto db = OpenKinds(folder.path());
    AllKindsTestTable *t = Kinds(*db);
    UseTable(*db, t);
    FillKinds(*db, t);
    const QStringList before = DumpTable(t);
    EXPECT_EQ(ExpectSameThroughBothPaths(t), WholePassRecords * t->DataFieldCount());

    db = ReopenFromYears(std::move(db), folder.path());
    t = Kinds(*db);
    ASSERT_EQ(t->DataTable()->RecordCount(), WholePassRecords);
    ASSERT_NE(t->Text->DeferredData(), nullptr);
    EXPECT_EQ(t->Text->DeferredData()->Count(), 2); // one block per file with records
    EXPECT_EQ(ExpectSameThroughBothPaths(t), WholePassRecords * t->DataFieldCount());
    const QStringList after = DumpTable(t);
    ASSERT_EQ(after.size(), before.size());
    for (qsizetype i = 0; i < after.size(); ++i)
        ASSERT_EQ(after[i].toStdString(), before[i].toStdString()) << i;
    t->DecRefCount();
}

// Texts replaced again and again leave the column's store small, and every
// record keeps its own text.
TEST(WholePassTest, ReplacedTextsDoNotPileUp)
{
    TTable table;
    table.AddRecords(100);
    TStringColumn *column = table.AddStringColumn();
    for (int round = 0; round < 200; ++round)
        for (int i = 0; i < 100; ++i)
            column->SetValues(i, QStringLiteral("текст %1 %2").arg(i).arg(round));
    EXPECT_LT(column->EntryCount(), 100u + 4096u * 2);
    for (int i = 0; i < 100; ++i)
        EXPECT_EQ(column->Values(i), QStringLiteral("текст %1 199").arg(i));
    column->SetValues(5, QString());
    table.DeleteRecord(0);
    EXPECT_TRUE(column->Values(4).isEmpty());
    EXPECT_EQ(column->Values(0), QStringLiteral("текст 1 199"));
    EXPECT_EQ(column->IndexOf(QStringLiteral("ТЕКСТ 7 199"), 0), -1);
    column->SetCaseSensitive(false);
    EXPECT_EQ(column->IndexOf(QStringLiteral("ТЕКСТ 7 199"), 0), 6);
}

// A column whose records repeat few texts hands out shared copies after a
// load; every value stays what was stored through edits, new texts,
// deletions that rebuild the store, and clearing.
TEST(WholePassTest, SharedTextsFollowEveryChange)
{
    TTable table;
    const int count = 600;
    table.AddRecords(count);
    TStringColumn *column = table.AddStringColumn();
    std::vector<QString> model(count);
    const QString texts[] = {QStringLiteral("Сайт"), QStringLiteral("Booking"), QString(),
                             QStringLiteral("агент ёж"), QStringLiteral("Z")};
    for (int i = 0; i < count; ++i) {
        model[size_t(i)] = texts[i % 5];
        column->SetValues(i, model[size_t(i)]);
    }
    auto expectModel = [&](const char *AStep) {
        ASSERT_EQ(column->Count(), qint32(model.size())) << AStep;
        for (qint32 i = 0; i < column->Count(); ++i)
            ASSERT_EQ(column->Values(i), model[size_t(i)]) << AStep << " " << i;
    };
    column->ShareRepeatedTexts();
    column->ShareRepeatedTexts(); // again: nothing changes
    expectModel("shared");
    // A text handed out outlives the column's store and behaves as any
    // other: terminated, and its own when changed.
    QString kept = column->Values(3);
    for (int i = 0; i < count; i += 7) {
        model[size_t(i)] = i % 2 ? QStringLiteral("новый %1").arg(i) : texts[(i + 1) % 5];
        column->SetValues(i, model[size_t(i)]);
    }
    expectModel("edited");
    column->ShareRepeatedTexts();
    expectModel("shared again");
    // Enough dropped texts rebuild the store under new entry numbers.
    for (int round = 0; round < 40; ++round)
        for (int i = 0; i < count; i += 3) {
            model[size_t(i)] = QStringLiteral("круг %1 %2").arg(round).arg(i);
            column->SetValues(i, model[size_t(i)]);
        }
    expectModel("rebuilt");
    table.DeleteRecords(10, 300);
    model.erase(model.begin() + 10, model.begin() + 310);
    expectModel("deleted");
    table.ClearRecords();
    table.AddRecords(3);
    model.assign(3, QString());
    column->ShareRepeatedTexts();
    expectModel("cleared");
    EXPECT_EQ(std::u16string_view(reinterpret_cast<const char16_t *>(kept.utf16())),
              u"агент ёж");
    QString changed = kept;
    changed += u'!';
    EXPECT_EQ(changed, QStringLiteral("агент ёж!"));
    EXPECT_EQ(kept, texts[3]);
}

// Identifiers, stored rather than compressed when random, are inflated
// straight into their column's text store and entered from there; a block
// that cannot be entered in one run (identifiers with a Cyrillic letter,
// which the store keeps in twice their bytes, first in their files) is
// moved out first. Whatever the block, every record loads its own
// identifier, found again by it, with its own values.
TEST(WholePassTest, IdentifiersLoadStraightIntoTheirStore)
{
    struct TCase {
        const char *Name;
        int Cyrillic; // the first records whose identifiers have a Cyrillic letter
        bool VariedLengths;
    };
    const TCase cases[] = {
        {"random ASCII identifiers", 0, false},
        {"Cyrillic letters first in the dated files", 40, false},
        {"identifiers of many lengths", 0, true},
    };
    // Enough records for blocks of identifiers that are stored as they are.
    constexpr int Records = 9000;
    static const char Letters[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Name);
        TestFolder folder;
        QDir().mkpath(folder.path() + QStringLiteral("/Data"));
        std::mt19937 random(77);
        QHash<QString, TDateTime> days;
        auto db = OpenKinds(folder.path());
        AllKindsTestTable *t = Kinds(*db);
        UseTable(*db, t);
        {
            db->BeginTransaction(etpNormal);
            t->BeginUpdate();
            for (int i = 0; i < Records; ++i) {
                QString id(c.VariedLengths ? 1 + int(random() % 40) : 22, QLatin1Char('0'));
                for (qsizetype k = 0; k < id.size(); ++k)
                    id[k] = QLatin1Char(Letters[random() % 62]);
                if (i < c.Cyrillic)
                    id[0] = QChar(u'Ж');
                id += QString::number(i, 36); // never twice
                t->AppendWithID(id);
                const TDateTime day = i % 10 == 9 ? 0 : EncodeDate(2024 + i % 2, 1 + i % 12, 1);
                if (day != 0)
                    t->Day->SetValue(day);
                t->Count->SetValue(i % 1000);
                t->Post();
                days.insert(id, day);
            }
            t->EndUpdate();
            db->EndTransaction();
        }
        db = ReopenFromYears(std::move(db), folder.path());
        t = Kinds(*db);
        ASSERT_EQ(t->DataTable()->RecordCount(), Records);
        TTlmField::PrepareWholePass({t->ID(), t->Day, t->Count});
        QSet<QString> seen;
        t->BeginRead();
        for (qint32 row = 0; row < Records; ++row) {
            const QString id = t->ID()->IDAt(row);
            ASSERT_TRUE(days.contains(id)) << row << ' ' << id.toStdString();
            ASSERT_FALSE(seen.contains(id)) << row;
            seen.insert(id);
            t->SetCurrentRecordIndex(row);
            ASSERT_EQ(t->ID()->Value(), id) << row;
            ASSERT_EQ(t->Day->HasValueAt(row), days.value(id) != 0) << row;
            if (days.value(id) != 0) {
                ASSERT_EQ(t->Day->ValueAt(row), days.value(id)) << row;
            }
        }
        t->EndRead();
        for (auto it = days.cbegin(); it != days.cend(); ++it) {
            ASSERT_TRUE(t->Locate(it.key())) << it.key().toStdString();
            ASSERT_EQ(t->ID()->Value(), it.key());
        }
        t->DecRefCount();
    }
}
