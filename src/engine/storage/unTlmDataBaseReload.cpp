// Applying transaction files: the database's list of the transaction files
// of its data folder, the application of a list to one table, and the reload
// through which the synchronisation hands over the files of other
// workstations. A file is applied to a table at most once between two loads
// of the table from its data files, whoever hands it over and however often,
// so that differences (".Difference" values) never count twice.
#include "base/process/cuApplicationSession.h"
#include "base/net/cuDateTimeObject.h"
#include "base/knots/cuKnot.h"
#include "base/process/cuLog.h"
#include "base/process/cuSystemUtils.h"
#include "engine/storage/unBigArray.h"
#include "engine/storage/unTable.h"
#include "engine/storage/unTlmDataBase.h"
#include "engine/fields/unTlmField.h"
#include "engine/fields/unTlmRefFields.h"
#include "engine/tables/unTlmTable.h"
#include "engine/storage/unTlmTableStorage.h"
#include "engine/storage/unTlmTransactionNaming.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>

#include <algorithm>
#include <cstring>
#include <optional>
#include <unordered_map>

namespace
{

bool DataBaseReloadNewerVersion(int AMajor, int AMinor, int ANewestMajor, int ANewestMinor)
{
    return AMajor > ANewestMajor || (AMajor == ANewestMajor && AMinor > ANewestMinor);
}

const QString DifferenceSuffix = QStringLiteral(".Difference");

// The threads that read transaction files ahead of a table's applying: one
// beside the applying thread, which reads too whenever it would wait. A
// second would bring its own malloc arena (about 10 MB more at the peak of
// opening a hotel with 135 pending files) for a gain only where more than
// two cores are idle.
constexpr int ReadAheadThreads = 1;

// One Add, Edit or Delete action of a transaction, applied to the table.
// The file and transaction an action comes from, for the table's hook.
struct TAppliedFrom {
    const QString &FileName;
    const TTlmTransactionChanges *Transaction;
};

// What a parameter of an Edit action names: nothing to load (the
// identifier, or no stored data field of the table), a field's value, or the
// difference of a field's value ("Field.Difference").
struct TEditedName {
    enum TKind : qint8 { None, Value, Difference };
    TKind Kind = None;
    TTlmField *Field = nullptr;
};

TEditedName EditedName(TTlmTable *ATable, const QString &AName)
{
    if (AName == QLatin1String("ID"))
        return {};
    const bool difference = AName.endsWith(DifferenceSuffix);
    TTlmField *field =
        ATable->MadeFieldByName(difference ? AName.chopped(DifferenceSuffix.size()) : AName);
    if (!field || !field->IsDataField() || field->Options().Contains(foNoStore))
        return {};
    return {difference ? TEditedName::Difference : TEditedName::Value, field};
}

// The values of an Edit action held as a knot: each parameter's field, in
// the parameters' order; those named in ASkip (may be nullptr) left out.
void LoadEditedFromKnot(TTlmTable *ATable, const TKnot &AKnot, const QSet<QString> *ASkip = nullptr)
{
    for (const TKnotParam *p = AKnot.FirstParam(); p; p = p->Next()) {
        if (ASkip && ASkip->contains(p->Name()))
            continue;
        const TEditedName edited = EditedName(ATable, p->Name());
        if (edited.Kind == TEditedName::Value)
            edited.Field->LoadValue(AKnot);
        else if (edited.Kind == TEditedName::Difference)
            edited.Field->LoadValueDifference(AKnot);
    }
}

// The parameters of the action being applied, as the fields take them:
// copied into a knot the fields look their names up in (the knot form every
// reader of actions shares), or read straight from the changes.
class TKnotActionValues
{
public:
    explicit TKnotActionValues(const TTlmTransactionChanges &AChanges) : FChanges(AChanges) {}

    void Take(int AAction)
    {
        FChanges.FillKnot(AAction, FKnot);
    }
    TID ID() const { return FKnot.ReadStr(QStringLiteral("ID")); }
    // The values of an Add: each stored data field's from the first
    // parameter of its name.
    void LoadAdded(TTlmTable *ATable)
    {
        for (int i = 1; i < ATable->DataFieldCount(); ++i) {
            TTlmField *field = ATable->DataFields(i);
            if (!field->Options().Contains(foNoStore))
                field->LoadValue(FKnot);
        }
    }
    // The values of an Edit: each parameter's field, in the parameters'
    // order; those named in ASkip left out.
    void LoadEdited(TTlmTable *ATable, const QSet<QString> *ASkip)
    {
        LoadEditedFromKnot(ATable, FKnot, ASkip);
    }

private:
    const TTlmTransactionChanges &FChanges;
    TKnot FKnot;
};

class TDirectActionValues
{
public:
    explicit TDirectActionValues(const TTlmTransactionChanges &AChanges)
        : FChanges(AChanges), FSeen(size_t(AChanges.NameCount()), 0),
          FIDName(AChanges.FindName(QStringLiteral("ID")))
    {
    }

    // Notes the first parameter of each name.
    void Take(int AAction)
    {
        FAction = AAction;
        FParams = FChanges.ParamsOf(AAction);
        ++FSerial;
        const quint64 stamp = quint64(FSerial) << 32;
        // Written through a 64-bit type, which no parameter read is: every
        // parameter names one of the changes' names.
        quint64 *seen = FSeen.data();
        const int count = FParams.Count();
        for (int j = 0; j < count; ++j) {
            quint64 &slot = seen[FParams.Name(j)];
            if (quint32(slot >> 32) != FSerial)
                slot = stamp | quint32(j);
        }
    }
    // Decoded into memory of its own, kept from action to action: the
    // text handed to the fields is not shared, and neither text allocates
    // while the next fits (identifiers mostly have one length: the text is
    // then only copied over).
    const TID &ID()
    {
        QStringView decoded;
        if (!Named(FIDName)) {
            FIDText.resize(0);
        } else if (FParams.DecodedView(FirstOf(FIDName), decoded)) {
            if (FIDText.size() != decoded.size() || decoded.isEmpty())
                FIDText.resize(decoded.size());
            if (!decoded.isEmpty())
                std::memcpy(static_cast<void *>(FIDText.data()), decoded.utf16(),
                            size_t(decoded.size()) * sizeof(char16_t));
        } else {
            FChanges.ParamText(FAction, FirstOf(FIDName), FIDText);
        }
        return FIDText;
    }
    // A field the action does not name is left as the new record has it
    // when its missing value would change nothing.
    void LoadAdded(TTlmTable *ATable)
    {
        if (FAddedTable != ATable)
            PlanAdded(ATable);
        for (const TFieldName &field : FAdded) {
            if (Named(field.Name))
                LoadNamed(field.Field, field.Name, field.Reader);
            else if (!field.KeepsMissing)
                field.Field->LoadValueText(nullptr);
        }
    }
    // Each parameter to its field, in the parameters' order; a field takes
    // the first parameter of the name. What a name says is found once.
    // Names in ASkip are left out.
    void LoadEdited(TTlmTable *ATable, const QSet<QString> *ASkip)
    {
        if (FEditedTable != ATable) {
            FEditedTable = ATable;
            FEdited.assign(FSeen.size(), TEditedField{});
        }
        for (int j = 0; j < FParams.Count(); ++j) {
            const quint32 name = FParams.Name(j);
            if (ASkip && ASkip->contains(FChanges.NameText(name)))
                continue;
            TEditedField &edited = FEdited[name];
            if (!edited.Known) {
                const TEditedName found = EditedName(ATable, FChanges.NameText(name));
                edited.Kind = found.Kind;
                edited.Field = found.Field;
                edited.Reader = found.Field ? found.Field->TextNumberReader() : nullptr;
                edited.Known = true;
            }
            if (edited.Kind == TEditedName::Value)
                LoadNamed(edited.Field, int(name), edited.Reader);
            else if (edited.Kind == TEditedName::Difference)
                edited.Field->LoadValueDifferenceText(TextOf(int(name)));
        }
    }

private:
    struct TFieldName {
        TTlmField *Field = nullptr;
        int Name = -1; // among the changes' names
        TTlmTransactionChanges::TTextNumberReader Reader = nullptr; // the field's
        bool KeepsMissing = false; // MissingValueKeepsAdded
    };
    struct TEditedField {
        TTlmField *Field = nullptr;
        TTlmTransactionChanges::TTextNumberReader Reader = nullptr; // the field's
        TEditedName::TKind Kind = TEditedName::None;
        bool Known = false;
    };

