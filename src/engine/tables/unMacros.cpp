/*
 * Builds the macros of a set and reads their values. The adding methods go through NewMacro, which
 * applies the open levels, then set a value, a record binding or a value object, and only then
 * attach the macro to the set. A bound macro keeps its table and the identifier of the record, and
 * Value reads the field or procedure on first use, then drops the binding and keeps the text.
 * Descriptions are filled only in the define mode, where bound macros read as empty.
 */
#include "engine/tables/unMacros.h"

#include "base/process/cuLog.h"
#include "base/values/cuDateTime.h"
#include "base/values/cuMoneyText.h"
#include "base/values/cuPeriods.h"
#include "engine/fields/unTlmField.h"
#include "engine/tables/unTlmTableLocks.h"

#include <QDateTime>

namespace
{

const QChar kPathSeparator(1);

QString MacrosTwoDigits(int AValue)
{
    return QString::number(AValue).rightJustified(2, QLatin1Char('0'));
}

// The text of a field's value for a macro with the given options.
QString FieldMacroText(TTlmField *AField, TMacroOptions AOptions)
{
    // A null money field is worded as a default TMoney, while a null time below gives an empty
    // text.
    if (AOptions.testFlag(moCurrToText))
        return CurrToWords(AField->IsNull() ? TMoney() : AField->AsVariant().ToMoney());
    if (AOptions.testFlag(moTimeHours) || AOptions.testFlag(moTimeMinutes)) {
        if (AField->IsNull())
            return QString();
        const QTime time = QTimeFromDateTime(AField->AsVariant().ToFloat());
        // With both time options set the hours win. For 09:05 the results are "09" and "05".
        return MacrosTwoDigits(AOptions.testFlag(moTimeHours) ? time.hour() : time.minute());
    }
    return AField->AsDisplayText(dvoMacroValue);
}

} // namespace

TMacro::~TMacro()
{
    // Runs in the body, so before FValueObject and the other members are destroyed.
    ClearSub();
}

void TMacro::SetValueObject(std::unique_ptr<TMacroValueObject> AObject)
{
    // The old object loses its back pointer before the assignment below frees it, so Owner() is
    // already null in its destructor.
    if (FValueObject)
        FValueObject->FOwner = nullptr;
    FValueObject = std::move(AObject);
    if (FValueObject)
        FValueObject->FOwner = this;
}

QString TMacro::Value()
{
    // FRecordTable doubles as the mark of a value not read yet: plain macros and macros already
    // read return the stored text at once.
    if (!FRecordTable)
        return FValue;
    auto *macros = dynamic_cast<TMacros *>(Owner());
    try {
        // The mode counts at the time of reading, not of adding, and SetFillMode may have changed
        // it in between.
        if (macros && macros->FillMode() == mfmDefine) {
            FValue.clear();
        } else if (FRecordField || FRecordValueProc) {
            // The lock is held over both Locate and the read, since the field or procedure answers
            // for the located record.
            TTableReadLock lock(FRecordTable);
            if (FRecordTable->Locate(FRecord))
                FValue = FRecordField ? FieldMacroText(FRecordField, FOptions) : FRecordValueProc();
        }
    } catch (const std::exception &E) {
        LogErrorEx(QStringLiteral("MacroItem.GetValue ") + FName, E);
        // Raising again skips the clearing below, so the macro stays bound and the next call tries
        // the read once more.
        throw;
    }
    // Clearing the binding makes the text final and frees whatever the procedure captured.
    // RecordTable() and RecordField() are null from here on, while Record() still answers.
    FRecordTable = nullptr;
    FRecordField = nullptr;
    FRecordValueProc = nullptr;
    return FValue;
}

TMacros::TMacros(TMacrosTarget ATarget, TMacrosFillMode AFillMode, bool AFieldNamesForMacroRows)
    : FTarget(ATarget), FFillMode(AFillMode), FFieldNamesForMacroRows(AFieldNamesForMacroRows)
{
}

void TMacros::BeginLevel(const QString &APrefix, const QString &ADescription,
                         TMacroOptions AOptions)
{
    // The three lists grow and shrink together: one index means the same level in each.
    FLevelPrefixes.append(APrefix);
    FLevelDescriptions.append(ADescription);
    FLevelOptions.append(AOptions);
}

void TMacros::EndLevel()
{
    // An EndLevel without an open level does nothing; removeLast needs a list that is not empty.
    if (FLevelPrefixes.isEmpty())
        return;
    FLevelPrefixes.removeLast();
    FLevelDescriptions.removeLast();
    FLevelOptions.removeLast();
}

