/*
 * Turns the lines of a CSV file into records of a temporary table and later copies those records
 * into the destination. Lines are first joined where a quoted value spans them and split into
 * values, then the header is matched to fields by caption, and each data line becomes one
 * temporary record. A fault in the file's structure raises an exception or asks the user, while a
 * value that cannot be stored is left out with a remark. Copying is a separate call, so the
 * temporary records can be edited in between.
 */
#include "forms/pickers/unImportFormRules.h"

#include "base/files/cuCSVTable.h"
#include "base/net/cuDateTimeObject.h"
#include "base/process/cuExceptions.h"
#include "base/process/cuProgress.h"
#include "base/values/cuColors.h"
#include "base/values/cuMoneyText.h"
#include "base/values/cuPeriods.h"
#include "engine/fields/unTlmDateFields.h"
#include "engine/fields/unTlmFieldCalc.h"
#include "engine/fields/unTlmNumberFields.h"
#include "engine/fields/unTlmPricesField.h"
#include "engine/fields/unTlmRefFields.h"
#include "engine/fields/unTlmStringFields.h"
#include "engine/tables/unTlmTable.h"
#include "engine/tables/unTlmTableDescriptors.h"
#include "engine/tables/unTlmTableLocks.h"

#include <QHash>

#include <vector>