    // The stored data fields an Add loads, in the table's order, with their
    // names among the changes': those no action here names and whose missing
    // value changes nothing are left out.
    void PlanAdded(TTlmTable *ATable)
    {
        FAddedTable = ATable;
        FAdded.clear();
        for (int i = 1; i < ATable->DataFieldCount(); ++i) {
            TTlmField *field = ATable->DataFields(i);
            if (field->Options().Contains(foNoStore))
                continue;
            TFieldName entry{field, FChanges.FindName(field->FieldName()),
                             field->TextNumberReader(), field->MissingValueKeepsAdded()};
            if (entry.Name >= 0 || !entry.KeepsMissing)
                FAdded.push_back(entry);
        }
    }

    // Whether the action taken names AName (among the changes' names, -1
    // for none), and the first parameter that does.
    bool Named(int AName) const
    {
        return AName >= 0 && quint32(FSeen.data()[AName] >> 32) == FSerial;
    }
    int FirstOf(int AName) const { return int(quint32(FSeen.data()[AName])); }
    // The first parameter of the name to the field: its number when read
    // ahead by the field's own reader (AReader), else its text (a field of
    // texts takes the decoded text where it lies).
    void LoadNamed(TTlmField *AField, int AName,
                   TTlmTransactionChanges::TTextNumberReader AReader)
    {
        if (Named(AName)) {
            const int param = FirstOf(AName);
            if (AReader) {
                TTlmTransactionChanges::TTextNumberReader reader = nullptr;
                double number = 0;
                bool hasText = false;
                if (FParams.DecodedNumber(param, reader, number, hasText) && reader == AReader) {
                    AField->LoadValueNumber(number, hasText);
                    return;
                }
            } else if (QStringView text; FParams.DecodedView(param, text)) {
                AField->LoadValueView(text);
                return;
            }
        }
        AField->LoadValueText(TextOf(AName));
    }
    // The text of the first parameter of the name, nullptr when none.
    const QString *TextOf(int AName)
    {
        if (!Named(AName))
            return nullptr;
        // Decoded ahead when the changes were made ready on another thread.
        if (!FParams.DecodedText(FirstOf(AName), FText))
            FChanges.ParamText(FAction, FirstOf(AName), FText);
        return &FText;
    }

    const TTlmTransactionChanges &FChanges;
    int FAction = -1;
    TTlmTransactionChanges::TParams FParams; // the action taken's
    quint32 FSerial = 0;
    // Each name's last action taken (the serial) in the top half, its first
    // parameter there in the bottom half.
    std::vector<quint64> FSeen;
    int FIDName;
    TID FIDText;
    QString FText;
    TTlmTable *FAddedTable = nullptr;
    std::vector<TFieldName> FAdded;
    TTlmTable *FEditedTable = nullptr;
    std::vector<TEditedField> FEdited; // by name
};

// Whether the record was added (false: one of that identifier was there).
template <class TValues>
bool ApplyAdd(TTlmTable *ATable, const TID &AID, TValues &AValues, const TAppliedFrom &AFrom)
{
    if (!ATable->LocateOrAppendWithID(AID))
        return false;
    try {
        AValues.LoadAdded(ATable);
        ATable->Post();
    } catch (...) {
        ATable->Cancel();
        throw;
    }
    ATable->AfterApplyTransactionRecord(AFrom.FileName, AFrom.Transaction, false, false, true);
    return true;
}

// Edits the current record with ALoad's values.
template <class TLoad>
void ApplyEditOfCurrent(TTlmTable *ATable, TLoad &&ALoad, const TAppliedFrom &AFrom)
{
    ATable->SetNoCancelOnEdit(true);
    try {
        ATable->Edit();
        ALoad();
        ATable->Post();
    } catch (...) {
        ATable->Cancel();
        ATable->SetNoCancelOnEdit(false);
        throw;
    }
    ATable->SetNoCancelOnEdit(false);
    ATable->AfterApplyTransactionRecord(AFrom.FileName, AFrom.Transaction, false, true, false);
}

// False when the record is not there.
template <class TValues>
bool ApplyEdit(TTlmTable *ATable, const TID &AID, TValues &AValues, const TAppliedFrom &AFrom,
               const QSet<QString> *ASkip = nullptr)
{
    if (!ATable->Locate(AID))
        return false;
    ApplyEditOfCurrent(ATable, [&] { AValues.LoadEdited(ATable, ASkip); }, AFrom);
    return true;
}

bool ApplyDelete(TTlmTable *ATable, const TID &AID, const TAppliedFrom &AFrom)
{
    if (!ATable->Locate(AID))
        return false;
    ATable->Delete();
    ATable->AfterApplyTransactionRecord(AFrom.FileName, AFrom.Transaction, true, false, false);
    return true;
}

// Orphans named in the log line, at most.
constexpr int DeferredOrphansNamed = 10;

} // namespace

// Edits and deletions whose record was not there when their turn came. A
// workstation whose clock ran behind names its files earlier than the file
// of another that added the record before them, so by name an edit may come
// first. They are kept in order and applied as soon as the record is added
// in the same load or pass; what never finds its record is an orphan: the
// record lies in a period not loaded, or is gone.
struct TTlmDeferredActions {
    struct TAction {
        bool Delete = false;
        std::unique_ptr<TKnot> Values; // an edit's parameters
        QString FileName;
    };
    std::unordered_map<TID, std::vector<TAction>> ByID;
    QList<TID> Order; // as first kept
    int AppliedLate = 0;

