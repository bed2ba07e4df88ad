/*
 * Turns the dated names of a table's data files into a sorted list of entries and back, and holds
 * the options that pick entries for loading. Names from the folder pass DiskFileNames, then Build
 * makes an entry of each through Add and Insert, and ListChanged sorts them. An entry stores just
 * its start; its end comes from its neighbour through the owner, so periods hold only while the
 * list is sorted. The list and the options each count nested updates and act on a change when the
 * outermost one ends.
 */
#include "engine/storage/unTlmDataFiles.h"

#include "engine/storage/unTlmTransaction.h"

#include <QDate>
#include <QHash>

#include <algorithm>

namespace
{

const QString DataFilesDataFileExt = QStringLiteral(".dax");

// "yyyymmdd" as a date; false for anything else.
bool ReadDateSuffix(QStringView ASuffix, TDateTime &ADate)
{
    if (ASuffix.size() != 8)
        return false;
    // toInt would also take a sign or leading spaces, so every character is checked to be a plain
    // digit first.
    for (QChar c : ASuffix)
        if (c < u'0' || c > u'9')
            return false;
    const QDate date(ASuffix.first(4).toInt(), ASuffix.sliced(4, 2).toInt(),
                     ASuffix.sliced(6, 2).toInt());
    // Eight digits may still name no day: 20240230 stops here, with ADate left as it was.
    if (!date.isValid())
        return false;
    ADate = DateFromQDate(date);
    return true;
}

} // namespace

// ---- TTlmDataFile

TTlmDataFile::TTlmDataFile(TTlmDataFiles *AOwner, TDateTime AFrom) : FOwner(AOwner), FFrom(AFrom) {}

QString TTlmDataFile::LocalFileName() const
{
    return FOwner->GenerateFileName(FFrom);
}

QString TTlmDataFile::ServerFileName() const
{
    QString name = FOwner->Name();
    if (FFrom != 0)
        name += QDateFromDate(FFrom).toString(QStringLiteral("yyyyMMdd"));
    return name + DataFilesDataFileExt;
}

// With files from 1 January and 1 February 2024, the first ends on 31 January. The last entry, or
// one not in the list, keeps Finish 0, which means open.
TDatePeriod TTlmDataFile::Period() const
{
    TDatePeriod period{DateOf(FFrom), 0};
    const int index = FOwner->IndexOf(this);
    if (index >= 0 && index + 1 < FOwner->Count())
        period.Finish = DateOf(FOwner->Files(index + 1)->From()) - 1;
    return period;
}

// ---- TTlmDataFiles

TTlmDataFiles::TTlmDataFiles(TTlmTable *AOwner, const QString &AName, const QString &APath)
    : FOwner(AOwner), FPath(APath), FName(AName)
{
}

TTlmDataFiles::~TTlmDataFiles() = default;

QStringList TTlmDataFiles::DiskFileNames() const
{
    if (FPath.isEmpty())
        return {};
    return DiskFileNames(DataFolderFileNames(FPath));
}

QStringList TTlmDataFiles::DiskFileNames(const QStringList &AFolderFiles) const
{
    QStringList result;
    if (FPath.isEmpty())
        return result;
    for (const QString &name : AFolderFiles) {
        if (!name.endsWith(DataFilesDataFileExt) || !name.startsWith(FName))
            continue;
        // What lies between table name and extension decides: for Orders, "OrdersArchive.dax"
        // passes the prefix test but leaves "Archive", which is no date.
        const QStringView suffix =
            QStringView(name).sliced(FName.size(), name.size() - FName.size() - DataFilesDataFileExt.size());
        TDateTime date = 0;
        if (suffix.isEmpty() || ReadDateSuffix(suffix, date))
            result.append(name);
    }
    std::sort(result.begin(), result.end(), [](const QString &a, const QString &b) {
        return a.compare(b, Qt::CaseInsensitive) < 0;
    });
    return result;
}

// A null FFiles means never built; an empty vector means built without files and is not read from
// the folder again.
void TTlmDataFiles::NeedFiles()
{
    if (!FFiles)
        Build(DiskFileNames());
}

void TTlmDataFiles::Build(const QStringList &ANames)
{
    // Must be set before Add, whose Count() calls NeedFiles and would enter Build again on a null
    // list. On a rebuild this destroys the old entries, so pointers to them end here.
    FFiles = std::make_unique<std::vector<std::unique_ptr<TTlmDataFile>>>();
    BeginUpdate();
    for (const QString &name : ANames) {
        TDateTime date = 0;
        // Relies on names picked by DiskFileNames: each starts with FName and ends with the
        // extension.
        const QStringView suffix =
            QStringView(name).sliced(FName.size(), name.size() - FName.size() - DataFilesDataFileExt.size());
        if (!suffix.isEmpty())
            ReadDateSuffix(suffix, date);
        Add(date);
    }
    EndUpdate();
}

// Equal counts and every entry found in ANames make the two the same set, as long as no name
// occurs twice. FFiles must exist.
bool TTlmDataFiles::MatchesFiles(const QStringList &ANames)
{
    if (qsizetype(FFiles->size()) != ANames.size())
        return false;
    for (const auto &file : *FFiles)
        if (!ANames.contains(file->ServerFileName()))
            return false;
    return true;
}

void TTlmDataFiles::MatchFiles(const QStringList &ANames)
{
    if (!FFiles) {
        Build(ANames);
        return;
    }
    // An unchanged set keeps its entries, and with them their loaded flags and the pointers held
    // to them.
    if (MatchesFiles(ANames))
        return;
    // Versions are copied out by name before Build destroys the entries; a name that is new gets
    // 0.
    QHash<QString, TDateTime> versions;
    for (const auto &file : *FFiles)
        versions.insert(file->ServerFileName(), file->Version());
    Build(ANames);
    for (const auto &file : *FFiles)
        file->SetVersion(versions.value(file->ServerFileName(), 0));
}

