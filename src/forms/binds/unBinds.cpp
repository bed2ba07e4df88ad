/*
 * Holds the behaviour common to all binds and runs a dialog's set of them. The binds are sub nodes
 * of TBinds, which walks them in order to show, check and write values. A change in a control goes
 * through MarkChanged, whose notification raises the set's own flag in BindNotify. ApplyValues
 * neither checks the input nor clears the changed flags, so CheckValues belongs before it and
 * ResetChanged is a separate call. Further tables that binds write into are locked for reading
 * while values are shown and for updating while they are written.
 */
#include "forms/binds/unBinds.h"

#include "base/net/cuDateTimeObject.h"
#include "base/process/cuExceptions.h"
#include "base/process/cuLog.h"
#include "base/values/cuLocalization.h"
#include "engine/fields/unTlmField.h"
#include "engine/services/unLogTable.h"
#include "engine/tables/unTlmTable.h"

#include <QLabel>
#include <QObject>
#include <QWidget>

#include <exception>

namespace {
constexpr TLocalizedString BindsValueRequired{u"Value is required: %1",
                                              u"Значение нужно задать: %1"};

// Adds the further tables of ABind not yet in ATables, in first-seen order.
void BindsAddTablesOf(TBind *ABind, QList<TTlmTable *> &ATables)
{
    QList<TTlmTable *> own;
    ABind->GetAdditEditingTables(own);
    for (TTlmTable *t : std::as_const(own))
        if (!ATables.contains(t))
            ATables.append(t);
}
} // namespace

// ---- TBind

TBind::TBind(TTlmField *AField, TCustomWrap *AWrap, QWidget *AControl, TBindOptions AOptions)
    : FField(AField), FWrap(AWrap), FControl(AControl), FOptions(AOptions),
      FFieldOptions(AField->Options())
{
    if (FControl && !FField->Description().isEmpty())
        FControl->setToolTip(FField->Description());
}

TBind::~TBind()
{
    for (const QMetaObject::Connection &c : std::as_const(FConnections))
        QObject::disconnect(c);
    // A filter is a child of the watched object and may have died with it; the QPointer is then
    // null and the delete does nothing.
    for (const QPointer<QObject> &filter : std::as_const(FFilters))
        delete filter.data();
}

void TBind::KeepConnection(const QMetaObject::Connection &AConnection)
{
    FConnections.append(AConnection);
}

namespace {
class BindsEventFilter : public QObject
{
public:
    explicit BindsEventFilter(std::function<bool(QEvent *)> AHandler)
        : FHandler(std::move(AHandler))
    {
    }

protected:
    bool eventFilter(QObject *, QEvent *AEvent) override { return FHandler(AEvent); }

private:
    std::function<bool(QEvent *)> FHandler;
};
} // namespace

void TBind::KeepEventFilter(QObject *AWatched, std::function<bool(QEvent *AEvent)> AHandler)
{
    // The filter lives with the watched object, and no longer than the bind.
    auto *filter = new BindsEventFilter(std::move(AHandler));
    filter->setParent(AWatched);
    AWatched->installEventFilter(filter);
    FFilters.append(filter);
}

void TBind::SetFieldOptions(const TTlmFieldOptions &AValue)
{
    // Equal options must stop here: the enumeration bind answers ApplyFieldOptions by refilling
    // its box and marking itself changed.
    if (AValue == FFieldOptions)
        return;
    FFieldOptions = AValue;
    ApplyFieldOptions();
}

bool TBind::ReadOnly() const
{
    return !FField->IsDataField() || !FField->UserHasWriteAccess() ||
           (FOptions & boForceReadOnly) != 0;
}

bool TBind::Required() const
{
    return FField->Required() || (FOptions & boForceRequired) != 0;
}

void TBind::NewRecord()
{
    auto *table = dynamic_cast<TTlmCustomTable *>(FField->Table());
    if (!table)
        return;
    TVariant value;
    // Without a new-record value, or with a Null one, the control keeps what it shows.
    if (table->GetNewRecordFieldValue(FField, GMTDateTimeNow(), LocalDateTimeNow(), value) &&
        !value.IsNull())
        SetAsVariantValue(value);
}