    void Keep(const TID &AID, bool ADelete, const TTlmTransactionChanges &AChanges, int AAction,
              const QString &AFileName)
    {
        TAction action;
        action.Delete = ADelete;
        action.FileName = AFileName;
        if (!ADelete) {
            action.Values = std::make_unique<TKnot>();
            AChanges.FillKnot(AAction, *action.Values);
        }
        const auto [it, added] = ByID.try_emplace(AID);
        if (added)
            Order.append(AID);
        it->second.push_back(std::move(action));
    }

    // Applies in order what waits for the record AID, just added.
    void ApplyFor(TTlmTable *ATable, const TID &AID)
    {
        const auto it = ByID.find(AID);
        if (it == ByID.end())
            return;
        std::vector<TAction> actions = std::move(it->second);
        ByID.erase(it);
        for (size_t i = 0; i < actions.size(); ++i) {
            TAction &action = actions[i];
            const TAppliedFrom from{action.FileName, nullptr};
            const bool found = action.Delete
                                   ? ApplyDelete(ATable, AID, from)
                                   : ATable->Locate(AID) &&
                                         (ApplyEditOfCurrent(
                                              ATable,
                                              [&] { LoadEditedFromKnot(ATable, *action.Values); },
                                              from),
                                          true);
            if (!found) {
                // Deleted before: the rest waits for the record to come again.
                std::vector<TAction> rest;
                for (size_t j = i; j < actions.size(); ++j)
                    rest.push_back(std::move(actions[j]));
                ByID[AID] = std::move(rest);
                return;
            }
            ++AppliedLate;
        }
    }

    // The end of a load or pass: a table that makes records by editing them
    // makes those still missing; the rest are orphans.
    void Finish(TTlmTable *ATable, TTlmTableStorage *AStorage)
    {
        if (AppliedLate != 0)
            LogInfo(QStringLiteral("ApplyTransactions.EditsBeforeAdd ") + ATable->TableName() +
                    u' ' + QString::number(AppliedLate));
        if (ByID.empty())
            return;
        if (ATable->HasOption(etoAutoAppendByEditingTransactions))
            for (const TID &id : std::as_const(Order)) {
                const auto it = ByID.find(id);
                if (it == ByID.end() || it->second.front().Delete || ATable->Locate(id))
                    continue;
                ATable->AppendWithID(id);
                ATable->Post();
                ApplyFor(ATable, id);
            }
        if (ByID.empty())
            return;
        QStringList named;
        for (const TID &id : std::as_const(Order))
            if (ByID.contains(id) && named.size() < DeferredOrphansNamed)
                named.append(id);
        LogWarning(QStringLiteral("ApplyTransactions.OrphanEdits ") + ATable->TableName() + u' ' +
                   QString::number(qsizetype(ByID.size())) + u' ' + named.join(u','));
        if (AStorage)
            AStorage->LoadState().HasTransactionsOverNonloadedRecords = true;
    }
};

// What the files a table applied with names after a late file's did to its
// records: for each record the newest of them that added it, that deleted
// it, and for each field the newest that set its value and that added a
// difference to it. Applying the late file as if it had come in its turn:
// - an edit leaves out a field a later file set (its difference too); a
//   value under a later difference alone, or an edit of a record added and
//   deleted later, needs the files in order;
// - an addition of a record there already changes nothing, unless a later
//   file added it (then its values were not the first); of a record gone,
//   nothing when a later file deleted it, else (a later file changed it
//   while it was missing) the order again;
// - a deletion of a record a later file added needs the order again.
// "The order again" is a load of the table from its files, which applies
// them by name (Reload set).
struct TTlmLaterChanges {
    struct TRecord {
        QString Added, Deleted;
        QHash<QString, QString> Set, Difference; // by field name
        bool Touched() const
        {
            return !Added.isEmpty() || !Deleted.isEmpty() || !Set.isEmpty() ||
                   !Difference.isEmpty();
        }
    };
    // The name files of this workstation not written yet take: after all.
    static QString Unwritten() { return QString(QChar(0xFFFF)); }

    QString From; // the files taken sort after this name
    QHash<TID, TRecord> Records;
    bool Reload = false;

    static void Newest(QString &AValue, const QString &AName)
    {
        if (AName > AValue)
            AValue = AName;
    }

    // The table's actions of one file named AName, as applying it would
    // take them (a temporary one only while it holds).
    void Take(const QString &AName, const TTlmTransactionChanges &AChanges,
              const QString &ATableName)
    {
        TKnot root;
        AChanges.FillKnot(AChanges.Root(), root);
        int parent = AChanges.Root();
        if (const TDateTime ldt = root.ReadDateTime(QStringLiteral("LDT"), 0); ldt != 0) {
            if (ldt < GMTDateTimeNow())
                return;
            parent = AChanges.FindChild(AChanges.Root(), QStringLiteral("Temporary"));
        }
        const QString prefix = ATableName + u'.';
        QString text;
        for (int action = parent >= 0 ? AChanges.FirstChild(parent) : -1; action >= 0;
             action = AChanges.Next(action)) {
            const QString &name = AChanges.Name(action);
            if (!name.startsWith(prefix))
                continue;
            const QStringView kind = QStringView(name).sliced(prefix.size());
            TRecord &record = Records[AChanges.ReadStr(action, QStringLiteral("ID"))];
            if (kind == QLatin1String("Add")) {
                Newest(record.Added, AName);
            } else if (kind == QLatin1String("Delete")) {
                Newest(record.Deleted, AName);
            } else if (kind == QLatin1String("Edit")) {
                for (int p = 0; p < AChanges.ParamCount(action); ++p) {
                    const QString &param = AChanges.NameText(AChanges.ParamName(action, p));
                    if (param == QLatin1String("ID"))
                        continue;
                    if (param.endsWith(DifferenceSuffix))
                        Newest(record.Difference[param.chopped(DifferenceSuffix.size())], AName);
                    else
                        Newest(record.Set[param], AName);
                }
            }
        }
    }

    // What later files did to the record, nullptr when nothing.
    const TRecord *Of(const TID &AID) const
    {
        const auto it = Records.constFind(AID);
        return it == Records.cend() ? nullptr : &*it;
    }
};

