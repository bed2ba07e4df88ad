/*
 * Lists the macros usable in document templates as a tree of records in a table of its own, shown
 * read-only in a grid. Fill gathers the macro definitions, including those of the template group
 * if there is one, and FillFromMacros turns them into group and macro records. ShowExample gathers
 * the macros again with the values of a chosen record, and FillExample writes these beside the
 * names. The table keeps only texts and flags, so each macro collection can be dropped after use.
 * Initialize fills the table before the grid receives it.
 */
#include "forms/sheets/unMacroListSheetSubForm.h"

#include "base/process/cuExceptions.h"
#include "base/process/cuLog.h"
#include "base/process/cuSystemUtils.h"
#include "base/values/cuLocalization.h"
#include "controls/widgets/baPlatform.h"
#include "documents/unDocumentMacros.h"
#include "engine/fields/unTlmNumberFields.h"
#include "engine/fields/unTlmRefFields.h"
#include "engine/fields/unTlmStringFields.h"
#include "engine/storage/unTlmCustomDataBase.h"
#include "engine/tables/unMacros.h"
#include "engine/tables/unTemplates.h"
#include "engine/tables/unTlmTableLocks.h"
#include "forms/grid/unGridSubForm.h"
#include "forms/pickers/unSelectRecordForm.h"

#include <QApplication>
#include <QClipboard>
#include <QVBoxLayout>

#include <limits>

namespace
{

constexpr TLocalizedString sMacroListDescription{
    u"You can use these macros in the document templates. To copy macro double click it.",
    u"Эти макросы можно использовать в шаблонах для печати документов. Чтобы быстро "
    u"скопировать макрос, дважды щелкните на нем."};
constexpr TLocalizedString sMacroListCopy{u"Copy", u"&Копировать"};
constexpr TLocalizedString sMacroListCopyHint{u"Copy selected macro",
                                              u"Скопировать выделенный макрос"};
constexpr TLocalizedString sMacroListCopyAll{u"Copy all macros", u"Копировать все макросы"};
constexpr TLocalizedString sMacroListExample{u"Example", u"Пример"};
constexpr TLocalizedString sMacroListNotes{u"Description", u"Описание"};

constexpr int kMacroListImage = 43;
constexpr int kMacroGroupImage = 186;
constexpr int kMacroRowsImage = 16;
constexpr int kMacroPictureImage = 184;
constexpr int kMacroCopyImage = 67;
constexpr int kMacroCollapseImage = 98;
constexpr int kMacroExampleImage = 21;

// Leaves out identifiers: "ID" and "Order.ID" are skipped, while "PaidID" and "Order.Id" stay, as
// the dot and the case count.
bool MacroListSkipped(const QString &AName)
{
    return AName == QStringLiteral("ID") || AName.endsWith(QStringLiteral(".ID"));
}

// The macro's description, ": " and the sub-description (either alone when
// the other is empty).
QString JoinDescriptions(const QString &AFirst, const QString &ASecond)
{
    if (AFirst.isEmpty())
        return ASecond;
    if (ASecond.isEmpty())
        return AFirst;
    // "Lines" and "Price" become "Lines: Price".
    return AFirst + QStringLiteral(": ") + ASecond;
}

} // namespace

// ------------------------------------------------------------------ table

TMacrosFormTable::TMacrosFormTable() = default;

// Gives back the reference taken in FillFromMacros, and only if that ever ran.
TMacrosFormTable::~TMacrosFormTable()
{
    if (FReferenced)
        DecRefCount();
}

// The base class adds its fields first. The hidden ones carry order, nesting and kind; the grid
// user sees the name, example and description.
void TMacrosFormTable::CreateFields()
{
    TTlmTable::CreateFields();
    FNo = AddIntegerField(QStringLiteral("No"), QString(), {foHidden}, 0,
                          std::numeric_limits<qint32>::max());
    FParentID = AddRefField(QStringLiteral("ParentID"), QString(), this, {foHidden});
    // Makes the records a tree: a record without a parent stands at the top level.
    SetTreeParentField(FParentID);
    FIsGroup = AddBooleanField(QStringLiteral("IsGroup"), QString(), {foHidden});
    FIsMacroRows = AddBooleanField(QStringLiteral("IsMacroRows"), QString(), {foHidden});
    FIsPicture = AddBooleanField(QStringLiteral("IsPicture"), QString(), {foHidden});
    AddNameField({}, {foWidthLonger});
    FExample = AddStringField(QStringLiteral("Example"), LoadLocalizedString(sMacroListExample));
    FDescription =
        AddMemoField(QStringLiteral("Description"), LoadLocalizedString(sMacroListNotes));
    // Sorting by the running number keeps the records in the order in which they were added, not
    // by name.
    SetSortFieldsByDefault({FNo});
}

