/*
 * Describes the catalogue of stored files as a database table and answers questions about it by
 * walking its records. Registration hands the registry a creator and the global table pointer;
 * Create and CreateFields set up the captions and fields, and the other methods read the current
 * record through those field pointers. GetFilesForEx and TotalFileSize visit the records with
 * ForEachRead, so their callbacks see the visited record as the current one. The shell's icons
 * come in through a handler that may be absent.
 */
#include "engine/services/unFileServerFilesTable.h"

#include "base/files/cuFileUtils.h"
#include "base/process/cuApplicationSession.h"
#include "base/values/cuLocalization.h"
#include "engine/fields/unLookupFields.h"
#include "engine/fields/unTlmBlobFields.h"
#include "engine/fields/unTlmDateFields.h"
#include "engine/fields/unTlmNumberFields.h"
#include "engine/fields/unTlmRefFields.h"
#include "engine/fields/unTlmStringFields.h"
#include "engine/storage/unTlmCustomDataBase.h"
#include "engine/tables/unTableLinks.h"
#include "engine/tables/unTlmTableDescriptors.h"
#include "engine/tables/unTlmTableLocks.h"
#include "engine/tables/unTlmUserSession.h"

#include <QFileInfo>

namespace
{

constexpr TLocalizedString sFsfName{u"Name", u"Наименование"};
constexpr TLocalizedString sFsfDeviceID{u"Device identifier", u"Идентификатор компьютера"};
constexpr TLocalizedString sFsfUser{u"User", u"Пользователь"};

// A function-local static is built on first use, so the handler can be installed whatever the
// order in which the program's globals are initialised.
TFileServerImageIndexProc &FsfImageIndexProc()
{
    static TFileServerImageIndexProc proc;
    return proc;
}

} // namespace

TTlmTable *FileServerFilesTable = nullptr;

TFileServerFilesTable *FileServerFiles()
{
    // The cast of a null pointer gives nullptr, so callers have a single test for "no table".
    return dynamic_cast<TFileServerFilesTable *>(FileServerFilesTable);
}

void SetFileServerImageIndexProc(TFileServerImageIndexProc AProc)
{
    FsfImageIndexProc() = std::move(AProc);
}

QString FileServerPath(const QString &APath)
{
    QString path = APath;
    path.replace(u'/', u'\\');
    return path;
}

bool SameFileServerPath(const QString &A, const QString &B)
{
    // Swapping a separator and folding a QChar both turn one character into one, so paths of
    // different length cannot match, and the loop may index both strings with i.
    if (A.size() != B.size())
        return false;
    for (qsizetype i = 0; i < A.size(); ++i) {
        // "Docs/A\" and "docs\a/" name the same folder: either separator is read as "\" before the
        // characters are compared.
        const QChar a = A[i] == u'/' ? QChar(u'\\') : A[i];
        const QChar b = B[i] == u'/' ? QChar(u'\\') : B[i];
        if (a != b && a.toCaseFolded() != b.toCaseFolded())
            return false;
    }
    return true;
}

void TFileServerFilesTable::Create()
{
    TTlmTable::Create();
    SetTableCaption(QStringLiteral("Файлы на сервере"));
    SetTableDescription(QStringLiteral("Файлы, находящиеся на сервере."));
    SetImageIndex(210);
    SetTableUserAccessItemName(QStringLiteral("FileServer"));
    SetTransactionsPriority(etpLow);
}