namespace
{

// Whether a late file's action on a record is applied (its fields those not
// in ASkip), left out, or needs the order again (ALater.Reload set).
enum class TLateVerdict { Apply, Skip, Reload };

TLateVerdict JudgeLateAction(TTlmTable *ATable, TTlmLaterChanges &ALater, const QString &AName,
                             int AKind, const TID &AID, const TTlmTransactionChanges &AChanges,
                             int AAction, QSet<QString> &ASkip)
{
    const TTlmLaterChanges::TRecord *later = ALater.Of(AID);
    if (!later || !later->Touched())
        return TLateVerdict::Apply;
    const auto after = [&](const QString &AValue) { return AValue > AName; };
    const auto reload = [&] {
        ALater.Reload = true;
        return TLateVerdict::Reload;
    };
    const bool exists = ATable->Locate(AID);
    if (AKind == 1) { // Add
        if (exists)
            return after(later->Added) ? reload() : TLateVerdict::Apply;
        if (after(later->Deleted))
            return TLateVerdict::Skip;
        return reload();
    }
    if (!exists)
        return TLateVerdict::Apply; // waits for its record as ever
    if (AKind == 3) // Delete
        return after(later->Added) ? reload() : TLateVerdict::Apply;
    // Edit of a record there.
    if (after(later->Added) && after(later->Deleted))
        return reload();
    int params = 0;
    for (int p = 0; p < AChanges.ParamCount(AAction); ++p) {
        const QString &param = AChanges.NameText(AChanges.ParamName(AAction, p));
        if (param == QLatin1String("ID"))
            continue;
        ++params;
        const bool difference = param.endsWith(DifferenceSuffix);
        const QString field = difference ? param.chopped(DifferenceSuffix.size()) : param;
        if (after(later->Set.value(field)))
            ASkip.insert(param);
        else if (!difference && after(later->Difference.value(field)))
            return reload();
    }
    return params != 0 && ASkip.size() >= params ? TLateVerdict::Skip : TLateVerdict::Apply;
}

// The actions of the table under AParent, applied in order; whether there
// were any. The first opens the table's loading and update cycle (AStarted).
// ALater (nullptr: none): what files applied after this one (named
// AName) did to the table.
template <class TValues>
bool ApplyActions(TTlmTable *ATable, const TTlmTransactionChanges &AChanges, int AParent,
                  const TAppliedFrom &AFrom, bool &AStarted, TTlmDeferredActions &ADeferred,
                  TTlmLaterChanges *ALater, const QString &AName)
{
    const QString &tableName = ATable->TableName();
    TValues values(AChanges);
    bool any = false;
    // What each name of an action says, found once a name: not the table's
    // (0), Add, Edit, Delete (1-3), another of the table's (4).
    std::vector<qint8> kinds(size_t(AChanges.NameCount()), -1);
    for (int action = AChanges.FirstChild(AParent); action >= 0; action = AChanges.Next(action)) {
        qint8 &kind = kinds[AChanges.KnotNameIndex(action)];
        if (kind < 0) {
            const QString &name = AChanges.Name(action);
            if (name.size() <= tableName.size() + 1 || !name.startsWith(tableName) ||
                name[tableName.size()] != u'.') {
                kind = 0;
            } else {
                const QStringView what = QStringView(name).sliced(tableName.size() + 1);
                kind = what == QLatin1String("Add")      ? 1
                       : what == QLatin1String("Edit")   ? 2
                       : what == QLatin1String("Delete") ? 3
                                                         : 4;
            }
        }
        if (kind == 0)
            continue;
        values.Take(action);
        const TID &id = values.ID();
        if (!AStarted) {
            LogInfo(QStringLiteral("ApplyTransactions.Begin ") + tableName);
            if (ATable->IsInserting() || ATable->IsEditing()) {
                try {
                    ATable->Post();
                } catch (const std::exception &e) {
                    LogException(e);
                    ATable->Cancel();
                }
            }
            // Loading first: the update cycle then opens no transaction, and
            // the posts below write neither actions nor log entries.
            ATable->BeginLoading();
            try {
                ATable->BeginUpdate();
            } catch (...) {
                ATable->EndLoading();
                throw;
            }
            AStarted = true;
        }
        any = true;
        QSet<QString> skip;
        if (ALater && kind <= 3 &&
            JudgeLateAction(ATable, *ALater, AName, kind, id, AChanges, action, skip) !=
                TLateVerdict::Apply)
            continue;
        if (kind == 1) {
            if (ApplyAdd(ATable, id, values, AFrom) && !ADeferred.ByID.empty())
                ADeferred.ApplyFor(ATable, id);
        } else if (kind == 2 || kind == 3) {
            // What is kept for a record waits there too: an edit never
            // passes one made before it.
            const bool waits = !ADeferred.ByID.empty() && ADeferred.ByID.contains(id);
            if (waits ||
                !(kind == 2 ? ApplyEdit(ATable, id, values, AFrom, skip.isEmpty() ? nullptr : &skip)
                            : ApplyDelete(ATable, id, AFrom)))
                ADeferred.Keep(id, kind == 3, AChanges, action, AFrom.FileName);
        }
    }
    return any;
}

// The records a table's transaction files add, for the room of its
// identifier index: counted in the table's parts at hand (kept since an
// earlier table read their files, read while the tables were made, or read
// since), and for the files still to be read guessed from those counted of
// their kind (naming the same tables), which carry about as many adds each.
// The guess stays below what they are likely to add: room the index does
// not reach is memory held for nothing, while too little only lets it grow
// once more, as it would have grown anyway.
class TAddedRecords
{
public:
    explicit TAddedRecords(const QString &ATableName)
        : FAddName(ATableName + QStringLiteral(".Add"))
    {
    }

    // A file of the table, named AName: its number here.
    int AddFile(const QString &AName)
    {
        QString name;
        ExtractBracedText(AName, name);
        qsizetype kind = FKindNames.indexOf(name);
        if (kind < 0) {
            kind = FKindNames.size();
            FKindNames.append(name);
            FKinds.emplace_back();
        }
        ++FKinds[size_t(kind)].Uncounted;
        FFiles.push_back(int(kind));
        ++FUncounted;
        return int(FFiles.size()) - 1;
    }
    bool Counted(int AFile) const { return FFiles[size_t(AFile)] < 0; }
    // The table's part of a file (nullptr: the file has none).
    void Count(int AFile, const TTlmTransactionChanges *APart)
    {
        qint64 adds = 0;
        if (const int name = APart ? APart->FindName(FAddName) : -1; name >= 0) {
            // Those at its root: those under "Temporary" may have expired
            // by the time it applies.
            for (int action = APart->FirstChild(APart->Root()); action >= 0;
                 action = APart->Next(action))
                adds += APart->KnotNameIndex(action) == quint32(name) ? 1 : 0;
        }
        TKind &kind = FKinds[size_t(FFiles[size_t(AFile)])];
        FFiles[size_t(AFile)] = -1;
        --FUncounted;
        --kind.Uncounted;
        ++kind.Counted;
        kind.Adds += adds;
        FCounted += adds;
    }

    // The records counted, and those guessed for the files not counted yet.
    qint64 Guess() const
    {
        double guessed = 0;
        if (FUncounted != 0)
            for (const TKind &kind : FKinds)
                if (kind.Counted > 0)
                    guessed += double(kind.Adds) * double(kind.Uncounted) / double(kind.Counted);
        return FCounted + qint64(guessed * GuessedShare);
    }

private:
    // How much of the guess is taken: the files of one kind differ by a
    // few percent.
    static constexpr double GuessedShare = 0.875;
    struct TKind {
        qint64 Counted = 0, Uncounted = 0; // files
        qint64 Adds = 0;                   // in those counted
    };