// Appends and posts one record, which leaves it current; GroupOf relies on that to read the new
// ID. Callers set at most one of the three flags.
void TMacrosFormTable::AddRecord(const QString &AName, const QString &ADescription,
                                 const TID &AParent, bool AIsGroup, bool AIsRows, bool AIsPicture)
{
    Append();
    FNo->SetValue(RecordCount());
    NameField()->SetValue(AName);
    FDescription->SetValue(ADescription);
    // A top-level record keeps its parent field unset.
    if (!AParent.isEmpty())
        FParentID->SetValue(AParent);
    FIsGroup->SetValue(AIsGroup);
    FIsMacroRows->SetValue(AIsRows);
    FIsPicture->SetValue(AIsPicture);
    Post();
}

// Returns the innermost group of a path whose levels are separated by character 1, adding the
// groups still missing. An empty path gives an empty ID, the top level. For levels "Order" and
// "Client" it finds or adds "Order" at the top, then "Client" beneath it.
TID TMacrosFormTable::GroupOf(const QString &ADescriptionsPath)
{
    TID parent;
    if (ADescriptionsPath.isEmpty())
        return parent;
    for (const QString &caption : ADescriptionsPath.split(QChar(1))) {
        // The parent's ID is part of the key, so equal captions under different parents remain
        // separate groups.
        const QString key = parent + QChar(1) + caption;
        auto found = FGroups.constFind(key);
        if (found != FGroups.constEnd()) {
            parent = *found;
            continue;
        }
        AddRecord(caption, {}, parent, true, false, false);
        parent = Cur();
        FGroups.insert(key, parent);
    }
    return parent;
}

// Rebuilds all records from AMacros and can be called repeatedly. A plain macro gives one record;
// a rows macro gives one for each field, one for the count and one for each field that can be
// summed.
void TMacrosFormTable::FillFromMacros(TMacros *AMacros)
{
    // The table is set up on the first call only. The flag also lets the destructor release the
    // reference exactly once.
    if (!FReferenced) {
        CreateIndependent(etoNoDataBaseDependent);
        SetImageIndex(kMacroListImage);
        SetTableDescription(LoadLocalizedString(sMacroListDescription));
        IncRefCount();
        FReferenced = true;
    }
    TTableUpdateLock lock(this, false);
    Clear();
    // The remembered IDs belong to records just cleared, and new records must not be hung under
    // them.
    FGroups.clear();
    for (int i = 0; i < AMacros->Count(); ++i) {
        TMacro *macro = AMacros->Macros(i);
        if (macro->Options().testFlag(moDeprecated) || MacroListSkipped(macro->Name()))
            continue;
        TMacroValueObject *object = macro->ValueObject();
        // The cast also gives null for a macro without a value object, which is then listed as a
        // plain one.
        auto *rows = dynamic_cast<TMacroRows *>(object);
        if (!rows) {
            const TID parent = GroupOf(macro->DescriptionsPath());
            AddRecord(macro->MacroName(), macro->Description(), parent, false, false,
                      dynamic_cast<TMacroPictureValueObject *>(object) != nullptr);
            continue;
        }
        // The description of a rows macro becomes the last level of its path, so its fields get a
        // group of their own. The separator is added only between two non-empty parts, as it would
        // otherwise create a group without a caption.
        QString path = macro->DescriptionsPath();
        if (!path.isEmpty() && !macro->Description().isEmpty())
            path += QChar(1);
        path += macro->Description();
        const TID parent = GroupOf(path);
        QStringList names, captions;
        rows->GetFieldNames(names, &captions);
        const QString &name = macro->Name();
        // For a macro "Rows" with a field "Price" the name is "{Rows.Price}". The captions are
        // read with value(), which gives an empty text if that list is shorter than the names.
        for (qsizetype j = 0; j < names.size(); ++j)
            if (!MacroListSkipped(names[j]))
                AddRecord(u'{' + name + u'.' + names[j] + u'}',
                          JoinDescriptions(macro->Description(), captions.value(j)), parent,
                          false, true, false);
        // Added once per rows macro, even if it has no fields: "{COUNT(Rows)}".
        AddRecord(QStringLiteral("{COUNT(") + name + QStringLiteral(")}"),
                  macro->Description() + QStringLiteral(" (количество записей)"), parent, false,
                  true, false);
        // A second pass over the fields, so that the sums, such as "{SUMM(Rows.Price)}", follow
        // the count and do not mix with the plain fields.
        for (qsizetype j = 0; j < names.size(); ++j)
            if (rows->CanSumm(names[j]))
                AddRecord(QStringLiteral("{SUMM(") + name + u'.' + names[j] + QStringLiteral(")}"),
                          JoinDescriptions(macro->Description(), captions.value(j)) +
                              QStringLiteral(" (сумма всех значений)"),
                          parent, false, true, false);
    }
    FGroups.clear();
}

