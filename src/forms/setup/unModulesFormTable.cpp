/*
 * Keeps the registered modules as records of a tree and applies the rules for ticking them.
 * Initialize fills the table from the registry, using a module's code as the record identifier and
 * its owner's code as the parent link. Locate makes a record current, and the field objects then
 * read and write that record, so the toggling code locates before it touches a value. Image,
 * colour and description come from the registry again, through the index kept in FModule.
 */
#include "forms/setup/unModulesFormTable.h"

#include "base/values/cuLocalization.h"
#include "engine/fields/unTlmNumberFields.h"
#include "engine/fields/unTlmRefFields.h"
#include "engine/fields/unTlmStringFields.h"
#include "engine/tables/unTlmTableLocks.h"
#include "model/settings/unModuleDescriptors.h"

#include <limits>

namespace
{

constexpr TLocalizedString sEnabled{u"Enabled", u"Включен"};
constexpr TLocalizedString sCount{u"Enabled: %1 from %2", u"Включено: %1 из %2"};
constexpr TLocalizedString sNeeded{u"Needed modules", u"Требуемые модули"};
constexpr TLocalizedString sDeprecated{
    u"Warning! This module is deprecated and kept only for backward compatibility.",
    u"Внимание! Этот модуль устарел и оставлен только для обратной совместимости."};

// A negative index or one past the end gives nullptr, so callers test the pointer and not the
// range.
TModuleDescriptor *ModulesTableDescriptor(int AIndex)
{
    TModuleDescriptors &modules = ModuleDescriptors();
    return AIndex >= 0 && AIndex < modules.Count() ? modules.Items(AIndex) : nullptr;
}

} // namespace

TModulesFormTable::TModulesFormTable() = default;

// Gives back the reference that Initialize took; a table that was never initialized holds none and
// must not release one.
TModulesFormTable::~TModulesFormTable()
{
    if (FReferenced)
        DecRefCount();
}

void TModulesFormTable::CreateFields()
{
    TTlmTable::CreateFields();
    AddNameField({}, {foWidthLonger});
    // The reference points into this same table, which lets the records form a tree.
    FParentModule = AddRefField(QStringLiteral("ParentModule"), QString(), this, {foHidden});
    SetTreeParentField(FParentModule);
    // Holds the descriptor's position in the registry, not the module's code.
    FModule = AddIntegerField(QStringLiteral("Module"), QString(), {foHidden, foRequired},
                              std::numeric_limits<qint32>::min(),
                              std::numeric_limits<qint32>::max());
    FChecked = AddBooleanField(QStringLiteral("Checked"), LoadLocalizedString(sEnabled),
                               {foWidthSmaller});
    FNotes = AddMemoField(QStringLiteral("Notes"), QStringLiteral("Описание"),
                          {foHideByDefault, foForceSearchInHiddenField});
    AddSortWeightField({foHidden});
    SetSortFieldsByDefault({SortWeight()});
}

void TModulesFormTable::Initialize(const TIntegerDynArray &AModules, bool AGodMode)
{
    // Creation and the reference happen once per object; a later call only refills the records.
    if (!FReferenced) {
        CreateIndependent(etoNoDataBaseDependent);
        SetImageIndex(0);
        IncRefCount();
        FReferenced = true;
    }
    TTableUpdateLock lock(this, false);
    Clear();
    TModuleDescriptors &modules = ModuleDescriptors();
    for (int i = 0; i < modules.Count(); ++i) {
        TModuleDescriptor *descriptor = modules.Items(i);
        AppendWithID(QString::number(descriptor->Code));
        NameField()->SetValue(AGodMode ? QStringLiteral("[%1] %2").arg(descriptor->SortWeight)
                                             .arg(descriptor->Caption)
                                       : descriptor->Caption);
        // CurrentDescriptor looks the module up by this position, so the registry order has to
        // stay the same until the next Initialize.
        FModule->SetValue(i);
        // Owner code 0 marks a top-level module; its parent stays empty, which is where the climb
        // in ToggleModule ends.
        if (descriptor->OwnerCode != 0)
            FParentModule->SetValue(QString::number(descriptor->OwnerCode));
        FChecked->SetValue(AModules.contains(descriptor->Code));
        FNotes->SetValue(descriptor->Description);
        SortWeight()->SetValue(descriptor->SortWeight);
        Post();
    }
}