    QString FAddName;
    std::vector<int> FFiles; // each file's kind, -1 once counted
    QStringList FKindNames;
    std::vector<TKind> FKinds; // by kind name
    qint64 FCounted = 0;
    qsizetype FUncounted = 0;
};

} // namespace

// ---- the list

void TTlmLoadedTransaction::Keep(const TTlmTransactionChanges &AChanges)
{
    Sections = AChanges.SplitByTable();
    Tables.clear();
    for (const auto &section : Sections)
        Tables.append(section.first);
    Read = true;
}

void TTlmLoadedTransaction::Keep(
    QStringList ATables,
    std::vector<std::pair<QString, std::unique_ptr<TTlmTransactionChanges>>> ASections)
{
    Tables = std::move(ATables);
    Sections = std::move(ASections);
    Read = true;
}

std::unique_ptr<TTlmTransactionChanges> TTlmLoadedTransaction::Take(const QString &ATableName)
{
    for (auto it = Sections.begin(); it != Sections.end(); ++it)
        if (it->first == ATableName) {
            std::unique_ptr<TTlmTransactionChanges> changes = std::move(it->second);
            Sections.erase(it);
            return changes;
        }
    return nullptr;
}

void TTlmDataBase::NeedLoadedTransactions()
{
    if (FLoadedTransactions)
        return;
    LogInfo(QStringLiteral("DataBase.NeedLoadedTransactions"));
    const QStringList files = DataFolderFileNames(FDataPath);
    NoteTransactionNames(files);
    QStringList names = TransactionFileNames(files);
    LogInfo(QStringLiteral("DataBase.NeedLoadedTransactions.Count ") +
            QString::number(names.size()));
    if (FSkipLastTransactions > 0 && FSkipLastTransactions < names.size()) {
        names.resize(names.size() - FSkipLastTransactions);
        LogInfo(QStringLiteral("DataBase.NeedLoadedTransactions.AfterSkipCount ") +
                QString::number(names.size()));
    }
    FLoadedTransactions = std::make_unique<std::vector<TTlmLoadedTransaction>>();
    ++FLoadedTransactionsGeneration;
    FLoadedTransactions->reserve(size_t(names.size()));
    for (const QString &name : names)
        FLoadedTransactions->emplace_back().Name = name;
}

namespace
{

// A name too far ahead of the corrected clock to follow (a damaged file, or
// a clock a year off): the names made after it would all be that far ahead.
bool DataBaseNameFarAhead(const QString &AName)
{
    qint64 msecs = 0;
    return TransactionNameMSecs(AName, msecs) &&
           msecs > TransactionMSecsOf(GMTDateTimeNow() + 1.0);
}

} // namespace

void TTlmDataBase::NoteTransactionName(const QString &AName, bool AChecked)
{
    if (AName <= FNewestTransactionName && (!AChecked || AName <= FNewestCheckedTransactionName))
        return;
    if (DataBaseNameFarAhead(AName)) {
        LogWarning(QStringLiteral("TransactionName.FarAhead ") + AName);
        return;
    }
    if (AName > FNewestTransactionName)
        FNewestTransactionName = AName;
    if (AChecked && AName > FNewestCheckedTransactionName)
        FNewestCheckedTransactionName = AName;
}

void TTlmDataBase::NoteTransactionNames(const QStringList &AFolderFiles)
{
    QSet<QString> unchecked;
    for (const QString &file : AFolderFiles)
        if (file.endsWith(TransactionClockNoteExtension))
            unchecked.insert(file.chopped(TransactionClockNoteExtension.size()) +
                             QStringLiteral(".ts"));
    const QStringList names = TransactionFileNames(AFolderFiles);
    // Names renamed since are gone from the folder: the newest is the
    // folder's and the checked ones'.
    FNewestTransactionName = FNewestCheckedTransactionName;
    for (auto it = names.crbegin(); it != names.crend(); ++it) {
        if (DataBaseNameFarAhead(*it))
            continue;
        const bool checked = !unchecked.contains(*it);
        NoteTransactionName(*it, checked);
        if (checked)
            break;
    }
    FTransactionNamesKnown = true;
}

void TTlmDataBase::ResetLoadedTransactions()
{
    if (!FLoadedTransactions)
        return;
    LogInfo(QStringLiteral("DataBase.ResetLoadedTransactions"));
    FLoadedTransactions.reset();
}

bool TTlmDataBase::LoadedTransactionsVanished(const QString &ACharName,
                                              const QStringList &AFolderFiles)
{
    if (!FLoadedTransactions)
        return false;
    const QStringList names = TransactionFileNames(AFolderFiles);
    const QSet<QString> present(names.begin(), names.end());
    for (const TTlmLoadedTransaction &entry : *FLoadedTransactions)
        if (TransactionFileConcernsCharName(entry.Name, ACharName) &&
            !present.contains(entry.Name))
            return true;
    return false;
}

int TTlmDataBase::TransactionCount()
{
    NeedLoadedTransactions();
    return int(FLoadedTransactions->size());
}

const std::vector<TTlmLoadedTransaction> &TTlmDataBase::LoadedTransactions()
{
    NeedLoadedTransactions();
    return *FLoadedTransactions;
}

std::vector<TTlmLoadedTransaction> &TTlmDataBase::LoadedTransactionList()
{
    NeedLoadedTransactions();
    return *FLoadedTransactions;
}

// ---- applying

void TTlmDataBase::WaitForEarlyRead()
{
    if (FEarlyRead)
        FEarlyRead->WaitUntilDone();
}

void TTlmDataBase::ApplyLoadedTransactionsToTable(TTlmTable *ATable)
{
    // The table was just loaded, its columns' values mostly still in their
    // files: a column given a value by an applied record takes no huge page
    // for a list its file's values take the place of when read.
    const BigMemory::TFewValuesScope fewValues;
    NeedLoadedTransactions();
    ApplyTransactions(ATable, *FLoadedTransactions, int(FLoadedTransactions->size()), 0);
    if (FPendingTransactions.empty())
        return;
    // Not in the folder yet, but the table held them before this load and
    // must hold them after it; once written they count as applied.
    ApplyTransactionSource(ATable, [&](const auto &AApply) {
        for (const TPendingTransaction &pending : FPendingTransactions)
            if (TransactionFileConcernsCharName(
                    u'{' + pending.Transaction->CharNames() + u'}', ATable->CharName())) {
                const auto changes = TTlmTransactionChanges::FromKnot(*pending.Transaction->Data());
                AApply(QString(), changes.get(), nullptr);
            }
    });
}

void TTlmDataBase::ApplyTransactions(TTlmTable *ATable, std::vector<TTlmLoadedTransaction> &AList,
                                     int ACount, int AFirst)
{
    QList<int> entries;
    for (int i = AFirst; i < AFirst + ACount && i < int(AList.size()); ++i)
        entries.append(i);
    // The list is sorted, but for names a reload added at its end.
    const auto byName = [&](int A, int B) { return AList[size_t(A)].Name < AList[size_t(B)].Name; };
    if (!std::is_sorted(entries.begin(), entries.end(), byName))
        std::stable_sort(entries.begin(), entries.end(), byName);
    ApplyTransactionEntries(ATable, AList, entries, false);
}