void TFileServerFilesTable::CreateFields()
{
    NeedModule(FileServerModule);
    State = AddEnumField(QStringLiteral("State"), QStringLiteral("Состояние"));
    State->Enum().Add(FileServerStateAvailable, -1, QStringLiteral("Доступен"));
    State->Enum().Add(FileServerStateDeleted, -1, QStringLiteral("Удален"));
    Thumbnail = AddImageField(this, QStringLiteral("Thumbnail"), QStringLiteral("Миниатюра"),
                              FileServerThumbnailSize, FileServerThumbnailSize);
    Path = AddStringField(QStringLiteral("Path"), QStringLiteral("Путь"));
    RealName = AddStringField(QStringLiteral("RealName"), LoadLocalizedString(sFsfName));
    IsDirectory = AddBooleanField(QStringLiteral("IsDirectory"), QStringLiteral("Директория"));
    FileSize =
        AddIntegerField(QStringLiteral("Size"), QStringLiteral("Размер"), {foFileSize}, 0, 0);
    CRC32 = AddStringField(QStringLiteral("CRC32"), QStringLiteral("CRC32"));
    // Without a Persons table employeeMarks stays null, and the two access fields are still
    // created with it.
    TTlmTable *employees = LinkedTable(this, QStringLiteral("Persons"));
    TTlmTable *employeeMarks = employees ? employees->MarksTable() : nullptr;
    const auto access = [&](const QString &AName, const QString &ACaption) {
        const TLookupOrRef field = AddLookupOrRef(this, AName, ACaption, {}, employeeMarks);
        field.SetDescription(QStringLiteral("Доступ пользователей к печати по этому шаблону."));
        return field.ID;
    };
    PrintByTemplateAccessWithMark = access(QStringLiteral("PrintByTemplateAccessWithMark"),
                                           QStringLiteral("Обязательно наличие метки"));
    PrintByTemplateAccessWithoutMark = access(QStringLiteral("PrintByTemplateAccessWithoutMark"),
                                              QStringLiteral("Обязательно отсутствие метки"));
    ChangeDateTime =
        AddDateTimeFields(QStringLiteral("ChangeDateTime"), QStringLiteral("Дата изменения"),
                          QStringLiteral("Время изменения"));
    MaschineID = AddStringField(QStringLiteral("MaschineID"), LoadLocalizedString(sFsfDeviceID));
    AddCreateDateTimeFields();
    AddOwnerFields();
    // The display name and the default order take field pointers, so they are set after the fields
    // exist.
    SetDisplayNameField(RealName);
    SetSortFieldsByDefault({Path, RealName});
}

void TFileServerFilesTable::BeforeAddOwnerEmployeeField(QString &, QString &ACaption,
                                                        TTlmFieldOptions &)
{
    ACaption = QStringLiteral("Пользователь сотрудник");
}

void TFileServerFilesTable::BeforeAddOwnerPartnerField(QString &, QString &ACaption,
                                                       TTlmFieldOptions &)
{
    ACaption = QStringLiteral("Пользователь партнер");
}

void TFileServerFilesTable::BeforeAddOwnerNameField(QString &, QString &ACaption,
                                                    TTlmFieldOptions &)
{
    ACaption = LoadLocalizedString(sFsfUser);
}

void TFileServerFilesTable::SetNewRecordValues()
{
    TTlmTable::SetNewRecordValues();
    // Loaded and imported records bring their own values; stamping them here would replace their
    // origin with this machine and user.
    if (Loading() || Importing())
        return;
    MaschineID->SetValue(ApplicationSession()->MachineID());
    // Without a user session only the machine is stamped. The owner fields are tested too, as a
    // table may lack either of them.
    if (ITlmUserSession *session = TableUserSession()) {
        if (OwnerEmployee())
            OwnerEmployee()->ID()->SetValue(session->UserEmployee());
        if (OwnerPartner())
            OwnerPartner()->ID()->SetValue(session->UserPartner());
    }
}

TDateTime TFileServerFilesTable::CurrentDataFileDate()
{
    return DateOf(ChangeDateTime->Date()->Value());
}

TTlmTableColoring TFileServerFilesTable::CurrentColoring(TTlmField *AField)
{
    if (State->Value() == FileServerStateDeleted)
        return tclDeleted;
    return TTlmTable::CurrentColoring(AField);
}

int TFileServerFilesTable::CurrentImageIndex()
{
    if (!FsfImageIndexProc())
        return TTlmTable::CurrentImageIndex();
    const int index = FsfImageIndexProc()(RealName->Value(), IsDirectory->Value());
    // A negative index from the handler means it has no icon, and the table's own image is used.
    return index >= 0 ? index : TTlmTable::CurrentImageIndex();
}

