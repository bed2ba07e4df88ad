// The import wizard's parsing, remarks, sample file and copying, without its
// window.
#include "../engine/TlmTableFixture.h"
#include "base/net/cuDateTimeObject.h"
#include "base/process/cuExceptions.h"
#include "base/values/cuPeriods.h"
#include "engine/fields/unTlmNumberFields.h"
#include "engine/fields/unTlmStringFields.h"
#include "forms/pickers/unImportFormRules.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Runs the import helpers on two tables of one class: dest, which belongs to the fake database,
// and temp, an independent table the fixture builds for each test. Parse turns text lines into
// records of temp and gathers remarks and questions in the fixture; ImportDefaultAddRecords then
// copies temp into dest. The sample file and the description are built from the fields of dest
// alone. The clock set up here stands still at 10 May 2024, so whether a record's period has ended
// does not depend on the day the tests run.
TDateTime ImpTestClock()
{
    // The fraction of a TDateTime is the part of the day gone by, so 0.5 means noon.
    return EncodeDate(2024, 5, 10) + 0.5;
}

// The field order made here is relied on: the sample file test compares the first six captions in
// the order of creation. City is required and Hidden has foHidden, so the tests cover a column
// that must be present and one that may not be matched.
class ImpTestClients : public TTlmTable
{
public:
    TTlmStringField *City = nullptr;
    TTlmPhoneField *Phone = nullptr;
    TTlmDateField *Birthday = nullptr;
    TTlmEnumField *Sex = nullptr;
    TTlmIntegerField *Visits = nullptr;
    TTlmStringField *Hidden = nullptr;
    // A post of a record with this name fails (a copy that breaks halfway).
    QString FailOnName;

protected:
    void CreateFields() override
    {
        AddNameField();
        // foRequired has three effects in the tests: a remark for an empty value, a refused file
        // when the column is missing, and a mention in the description text.
        City = AddStringField(QStringLiteral("City"), QStringLiteral("Город"), {foRequired});
        Phone = AddPhoneField(QStringLiteral("Phone"), QStringLiteral("Телефон"));
        Birthday = AddDateField(QStringLiteral("Birthday"), QStringLiteral("Дата рождения"));
        Sex = AddEnumField(QStringLiteral("Sex"), QStringLiteral("Пол"));
        // An import file holds the text and the record gets the number: "Женский" is stored as 2,
        // while "Средний" matches neither text and is left out with a remark.
        Sex->Enum().Add(1, -1, QStringLiteral("Мужской"));
        Sex->Enum().Add(2, -1, QStringLiteral("Женский"));
        Visits = AddIntegerField(QStringLiteral("Visits"), QStringLiteral("Визиты"), {}, 0, 1000);
        Hidden = AddStringField(QStringLiteral("Secret"), QStringLiteral("Скрытое"), {foHidden});
        // Provides ActualTo, which decides whether an existing record still counts as a duplicate.
        AddActualPeriodFields();
        AddNotesField();
    }
    void BeforePost(qint32 AInsertingIndex, qint32 AEditingIndex) override
    {
        // Thrown before the inherited BeforePost, so the record with this name is never added,
        // while those posted earlier stay.
        if (!FailOnName.isEmpty() && NameField()->AsDisplayText() == FailOnName)
            throw Exception(QStringLiteral("Сбой записи"));
        TTlmTable::BeforePost(AInsertingIndex, AEditingIndex);
    }
};

// Members are initialised in the order they are declared: db must exist before dest, and dest
// before params, which is created from it.
struct ImpTestFixture : ::testing::Test {
    FakeDataBase db;
    ImpTestClients *dest = db.Add<ImpTestClients>(QStringLiteral("Clients"), QStringLiteral("C"));
    ImpTestClients *temp = nullptr;
    TImportFormParams params = TImportFormParams::Create(dest);
    QStringList remarks;
    QStringList asked;
    bool answer = true;

