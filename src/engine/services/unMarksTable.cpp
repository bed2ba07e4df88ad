/*
 * Keeps the marks of a table and turns them into row styles and automatic assignments. The class
 * holds the mark records, while the free functions at the end work from the side of the marked
 * table: they find its marks table, read the identifiers in the current record's marks field and
 * either merge the marks into one style or re-evaluate the formulas. Both sides depend on the
 * current record of their table, so a formula is judged for whichever record the owner stands on.
 * Two values are cached, the owner table and whether an automatic mark exists; only the second is
 * dropped when data changes.
 */
#include "engine/services/unMarksTable.h"

#include "base/net/cuDateTimeObject.h"
#include "base/process/cuLayerImageIndexes.h"
#include "base/values/cuLocalization.h"
#include "base/process/cuLog.h"
#include "engine/storage/unTlmCustomDataBase.h"
#include "engine/fields/unTlmDateFields.h"
#include "engine/fields/unTlmFormulaField.h"
#include "engine/fields/unTlmNumberFields.h"
#include "engine/fields/unTlmRefFields.h"
#include "engine/tables/unTlmTableLocks.h"
#include "engine/tables/unTlmTableReference.h"
#include "engine/tables/unTlmUserSession.h"

#include <limits>

namespace
{

constexpr int MarksImage = 170;
constexpr int AutomaticOverlayImage = 172;

constexpr TLocalizedString sKind{u"Set mode", u"Способ назначения"};
constexpr TLocalizedString sManual{u"Manual", u"Ручной"};
constexpr TLocalizedString sAutomatic{u"Automatic", u"Автоматический"};
constexpr TLocalizedString sColor{u"Color", u"Цвет"};
constexpr TLocalizedString sBold{u"Bold", u"Полужирный"};
constexpr TLocalizedString sItalic{u"Italic", u"Курсив"};
constexpr TLocalizedString sPriority{u"Priority", u"Приоритет"};
constexpr TLocalizedString sEnabledForNewRecords{u"Enable for new records",
                                                 u"Включать для создаваемых записей"};
constexpr TLocalizedString sMarksFormula{u"Formula", u"Формула"};
constexpr TLocalizedString sWriteAccessWithMark{u"Changing requires the mark",
                                                u"Для изменения обязательно наличие метки"};
constexpr TLocalizedString sWriteAccessWithoutMark{u"Changing requires no mark",
                                                   u"Для изменения обязательно отсутствие метки"};

const QString SetMarksAutomatically = QStringLiteral("Автоматическое выставление меток");

// The marks of the persons, whose marks decide who may switch a mark.
TTlmTable *PersonsMarksTable(TMarksTable *AMarks)
{
    // The persons' marks restrict themselves, so this table is its own answer and needs no
    // database search.
    if (AMarks->TableName() == QLatin1String("PersonsMarks"))
        return AMarks;
    TTlmCustomDataBase *db = AMarks->DataBase();
    if (!db)
        return nullptr;
    auto *persons = static_cast<TTlmTable *>(db->TableByName(QStringLiteral("Persons")));
    return persons ? persons->MarksTable() : nullptr;
}

} // namespace

// ---- TMarksStyle

void TMarksStyle::ApplyFor(TTlmTableColoringAttribs &AAttribs) const
{
    // Parts that are not set leave the attributes as they came, so the style can be laid over
    // colouring decided earlier.
    if (SetColor)
        AAttribs.FontColor = ColorValue;
    if (SetBold)
        AAttribs.SetBold = BoldValue;
    if (SetItalic)
        AAttribs.SetItalic = ItalicValue;
}

// ---- TMarksTable

void TMarksTable::UpdateAccessByUser()
{
    TTlmTableWithNamedPeriodRecords::UpdateAccessByUser();
    ITlmUserSession *session = TableUserSession();
    TTlmCustomDataBase *db = DataBase();
    // Gen can only narrow: without the inherited right the function ends here, so a right to Gen
    // never grants writing. With no session, database or Gen table the inherited right stands.
    if (!UserHasWriteAccess() || !session || !db)
        return;
    if (auto *gen = dynamic_cast<TTlmTable *>(db->TableByName(QStringLiteral("Gen"))))
        SetUserHasWriteAccess(session->HasWriteAccess(gen));
}