namespace {

// The parser's view of one line of the file: its number from 1 and values.
struct ImpRulesLine {
    int Number = 0;
    QStringList Values;
    // A line of separators alone splits into empty values and so counts as empty, like one with no
    // values.
    bool IsEmpty() const
    {
        for (const QString &v : Values)
            if (!v.isEmpty())
                return false;
        return true;
    }
    // A line shorter than the header reads as empty past its end, so callers ask for any column
    // index from 0 up without checking the length.
    QString Value(int AIndex) const { return AIndex < Values.size() ? Values[AIndex] : QString(); }
};

// A line whose double quotes do not pair opens a value that goes on in the
// next line.
bool ImpRulesOpensQuote(const QString &ALine, bool AOpen)
{
    // Each quote flips the state, so a doubled quote inside a value flips it twice and changes
    // nothing. AOpen brings in the state of the previous line: a single quote there leaves the
    // value open and a single quote here closes it.
    for (QChar c : ALine)
        if (c == QLatin1Char('"'))
            AOpen = !AOpen;
    return AOpen;
}

QList<ImpRulesLine> ImpRulesParseLines(const QStringList &AFileLines)
{
    // Blank lines are kept from the separator detection but stay in the result, since the search
    // for the header depends on their position.
    QStringList nonEmpty;
    for (const QString &line : AFileLines)
        if (!line.trimmed().isEmpty())
            nonEmpty << line;
    const QChar separator = TCSVTable::AutoDetectSeparator(nonEmpty);
    QList<ImpRulesLine> result;
    for (int i = 0; i < AFileLines.size(); ++i) {
        ImpRulesLine line;
        // Taken before the loop below moves i on, so a joined record carries the number of its
        // first line.
        line.Number = i + 1;
        QString text = AFileLines[i];
        bool open = ImpRulesOpensQuote(text, false);
        // An unpaired quote draws in the following lines until another one closes it, at the
        // latest to the end of the file. The break between the lines is put back as CR LF, so the
        // value keeps its own lines.
        while (open && i + 1 < AFileLines.size()) {
            ++i;
            text += QStringLiteral("\r\n") + AFileLines[i];
            open = ImpRulesOpensQuote(AFileLines[i], open);
        }
        TCSVRecord record;
        record.SetAsText(separator, text);
        for (int v = 0; v < record.ValueCount(); ++v)
            line.Values << record.Values(v);
        result << line;
    }
    return result;
}

QString ImpRulesLineRemark(int ALine, const QString &AText)
{
    // The text is appended after arg(), so a percent sign and digit in a value from the file are
    // not taken for a placeholder.
    return QStringLiteral("Строка %1: ").arg(ALine) + AText;
}

// The referenced table's records by display name (the first of equal names).
class ImpRulesNames
{
public:
    // The table is scanned once, when the first name is asked of it; later names come from the
    // hash. Records added afterwards are not seen, so the object should live for one import. The
    // comparison is exact, and an unknown name gives a default TID, which callers test with
    // isEmpty().
    TID Find(TTlmTable *ATable, const QString &AName)
    {
        auto it = FTables.find(ATable);
        if (it == FTables.end()) {
            QHash<QString, TID> names;
            TTableReadLock lock(ATable);
            bool stop = false;
            ATable->ForEachRead(
                [&] {
                    const QString name = ATable->CurrentDisplayName();
                    if (!names.contains(name))
                        names.insert(name, ATable->Cur());
                },
                feoNoSetWaitCursor, stop);
            it = FTables.insert(ATable, names);
        }
        return it->value(AName);
    }

private:
    QHash<TTlmTable *, QHash<QString, TID>> FTables;
};

// A field of the temporary table may refer to that table itself, which holds just the rows read so
// far. The destination is searched instead, so the identifier stored belongs to one of its records
// and still fits after the copy. A line therefore cannot refer to a record that stands only in the
// same file.
TTlmTable *ImpRulesRefTable(TTlmCustomRefField *AField, TTlmTable *ATempTable,
                            TTlmTable *ADestTable)
{
    auto *refTo = static_cast<TTlmTable *>(AField->RefTo());
    return refTo == ATempTable ? ADestTable : refTo;
}

QString ImpRulesNotFound(const QString &AValue, TTlmField *AField)
{
    return QStringLiteral("Значение \"%1\" для поля \"%2\" не найдено в таблице. Значение не "
                          "импортировано.")
        .arg(AValue, AField->Caption());
}

QString ImpRulesBadFormat(const QString &AValue, TTlmField *AField, const QString &AFormat)
{
    return QStringLiteral("Значение \"%1\" для поля \"%2\" указано в неправильном формате. "
                          "Требуется формат %3. Значение не импортировано.")
        .arg(AValue, AField->Caption(), AFormat);
}

// Stores one non-empty value of a line into the current temporary record;
// a value that cannot be stored becomes a remark instead.
void ImpRulesStoreValue(const QString &AText, TTlmField *AField, TTlmTable *ATempTable,
                        TTlmTable *ADestTable, ImpRulesNames &ANames, QStringList &ARemarks)
{
    // The first cast that fits decides, so the general branch at the end must stay last. A branch
    // that cannot use the text leaves the field as it was and adds a remark.
    if (auto *ref = dynamic_cast<TTlmRefField *>(AField)) {
        const TID id = ANames.Find(ImpRulesRefTable(ref, ATempTable, ADestTable), AText);
        if (id.isEmpty())
            ARemarks << ImpRulesNotFound(AText, AField);
        else
            ref->SetValue(id);
    } else if (auto *refs = dynamic_cast<TTlmRefsField *>(AField)) {
        // Each part is looked up by itself: for "A, B, A" with only A known, the field gets A once
        // and B gets a remark. When no part is found the field is not touched.
        TCSVRecord parts;
        parts.SetAsText(QLatin1Char(','), AText);
        TIDs ids;
        for (int i = 0; i < parts.ValueCount(); ++i) {
            const QString part = parts.Values(i).trimmed();
            const TID id = ANames.Find(ImpRulesRefTable(refs, ATempTable, ADestTable), part);
            if (id.isEmpty())
                ARemarks << ImpRulesNotFound(part, AField);
            else if (!ContainsID(ids, id))
                ids << id;
        }
        if (!ids.isEmpty())
            refs->SetValue(ids);
    } else if (auto *color = dynamic_cast<TTlmColorField *>(AField)) {
        TColor value = 0;
        if (TextToColor(AText, value))
            color->SetValueColor(value);
        else
            ARemarks << ImpRulesBadFormat(AText, AField, QStringLiteral("#ffffff"));
    } else if (dynamic_cast<TTlmPricesField *>(AField)) {
        ARemarks << QStringLiteral("Импорт поля \"%1\" не поддерживается из-за составного типа. "
                                   "Значение не импортировано.")
                        .arg(AField->Caption());
    } else if (auto *text = dynamic_cast<TTlmCustomStringField *>(AField)) {
        text->SetAsVariant(TVariant(AText));
        // The companion yes/no field is optional; where the phone field has one, it is set
        // together with the number.
        if (auto *phone = dynamic_cast<TTlmPhoneField *>(AField))
            if (TTlmBooleanField *full = phone->FullSpecifiedField())
                full->SetAsVariant(TVariant(true));
    } else if (auto *enumField = dynamic_cast<TTlmEnumField *>(AField)) {
        // An item marked as a union cannot be chosen from a file even if its caption fits. The
        // caption must match exactly, letter case included.
        const TEnum &items = enumField->Enum();
        bool found = false;
        for (int i = 0; i < items.Count() && !found; ++i)
            if (!items.Items(i).IsUnion() && items.Items(i).Caption() == AText) {
                enumField->SetAsVariant(TVariant(items.Items(i).ID()));
                found = true;
            }
        if (!found)
            ARemarks << QStringLiteral("Значение \"%1\" для поля \"%2\" не поддерживается. "
                                       "Значение не импортировано.")
                            .arg(AText, AField->Caption());
    } else if (dynamic_cast<TTlmBooleanField *>(AField)) {
        // Text that StrIsTrue does not accept is stored as false, without a remark.
        AField->SetAsVariant(TVariant(StrIsTrue(AText)));
    } else if (auto *dateField = dynamic_cast<TTlmDateField *>(AField)) {
        // A date out of the field's range is no date dropped in silence.
        QDate date;
        if (!TryTextToAnyDate(AText.trimmed(), date))
            ARemarks << ImpRulesBadFormat(AText, AField, QStringLiteral("ДД.ММ.ГГГГ"));
        else if (const QString fault = dateField->EntryFault(date, AText.trimmed());
                 !fault.isEmpty())
            ARemarks << fault + QStringLiteral(" Значение не импортировано.");
        else
            AField->SetAsVariant(TVariant(DateFromQDate(date)));
    } else {
        // The field's own conversion judges the text; its exception is caught here so that one bad
        // cell costs a remark and not the whole import.
        try {
            AField->SetAsVariant(TVariant(AText));
        } catch (const Exception &) {
            ARemarks << QStringLiteral("Значение \"%1\" для столбца \"%2\" имеет некорректный "
                                       "формат. Значение не импортировано.")
                            .arg(AText, AField->Caption());
        }
    }
}

// The value of a key column as the key field holds it; false when the text
// cannot be read so.
bool ImpRulesKeyValue(const QString &AText, TTlmField *AField, TVariant &AValue)
{
    // String keys are compared as they stand in the file, surrounding spaces included, whereas
    // dates are trimmed before reading.
    if (dynamic_cast<TTlmCustomStringField *>(AField)) {
        AValue = TVariant(AText);
        return true;
    }
    if (dynamic_cast<TTlmDateField *>(AField)) {
        TDateTime date = 0;
        if (!TryTextToDate(AText.trimmed(), date))
            return false;
        AValue = TVariant(date);
        return true;
    }
    if (dynamic_cast<TTlmBooleanField *>(AField)) {
        AValue = TVariant(StrIsTrue(AText));
        return true;
    }
    // A conversion that raises is answered with false, so an unreadable number takes the line out
    // of the duplicate check instead of stopping the import.
    try {
        AValue = TVariant(AText);
        if (dynamic_cast<TTlmCustomIntegerField *>(AField))
            AValue = TVariant(AValue.ToInt64());
        else if (!dynamic_cast<TTlmCustomRefField *>(AField))
            AValue = TVariant(AValue.ToFloat());
        return true;
    } catch (const Exception &) {
        return false;
    }
}

// The caption must match exactly, and the first field that is not hidden wins. For a lookup field
// the reference field it is reached through is returned when there is one, because that is where a
// value can be stored: the text is then looked up as a record's name.
TTlmField *ImpRulesColumnField(TTlmTable *ATable, const QString &AText)
{
    for (int i = 0; i < ATable->FieldCount(); ++i) {
        TTlmField *field = ATable->Fields(i);
        if (field->Options().Contains(foHidden) || field->Caption() != AText)
            continue;
        if (field->Lookup())
            if (TTlmCustomRefField *own = field->Lookup()->OwnKeyField())
                return own;
        return field;
    }
    return nullptr;
}

// A usable column: its index in the file from 0 and the temporary table's field that takes its
// values.
struct ImpRulesColumn {
    int Index = 0;
    TTlmField *Field = nullptr;
};

// A key column with its field on both sides: TempField decides how the text is read, DestField is
// the one searched.
struct ImpRulesKey {
    int Column = 0;
    TTlmField *TempField = nullptr;
    TTlmField *DestField = nullptr;
};

} // namespace