// Writes the value of each macro in AMacros to the record with its name. Structure and order of
// the list stay as FillFromMacros left them.
void TMacrosFormTable::FillExample(TMacros *AMacros)
{
    TTableUpdateLock lock(this, true);
    // The IDs are collected beforehand, so editing and posting inside the loop cannot disturb the
    // walk.
    for (const TID &id : CollectAll()) {
        if (!Locate(id))
            continue;
        const QString name = NameField()->Value();
        // Macro names begin with a brace; a group caption such as "Order" is passed over here.
        if (!name.startsWith(u'{'))
            continue;
        // Stays empty when the macro is not found, which also wipes an example left from a record
        // chosen earlier.
        QString example;
        if (TMacro *macro = AMacros->FindByMacroName(name))
            example = macro->ValueObject() ? QStringLiteral("(пример недоступен)") : macro->Value();
        // Unchanged records are not edited, which spares needless posts when another record is
        // chosen.
        if (FExample->Value() == example)
            continue;
        Edit();
        FExample->SetValue(example);
        Post();
    }
}

// Gives one line per record in the form "{Order.No} - Number". Groups are not filtered out and
// appear with their caption and an empty description.
QString TMacrosFormTable::AllMacrosText()
{
    QString text;
    TTableReadLock lock(this);
    ForEachRead(
        [&] {
            text += NameField()->Value() + QStringLiteral(" - ") + FDescription->Value() +
                    QStringLiteral("\r\n");
        },
        {});
    return text;
}

int TMacrosFormTable::CurrentImageIndex()
{
    // With no current record the flags cannot be read, so the table's own image is used.
    if (Cur().isEmpty())
        return ImageIndex();
    if (FIsGroup->Value())
        return kMacroGroupImage;
    if (FIsMacroRows->Value())
        return kMacroRowsImage;
    if (FIsPicture->Value())
        return kMacroPictureImage;
    return ImageIndex();
}

void TMacrosFormTable::CurrentColoringAttribs(TTlmField *AField,
                                              TTlmTableColoringAttribs &AAttribs)
{
    // The base class colours first, so bold is added to whatever it has set.
    TTlmTable::CurrentColoringAttribs(AField, AAttribs);
    if (AField == NameField() && !Cur().isEmpty() && FIsGroup->Value())
        AAttribs.SetBold = true;
}

// ------------------------------------------------------------------ sheet

TMacroListSheetSubForm::TMacroListSheetSubForm(QWidget *AParent)
    : QWidget(AParent), FTable(std::make_unique<TMacrosFormTable>())
{
    setObjectName(QStringLiteral("MacroListSheetSubForm"));
    setFont(QApplication::font());
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    FGridSubForm = new TGridSubForm(this);
    layout->addWidget(FGridSubForm);
}

TMacroListSheetSubForm::~TMacroListSheetSubForm()
{
    FFormShowing = false;
    // The grid goes before its table.
    TGridSubForm *grid = FGridSubForm;
    // The member is cleared before the deletion, so a SetFormShowing call arriving meanwhile finds
    // null and leaves the grid alone. Left to Qt, the grid would be deleted as a child widget only
    // after FTable, a member, was already gone.
    FGridSubForm = nullptr;
    delete grid;
}

void TMacroListSheetSubForm::SetFormShowing(bool AValue)
{
    FFormShowing = AValue;
    if (FGridSubForm)
        FGridSubForm->SetFormShowing(AValue);
}