int TTlmDataFiles::Count()
{
    NeedFiles();
    return int(FFiles->size());
}

TTlmDataFile *TTlmDataFiles::Files(int AIndex)
{
    NeedFiles();
    // AIndex must lie between 0 and Count() - 1.
    return (*FFiles)[size_t(AIndex)].get();
}

int TTlmDataFiles::IndexOf(const TTlmDataFile *AFile)
{
    NeedFiles();
    for (size_t i = 0; i < FFiles->size(); ++i)
        if ((*FFiles)[i].get() == AFile)
            return int(i);
    return -1;
}

TTlmDataFile *TTlmDataFiles::Add(TDateTime AFrom)
{
    return Insert(Count(), AFrom);
}

// AIndex finally matters only among entries of the same day, since the sort moves the others. The
// list owns the entry; the returned pointer survives sorting, which moves the owning pointers and
// not the entries.
TTlmDataFile *TTlmDataFiles::Insert(int AIndex, TDateTime AFrom)
{
    NeedFiles();
    auto file = std::make_unique<TTlmDataFile>(this, AFrom);
    TTlmDataFile *result = file.get();
    FFiles->insert(FFiles->begin() + AIndex, std::move(file));
    FChanged = true;
    if (FUpdateCount == 0)
        ListChanged();
    return result;
}

void TTlmDataFiles::BeginUpdate()
{
    ++FUpdateCount;
}

void TTlmDataFiles::EndUpdate()
{
    if (--FUpdateCount == 0 && FChanged)
        ListChanged();
}

void TTlmDataFiles::ListChanged()
{
    FChanged = false;
    // Stable, so entries of the same day keep their order of insertion.
    std::stable_sort(FFiles->begin(), FFiles->end(), [](const auto &a, const auto &b) {
        return DateOf(a->From()) < DateOf(b->From());
    });
}

QString TTlmDataFiles::GenerateFileName(TDateTime AFrom) const
{
    QString name = FPath + FName;
    if (AFrom != 0)
        name += QDateFromDate(AFrom).toString(QStringLiteral("yyyyMMdd"));
    return name + DataFilesDataFileExt;
}

TTlmDataFile *TTlmDataFiles::FindByServerFileName(const QString &AName)
{
    NeedFiles();
    for (const auto &file : *FFiles)
        if (file->ServerFileName() == AName)
            return file.get();
    return nullptr;
}

bool TTlmDataFiles::GetInfoByServerFileName(const QString &AServerFileName, QString &ATableName,
                                            TDateTime &AFrom)
{
    QString name = AServerFileName;
    const qsizetype dot = name.lastIndexOf(u'.');
    // A dot followed by a slash belongs to a folder name and is kept.
    if (dot >= 0 && name.indexOf(u'/', dot) < 0)
        name.truncate(dot);
    ATableName = name;
    AFrom = 0;
    // Eight digits need at least one character of table name before them, so "20240101.dax" is all
    // table name.
    if (name.size() < 9)
        return true;
    const QStringView suffix = QStringView(name).last(8);
    if (std::any_of(suffix.begin(), suffix.end(), [](QChar c) { return c < u'0' || c > u'9'; }))
        return true;
    // Only digits get here, so failure means an impossible date: "Orders20241301.dax" has month
    // 13. "Orders20240101.dax" gives Orders and 1 January 2024.
    if (!ReadDateSuffix(suffix, AFrom)) {
        ATableName.clear();
        AFrom = 0;
        return false;
    }
    ATableName = name.left(name.size() - 8);
    return true;
}

bool TTlmDataFiles::IsAnyLoaded() const
{
    // A list never built has no entries that could be loaded.
    if (!FFiles)
        return false;
    return std::any_of(FFiles->begin(), FFiles->end(),
                       [](const auto &file) { return file->Loaded(); });
}

// ---- TTlmTableLoadOptions

void TTlmTableLoadOptions::SetArchives(bool AValue)
{
    if (FArchives == AValue)
        return;
    FArchives = AValue;
    Changed();
}

void TTlmTableLoadOptions::SetPeriod(const TDatePeriod &AValue)
{
    if (FPeriod.Start == AValue.Start && FPeriod.Finish == AValue.Finish)
        return;
    FPeriod = AValue;
    Changed();
}

void TTlmTableLoadOptions::SetSkipLoad(bool AValue)
{
    if (FSkipLoad == AValue)
        return;
    FSkipLoad = AValue;
    Changed();
}

void TTlmTableLoadOptions::EndUpdate()
{
    // A value changed and set back within one update still calls the handler, as the flag records
    // the change and not the difference.
    if (--FUpdateCount > 0 || !FIsChanged)
        return;
    // Cleared before the call, so that an update the handler itself opens and ends without a
    // change does not call it again.
    FIsChanged = false;
    if (FOnChanged)
        FOnChanged();
}

void TTlmTableLoadOptions::Changed()
{
    FIsChanged = true;
    if (FUpdateCount > 0)
        return;
    FIsChanged = false;
    if (FOnChanged)
        FOnChanged();
}

bool TTlmTableLoadOptions::FileWanted(TTlmDataFile *AFile) const
{
    // The period depends on the next entry's start, so adding a file can change the answer for the
    // one before it.
    return !FSkipLoad && AFile->Period().IntersectedNew(FPeriod);
}