void TBind::MarkChanged()
{
    // Set before notifying, so a listener that asks Changed() already gets true.
    FChanged = true;
    Notify(BindChangedNotify, 0, 0);
}

// Does not look at the value itself; callers come here once they have found the control empty.
void TBind::CheckRequired()
{
    if (Required())
        throw Exception(FormatLocalizedString(BindsValueRequired, {FField->Caption()}));
}

// ---- TBinds

TBinds::TBinds(TDateTime AActualOnDate)
    : FActualOnDate(AActualOnDate == 0 ? LocalDateToday() : AActualOnDate)
{
}

TBinds::~TBinds()
{
    // Done here so that the binds are unregistered and freed while the set is still whole, before
    // the base destructor runs.
    Clear();
}

TBind *TBinds::Binds(int AIndex) const
{
    // The downcast relies on the sub nodes being binds, as AddBind places them.
    return static_cast<TBind *>(GetSub(AIndex));
}

void TBinds::AddBind(TBind *ABind, QLabel *ACaptionLabel, QLabel *AMeasureLabel)
{
    ABind->SetLocation(this, nullptr);
    ABind->RegisterListener(TItfNotifyEvent::Method(this, &TBinds::BindNotify));
    if (ACaptionLabel)
        ACaptionLabel->setText(ABind->Field()->ControlCaption());
    if (AMeasureLabel)
        AMeasureLabel->setText(ABind->Field()->Measure());
}

void TBinds::BindNotify(TItfObject *, NativeInt ANotify, NativeInt, NativeInt)
{
    if (ANotify == TBind::BindChangedNotify)
        FChanged = true;
}

TBind *TBinds::FindByField(TTlmField *AField) const
{
    // With two binds on one field, the first in sub-node order is returned.
    for (TNode *n = FirstSub(); n; n = n->NextSibling())
        if (static_cast<TBind *>(n)->Field() == AField)
            return static_cast<TBind *>(n);
    return nullptr;
}

TBind *TBinds::Get(TCustomWrap *AWrap) const
{
    for (TNode *n = FirstSub(); n; n = n->NextSibling())
        if (static_cast<TBind *>(n)->Wrap() == AWrap)
            return static_cast<TBind *>(n);
    return nullptr;
}

void TBinds::CheckValues()
{
    LogInfo(QStringLiteral("Binds.CheckValues.Begin"));
    for (TNode *n = FirstSub(); n; n = n->NextSibling()) {
        auto *bind = static_cast<TBind *>(n);
        // Skipped because the user could not correct a value in a read-only control.
        if (!bind->ReadOnly())
            bind->CheckValue();
    }
    LogInfo(QStringLiteral("Binds.CheckValues.End"));
}

void TBinds::ShowValues(bool AIsRecordCopy)
{
    LogInfo(QStringLiteral("Binds.ShowValues.Begin"));
    QList<TTlmTable *> unique;
    for (TNode *n = FirstSub(); n; n = n->NextSibling())
        BindsAddTablesOf(static_cast<TBind *>(n), unique);
    // Counts the tables locked so far, so a failure releases exactly those: if the third BeginRead
    // raises, locked is 2 and the second and first tables are released, in that order.
    int locked = 0;
    try {
        for (TTlmTable *t : std::as_const(unique)) {
            t->BeginRead();
            ++locked;
        }
        for (TNode *n = FirstSub(); n; n = n->NextSibling()) {
            auto *bind = static_cast<TBind *>(n);
            if (AIsRecordCopy && bind->FieldOptions().Contains(foNoDuplicate))
                bind->NewRecord();
            else
                bind->ShowValue(AIsRecordCopy);
        }
    } catch (...) {
        while (locked > 0)
            unique[--locked]->EndRead();
        throw;
    }
    while (locked > 0)
        unique[--locked]->EndRead();
    LogInfo(QStringLiteral("Binds.ShowValues.End"));
}