void TTlmDataBase::TakeLaterChanges(TTlmTable *ATable, const QString &AName,
                                    TTlmLaterChanges &ALater)
{
    ALater = TTlmLaterChanges();
    ALater.From = AName;
    QStringList later;
    if (TTlmTableStorage *storage = Storage(ATable))
        for (const QString &name : std::as_const(storage->AppliedTransactions()))
            if (name > AName)
                later.append(name);
    std::sort(later.begin(), later.end());
    LogInfo(QStringLiteral("ApplyTransactions.Late ") + ATable->TableName() + u' ' + AName + u' ' +
            QString::number(later.size()));
    QByteArray text;
    for (const QString &name : std::as_const(later)) {
        std::unique_ptr<TTlmTransactionChanges> changes;
        try {
            changes = LoadTransactionChanges(FDataBaseID, FDataPath + name, &text);
        } catch (const std::exception &e) {
            // Gone (a compaction merged it into the data files) or
            // unreadable: only a load from the files tells what holds now.
            if (QFileInfo::exists(FDataPath + name))
                LogErrorEx(QStringLiteral("ApplyTransactions.Late ") + name, e);
            else
                LogInfo(QStringLiteral("ApplyTransactions.Late.Vanished ") + name);
            ALater.Reload = true;
            continue;
        }
        if (changes)
            ALater.Take(name, *changes, ATable->TableName());
    }
    // This workstation's changes not written yet, and those of the open
    // transaction: after every file.
    const auto takeUnwritten = [&](const TTlmTransaction &ATransaction) {
        if (ATransaction.HasActions() &&
            TransactionFileConcernsCharName(u'{' + ATransaction.CharNames() + u'}',
                                            ATable->CharName()))
            ALater.Take(TTlmLaterChanges::Unwritten(),
                        *TTlmTransactionChanges::FromKnot(*ATransaction.Data()),
                        ATable->TableName());
    };
    for (const TPendingTransaction &pending : FPendingTransactions)
        takeUnwritten(*pending.Transaction);
    if (FTransaction)
        takeUnwritten(*FTransaction);
}