TMarksTable::TMarksTable()
{
    // Set before the fields are made, since the image of the automatic kind is built over this
    // index.
    SetImageIndex(MarksImage);
    SetTableDescription(QStringLiteral(
        "С помощью этой таблицы можно помечать записи основной таблицы, задать им разные цвета, "
        "а также использовать фильтр по меткам."));
}

void TMarksTable::CreateGeneralFields()
{
    TTlmTableWithNamedPeriodRecords::CreateGeneralFields();
    FKind = AddEnumField(QStringLiteral("Kind"), LoadLocalizedString(sKind),
                         {foHideByDefault, foRequired});
    FKind->Enum().Add(mkManual, MarksImage, LoadLocalizedString(sManual));
    FKind->Enum().Add(mkAutomatic, GetImageIndexEx(mkAutomatic), LoadLocalizedString(sAutomatic));
    FColor = AddColorField(QStringLiteral("Color"), LoadLocalizedString(sColor), {foReadOnly});
    FBold = AddBooleanField(QStringLiteral("Bold"), LoadLocalizedString(sBold));
    FItalic = AddBooleanField(QStringLiteral("Italic"), LoadLocalizedString(sItalic));
    FPriority =
        AddIntegerField(QStringLiteral("Priority"), LoadLocalizedString(sPriority), {foNoDuplicate},
                        std::numeric_limits<qint32>::min(), std::numeric_limits<qint32>::max());
    FPriority->SetDescription(QStringLiteral(
        "Укажите число. Если для записи назначено несколько меток, то стиль отображения будет "
        "определяться по той метке, чей приоритет больше."));
    FEnabledForNewRecords = AddBooleanField(QStringLiteral("EnabledForNewRecords"),
                                            LoadLocalizedString(sEnabledForNewRecords), {foMinor});
    FEnabledForNewRecords->SetDescription(QStringLiteral(
        "При добавлении новых записей в основную таблицу автоматически включать у них эту "
        "метку."));
    // The links table is the owner table, given at each evaluation.
    FFormula = AddFormulaField(this, QStringLiteral("Formula"), LoadLocalizedString(sMarksFormula),
                               nullptr, {foMinor, foWidthLonger});
    // Edited, the formula names the fields of the marked table.
    FFormula->SetOnGetLinksTable({}, [this](const QList<TVariant> &) {
        // Asked for at each call instead of being captured now, because the owner may be set, or
        // become findable through the database, only after the fields exist.
        return static_cast<TTlmFieldHostTable *>(OwnerTable());
    });
    FFormula->SetDescription(
        QStringLiteral("Метка будет включаться автоматически, если результат формулы - ИСТИНА."));
    // Without a persons' marks table both lookup fields stay nullptr, so code using them must test
    // for that.
    if (TTlmTable *personsMarks = PersonsMarksTable(this)) {
        FWriteAccessWithMark =
            AddLookupField(QStringLiteral("WriteAccessWithMark"),
                           LoadLocalizedString(sWriteAccessWithMark), {foMinor}, personsMarks);
        FWriteAccessWithMark->ID()->SetDescription(
            QStringLiteral("Включение или отключение метки доступно только для сотрудников, "
                           "имеющих указанную метку."));
        FWriteAccessWithoutMark =
            AddLookupField(QStringLiteral("WriteAccessWithoutMark"),
                           LoadLocalizedString(sWriteAccessWithoutMark), {foMinor}, personsMarks);
        FWriteAccessWithoutMark->ID()->SetDescription(
            QStringLiteral("Включение или отключение метки доступно только для сотрудников, не "
                           "имеющих указанной метки."));
    }
}

