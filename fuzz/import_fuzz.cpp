// The import wizard's reading of a CSV file into a table of every kind of
// field, then the copying into the destination: any bytes end in records,
// remarks or the wizard's own refusal (an Exception), never a crash; every
// record read reaches the destination once.
#include "base/files/cuCSVTable.h"
#include "base/files/cuCodePage.h"
#include "base/process/cuExceptions.h"
#include "base/values/cuLocalization.h"
#include "engine/fields/unTlmDateFields.h"
#include "engine/fields/unTlmFloatFields.h"
#include "engine/fields/unTlmNumberFields.h"
#include "engine/fields/unTlmStringFields.h"
#include "engine/tables/unTlmTable.h"
#include "engine/tables/unTlmTableLocks.h"
#include "forms/pickers/unImportFormRules.h"

#include <cstdlib>
#include <memory>

namespace
{

// One table layout serves as both the import's working table and its destination. Its fields are
// of different kinds, so a line of the CSV can reach the text, phone, date, time, enumeration,
// number and boolean readers in one run.
class ImportFuzzTable : public TTlmTable
{
protected:
    void CreateFields() override
    {
        AddNameField();
        AddStringField(QStringLiteral("City"), QStringLiteral("Город"), {foRequired});
        AddPhoneField(QStringLiteral("Phone"), QStringLiteral("Телефон"), {foKey});
        AddDateField(QStringLiteral("Birthday"), QStringLiteral("Дата рождения"));
        AddTimeField(QStringLiteral("Arrival"), QStringLiteral("Время"));
        TTlmEnumField *sex = AddEnumField(QStringLiteral("Sex"), QStringLiteral("Пол"));
        sex->Enum().Add(1, -1, QStringLiteral("Мужской"));
        sex->Enum().Add(2, -1, QStringLiteral("Женский"));
        AddIntegerField(QStringLiteral("Visits"), QStringLiteral("Визиты"), {}, 0, 1000);
        AddFloatField(QStringLiteral("Rating"), QStringLiteral("Оценка"));
        AddCurrencyField(QStringLiteral("Balance"), QStringLiteral("Баланс"));
        AddPercentField(QStringLiteral("Discount"), QStringLiteral("Скидка"));
        AddBooleanField(QStringLiteral("Vip"), QStringLiteral("VIP"));
        AddActualPeriodFields();
        AddNotesField();
    }
};

// The unique_ptrs own the tables, and the reference counts raised here are not lowered again in
// this code.
struct ImportFuzzTables {
    std::unique_ptr<ImportFuzzTable> Dest = std::make_unique<ImportFuzzTable>();
    std::unique_ptr<ImportFuzzTable> Temp = std::make_unique<ImportFuzzTable>();
    ImportFuzzTables()
    {
        Dest->CreateIndependent({});
        Dest->SetTableCaption(QStringLiteral("Клиенты"));
        Dest->IncRefCount();
        Temp->CreateIndependent({});
        Temp->IncRefCount();
    }
};

// Set once before the first input and never deleted, so both tables outlive each run and carry
// their state into the next.
ImportFuzzTables *gImportTables = nullptr;

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    // The language is set before the tables are built, so their creation and every later reading
    // run under the same one.
    Localization().SetActiveLanguage(LANG_RUSSIAN);
    gImportTables = new ImportFuzzTables;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *AData, size_t ASize)
{
    const QByteArray bytes(reinterpret_cast<const char *>(AData), qsizetype(ASize));
    const QStringList lines = SplitTextLines(DecodeTextWithBom(bytes));
    ImportFuzzTable *dest = gImportTables->Dest.get();
    ImportFuzzTable *temp = gImportTables->Temp.get();
    {
        // The destination still holds the previous input's records; left there, they would break
        // the count comparison below. The lock ends with this block, before the import starts.
        TTableUpdateLock lock(dest, false);
        dest->Clear();
    }
    TImportFormParams params = TImportFormParams::Create(dest);
    params.TempTable = temp;
    // The two low bits of the input's size choose the options, so the same input always repeats
    // the same run. Size 5 (binary 101) sets this flag and answers false to the callback; size 6
    // (110) clears it and answers true.
    params.NoCheckDuplicatedRecords = (ASize & 1) != 0;
    QStringList remarks;
    try {
        ImportDefaultGetRecords(params, temp, lines, remarks,
                                [&](const QString &) { return (ASize & 2) != 0; });
    } catch (const Exception &) {
        // A refusal ends the run before anything is copied; an exception of an unrelated type is
        // not caught and counts as a crash.
        return 0;
    }
    TIDs added;
    ImportDefaultAddRecords(dest, temp, added);
    // The destination started empty, so three records read must give three identifiers and three
    // records there.
    if (added.size() != temp->RecordCount() || dest->RecordCount() != temp->RecordCount())
        std::abort();
    TTableReadLock lock(dest);
    // Equal counts would not notice an identifier that names no record, so each one is looked up.
    for (const TID &id : added)
        if (!dest->Locate(id))
            std::abort();
    return 0;
}