QString TFileServerFilesTable::CurrentLocalName()
{
    // The table's own database comes first, then the active one; with neither the result is the
    // relative name alone.
    TTlmCustomDataBase *db = DataBase() ? DataBase() : ActiveDataBase();
    QString path = Path->Value();
    path.replace(u'\\', u'/');
    // Nothing is put between the parts, so the folder and Path must end with a separator:
    // "D:/Base/", "OrdersFiles\" and "7-a.pdf" give "D:/Base/OrdersFiles/7-a.pdf".
    return (db ? db->FolderPath() : QString()) + path + RealName->Value();
}

int TFileServerFilesTable::GetFilesForEx(TTlmTable *ATable, const TIDs &AIDs, bool AAnyFile,
                                         QStringList *AFiles, const QStringList &AExtensions,
                                         int ACellIndex)
{
    if (AIDs.isEmpty() || !ATable || !Active())
        return 0;
    // For a table "Orders" this is "OrdersFiles\". The whole path is compared with it, so files in
    // subfolders do not count.
    const QString folder = ATable->TableName() + QStringLiteral("Files\\");
    QStringList prefixes;
    // The closing "-" keeps record "12" from taking the files of "123". Cell index 0 of record
    // "12" gives "12-CellFile-1-"; without a cell index the prefix "12-" covers its cell files as
    // well.
    for (const TID &id : AIDs)
        prefixes << (ACellIndex >= 0 ? QString(id + QStringLiteral("-CellFile-") +
                                                   QString::number(ACellIndex + 1) + u'-')
                                     : QString(id + u'-'));
    int count = 0;
    bool stop = false;
    ForEachRead(
        [&] {
            if (IsDirectory->Value() || State->Value() == FileServerStateDeleted ||
                !SameFileServerPath(Path->Value(), folder))
                return;
            const QString name = RealName->Value();
            // A name from another workstation that is no plain name has no
            // file in the folder.
            if (!IsPlainFileName(name))
                return;
            bool prefixed = false;
            for (const QString &prefix : std::as_const(prefixes))
                if (name.startsWith(prefix)) {
                    // One matching prefix is enough; going on could not change the result, and a
                    // file counts once however many records were asked for.
                    prefixed = true;
                    break;
                }
            if (!prefixed)
                return;
            if (!AExtensions.isEmpty()) {
                // The suffix is what follows the last dot: "a.tar.gz" has "gz", so a wanted
                // "tar.gz" matches nothing.
                const QString ext = QFileInfo(name).suffix();
                bool known = false;
                for (const QString &wanted : AExtensions)
                    known = known || ext.compare(wanted, Qt::CaseInsensitive) == 0;
                if (!known)
                    return;
            }
            // Names are added to what the list already holds; it is not cleared first.
            if (AFiles)
                AFiles->append(name);
            ++count;
            // The flag is handed to ForEachRead to end the walk, which keeps the result at 0 or 1.
            if (AAnyFile)
                stop = true;
        },
        feoNoSetWaitCursor, stop);
    return count;
}

qint64 TFileServerFilesTable::TotalFileSize()
{
    // The sum is kept in 64 bits, and each size is widened before adding. Available records of 0
    // and 5000 bytes give 1024 + 6024 = 7048; a deleted one adds nothing.
    qint64 total = 0;
    ForEachRead(
        [&] {
            if (State->Value() == FileServerStateAvailable)
                total += qint64(FileSize->Value()) + 1024;
        },
        feoNoSetWaitCursor);
    return total;
}

void RegisterFileServerFilesTable()
{
    // The registry gets the address of the global pointer, not its value, so the pointer can
    // follow the table as databases open and close.
    TableDescriptors().Add(&FileServerFilesTable, TableCreatorOf<TFileServerFilesTable>(),
                           etoAllowTune | etoUseMarksTable, QStringLiteral("FileServerFiles"),
                           QStringLiteral("F"));
}