bool TTlmDataBase::ApplyTransactionEntries(TTlmTable *ATable,
                                           std::vector<TTlmLoadedTransaction> &AList,
                                           const QList<int> &AEntries, bool ALoadAgain)
{
    TTlmTableStorage *storage = Storage(ATable);
    QSet<QString> *applied = storage ? &storage->AppliedTransactions() : nullptr;
    // The newest file the table applied: a file whose name sorts before it
    // comes late. So do all while changes of this workstation wait to be
    // written (or the transaction is open) and concern the table.
    QString newestApplied;
    if (applied)
        for (const QString &name : std::as_const(*applied))
            TTlmLaterChanges::Newest(newestApplied, name);
    const auto concernsTable = [&](const TTlmTransaction &ATransaction) {
        return ATransaction.HasActions() &&
               TransactionFileConcernsCharName(u'{' + ATransaction.CharNames() + u'}',
                                               ATable->CharName());
    };
    if (ALoadAgain && ((FTransaction && concernsTable(*FTransaction)) ||
                       std::any_of(FPendingTransactions.cbegin(), FPendingTransactions.cend(),
                                   [&](const TPendingTransaction &APending) {
                                       return concernsTable(*APending.Transaction);
                                   })))
        newestApplied = TTlmLaterChanges::Unwritten();
    std::optional<TTlmLaterChanges> later;
    const auto laterFor = [&](const QString &AName) -> TTlmLaterChanges * {
        if (!ALoadAgain || !(newestApplied > AName))
            return nullptr;
        if (!later || AName < later->From) {
            later.emplace();
            TakeLaterChanges(ATable, AName, *later);
        }
        return &*later;
    };
    int loadedCount = 0;
    qint64 loadMSecs = 0;
    QElapsedTimer timer;
    // One text's memory for every file read here.
    QByteArray text;
    // Whether an entry's file is read for this table: when first needed, and
    // again when this table applied its changes before (they were dropped
    // then).
    auto toRead = [&](const TTlmLoadedTransaction &AEntry) {
        return !AEntry.Read ||
               (AEntry.Tables.contains(ATable->TableName()) &&
                std::none_of(AEntry.Sections.cbegin(), AEntry.Sections.cend(),
                             [&](const auto &ASection) {
                                 return ASection.first == ATable->TableName();
                             }));
    };
    auto concerns = [&](const TTlmLoadedTransaction &AEntry) {
        return TransactionFileConcernsCharName(AEntry.Name, ATable->CharName()) &&
               !(applied && applied->contains(AEntry.Name));
    };
    // Many files: the next ones are read, split and made ready on threads of
    // their own while this one applies; each entry's step, -1 for none.
    std::unique_ptr<TTransactionReadAhead> readAhead;
    QList<int> steps(AEntries.size(), -1);
    // With them, the records the files add; each entry's file there, -1
    // for none.
    std::unique_ptr<TAddedRecords> added;
    QList<int> addedFiles(AEntries.size(), -1);
    // Whether each entry's file is read, decided before any part is taken.
    QList<bool> needs(AEntries.size(), false);
    for (qsizetype e = 0; e < AEntries.size(); ++e)
        needs[e] = toRead(AList[size_t(AEntries[e])]);
    {
        int count = 0;
        for (qsizetype e = 0; e < AEntries.size(); ++e) {
            const TTlmLoadedTransaction &entry = AList[size_t(AEntries[e])];
            if (concerns(entry) && (needs[e] || !entry.Sections.empty()))
                ++count;
        }
        if (count >= TransactionReadAheadMinFiles) {
            // The numbers of the table's fields are read there too.
            TTlmTransactionChanges::TTextNumberReaders readers;
            for (int i = 1; i < ATable->DataFieldCount(); ++i) {
                const TTlmField *field = ATable->DataFields(i);
                if (!field->Options().Contains(foNoStore))
                    if (const auto reader = field->TextNumberReader())
                        readers.emplace_back(field->FieldName(), reader);
            }
            readAhead = std::make_unique<TTransactionReadAhead>(
                ATable->TableName(), std::move(readers), ReadAheadThreads);
            added = std::make_unique<TAddedRecords>(ATable->TableName());
            // The files read while the tables were made serve the first such
            // table; the rest are dropped.
            std::unique_ptr<TTransactionEarlyRead> early = std::move(FEarlyRead);
            if (early)
                early->Stop();
            int earlyCount = 0;
            for (qsizetype e = 0; e < AEntries.size(); ++e) {
                TTlmLoadedTransaction &entry = AList[size_t(AEntries[e])];
                if (!concerns(entry))
                    continue;
                TTransactionEarlyRead::TFile file;
                if (needs[e] && early && early->Take(entry.Name, file)) {
                    addedFiles[e] = added->AddFile(entry.Name);
                    const auto section = std::find_if(
                        file.Sections.cbegin(), file.Sections.cend(),
                        [&](const auto &ASection) { return ASection.first == ATable->TableName(); });
                    added->Count(addedFiles[e],
                                 section != file.Sections.cend() ? section->second.get() : nullptr);
                    steps[e] = readAhead->AddRead(file.DataBaseID, std::move(file.Sections));
                    ++earlyCount;
                } else if (needs[e]) {
                    addedFiles[e] = added->AddFile(entry.Name);
                    steps[e] = readAhead->AddFile(FDataPath + entry.Name);
                } else if (auto part = entry.Take(ATable->TableName())) {
                    // Taken out now; were the table's load to fail before its
                    // turn, the entry reads the file again when next needed.
                    addedFiles[e] = added->AddFile(entry.Name);
                    added->Count(addedFiles[e], part.get());
                    steps[e] = readAhead->AddKept(std::move(part));
                }
            }
            // Its thread ended first, the reading thread takes over its heap
            // (where the parts it read are freed) instead of a heap of its
            // own beside it, and the memory it read its files in.
            if (early)
                readAhead->TakeMemoryOf(*early);
            early.reset();
            if (earlyCount != 0)
                LogInfo(QStringLiteral("EarlyReadFilesCount ") + QString::number(earlyCount));
            readAhead->Start();
        }
    }
    // The identifier index takes the room of the records the files add
    // before the first is applied (while the first files are read), and
    // again as files not counted then are: not the dozens of ever larger
    // indexes growth record by record would make.
    const qint64 recordsBefore = ATable->DataTable()->RecordCount();
    qint64 reserved = 0;
    auto reserveAdded = [&] {
        if (const qint64 adds = added->Guess(); adds > reserved) {
            reserved = adds;
            ATable->ID()->ReserveIndex(recordsBefore + adds);
        }
    };
    if (added)
        reserveAdded();
    // Many files fill the table's columns much as a load does: record by
    // record, the pages of each column are made present a step ahead (huge
    // pages once it is large) rather than faulted in one by one, and what
    // lies after the values goes back once done.
    std::optional<BigMemory::TFillScope> filling;
    if (readAhead)
        filling.emplace();
    ApplyTransactionSource(ATable, [&](const auto &AApply) {
        for (qsizetype e = 0; e < AEntries.size(); ++e) {
            TTlmLoadedTransaction &entry = AList[size_t(AEntries[e])];
            if (!concerns(entry))
                continue;
            const QString fileName = FDataPath + entry.Name;
            TTransactionReadAhead::TStep step;
            if (steps[e] >= 0)
                step = readAhead->Take(steps[e]);
            const bool needed = needs[e];
            std::unique_ptr<TTlmTransactionChanges> changes;
            if (needed && QFileInfo::exists(fileName)) {
                timer.start();
                if (step.Read) {
                    if (TransactionFileOfDataBase(FDataBaseID, step.DataBaseID, fileName)) {
                        changes = std::move(step.Table);
                        if (!entry.Read)
                            entry.Keep(std::move(step.Tables), std::move(step.Others));
                        else
                            for (auto &other : step.Others)
                                readAhead->Release(std::move(other.second));
                    }
                } else {
                    std::unique_ptr<TTlmTransactionChanges> read;
                    try {
                        read = LoadTransactionChanges(FDataBaseID, fileName, &text);
                    } catch (const std::exception &) {
                        // A compaction on another workstation may merge and
                        // remove the file between the listing and the read.
                        // Then it is as if it had never been listed: the table
                        // sees the vanished file and loads again. A file still
                        // there is damaged.
                        if (QFileInfo::exists(fileName))
                            throw;
                        LogInfo(QStringLiteral("Transaction.Vanished ") + entry.Name);
                        ++FVanishedTransactionCount;
                    }
                    if (read && !entry.Read) {
                        entry.Keep(*read);
                    } else if (read) {
                        // Only this table's part: the others keep what they
                        // kept.
                        TTlmLoadedTransaction once;
                        once.Keep(*read);
                        changes = once.Take(ATable->TableName());
                    }
                }
                loadMSecs += timer.elapsed();
                ++loadedCount;
            } else if (needed) {
                LogInfo(QStringLiteral("Transaction.Vanished ") + entry.Name);
                ++FVanishedTransactionCount;
            } else if (step.Table) {
                changes = std::move(step.Table);
            }
            // A file read now (or vanished) counts, with what it adds.
            if (addedFiles[e] >= 0 && !added->Counted(addedFiles[e])) {
                added->Count(addedFiles[e], changes.get());
                reserveAdded();
            }
            if (!entry.Read)
                continue;
            if (!changes) {
                changes = entry.Take(ATable->TableName());
                if (changes)
                    changes->Unpack(); // as the reading thread kept it
            }
            if (changes)
                AApply(entry.Name, changes.get(), laterFor(entry.Name));
            if (applied)
                applied->insert(entry.Name);
            TTlmLaterChanges::Newest(newestApplied, entry.Name);
            if (readAhead)
                readAhead->Release(std::move(changes));
        }
    });
    if (filling) {
        filling.reset();
        ATable->DataTable()->TrimColumns();
    }
    if (loadedCount != 0)
        LogInfo(QStringLiteral("LoadedFilesCount ") + QString::number(loadedCount));
    if (loadMSecs != 0)
        LogInfo(QStringLiteral("LoadDuration ") + QString::number(loadMSecs) +
                QStringLiteral(" ms"));
    return later && later->Reload;
}

void TTlmDataBase::ApplyTransactionSource(TTlmTable *ATable, const TTransactionSource &AEach)
{
    // The identifiers of the data files stay undecoded while they can: an
    // addition looks its identifier up among them where they lie, and the
    // record current before is found again the same way.
    const TTlmIDField::TKeptLooks looks(ATable->ID());
    bool started = false;
    int major = 0, minor = 0;
    int appliedCount = 0;
    qint64 applyMSecs = 0;
    auto finish = [&] {
        if (!started)
            return;
        ATable->EndLoading();
        SendDeprecatedFileFormatNotice(ATable, major, false, minor);
        if (!ATable->Loading())
            ATable->AfterLoad();
        LogInfo(QStringLiteral("ApplyTransactions.End ") +
                QString::number(ATable->DataTable()->RecordCount()));
        ATable->EndUpdate();
    };
    TTlmDeferredActions deferred;
    try {
        QElapsedTimer timer;
        AEach([&](const QString &AName, const TTlmTransactionChanges *AChanges,
                  TTlmLaterChanges *ALater) {
            timer.start();
            ApplyTransactionToTable(ATable, AName.isEmpty() ? AName : FDataPath + AName,
                                    AChanges, started, major, minor, deferred, ALater);
            applyMSecs += timer.elapsed();
            ++appliedCount;
        });
        if (started)
            deferred.Finish(ATable, Storage(ATable));
    } catch (...) {
        try {
            finish();
        } catch (const std::exception &e) {
            LogException(e);
        }
        throw;
    }
    finish();
    if (appliedCount != 0)
        LogInfo(QStringLiteral("ApplyCount ") + QString::number(appliedCount));
    if (applyMSecs != 0)
        LogInfo(QStringLiteral("ApplyDuration ") + QString::number(applyMSecs) +
                QStringLiteral(" ms"));
}