TTlmTable *TMarksTable::OwnerTable()
{
    // An owner given by SetOwnerTable takes precedence, and one found by the search is kept in the
    // same member. A search that finds nothing is not remembered, so a later call tries again.
    if (FOwnerTable)
        return FOwnerTable;
    if (TTlmCustomDataBase *db = DataBase())
        for (int i = 0; i < db->TableCount(); ++i)
            if (db->Tables(i)->MarksTable() == this)
                return FOwnerTable = db->Tables(i);
    return nullptr;
}

void TMarksTable::DataChanged()
{
    // Dropped before the inherited handler runs, so anything that handler triggers sees a fresh
    // answer.
    FHasAutomaticMarks.reset();
    TTlmTableWithNamedPeriodRecords::DataChanged();
}

bool TMarksTable::HasAutomaticMarks()
{
    // Searched once and then served from the cache, which matters because each recomputation of a
    // record asks this first. The option leaves the current mark where it was.
    if (!FHasAutomaticMarks) {
        TTableReference reference(this);
        FHasAutomaticMarks =
            Locate1(FKind, TVariant(int(mkAutomatic)), etloNoChangeCurrentRecordIndex);
    }
    return *FHasAutomaticMarks;
}

bool TMarksTable::HasManualMarks(TDateTime ADate)
{
    TTableReference reference(this);
    if (ADate == 0) {
        TTableReadLock lock(this);
        return Locate1(FKind, TVariant(int(mkManual)), etloNoChangeCurrentRecordIndex);
    }
    bool found = false;
    ForEachRead(
        [&] {
            // The time of day is cut off so that the last day still counts: for 10 May 15:30 a
            // mark actual to 10 May passes, one actual to 9 May does not. The start of the period
            // is not tested.
            if (FKind->Value() == mkManual &&
                (ActualTo()->IsNull() || ActualTo()->Value() >= DateOf(ADate)))
                found = true;
        },
        feoNoSetWaitCursor, found);
    return found;
}

void TMarksTable::GetMarksStyle(const TIDs &AMarks, TMarksStyle &AStyle)
{
    const TDateTime today = LocalDateToday();
    // Each part of the style keeps its own best priority, so different marks can supply different
    // parts. With a red mark of priority 5 and a bold, colourless one of priority 9, the row
    // becomes red and bold; a blue mark of priority 7 added to them would replace the red only.
    qint64 colorPriority = std::numeric_limits<qint32>::min();
    qint64 boldPriority = colorPriority;
    qint64 italicPriority = colorPriority;
    TTableReference reference(this);
    TTableReadLock lock(this);
    for (const TID &mark : AMarks) {
        // A record may still list marks that were deleted or have expired; they are passed over
        // and give no style.
        if (!Locate(mark) || !CurrentIsActualOnDate(false, today))
            continue;
        const qint64 priority = FPriority->Value();
        const bool hasColor = !FColor->IsNull() && FColor->Value() != MarkNoColor;
        if (hasColor && priority > colorPriority) {
            AStyle.SetColor = true;
            AStyle.ColorValue = FColor->Value();
            colorPriority = priority;
        }
        if (FBold->Value() && priority > boldPriority) {
            AStyle.SetBold = true;
            AStyle.BoldValue = true;
            boldPriority = priority;
        }
        if (FItalic->Value() && priority > italicPriority) {
            AStyle.SetItalic = true;
            AStyle.ItalicValue = true;
            italicPriority = priority;
        }
    }
}

bool TMarksTable::CheckCurrentAutomaticMarkForCurrent(TTlmTable *AOwner)
{
    // False here is not neutral: the caller takes an automatic mark off the record when its
    // formula is empty or unusable.
    if (FFormula->Value().isEmpty())
        return false;
    TTlmTableFormula *formula = FFormula->GetFormulaObject(AOwner);
    if (!formula->ParseError().isEmpty() || !formula->LinkError().isEmpty())
        return false;
    // Both handlers end in false, so a formula failing on one record does not break off the post
    // or the pass over all records.
    try {
        return FaVarToBool(formula->CalcValue());
    } catch (const EFormula &E) {
        LogError(QStringLiteral("CheckCurrentAutomaticMarkForCurrent ") + ExceptionClassName(E) +
                 QStringLiteral(": ") + ExceptionText(E));
    } catch (const std::exception &E) {
        LogErrorEx(QStringLiteral("CheckCurrentAutomaticMarkForCurrent"), E);
    }
    return false;
}