std::unique_ptr<TMacro> TMacros::NewMacro(const QString &AName, const QString &ADescription,
                                          TMacroOptions AOptions, const QString &ADescriptionsPath)
{
    auto macro = std::make_unique<TMacro>();
    // Prefixes join outermost first: levels "A." and "B." with the name "X" give "A.B.X".
    macro->FName = FLevelPrefixes.join(QString()) + AName;
    if (FFillMode == mfmDefine) {
        QString description, path;
        // The two texts grow in opposite directions: levels "Order" and then "Client" give the
        // description "Client: Order", but the path "Order", separator, "Client". A level without
        // a description changes neither.
        for (const QString &level : std::as_const(FLevelDescriptions)) {
            if (!level.isEmpty() && !description.isEmpty()) {
                description = level + QStringLiteral(": ") + description;
                path += kPathSeparator + level;
            } else {
                description = level + description;
                path += level;
            }
        }
        // The caller's path goes innermost, behind the levels, or stands alone when no level has a
        // description.
        if (path.isEmpty())
            path = ADescriptionsPath;
        else if (!ADescriptionsPath.isEmpty())
            path += kPathSeparator + ADescriptionsPath;
        // The macro's own text comes last: "Name" makes the example above "Client: Order: Name".
        // The colon is left out when either side is empty.
        if (!description.isEmpty() && !ADescription.isEmpty())
            description += QStringLiteral(": ");
        macro->FDescription = description + ADescription;
        macro->FDescriptionsPath = path;
    }
    // Options only add up: a level can switch one on for its macros, and a macro cannot switch it
    // off again.
    TMacroOptions options = AOptions;
    for (TMacroOptions levelOptions : std::as_const(FLevelOptions))
        options |= levelOptions;
    macro->FOptions = options;
    return macro;
}

TMacro *TMacros::Attach(std::unique_ptr<TMacro> AMacro)
{
    // From SetOwner on the macro belongs to the set; the pointer handed back is not the caller's
    // to free.
    TMacro *macro = AMacro.release();
    macro->SetOwner(this);
    return macro;
}

TMacro *TMacros::Add(const QString &AName, const QString &AValue, const QString &ADescription,
                     TMacroOptions AOptions, const QString &ADescriptionsPath)
{
    auto macro = NewMacro(AName, ADescription, AOptions, ADescriptionsPath);
    if (FFillMode != mfmDefine)
        macro->FValue = AValue;
    return Attach(std::move(macro));
}

TMacro *TMacros::Add(const QString &AName, int AValue, const QString &ADescription,
                     TMacroOptions AOptions, const QString &ADescriptionsPath)
{
    return Add(AName, QString::number(AValue), ADescription, AOptions, ADescriptionsPath);
}

void TMacros::AddDate(const QString &APrefix, const QString &ASuffix, TDateTime ADate,
                      const QString &ADescription, TMacroOptions AOptions, bool AAddDATE)
{
    const QString about = ADescription.isEmpty() ? QString() : ADescription + QStringLiteral(": ");
    // A zero date becomes an invalid QDate. The macros are then still added, with empty values, so
    // their names in a template are replaced by nothing.
    const QDate date = ADate == 0 ? QDate() : QDateFromDate(ADate);
    const bool valid = date.isValid();
    // The arguments are computed before this test, so for an invalid date the zeros that QDate
    // gives for day, month and year are dropped here.
    const auto add = [&](const QString &APart, const QString &AValue, const QString &AAbout) {
        Add(APrefix + APart + ASuffix, valid ? AValue : QString(), about + AAbout, AOptions);
    };
    // Qt counts weekdays from 1 (Monday), the name lists from 0: a Sunday, 7, reads index 6.
    const int weekday = valid ? date.dayOfWeek() - 1 : 0;
    const QString dayName = valid ? LongDayNames().value(weekday) : QString();
    const QString shortDayName = valid ? ShortDayNames().value(weekday) : QString();
    add(AAddDATE ? QStringLiteral("DATE") : QString(),
        valid ? date.toString(QStringLiteral("dd.MM.yyyy")) : QString(),
        QStringLiteral("Дата полностью в формате DD.MM.YYYY"));
    add(QStringLiteral("DAYD"), QString::number(date.day()), QStringLiteral("День в формате D"));
    add(QStringLiteral("DAY"), date.toString(QStringLiteral("dd")),
        QStringLiteral("День в формате DD"));
    add(QStringLiteral("MONTH"), valid ? GenitiveMonthNames().value(date.month() - 1) : QString(),
        QStringLiteral("Месяц"));
    add(QStringLiteral("MONTHM"), QString::number(date.month()),
        QStringLiteral("Месяц в формате M"));
    add(QStringLiteral("MONTHMM"), date.toString(QStringLiteral("MM")),
        QStringLiteral("Месяц в формате MM"));
    // Skips the first two digits: 2024 gives "24".
    add(QStringLiteral("YEARYY"), QString::number(date.year()).mid(2),
        QStringLiteral("Год в формате YY"));
    add(QStringLiteral("YEAR"), QString::number(date.year()), QStringLiteral("Год в формате YYYY"));
    add(QStringLiteral("WD"), dayName, QStringLiteral("День недели"));
    add(QStringLiteral("WDL"), dayName.toLower(), QStringLiteral("День недели нижний регистр"));
    add(QStringLiteral("WD2"), shortDayName, QStringLiteral("День недели кратко"));
    add(QStringLiteral("WD2L"), shortDayName.toLower(),
        QStringLiteral("День недели кратко нижний регистр"));
}