bool IsImportRequiredField(TTlmField *AField)
{
    return AField->Options().Contains(foRequired) && !dynamic_cast<TTlmBooleanField *>(AField) &&
           !dynamic_cast<TTlmEnumField *>(AField) && AField->NewRecordDefaultValue().IsNull();
}

QStringList ImportRequiredFieldCaptions(TTlmTable *ATable)
{
    QStringList result;
    for (int i = 1; i < ATable->DataFieldCount(); ++i)
        if (IsImportRequiredField(ATable->DataFields(i)))
            result << ATable->DataFields(i)->Caption();
    return result;
}

QString ImportDescriptionText(TTlmTable *ATable)
{
    const QStringList required = ImportRequiredFieldCaptions(ATable);
    const QString sentence =
        required.isEmpty()
            ? QString()
            : QStringLiteral("Как минимум должны присутствовать те поля, которые являются "
                             "обязательными для заполнения в таблице, а именно: %1. Остальные "
                             "поля - по желанию.")
                  .arg(required.join(QStringLiteral(", ")));
    // Both texts go into one arg() call, so a percent sign and digit in a caption are not replaced
    // in turn. With no required fields the empty sentence just removes its placeholder.
    return QStringLiteral("Мастер поможет вам добавить в таблицу записи из файла MS Excel или "
                          "файла текстового формата *.csv.\n\nФайл должен иметь определенную "
                          "структуру:\n\nПервая строка в файле определяет названия "
                          "импортируемых полей. Названия должны точно соответствовать названиям "
                          "полей в таблице %1. %2\nНачиная со второй строки идут данные самих "
                          "записей.")
        .arg(ATable->TableCaption(), sentence);
}