    void SetUp() override
    {
        TDateTimeObject::Instance().SetMachineClock(&ImpTestClock);
        dest->SetTableCaption(QStringLiteral("Клиенты"));
        // Each IncRefCount is paired with a DecRefCount in TearDown, for dest as well as temp.
        dest->IncRefCount();
        temp = new ImpTestClients;
        temp->CreateIndependent({});
        temp->IncRefCount();
        params.TempTable = temp;
    }
    void TearDown() override
    {
        temp->DecRefCount();
        // temp was made with new and belongs to the fixture, so it is deleted here; dest came from
        // db and only loses its reference.
        delete temp;
        dest->DecRefCount();
        // The date object is a shared instance, so the real clock must be put back or later tests
        // would see the fixed date.
        TDateTimeObject::Instance().SetMachineClock(&MachineLocalDateTime);
    }
    // Questions are appended to asked and answered with the answer field. A test that parses twice
    // clears asked or remarks in between when it checks them for the second run only.
    void Parse(const QStringList &ALines)
    {
        ImportDefaultGetRecords(params, temp, ALines, remarks, [this](const QString &AText) {
            asked << AText;
            return answer;
        });
    }
    // Reads the names in the table's own order, so comparisons with the result check the order of
    // records too.
    QStringList Names(TTlmTable *ATable)
    {
        QStringList result;
        ATable->BeginRead();
        for (ATable->First(); !ATable->Eof(); ATable->Next())
            result << ATable->NameField()->AsDisplayText();
        ATable->EndRead();
        return result;
    }
    // AActualTo of 0 leaves the field unset, which gives a record without an end date.
    TID AddClient(const QString &AName, TDateTime AActualTo = 0)
    {
        return AddRecord(dest, [&] {
            dest->NameField()->SetAsVariant(TVariant(AName));
            dest->City->SetAsVariant(TVariant(QStringLiteral("Москва")));
            if (AActualTo != 0)
                dest->ActualTo()->SetAsVariant(TVariant(AActualTo));
        });
    }
};

} // namespace

TEST_F(ImpTestFixture, TitleLineEmptyLineThenHeaderAndTrailingEmptyColumn)
{
    Parse({QStringLiteral("Список клиентов;;;"), QString(),
           QStringLiteral("Наименование ;Город;Дата рождения;"),
           QStringLiteral("Иванов;Москва;01.02.1980;"),
           QStringLiteral("\"Петров; Пётр\";Тверь;31.02.1980;")});
    EXPECT_TRUE(asked.isEmpty());
    EXPECT_EQ(Names(temp), (QStringList{QStringLiteral("Иванов"), QStringLiteral("Петров; Пётр")}));
    temp->BeginRead();
    temp->First();
    // Dates are read day first, so 01.02.1980 is 1 February. 31.02.1980 does not exist: its value
    // is dropped, yet the record stays.
    EXPECT_EQ(temp->Birthday->AsVariant(), TVariant(EncodeDate(1980, 2, 1)));
    temp->EndRead();
    ASSERT_EQ(remarks.size(), 1);
    EXPECT_EQ(remarks[0], QStringLiteral("Строка 5: Значение \"31.02.1980\" для поля \"Дата "
                                         "рождения\" указано в неправильном формате. Требуется "
                                         "формат ДД.ММ.ГГГГ. Значение не импортировано."));
}

// The separator here is a comma, where the other tests use a semicolon. A bad or missing value
// costs only that value: both records arrive, even the one without its required City. Remarks
// follow the lines and, within a line, the columns.
TEST_F(ImpTestFixture, ValuesByFieldKindAndTheirRemarks)
{
    Parse({QStringLiteral("Наименование,Город,Телефон,Пол,Визиты"),
           QStringLiteral("Иванов,,+79001234567,Женский,12"),
           QStringLiteral("Петров,Тверь,,Средний,много")});
    ASSERT_EQ(temp->RecordCount(), 2);
    temp->BeginRead();
    temp->First();
    EXPECT_EQ(temp->Phone->AsVariant(), TVariant(QStringLiteral("+79001234567")));
    EXPECT_EQ(temp->Sex->AsVariant(), TVariant(2));
    EXPECT_EQ(temp->Visits->AsVariant(), TVariant(12));
    temp->EndRead();
    EXPECT_EQ(remarks,
              (QStringList{
                  QStringLiteral("Строка 2: Значение для столбца \"Город\" должно быть задано."),
                  QStringLiteral("Строка 3: Значение \"Средний\" для поля \"Пол\" не "
                                 "поддерживается. Значение не импортировано."),
                  QStringLiteral("Строка 3: Значение \"много\" для столбца \"Визиты\" имеет "
                                 "некорректный формат. Значение не импортировано.")}));
}