// ATemplateGroup may be null: the list then holds the general macros only and the example command
// is left out.
void TMacroListSheetSubForm::Initialize(TTemplateGroup *ATemplateGroup)
{
    FTemplateGroup = ATemplateGroup;
    // The first fill also sets up the table, so it has to come before the grid is initialised with
    // it.
    Fill();
    TGridCore &core = FGridSubForm->Core();
    core.Initialize(FTable.get(),
                    {gfoHideAddButton, gfoHideEditButton, gfoHideDeleteButton,
                     gfoNoHorzLinesForGroupedSort, gfoExpandButtons, gfoInitialCollapsed,
                     gfoKeepExpandCollapse});
    core.SetReadOnly(true);
    // Stops exceptions at the command and reports them, since they must not pass through Qt's
    // event handling. The lambdas below take a copy, as this local is gone when they run.
    auto guarded = [](const std::function<void()> &AWork) {
        try {
            AWork();
        } catch (...) {
            ApplicationHandleException();
        }
    };
    core.AddCommand(LoadLocalizedString(sMacroListCopy), LoadLocalizedString(sMacroListCopyHint),
                    kMacroCopyImage, [this, guarded](QObject *) { guarded([this] { CopySelected(); }); },
                    cpAfterEdit, coNeedSingleSelected);
    core.AddCommand(QStringLiteral("Сворачивание"), QStringLiteral("Свернуть/развернуть все узлы"),
                    kMacroCollapseImage,
                    [this, guarded](QObject *) { guarded([this] { ToggleExpanded(); }); },
                    cpAfterMore);
    // Examples need a record to take values from, so the command is offered only if the group has
    // a table.
    if (FTemplateGroup && FTemplateGroup->GetTable())
        core.AddCommand(
            QStringLiteral("Показать пример"),
            QStringLiteral("Заполнить столбец \"Пример\" на основе выбранной записи..."),
            kMacroExampleImage,
            [this, guarded](QObject *) {
                // Cancelling the selection, or confirming it without a record, leaves the examples
                // as they are.
                guarded([this] {
                    TID record;
                    if (SelectRecordFormExecute(
                            QStringLiteral("Выберите запись для заполнения примера"),
                            FTemplateGroup->GetTable(), record) &&
                        !record.isEmpty())
                        ShowExample(record);
                });
            },
            cpAfterMore);
    core.AddMenuItemCommand(LoadLocalizedString(sMacroListCopyAll), kMacroCopyImage,
                            [this, guarded](QObject *) { guarded([this] { CopyAll(); }); });
    // Only a double click in the name column copies; in other columns it does nothing here.
    core.OnCellDblClick = [this, guarded](TGridCore *, TTlmField *AField) {
        if (AField == FTable->NameField())
            guarded([this] { CopySelected(); });
    };
}

// The macros are created in definition mode, for their names and descriptions; ShowExample asks
// for plain values instead.
void TMacroListSheetSubForm::Fill()
{
    TWaitCursor wait;
    std::unique_ptr<TMacros> macros = CreateMacrosEx(ActiveDataBase(), mtDefine, mfmDefine, {});
    if (FTemplateGroup)
        FTemplateGroup->FillMacros(macros.get());
    FTable->FillFromMacros(macros.get());
}

void TMacroListSheetSubForm::ShowExample(const TID &ARecord)
{
    TTlmTable *table = FTemplateGroup ? FTemplateGroup->GetTable() : nullptr;
    if (!table)
        return;
    TWaitCursor wait;
    std::unique_ptr<TMacros> macros =
        CreateMacrosEx(ActiveDataBase(), mtGeneral, mfmPlainValues, {});
    {
        // The group's macros are filled while its table stands on the chosen record, both under
        // one lock. The block ends the lock before the list's own table is updated.
        TTableReadLock lock(table);
        table->Locate(ARecord, etloRaiseException);
        FTemplateGroup->FillMacros(macros.get());
    }
    FTable->FillExample(macros.get());
}

void TMacroListSheetSubForm::CopySelected()
{
    const TIDs selected = FGridSubForm->Core().SelectedIDs();
    // Copies nothing unless exactly one record is selected; a double click arrives here without
    // the command's own selection condition.
    if (selected.size() != 1)
        return;
    QString name;
    {
        // The name is copied out under the lock, and the clipboard is touched only after its
        // release.
        TTableReadLock lock(FTable.get());
        if (!FTable->Locate(selected.first()))
            return;
        name = FTable->NameField()->Value();
    }
    QApplication::clipboard()->setText(name);
}

void TMacroListSheetSubForm::CopyAll()
{
    QApplication::clipboard()->setText(FTable->AllMacrosText());
}

void TMacroListSheetSubForm::ToggleExpanded()
{
    FGridSubForm->Core().FullAutoExpandCollpace();
}