void ImportDefaultGetRecords(const TImportFormParams &AParams, TTlmTable *ATempTable,
                             const QStringList &AFileLines, QStringList &ARemarks,
                             const TImportAskProc &AAsk)
{
    TTlmTable *dest = AParams.DestTable;
    const QList<ImpRulesLine> lines = ImpRulesParseLines(AFileLines);
    int filled = 0;
    for (const ImpRulesLine &line : lines)
        if (!line.IsEmpty())
            ++filled;
    // A header needs at least one more filled line. The count is tested first, so first() is not
    // reached with an empty list.
    if (filled <= 1 || lines.first().IsEmpty())
        throw Exception(QStringLiteral("Данные в этом файле не обнаружены"));

    // A title alone on the first line, an empty line, then the header.
    int header = 0;
    // With "Clients", an empty line and then "Name;Phone", the header is lines[2] and the data
    // starts at index 3. A second value on the first line marks it as the header itself.
    if (!lines[0].Value(0).isEmpty() && lines[0].Value(1).isEmpty() && lines.size() > 2 &&
        lines[1].IsEmpty() && !lines[2].IsEmpty())
        header = 2;

    int columnCount = 0;
    for (int i = header; i < lines.size(); ++i)
        columnCount = qMax(columnCount, int(lines[i].Values.size()));
    // Cuts columns on the right that are empty in the header and in every data line: a header
    // "Name;Phone;;" with no data past the second column shrinks from 4 columns to 2. A column
    // with data under an empty caption stays and leads to the question below. One column is kept
    // in any case.
    while (columnCount > 1) {
        bool empty = true;
        for (int i = header; i < lines.size() && empty; ++i)
            empty = lines[i].Value(columnCount - 1).isEmpty();
        if (!empty)
            break;
        --columnCount;
    }

    QList<ImpRulesColumn> columns;
    for (int c = 0; c < columnCount; ++c) {
        const QString text = lines[header].Value(c).trimmed();
        TTlmField *field = ImpRulesColumnField(ATempTable, text);
        QString question;
        if (!field)
            question = QStringLiteral("Поле \"%1\" (номер столбца: %2), указанное в файле, "
                                      "отсутствует в таблице %3. Укажите корректное название "
                                      "поля или удалите такой столбец из файла.")
                           .arg(text, QString::number(c + 1), dest->TableCaption());
        else if (!field->IsDataField())
            question = QStringLiteral("Поле \"%1\" (номер столбца: %2) не может быть "
                                      "импортировано, т.к. в таблице %3 это поле не хранит "
                                      "данные, а является расчетным. Укажите название другого "
                                      "поля или удалите такой столбец из файла.")
                           .arg(field->Caption(), QString::number(c + 1),
                                dest->TableCaption());
        if (!question.isEmpty()) {
            question += QStringLiteral("\n\nЕсли продолжить, программа проигнорирует данные из "
                                       "этого столбца.\nПродолжить?");
            // Without a callback the answer counts as No. The abort comes before ATempTable is
            // cleared, so the records of an earlier reading survive it.
            if (!AAsk || !AAsk(question))
                throw EAbort();
            continue;
        }
        columns << ImpRulesColumn{c, field};
    }

    // Compares fields, not captions, so a required reference field counts as present when the file
    // names a lookup field that leads to it. A column the user agreed to ignore does not count.
    auto hasColumn = [&](TTlmField *AField) {
        for (const ImpRulesColumn &c : columns)
            if (c.Field == AField)
                return true;
        return false;
    };
    for (int i = 1; i < ATempTable->DataFieldCount(); ++i) {
        TTlmField *field = ATempTable->DataFields(i);
        if (IsImportRequiredField(field) && !hasColumn(field))
            throw Exception(QStringLiteral("В файле отсутствует обязательное поле \"%1\". "
                                           "Добавьте такой столбец в файл. Импорт прерван.")
                                .arg(field->Caption()));
    }

    // Key fields that the file lacks are left out of the comparison, and the first data field is
    // not used as a key. With no key column left, duplicates are not looked for.
    QList<ImpRulesKey> keys;
    for (const ImpRulesColumn &c : columns)
        if (c.Field->Options().Contains(foKey) && ATempTable->DataFields(0) != c.Field)
            if (TTlmField *destField = dest->FieldByName(c.Field->FieldName()))
                keys << ImpRulesKey{c.Index, c.Field, destField};
    const bool checkDuplicates = !keys.isEmpty() && !AParams.NoCheckDuplicatedRecords;

    ImpRulesNames names;
    const TDateTime today = LocalDateToday();
    TProgress::Show(QStringLiteral("Чтение записей"), poAllowCancel);
    // The locks are made inside the try, so they are released before the handler hides the
    // progress window and passes the exception on.
    try {
        TTableReadLock destLock(dest);
        TTableUpdateLock update(ATempTable, false);
        // Lets the reading be repeated: a second run replaces the records of the first instead of
        // adding to them.
        ATempTable->Clear();
        for (int i = header + 1; i < lines.size(); ++i) {
            TProgress::SetProgress(i, int(lines.size()));
            // Stopping here is no error: the function returns normally, and the records posted so
            // far stay in the temporary table with their remarks.
            if (!TProgress::Ping())
                break;
            const ImpRulesLine &line = lines[i];
            if (line.IsEmpty())
                continue;
            if (checkDuplicates) {
                TTlmFieldDynArray fields;
                QList<TVariant> values;
                bool converted = true;
                // After a failed conversion the remaining ones are skipped, but both lists still
                // grow in step. Such a line is not searched for and is imported.
                for (const ImpRulesKey &k : keys) {
                    TVariant value;
                    converted = converted && ImpRulesKeyValue(line.Value(k.Column), k.TempField,
                                                              value);
                    fields << k.DestField;
                    values << value;
                }
                // All the keys have to match one record, and it must also be actual today;
                // otherwise the line is imported as a new record. LocateEx makes the match
                // current, which the date test and the name in the remark rely on.
                if (converted && dest->LocateEx(fields, values) &&
                    dest->CurrentIsActualOnDate(false, today)) {
                    ARemarks << ImpRulesLineRemark(
                        line.Number,
                        QStringLiteral("Запись \"%1\" уже существует в таблице %2. Возможно, "
                                       "запись была занесена ранее или уже импортировалась. "
                                       "Запись будет проигнорирована.")
                            .arg(dest->CurrentDisplayName(), dest->TableCaption()));
                    continue;
                }
            }
            ATempTable->Append();
            for (const ImpRulesColumn &c : columns) {
                const QString value = line.Value(c.Index);
                // An empty cell leaves the field as Append() set it, so a default value is not
                // overwritten.
                if (!value.isEmpty()) {
                    QStringList remarks;
                    ImpRulesStoreValue(value, c.Field, ATempTable, dest, names, remarks);
                    for (const QString &r : remarks)
                        ARemarks << ImpRulesLineRemark(line.Number, r);
                }
                // Tested after storing, so a rejected value also counts as missing: "abc" in a
                // required date column without a default gives two remarks, one on the format and
                // one on the missing value. The record is posted all the same, and the user can
                // complete it in the temporary table.
                if (c.Field->Required() && !dynamic_cast<TTlmBooleanField *>(c.Field) &&
                    c.Field->IsNull())
                    ARemarks << ImpRulesLineRemark(
                        line.Number,
                        QStringLiteral("Значение для столбца \"%1\" должно быть задано.")
                            .arg(c.Field->Caption()));
            }
            ATempTable->Post();
        }
    } catch (...) {
        TProgress::Hide();
        throw;
    }
    TProgress::Hide();
}