TEST_F(ImpTestFixture, FilesWithoutDataOrRequiredColumnAreRefused)
{
    // Empty lines after the header do not count as data, so the second case fails like the first.
    // In the third the data is there, but a required column is missing, which stops the import
    // even though answer is true.
    const struct {
        QStringList Lines;
        QString Error;
    } cases[] = {
        {{QStringLiteral("Наименование;Город")}, QStringLiteral("Данные в этом файле не обнаружены")},
        {{QStringLiteral("Наименование;Город"), QString(), QString()},
         QStringLiteral("Данные в этом файле не обнаружены")},
        {{QStringLiteral("Наименование"), QStringLiteral("Иванов")},
         QStringLiteral("В файле отсутствует обязательное поле \"Город\". Добавьте такой столбец "
                        "в файл. Импорт прерван.")},
    };
    for (const auto &c : cases) {
        try {
            Parse(c.Lines);
            ADD_FAILURE() << c.Lines.join(QLatin1Char('|')).toStdString();
        } catch (const EAbort &) {
            ADD_FAILURE() << "silent abort";
        } catch (const Exception &e) {
            EXPECT_EQ(e.Message(), c.Error);
        }
    }
}

TEST_F(ImpTestFixture, UnknownColumnsAskAndNoAbortsSilently)
{
    // The caption must match exactly, case included; hidden fields never match.
    const QStringList lines{QStringLiteral("Наименование;город;Скрытое;Город"),
                            QStringLiteral("Иванов;x;y;Москва")};
    answer = false;
    // The first "no" ends the parse: "Скрытое" is unknown as well but is not asked about, so asked
    // holds one question. Columns are numbered from 1, which makes "город" column 2.
    EXPECT_THROW(Parse(lines), EAbort);
    ASSERT_EQ(asked.size(), 1);
    EXPECT_TRUE(asked[0].startsWith(QStringLiteral("Поле \"город\" (номер столбца: 2), указанное "
                                                   "в файле, отсутствует в таблице Клиенты.")));
    EXPECT_TRUE(asked[0].endsWith(QStringLiteral("\nПродолжить?")));
    asked.clear();
    answer = true;
    Parse(lines);
    // With "yes" each of the two unknown columns gets its own question, and their values x and y
    // are ignored.
    EXPECT_EQ(asked.size(), 2);
    EXPECT_EQ(Names(temp), QStringList{QStringLiteral("Иванов")});
}

TEST_F(ImpTestFixture, DuplicateOfActualRecordSkippedOfExpiredImported)
{
    AddClient(QStringLiteral("Иванов"));
    // The period ended on 1 May, before the fixed clock's 10 May, so this Петров no longer blocks
    // an import of the same name. Иванов has no end date and does.
    AddClient(QStringLiteral("Петров"), EncodeDate(2024, 5, 1));
    Parse({QStringLiteral("Наименование;Город"), QStringLiteral("Иванов;Москва"),
           QStringLiteral("Петров;Москва"), QStringLiteral("Сидоров;Москва")});
    EXPECT_EQ(Names(temp), (QStringList{QStringLiteral("Петров"), QStringLiteral("Сидоров")}));
    EXPECT_EQ(remarks, QStringList{QStringLiteral(
                           "Строка 2: Запись \"Иванов\" уже существует в таблице Клиенты. "
                           "Возможно, запись была занесена ранее или уже импортировалась. "
                           "Запись будет проигнорирована.")});
    // Without the check every line is taken.
    params.NoCheckDuplicatedRecords = true;
    remarks.clear();
    Parse({QStringLiteral("Наименование;Город"), QStringLiteral("Иванов;Москва")});
    // Only Иванов is left in temp: a new parse replaces the records of the earlier one.
    EXPECT_EQ(Names(temp), QStringList{QStringLiteral("Иванов")});
    EXPECT_TRUE(remarks.isEmpty());
}