TMacro *TMacros::AddCur(TTlmField *AField, TMacroOptions AOptions)
{
    return AddCur(AField->Macro(), AField, AOptions);
}

TMacro *TMacros::AddCur(const QString &AName, TTlmField *AField, TMacroOptions AOptions)
{
    QString description, path;
    // Outside the define mode NewMacro would drop both texts, so the field is not asked for them.
    if (FFillMode == mfmDefine) {
        description = AField->Caption();
        // The same order of tests as in FieldMacroText: words, then hours, then minutes.
        if (AOptions.testFlag(moCurrToText))
            description += QStringLiteral(" - прописью");
        else if (AOptions.testFlag(moTimeHours))
            description += QStringLiteral(" - часы в формате 00");
        else if (AOptions.testFlag(moTimeMinutes))
            description += QStringLiteral(" - минуты в формате 00");
        path = AField->MacroDescriptionsPath();
    }
    auto macro = NewMacro(AName, description, AOptions, path);
    macro->FRecordField = AField;
    BindToCurrent(macro.get(), static_cast<TTlmTable *>(AField->Table()));
    return Attach(std::move(macro));
}

TMacro *TMacros::AddCur(const QString &AName, TTlmTable *ATable, const QString &ADescription,
                        TMacroRecordValueProc AProc)
{
    auto macro = NewMacro(AName, ADescription, {}, {});
    // FRecordField stays null, which is what makes Value call the procedure.
    macro->FRecordValueProc = std::move(AProc);
    BindToCurrent(macro.get(), ATable);
    return Attach(std::move(macro));
}

void TMacros::BindToCurrent(TMacro *AMacro, TTlmTable *ATable)
{
    AMacro->FRecordTable = ATable;
    // The record is fixed now by its identifier, because the table may stand on another record
    // when Value is called. Without a table the macro is not bound, and Value returns its stored
    // text.
    if (FFillMode != mfmDefine && ATable)
        AMacro->FRecord = ATable->Cur();
}

TMacro *TMacros::AddObject(const QString &AName, std::unique_ptr<TMacroValueObject> AObject,
                           const QString &ADescription, TMacroOptions AOptions)
{
    auto macro = NewMacro(AName, ADescription, AOptions, {});
    macro->SetValueObject(std::move(AObject));
    return Attach(std::move(macro));
}

TMacro *TMacros::AddRows(const QString &AName, std::unique_ptr<TMacroRows> ARows,
                         const QString &ADescription, TMacroOptions AOptions)
{
    return AddObject(AName, std::move(ARows), ADescription, AOptions);
}

TMacro *TMacros::AddPictureCur(const QString &AName, TTlmTable *ATable, const QString &ADescription,
                               TMacroRecordValueProc AProc, TMacroOptions AOptions)
{
    auto macro = NewMacro(AName, ADescription, AOptions, {});
    // The object only marks the macro as a picture; the file name still comes from Value through
    // the bound procedure.
    macro->SetValueObject(std::make_unique<TMacroPictureValueObject>());
    macro->FRecordValueProc = std::move(AProc);
    BindToCurrent(macro.get(), ATable);
    return Attach(std::move(macro));
}

void TMacroRows::GetFieldNames(QStringList &ANames, QStringList *ACaptions)
{
    ANames << QStringLiteral("#") << QStringLiteral("#+1");
    if (ACaptions)
        *ACaptions << QStringLiteral("Номер строки")
                   << QStringLiteral("Номер строки, увеличенный на 1");
}

QString TMacroRows::GetValue(const QString &AFieldName)
{
    if (AFieldName == QLatin1String("#"))
        return QString::number(FIndex + 1);
    if (AFieldName == QLatin1String("#+1"))
        return QString::number(FIndex + 2);
    return QString();
}

int TMacroRows::GetRowCount()
{
    // Leaves the source at its end, so a walk in progress would lose its place. ReplaceMacrosEx
    // calls this under a read lock of its own.
    int count = 0;
    for (First(); !Eof(); Next())
        ++count;
    return count;
}

TMacros *TMacroRows::OwnerMacros() const
{
    // Two steps up: the source's owner is its macro, the macro's owner is the set. The result is
    // null until SetValueObject and Attach have both run.
    return Owner() ? dynamic_cast<TMacros *>(Owner()->Owner()) : nullptr;
}

TMacro *TMacros::Find(const QString &AName) const
{
    // The static_cast relies on the set having only TMacro objects as subs, which is what Attach
    // adds.
    for (TNode *n = FirstSub(); n; n = n->NextSibling())
        if (auto *macro = static_cast<TMacro *>(n); macro->Name() == AName)
            return macro;
    return nullptr;
}

TMacro *TMacros::FindByMacroName(const QString &AMacroName) const
{
    for (TNode *n = FirstSub(); n; n = n->NextSibling())
        if (auto *macro = static_cast<TMacro *>(n); macro->MacroName() == AMacroName)
            return macro;
    return nullptr;
}