void ImportDefaultAddRecords(TTlmTable *ADestTable, TTlmTable *ATempTable, TIDs &AAddedRecords)
{
    AAddedRecords.clear();
    TTableReadLock read(ATempTable);
    TTableUpdateLock update(ADestTable, true);
    // The destination's fields by the temporary table's, matched by name.
    std::vector<std::pair<TTlmField *, TTlmField *>> pairs;
    // Starts at 1 because the record's identifier is given through AppendWithID. A field without a
    // stored counterpart of the same name in the temporary table is not written.
    for (int i = 1; i < ADestTable->DataFieldCount(); ++i)
        if (TTlmField *source = ATempTable->FieldByName(ADestTable->DataFields(i)->FieldName()))
            if (source->IsDataField())
                pairs.emplace_back(ADestTable->DataFields(i), source);
    bool stop = false;
    ATempTable->ForEachRead(
        [&] {
            const TID id = ATempTable->Cur();
            if (ADestTable->Locate(id)) {
                AAddedRecords << id;
                return;
            }
            ADestTable->AppendWithID(id);
            try {
                // ForEachRead moves the temporary table's cursor, so each source field reads the
                // record of the current step.
                for (const auto &[destField, source] : pairs)
                    destField->SetAsVariant(source->AsVariant());
                ADestTable->Post();
            } catch (...) {
                // Either a field or Post() may have raised. A record still being inserted is
                // cancelled, so no half-filled one stays open in the destination. The identifiers
                // listed so far remain in AAddedRecords, and the exception ends the copy.
                if (ADestTable->IsInserting())
                    ADestTable->Cancel();
                throw;
            }
            AAddedRecords << id;
        },
        feoNoSetWaitCursor, stop);
}