// The same added list goes into both calls. The first copies "А", fails on "Б" and never reaches
// "В"; the second must not add "А" again, so dest ends with three records and not four.
TEST_F(ImpTestFixture, CopyReturnsAddedIdsAndASecondFinishAddsEachOnce)
{
    Parse({QStringLiteral("Наименование;Город"), QStringLiteral("А;Москва"),
           QStringLiteral("Б;Москва"), QStringLiteral("В;Москва")});
    dest->FailOnName = QStringLiteral("Б");
    TIDs added;
    EXPECT_THROW(ImportDefaultAddRecords(dest, temp, added), Exception);
    EXPECT_EQ(Names(dest), QStringList{QStringLiteral("А")});
    dest->FailOnName.clear();
    ImportDefaultAddRecords(dest, temp, added);
    EXPECT_EQ(Names(dest), (QStringList{QStringLiteral("А"), QStringLiteral("Б"),
                                        QStringLiteral("В")}));
    temp->BeginRead();
    TIDs tempIDs;
    for (temp->First(); !temp->Eof(); temp->Next())
        tempIDs << temp->Cur();
    temp->EndRead();
    // Copies keep the ids they had in temp, and added lists them in temp's order, including the
    // one from the failed first call. So added[1] is "Б".
    EXPECT_EQ(added, tempIDs);
    dest->BeginRead();
    dest->Locate(added[1]);
    EXPECT_EQ(dest->City->AsVariant(), TVariant(QStringLiteral("Москва")));
    dest->EndRead();
}

TEST_F(ImpTestFixture, SampleFileHoldsCaptionsAndExamples)
{
    QStringList captions, values;
    ImportSampleValues(dest, captions, values);
    // The period and notes fields come after these six, so only a lower bound is checked for the
    // count.
    ASSERT_GE(captions.size(), 6);
    EXPECT_EQ(captions.mid(0, 6),
              (QStringList{QStringLiteral("Наименование"), QStringLiteral("Город"),
                           QStringLiteral("Телефон"), QStringLiteral("Дата рождения"),
                           QStringLiteral("Пол"), QStringLiteral("Визиты")}));
    // A text example is the caption with " 1" after it, but City has none: the saved line below
    // has an empty cell between the name and the phone.
    EXPECT_EQ(values[0], QStringLiteral("Наименование 1"));
    EXPECT_EQ(values[2], QStringLiteral("+70000000000"));
    EXPECT_EQ(values[3], QStringLiteral("01.01.2000"));
    EXPECT_FALSE(captions.contains(QStringLiteral("Скрытое")));
    EXPECT_EQ(ImportSampleFileName(dest), QStringLiteral("Импорт Клиенты"));

    QTemporaryDir dir;
    // The suggested name has no extension, so the test adds it.
    const QString name = dir.filePath(ImportSampleFileName(dest) + QStringLiteral(".csv"));
    ImportSaveSampleFile(dest, name);
    QFile file(name);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(file.readAll());
    EXPECT_TRUE(text.contains(QStringLiteral("Наименование;Город;Телефон;Дата рождения")));
    EXPECT_TRUE(text.contains(QStringLiteral("Наименование 1;;+70000000000;01.01.2000")));
}

// The name field is listed as required along with City, although only City is given foRequired in
// CreateFields above.
TEST_F(ImpTestFixture, DescriptionNamesRequiredFields)
{
    const QString text = ImportDescriptionText(dest);
    EXPECT_TRUE(text.contains(QStringLiteral("названиям полей в таблице Клиенты. Как минимум")));
    EXPECT_TRUE(text.contains(QStringLiteral("а именно: Наименование, Город. Остальные поля - по желанию.")));
}