namespace
{

// The update and logging locks of the tables a save writes. Released
// whatever happens: every table is unlocked, also when another's unlock
// raises; the first failure passes on once all are unlocked.
class BindsTablesLocks
{
public:
    BindsTablesLocks() = default;
    // A copy would release the same tables a second time.
    BindsTablesLocks(const BindsTablesLocks &) = delete;
    BindsTablesLocks &operator=(const BindsTablesLocks &) = delete;
    // On the way out of a failure: unlocked, the unlocks' own failures logged.
    ~BindsTablesLocks()
    {
        // Nothing may leave the destructor: an exception thrown while another is unwinding ends
        // the program. After a completed Release the list is empty and this does nothing.
        try {
            Release();
        } catch (const std::exception &E) {
            LogException(E);
        } catch (...) {
        }
    }
    void Lock(TTlmTable *ATable)
    {
        // The table joins FTables once it holds both locks, so when BeginUpdate raises, the
        // logging lock has to be undone on the spot; Release would not know of it.
        ATable->LockLogging();
        try {
            ATable->BeginUpdate();
        } catch (...) {
            ATable->UnlockLogging();
            throw;
        }
        FTables.append(ATable);
    }
    void Release()
    {
        std::exception_ptr failure;
        while (!FTables.isEmpty()) {
            // Taken off the list before unlocking, so a table whose unlock raises is not unlocked
            // again by the destructor.
            TTlmTable *table = FTables.takeLast();
            try {
                table->EndUpdate(true);
            } catch (...) {
                if (!failure)
                    failure = std::current_exception();
            }
            try {
                table->UnlockLogging(LogActionEdited, TID(), QString());
            } catch (...) {
                if (!failure)
                    failure = std::current_exception();
            }
        }
        if (failure)
            std::rethrow_exception(failure);
    }

private:
    QList<TTlmTable *> FTables;
};

} // namespace

void TBinds::ApplyValues(bool AAppending)
{
    QList<TBind *> taking;
    QList<TTlmTable *> tables;
    for (TNode *n = FirstSub(); n; n = n->NextSibling()) {
        auto *bind = static_cast<TBind *>(n);
        // An enumeration bind showing a substitute value stays Changed after ResetChanged, so it
        // is taken here even if the user touched nothing.
        if ((AAppending || bind->Changed()) && bind->Field()->IsDataField()) {
            taking.append(bind);
            BindsAddTablesOf(bind, tables);
        }
    }
    // All tables are locked before the first value is written; if an ApplyValue raises, the
    // destructor unlocks them.
    BindsTablesLocks locks;
    for (TTlmTable *t : std::as_const(tables))
        locks.Lock(t);
    for (TBind *bind : std::as_const(taking))
        bind->ApplyValue();
    // Called explicitly so that a failing unlock reaches the caller; the destructor would just log
    // it.
    locks.Release();
}

void TBinds::NewRecord()
{
    LogInfo(QStringLiteral("Binds.NewRecord.Begin"));
    for (TNode *n = FirstSub(); n; n = n->NextSibling())
        static_cast<TBind *>(n)->NewRecord();
    LogInfo(QStringLiteral("Binds.NewRecord.End"));
}

void TBinds::ResetChanged()
{
    LogInfo(QStringLiteral("Binds.ResetChanged"));
    for (TNode *n = FirstSub(); n; n = n->NextSibling())
        static_cast<TBind *>(n)->ResetChanged();
    // Clears the set's flag alone; ApplyValues goes by the flags of the binds.
    FChanged = false;
}

void TBinds::SetChanged()
{
    LogInfo(QStringLiteral("Binds.SetChanged"));
    // Marks no bind, so this by itself gives ApplyValues nothing more to write.
    FChanged = true;
}

void TBinds::Clear()
{
    // The loop ends because deleting a bind takes it out of the set. The listener is removed
    // first, so a dying bind cannot notify the set.
    while (TNode *last = LastSub()) {
        last->UnregisterListener(TItfNotifyEvent::Method(this, &TBinds::BindNotify));
        delete last;
    }
}