TIntegerDynArray TModulesFormTable::SelectedModules()
{
    TIntegerDynArray codes;
    TTableReadLock lock(this);
    ForEachRead(
        [&] {
            if (FChecked->Value())
                codes << Cur().toInt();
        },
        {});
    return codes;
}

void TModulesFormTable::SetChecked(const TID &ACode, bool AValue)
{
    // Locate has to come first, because the comparison reads the located record. An unknown code
    // or an unchanged value causes no edit.
    if (!Locate(ACode) || FChecked->Value() == AValue)
        return;
    Edit();
    FChecked->SetValue(AValue);
    Post();
}

void TModulesFormTable::ToggleModule(const TID &ACode)
{
    TTableUpdateLock lock(this, true);
    if (!Locate(ACode))
        return;
    if (FChecked->Value()) {
        // The module and, recursively, every module under it.
        TIDs pending{ACode};
        // Works level by level. With 11 under 10 and 12 under 11, unticking 10 queues 11, and
        // clearing 11 queues 12. No visited codes are kept, so the owner links must not form a
        // cycle.
        while (!pending.isEmpty()) {
            const TID code = pending.takeFirst();
            SetChecked(code, false);
            for (const TID &sub : CollectAll())
                if (Locate(sub) && FParentModule->Value() == code)
                    pending << sub;
        }
    } else {
        // The module and its owners up to the root.
        TID code = ACode;
        while (!code.isEmpty() && Locate(code)) {
            // Read while this record is current, before the edit. Owners that are already ticked
            // are passed through too, so the climb still reaches the root; siblings stay as they
            // are.
            const TID owner = FParentModule->Value();
            SetChecked(code, true);
            code = owner;
        }
    }
}

void TModulesFormTable::SetAllChecked(bool AValue)
{
    TTableUpdateLock lock(this, true);
    for (const TID &code : CollectAll())
        SetChecked(code, AValue);
}

int TModulesFormTable::CheckedCount()
{
    return int(SelectedModules().size());
}

QString TModulesFormTable::CountText()
{
    return FormatLocalizedString(sCount, {QString::number(CheckedCount()),
                                          QString::number(RecordCount())});
}

TModuleDescriptor *TModulesFormTable::CurrentDescriptor()
{
    // The empty check comes first because FModule has no record to read when none is current.
    return Cur().isEmpty() ? nullptr : ModulesTableDescriptor(FModule->Value());
}

TTlmTableColoring TModulesFormTable::CurrentColoring(TTlmField *)
{
    TModuleDescriptor *descriptor = CurrentDescriptor();
    return descriptor && descriptor->Options.testFlag(moDeprecatedModule) ? tclDeleted : tclNone;
}

int TModulesFormTable::CurrentImageIndex()
{
    TModuleDescriptor *descriptor = CurrentDescriptor();
    return descriptor ? descriptor->ImageIndex : ImageIndex();
}

QString ModuleDescriptionText(const TModuleDescriptor *ADescriptor)
{
    if (!ADescriptor)
        return {};
    QString text = ADescriptor->Description;
    if (ADescriptor->Options.testFlag(moDeprecatedModule))
        text += QStringLiteral("\n\n") + LoadLocalizedString(sDeprecated);
    const TIntegerDynArray &needed = ADescriptor->NeededModules();
    if (!needed.isEmpty()) {
        text += QStringLiteral("\n\n") + LoadLocalizedString(sNeeded) + u':';
        for (int code : needed)
            if (const TModuleDescriptor *module = ModuleDescriptors().ItemByCode(code))
                text += u'\n' + module->Caption;
    }
    return text;
}