int TMarksTable::GetImageIndexEx(int AKind)
{
    return AKind == mkAutomatic
               ? ImageIndexWithOver16(ImageIndex(), AutomaticOverlayImage, locTopLeft)
               : ImageIndex();
}

int TMarksTable::CurrentImageIndex()
{
    // A record whose kind is not filled in yet is shown as manual.
    return GetImageIndexEx(FKind->IsNull() ? mkManual : FKind->Value());
}

// ---- the owner table's side

void RegisterMarksTableClass()
{
    TTlmCustomTable::SetMarksTableClass(TableCreatorOf<TMarksTable>());
}

TMarksTable *MarksTableOf(TTlmTable *ATable)
{
    return ATable ? dynamic_cast<TMarksTable *>(ATable->MarksTable()) : nullptr;
}

TMarksStyle CurrentMarksStyle(TTlmTable *ATable)
{
    TMarksStyle style;
    TMarksTable *marks = MarksTableOf(ATable);
    if (!marks || !ATable->Marks())
        return style;
    const TIDs ids = ATable->Marks()->Value();
    if (!ids.isEmpty())
        marks->GetMarksStyle(ids, style);
    return style;
}

void UpdateAutomaticMarksForCurrent(TTlmTable *ATable)
{
    TMarksTable *marks = MarksTableOf(ATable);
    // The cheap conditions come before any formula work; the cached answer lets tables with only
    // manual marks leave at once.
    if (!marks || !ATable->Marks() || ATable->Loading() || !marks->HasAutomaticMarks())
        return;
    // Changes are gathered in a copy and written back once. From marks {M, A}, where M is manual,
    // A's formula is now false and automatic B's is true, the result becomes {M, B}.
    const TIDs before = ATable->Marks()->Value();
    TIDs result = before;
    TTableReference reference(marks);
    marks->ForEachRead(
        [&] {
            // Manual marks are skipped before the evaluation, so whatever the user set by hand
            // survives.
            if (marks->Kind()->Value() != TMarksTable::mkAutomatic)
                return;
            const TID mark = marks->Cur();
            const bool applies = marks->CheckCurrentAutomaticMarkForCurrent(ATable);
            // The test for presence keeps a mark from being listed twice and leaves the order
            // alone, so an unchanged record compares equal below.
            if (applies && !ContainsID(result, mark))
                result.append(mark);
            else if (!applies)
                result.removeAll(mark);
        },
        feoNoSetWaitCursor);
    // The field is assigned only on a real difference, so a record whose marks already fit keeps
    // its value untouched.
    if (result != before)
        ATable->Marks()->SetValue(result);
}

void UpdateAutomaticMarksForAllRecords(TTlmTable *ATable)
{
    TMarksTable *marks = MarksTableOf(ATable);
    if (!marks || !marks->HasAutomaticMarks())
        return;
    TTableReference reference(marks);
    // Held over the whole pass, so all records are judged by the same set of marks and formulas.
    TTableReadLock marksLock(marks);
    // Keeps the single posts out of the log; each way out of the function must release it exactly
    // once.
    ATable->LockLogging();
    try {
        ATable->ForEach(
            [&] {
                // The marks field can be assigned only within an edit, so the recomputation sits
                // between Edit and Post.
                ATable->Edit();
                UpdateAutomaticMarksForCurrent(ATable);
                ATable->Post();
            },
            feoProgressPing);
    } catch (...) {
        // Releases the lock without naming an action, unlike the successful end, which passes the
        // one summary entry for the pass.
        ATable->UnlockLogging();
        throw;
    }
    ATable->UnlockLogging(TlmActionEdited, TID(), SetMarksAutomatically);
}