bool TTlmDataBase::ApplyTransactionToTable(TTlmTable *ATable, const QString &AFileName,
                                           const TTlmTransactionChanges *AChanges,
                                           bool &AStarted, int &AMajor, int &AMinor,
                                           TTlmDeferredActions &ADeferred, TTlmLaterChanges *ALater)
{
    const QString name = ALater ? QFileInfo(AFileName).fileName() : QString();
    const TAppliedFrom from{AFileName, AChanges};
    TKnot root;
    AChanges->FillKnot(AChanges->Root(), root);
    const TDateTime ldt = root.ReadDateTime(QStringLiteral("LDT"), 0);
    int parent = AChanges->Root();
    if (ldt != 0) {
        if (ldt < GMTDateTimeNow()) {
            LogInfo(QStringLiteral("TransactionLDT.Expired"));
            return false;
        }
        LogInfo(QStringLiteral("TransactionLDT.OK"));
        parent = AChanges->FindChild(AChanges->Root(), QStringLiteral("Temporary"));
        if (parent < 0)
            return false;
    }
    const bool any = FApplyThroughKnots
                         ? ApplyActions<TKnotActionValues>(ATable, *AChanges, parent, from,
                                                           AStarted, ADeferred, ALater, name)
                         : ApplyActions<TDirectActionValues>(ATable, *AChanges, parent, from,
                                                             AStarted, ADeferred, ALater, name);
    if (any && DataBaseReloadNewerVersion(AChanges->CreatedInAppVersionMajor(),
                                          AChanges->CreatedInAppVersionMinor(), AMajor, AMinor)) {
        AMajor = AChanges->CreatedInAppVersionMajor();
        AMinor = AChanges->CreatedInAppVersionMinor();
    }
    return any;
}

void TTlmDataBase::SendDeprecatedFileFormatNotice(TTlmTable *ATable, int AMajor, bool ADeprecated,
                                                  int AMinor)
{
    Q_UNUSED(ATable);
    if (DataBaseReloadNewerVersion(AMajor, AMinor, FMostNewestLoadedAppVersionMajor,
                     FMostNewestLoadedAppVersionMinor)) {
        FMostNewestLoadedAppVersionMajor = AMajor;
        FMostNewestLoadedAppVersionMinor = AMinor;
    }
    if (!ADeprecated || FLoadedFormatIsDeprecated)
        return;
    LogWarning(QStringLiteral("DeprecatedFileFormat"));
    FLoadedFormatIsDeprecated = true;
    SendInformNotice(QStringLiteral("Tellomar.8.39.TlmDataBase.") +
                         ApplicationSession()->MachineID(),
                     FAccount + QStringLiteral(" - DeprecatedFileFormat"));
}

// ---- reload

bool TTlmDataBase::Reload(bool AClear, const QStringList &ANewTransactions)
{
    const int vanished = FVanishedTransactionCount;
    LogInfo(QStringLiteral("DataBase.Reload.Begin ") + QString::number(AClear ? 1 : 0) + u' ' +
            QString::number(ANewTransactions.size()));
    if (FSkipLastTransactions != 0) {
        LogWarning(QStringLiteral("SkipLastTransactionsUsed ") +
                   QString::number(FSkipLastTransactions));
        FSkipLastTransactions = 0;
    }
    TWaitCursor wait(Qt::BusyCursor);
    if (AClear) {
        // What waits to be written goes first; what still cannot be written
        // is applied again after each table's load.
        if (!FPendingTransactions.empty()) {
            try {
                WritePendingTransactions();
            } catch (const std::exception &e) {
                LogErrorEx(QStringLiteral("DataBase.Reload.PendingTransactions ") +
                               QString::number(FPendingTransactions.size()),
                           e);
            }
        }
        ResetLoadedTransactions();
        LogInfo(QStringLiteral("LoadFirst"));
        for (bool loadFirst : {true, false}) {
            if (!loadFirst)
                LogInfo(QStringLiteral("LoadNonFirst"));
            for (size_t i = 0; i < FTables.size(); ++i)
                if (FTables[i].Table->HasOption(etoLoadFirst) == loadFirst)
                    FTables[i].Storage->LoadFromLocalFiles();
        }
    } else {
        QStringList names = ANewTransactions;
        std::sort(names.begin(), names.end());
        names.erase(std::unique(names.begin(), names.end()), names.end());
        // The entries of the names handed over: appended to the list when it
        // exists (a name it holds already is not added twice), else a list of
        // their own for this reload.
        std::vector<TTlmLoadedTransaction> callerList;
        std::vector<TTlmLoadedTransaction> *list = &callerList;
        QList<int> entries;
        if (FLoadedTransactions) {
            list = FLoadedTransactions.get();
            QHash<QString, int> known;
            for (size_t i = 0; i < list->size(); ++i)
                known.insert((*list)[i].Name, int(i));
            for (const QString &name : names) {
                int index = known.value(name, -1);
                if (index < 0) {
                    index = int(list->size());
                    list->emplace_back().Name = name;
                }
                entries.append(index);
            }
        } else {
            for (const QString &name : names) {
                entries.append(int(callerList.size()));
                callerList.emplace_back().Name = name;
            }
        }
        // Names seen: a new transaction is named after them.
        for (const QString &name : std::as_const(names))
            NoteTransactionName(name, true);
        std::vector<TTlmTableStorage *> loadAgain;
        for (size_t t = 0; t < FTables.size(); ++t) {
            TTlmTable *table = FTables[t].Table;
            TTlmTableStorage *storage = FTables[t].Storage.get();
            const bool concerned = std::any_of(entries.cbegin(), entries.cend(), [&](int i) {
                return TransactionFileConcernsCharName((*list)[size_t(i)].Name, table->CharName());
            });
            if (!concerned)
                continue;
            LogInfo(QStringLiteral("HasTransactionsFor ") + table->TableName());
            if (table->RefCount() > 0 || storage->DataFiles()->IsAnyLoaded()) {
                if (ApplyTransactionEntries(table, *list, entries))
                    loadAgain.push_back(storage);
            } else {
                storage->LoadState().TransactionsLoaded = false;
            }
        }
        if (!FLoadedTransactions)
            callerList.clear();
        // A late file whose changes only the order of the names gives
        // right: the table as a fresh load of the same files makes it.
        for (TTlmTableStorage *storage : loadAgain) {
            LogInfo(QStringLiteral("ApplyTransactions.LoadInNameOrder ") +
                    storage->Table()->TableName());
            storage->LoadFromLocalFiles();
        }
    }
    const bool complete = FVanishedTransactionCount == vanished;
    LogInfo(QStringLiteral("DataBase.Reload.End") +
            (complete ? QString() : QStringLiteral(" Vanished")));
    return complete;
}