void ImportSampleValues(TTlmTable *ATable, QStringList &ACaptions, QStringList &AValues)
{
    ACaptions.clear();
    AValues.clear();
    for (int i = 1; i < ATable->DataFieldCount(); ++i) {
        TTlmField *field = ATable->DataFields(i);
        const TTlmFieldOptions options = field->Options();
        // Required fields are written whatever their other options, since the reader refuses a
        // file without them.
        if (!IsImportRequiredField(field) &&
            (options.Contains(foHidden) || options.Contains(foHideByDefault) ||
             options.Contains(foMinor) || options.Contains(foLowLevel)))
            continue;
        ACaptions << field->Caption();
        // The name and notes fields are recognised by identity before the tests by type. A field
        // of any other kind gets an empty value, which keeps the two lists equally long.
        if (field == ATable->NameField())
            AValues << QStringLiteral("Наименование 1");
        else if (field == ATable->Notes())
            AValues << QStringLiteral("Это комментарий к записи");
        else if (dynamic_cast<TTlmPhoneField *>(field))
            AValues << QStringLiteral("+70000000000");
        else if (dynamic_cast<TTlmDateField *>(field))
            AValues << QStringLiteral("01.01.2000");
        else
            AValues << QString();
    }
}

QString ImportSampleFileName(TTlmTable *ATable)
{
    return QStringLiteral("Импорт ") + ATable->TableCaption();
}

void ImportSaveSampleFile(TTlmTable *ATable, const QString &AFileName)
{
    QStringList captions, values;
    ImportSampleValues(ATable, captions, values);
    TCSVTable csv;
    TCSVRecord *head = csv.Add();
    TCSVRecord *example = csv.Add();
    for (int i = 0; i < captions.size(); ++i) {
        // The caption and its example share an index, so they land in the same column of the two
        // lines.
        head->SetValues(i, captions[i]);
        example->SetValues(i, values[i]);
    }
    csv.SaveToFile(AFileName, QLatin1Char(';'), QStringConverter::Utf8);
}

// The caller owns the table returned and must handle nullptr.
TTlmTable *ImportCreateTempTable(TTlmTable *ADestTable)
{
    const TTlmTableDescriptors &descriptors = TableDescriptors();
    for (int i = 0; i < descriptors.Count(); ++i) {
        TTlmTableDescriptor *d = descriptors.Items(i);
        if (d->TableName() != ADestTable->TableName())
            continue;
        TTlmTable *table = d->TableClass()();
        // Of the destination's options just the owning of records is carried over; the others stay
        // unset.
        TTlmTableOptions options;
        if (ADestTable->Options().testFlag(etoRecordsOwning))
            options |= etoRecordsOwning;
        // No owner holds the new table yet, so it is deleted by hand before the exception goes on.
        try {
            table->CreateIndependent(options, ADestTable->MarksTable());
        } catch (...) {
            delete table;
            throw;
        }
        table->SetSortFieldsByDefault({});
        table->SetImageIndex(-1);
        return table;
    }
    return nullptr;
}
