/*
 * Records changes to tables as actions under one root knot, stores them as transaction files, and
 * finds and reads such files again. Actions are first gathered as text in FActionsText, and the
 * first caller that needs knots makes MakeKnots parse that text into FData, after which new
 * actions follow as knots. Both forms end in FileBytes, which SaveToFile, CreateFile and
 * SaveTransactionFiles write out. The char names collected on the way go into the braces of the
 * file name, so that a reader can tell from a folder listing which tables a file concerns. Name
 * choice and file creation are serialised by TransactionFilesLock.
 */
#include "engine/storage/unTlmTransaction.h"

#include "base/files/cuAtomicFile.h"
#include "base/files/cuDeflate.h"
#include "base/files/cuGuardedFile.h"
#include "base/knots/cuKnot.h"
#include "base/knots/cuTreeFile.h"
#include "base/net/cuDateTimeObject.h"
#include "base/process/cuApplicationSession.h"
#include "base/process/cuExceptions.h"
#include "base/process/cuLog.h"
#include "base/process/cuSystemUtils.h"
#include "base/values/cuLocalization.h"
#include "base/values/cuTextUtils.h"
#include "engine/storage/unTlmTransactionNaming.h"

#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QSet>

#include <algorithm>
#include <exception>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

namespace
{

constexpr TLocalizedString sCantSaveFile{
    u"Can't save file",
    u"Не удается сохранить изменения. Возможные причины: недостаточно места на диске либо нет "
    u"прав на запись в директорию."};
constexpr TLocalizedString sTransactionOfAnotherDataBase{
    u"Error read %1: transaction file belongs to another database. Details: this database %2, "
    u"transaction belongs to %3",
    u"Ошибка чтения %1: транзакция принадлежит другой базе данных. Подробности: рабочая база "
    u"данных %2, транзакция для базы данных %3"};

// The root's parameter names are part of the file format: LoadFromFile reads the same ones back.
// kID serves twice, for the transaction on the root and for the record on each action.
const QString kRootName = QStringLiteral("Transaction");
const QString kDataBaseID = QStringLiteral("DataBaseID");
const QString kAppName = QStringLiteral("AppName");
const QString kAppVersion = QStringLiteral("AppVersion");
const QString kID = QStringLiteral("ID");

// How often a name that is taken is built again before giving up.
constexpr int kNameAttempts = 100;

// A transaction file far below a data file: a small damaged or hostile file
// is refused before it takes the memory of every workstation that reads it.
const TTreeFileLimits TransactionFileLimits{MaxTransactionFileSize, 200, qint64(1) << 20};

// An empty path stays empty, so that a name added to it is relative to the current folder; a "/"
// there would point to the root of the file system.
QString WithSeparator(const QString &APath)
{
    return APath.isEmpty() || APath.endsWith(QLatin1Char('/')) ? APath : APath + QLatin1Char('/');
}

// ASCII digits only, unlike QChar::isDigit, which also accepts the digits of other scripts.
bool IsDigit(QChar C)
{
    return C >= QLatin1Char('0') && C <= QLatin1Char('9');
}

// Declared ahead because AddTableCharNameUsed calls it; the body stands further down in the same
// unnamed namespace.
bool CharNamesMention(const QString &ACharNames, const QString &ACharName);

QString TransactionTwoDigits(int AValue)
{
    return QString::number(AValue).rightJustified(2, QLatin1Char('0'));
}

} // namespace

TTlmTransaction::TTlmTransaction() : FData(std::make_unique<TKnot>(kRootName))
{
    FData->SetDynamicChildren();
}

// Empty values are left out of the root altogether. A file without DataBaseID is accepted by
// TransactionFileOfDataBase for whatever database reads it.
TTlmTransaction::TTlmTransaction(const TID &ADataBaseID, const QString &AAppName,
                                 const QString &AAppVersion)
    : TTlmTransaction()
{
    FDataBaseID = ADataBaseID;
    FTransactionID = GenerateUniqueID();
    if (!ADataBaseID.isEmpty())
        FData->WriteStr(kDataBaseID, ADataBaseID);
    if (!AAppName.isEmpty())
        FData->WriteStr(kAppName, AAppName);
    if (!AAppVersion.isEmpty())
        FData->WriteStr(kAppVersion, AAppVersion);
    FData->WriteStr(kID, FTransactionID);
}

TTlmTransaction::~TTlmTransaction() = default;

// Asking for the document ends its text form, since the caller may change the knots and the text
// would no longer match them. Nothing here turns the knots back into text.
TKnot *TTlmTransaction::Data() const
{
    MakeKnots();
    return FData.get();
}

// The text is a row of sibling actions without a root, so it is wrapped in a temporary <T>. The
// loop relies on SetOwnerKnot taking the action out of the temporary root: the next FirstKnot is
// then the following action, and their order is kept.
void TTlmTransaction::AppendParsedActions(const QString &AText) const
{
    // Read back as the file would be: the knots hold what another
    // workstation reads.
    TKnot parsed;
    parsed.SetTextBuf(QString(QLatin1String("<T>\r\n") + AText + QLatin1String("</T>\r\n")));
    while (TKnot *action = parsed.FirstKnot())
        action->SetOwnerKnot(FData.get());
}

// Moves the committed actions from text to knots, once; later calls return at once. It is const
// because the content stays the same and only its form changes.
void TTlmTransaction::MakeKnots() const
{
    if (!FWritesText)
        return;
    FWritesText = false;
    // An action being written stays text until it is committed.
    const qsizetype committed = FOpenActionStart >= 0 ? FOpenActionStart : FActionsText.size();
    if (!FActionStarts.empty())
        AppendParsedActions(FActionsText.left(committed));
    // What remains is the text of the action still open, now at the start of the string. With 300
    // characters committed and 40 of an open action, the 300 are parsed, the 40 stay and
    // FOpenActionStart goes from 300 to 0.
    FActionsText.remove(0, committed);
    FActionStarts.clear();
    if (FOpenActionStart >= 0)
        FOpenActionStart = 0;
}

// Gives the root line with its parameters, the actions kept as text and the closing tag. Actions
// that are knots and a value of the root itself are not written, which is why FileBytes checks for
// both before using it.
QString TTlmTransaction::Text() const
{
    QString text;
    text.reserve(FActionsText.size() + 256);
    TKnotLineWriter root(text, 0, FData->Name());
    for (const TKnotParam *p = FData->FirstParam(); p; p = p->Next())
        root.WriteStr(p->Name(), p->StringValue());
    root.EndOpen();
    text += FActionsText;
    text += QLatin1String("</");
    text += FData->Name();
    text += QLatin1String(">\r\n");
    return text;
}

// An action still being written does not count: its start enters FActionStarts at Commit.
bool TTlmTransaction::HasActions() const
{
    return !FActionStarts.empty() || FData->FirstSub() != nullptr;
}

// The sum counts no action twice, as MakeKnots clears the starts of those it turned into knots.
int TTlmTransaction::ActionCount() const
{
    return int(FActionStarts.size() + FData->SubCount());
}

// Takes the document back to its first ACount actions. The caller hands in the char names of that
// moment, because names run together in FCharNames cannot be told apart by the action that added
// them.
void TTlmTransaction::TruncateActions(int ACount, const QString &ACharNames)
{
    if (size_t(qMax(ACount, 0)) < FActionStarts.size()) {
        // The start of the first dropped action is the end of the last one kept: with starts 0,
        // 120, 250 and ACount 1 the text is cut to 120 characters and only the start 0 remains.
        FActionsText.truncate(FActionStarts[size_t(qMax(ACount, 0))]);
        FActionStarts.resize(size_t(qMax(ACount, 0)));
    }
    while (int(FData->SubCount()) > ACount)
        delete FData->LastSub();
    FCharNames = ACharNames;
}

// The text is turned into knots first, so that the new action comes after those already written.
// The knot belongs to the document; the caller adds the record's values to it.
TKnot *TTlmTransaction::WriteAction(const QString &ATableName, const QString &AAction,
                                    const TID &AID)
{
    MakeKnots();
    TKnot *action = FData->AddKnot(ATableName + QLatin1Char('.') + AAction);
    action->WriteStr(kID, AID);
    return action;
}

// Keeps to the form in use: going through WriteActionDelete would turn a text document into knots
// for an action that carries nothing but its identifier.
void TTlmTransaction::WriteDelete(const QString &ATableName, const TID &AID)
{
    if (!FWritesText) {
        WriteActionDelete(ATableName, AID);
        return;
    }
    TTransactionActionText action(*this, ATableName, QStringLiteral("Delete"), AID);
    // Without this the destructor would take the action out again.
    action.Commit();
}

// One action can be open at a time, as the transaction has a single FOpenActionStart. The count of
// exceptions in flight is kept so that the destructor can tell whether a new one is ending this
// action.
TTransactionActionText::TTransactionActionText(TTlmTransaction &ATransaction,
                                               const QString &ATableName, const QString &AAction,
                                               const TID &AID)
    : FTransaction(ATransaction), FUncaught(std::uncaught_exceptions())
{
    if (FTransaction.FOpenActionStart >= 0)
        LogError(QStringLiteral("Transaction.ActionText Nested"));
    // Noted before the line writer is made, so that cutting the text here removes the whole action
    // and leaves those before it.
    FTransaction.FOpenActionStart = FTransaction.FActionsText.size();
    FLine = std::make_unique<TKnotLineWriter>(FTransaction.FActionsText, 1,
                                              ATableName + QLatin1Char('.') + AAction);
    FLine->WriteStr(kID, AID);
}

// An action left without Commit is dropped, except when an exception thrown since its construction
// is unwinding the stack. The counts are compared, rather than tested for zero, because the action
// may itself be written while an earlier exception is being handled by a destructor: 1 at both
// ends is a normal end.
TTransactionActionText::~TTransactionActionText()
{
    // A value that failed keeps what was written before it, as a knot's
    // action would: the record is in the table.
    if (!FCommitted && std::uncaught_exceptions() > FUncaught)
        Commit();
    if (!FCommitted) {
        FTransaction.FActionsText.truncate(FTransaction.FOpenActionStart);
        FTransaction.FOpenActionStart = -1;
    }
}

// For use before Commit, which closes the action's line.
TParamWriter &TTransactionActionText::Params()
{
    return *FLine;
}

// Closes the action and makes it part of the transaction. A second call does nothing, so the
// destructor may follow an explicit Commit.
void TTransactionActionText::Commit()
{
    if (FCommitted)
        return;
    FCommitted = true;
    FLine->EndClosed();
    // FWritesText can have changed since the constructor: Data() or WriteAction called in between
    // runs MakeKnots.
    if (FTransaction.FWritesText) {
        FTransaction.FActionStarts.push_back(FTransaction.FOpenActionStart);
    } else {
        // The document became knots while the action was written: it
        // follows them as a knot.
        FTransaction.AppendParsedActions(FTransaction.FActionsText);
        // MakeKnots left just this action in the text, so all of it has now been moved to the
        // knots.
        FTransaction.FActionsText.clear();
    }
    FTransaction.FOpenActionStart = -1;
}

TKnot *TTlmTransaction::WriteActionAdd(const QString &ATableName, const TID &AID)
{
    return WriteAction(ATableName, QStringLiteral("Add"), AID);
}

TKnot *TTlmTransaction::WriteActionEdit(const QString &ATableName, const TID &AID)
{
    return WriteAction(ATableName, QStringLiteral("Edit"), AID);
}

TKnot *TTlmTransaction::WriteActionDelete(const QString &ATableName, const TID &AID)
{
    return WriteAction(ATableName, QStringLiteral("Delete"), AID);
}

// The names are joined without a separator and each is added once. "A" is not found in "A1B",
// where a digit follows it, and so gives "A1BA".
void TTlmTransaction::AddTableCharNameUsed(const QString &ACharName)
{
    // "L" is listed like any other name: the rule that it always counts is
    // for readers of the files.
    if (!CharNamesMention(FCharNames, ACharName))
        FCharNames += ACharName;
}

namespace
{

// Runs a write and passes on its result, including a false for a name that is taken. A
// std::exception becomes an EFileError that puts the user's explanation before the original text,
// and is logged here.
template <class Write> auto WithSaveError(Write &&AWrite)
{
    try {
        return AWrite();
    } catch (const std::exception &E) {
        const EFileError error(LoadLocalizedString(sCantSaveFile) + QStringLiteral("\r\n\r\n") +
                               ExceptionText(E));
        LogException(error);
        throw error;
    }
}

} // namespace

// Replaces a file of that name. The bytes are made before the file is touched, and outside this
// WithSaveError, since FileBytes wraps its own failures and the explanation would otherwise appear
// twice.
void TTlmTransaction::SaveToFile(const QString &AFileName) const
{
    const QByteArray bytes = FileBytes();
    WithSaveError([&] { ReplaceFileAtomically(AFileName, bytes); });
}

// Unlike SaveToFile, answers false when the name is already held and leaves that file as it is.
bool TTlmTransaction::CreateFile(const QString &AFileName) const
{
    const QByteArray bytes = FileBytes();
    return WithSaveError([&] { return CreateFileAtomically(AFileName, bytes); });
}

// Packs the text directly when it holds the whole document, which spares building knots.
// Otherwise, as for a transaction without actions, Data() turns the document into knots and these
// are written; the transaction stays in that form afterwards.
QByteArray TTlmTransaction::FileBytes() const
{
    // The root's values are texts unless somebody wrote other kinds into
    // the document, which asking for it turned into knots.
    bool textValues = true;
    // Text() writes each parameter with WriteStr, so a value of another kind would lose its kind
    // there.
    for (const TKnotParam *p = FData->FirstParam(); p; p = p->Next())
        textValues = textValues && p->ValueMode() == kpvmString;
    if (FWritesText && !FActionStarts.empty() && textValues && FData->KnotValue().isEmpty())
        return WithSaveError(
            [&] { return TreeFileBytesOfText(Text(), TransactionDeflateLevel()); });
    return WithSaveError([&] { return TreeFileBytes(Data(), false, TransactionDeflateLevel()); });
}

// Turning to knots first clears FWritesText, so that the actions read are the ones later calls
// see. The char names stay empty after a load: they stand in the file's name, not in its content.
void TTlmTransaction::LoadFromFile(const QString &AFileName)
{
    MakeKnots();
    FCharNames.clear();
    bool unitedRecords = false;
    ReadTreeFile(FData.get(), AFileName, unitedRecords, TransactionFileLimits);
    FDataBaseID = FData->ReadStr(kDataBaseID);
    FTransactionID = FData->ReadStr(kID);
    // A version that cannot be parsed counts as 0.0; both parts are reset, so nothing half parsed
    // or left from an earlier load remains.
    if (!TryParseVersion(FData->ReadStr(kAppVersion), FCreatedInAppVersionMajor,
                         FCreatedInAppVersionMinor)) {
        FCreatedInAppVersionMajor = 0;
        FCreatedInAppVersionMinor = 0;
    }
}

// Takes the text between the first "{" and the first "}". "x{AB}y" gives "AB" and "x{}y" gives an
// empty text with true; a missing brace, or a "}" before the "{", gives false and an empty result.
bool ExtractBracedText(const QString &AText, QString &AResult)
{
    AResult.clear();
    const qsizetype open = AText.indexOf(QLatin1Char('{'));
    const qsizetype close = AText.indexOf(QLatin1Char('}'));
    if (open < 0 || close <= open)
        return false;
    AResult = AText.mid(open + 1, close - open - 1);
    return true;
}

// The reader's rule: "L" is concerned by every list of names, even an empty one.
bool ContainsCharName(const QString &ACharNames, const QString &ACharName)
{
    return ACharName == QLatin1String("L") || CharNamesMention(ACharNames, ACharName);
}

namespace
{

// A name of two or more characters is looked for as it stands. A single character counts only
// where no digit follows, as with a digit it forms another name: in "A1B" the name "B" is
// mentioned and "A" is not. An empty name is mentioned nowhere.
bool CharNamesMention(const QString &ACharNames, const QString &ACharName)
{
    if (ACharName.size() >= 2)
        return ACharNames.contains(ACharName);
    if (ACharName.isEmpty())
        return false;
    for (qsizetype i = ACharNames.indexOf(ACharName[0]); i >= 0;
         i = ACharNames.indexOf(ACharName[0], i + 1))
        if (i + 1 == ACharNames.size() || !IsDigit(ACharNames[i + 1]))
            return true;
    return false;
}

} // namespace

// A name without braces says nothing about its tables, so the file concerns all of them and has to
// be read. Empty braces concern "L" alone.
bool TransactionFileConcernsCharName(const QString &AFileName, const QString &ACharName)
{
    QString charNames;
    return !ExtractBracedText(AFileName, charNames) || ContainsCharName(charNames, ACharName);
}

// Lists files and links to files in the order the system gives them, unsorted. A folder that
// cannot be opened gives an empty list, just like an empty one. The entry type from readdir spares
// a status call for each plain file.
QStringList DataFolderFileNames(const QString &AFolder)
{
    QStringList names;
    const QByteArray folder = QFile::encodeName(AFolder.isEmpty() ? QStringLiteral(".") : AFolder);
    DIR *dir = ::opendir(folder.constData());
    if (!dir)
        return names;
    while (const dirent *entry = ::readdir(dir)) {
        struct stat status {};
        unsigned char type = entry->d_type;
        // Some file systems do not report the type with the entry; then the status of the entry
        // itself, not of a link's target, decides.
        if (type == DT_UNKNOWN) {
            type = DT_DIR; // whatever cannot be looked at is left out
            if (::fstatat(::dirfd(dir), entry->d_name, &status, AT_SYMLINK_NOFOLLOW) == 0)
                type = S_ISREG(status.st_mode) ? DT_REG : S_ISLNK(status.st_mode) ? DT_LNK : DT_DIR;
        }
        // A link counts unless it leads nowhere or to a folder.
        if (type == DT_REG ||
            (type == DT_LNK && ::fstatat(::dirfd(dir), entry->d_name, &status, 0) == 0 &&
             !S_ISDIR(status.st_mode)))
            names.append(QFile::decodeName(entry->d_name));
    }
    ::closedir(dir);
    return names;
}

QStringList TransactionFileNames(const QString &AFolder)
{
    return TransactionFileNames(DataFolderFileNames(AFolder));
}

QStringList TransactionFileNames(const QStringList &AFolderFiles)
{
    QStringList names;
    for (const QString &name : AFolderFiles)
        if (name.endsWith(QStringLiteral(".ts"), Qt::CaseInsensitive))
            names.append(name);
    // Names made by FormatTransactionFileName begin with a time in fields of fixed width, so
    // sorting them as text puts them in order of time.
    std::sort(names.begin(), names.end());
    return names;
}

// Each time field is padded to its full width, which keeps text order equal to time order: 9:05:03
// and 7 ms gives "090503007". ExtractBracedText finds the char names again by the braces.
QString FormatTransactionFileName(TDateTime AGMTDateTime, const QString &ACharNames,
                                  const QString &AMachineID)
{
    const QDate date = QDateFromDate(AGMTDateTime);
    const QTime time = QTimeFromDateTime(AGMTDateTime);
    return QString::number(date.year()).rightJustified(4, QLatin1Char('0')) +
           TransactionTwoDigits(date.month()) + TransactionTwoDigits(date.day()) + QLatin1Char('_') +
           TransactionTwoDigits(time.hour()) + TransactionTwoDigits(time.minute()) + TransactionTwoDigits(time.second()) +
           QString::number(time.msec()).rightJustified(3, QLatin1Char('0')) + QLatin1Char('{') +
           ACharNames + QLatin1Char('}') + AMachineID + QStringLiteral(".ts");
}

// Gives a name for the present moment without looking whether a file already has it;
// SaveTransactionFiles is what makes sure of that.
QString MakeTransactionFileName(const QString &ACharNames)
{
    return FormatTransactionFileName(GMTDateTimeNow(), ACharNames,
                                     ApplicationSession()->MachineID());
}

// One lock for the whole process, made at the first call. QMutex is not recursive, so a thread
// that holds it must not call SaveTransactionFiles, which takes it itself.
QMutex &TransactionFilesLock()
{
    static QMutex lock;
    return lock;
}

// Writes one transaction under a new name and returns that name without the folder. With Upload,
// the note (for an unchecked clock), the copy and the file are made in this order; the backup
// comes last.
QString SaveTransactionFiles(const TTlmTransaction &ATransaction,
                             const TTransactionFileTargets &ATargets,
                             const TTransactionNaming &ANaming)
{
    // The last name this process used, read and set under the lock. The same name coming up again
    // counts as taken without a look at the folder, even if its file has gone since.
    static QString previousName;

    const QString dataPath = WithSeparator(ATargets.DataPath);
    // The text is made and compressed once for every copy.
    const QByteArray bytes = ATransaction.FileBytes();
    QString name;
    {
        // Held from the choice of the name until previousName is set, so that two threads cannot
        // settle on the same one.
        QMutexLocker locker(&TransactionFilesLock());
        const TDateTimeObject &clock = TDateTimeObject::Instance();
        // A name taken is followed by the next: after it.
        QString after = ANaming.After;
        for (int attempt = 0;; ++attempt) {
            // The moment of making on the computer's clock, and the
            // corrected time from it.
            const double inaccuracy = clock.Inaccuracy();
            // The name carries the corrected time, while the note keeps the uncorrected reading of
            // the same moment.
            const TDateTime machine = clock.MachineGMTDateTime();
            name = NewTransactionName(machine + inaccuracy, after, ATransaction.CharNames(),
                                      ApplicationSession()->MachineID());
            if (name != previousName) {
                // Created only under a name nobody holds: a workstation with
                // the same identifier never overwrites the file of another.
                // The ".upload" copy comes first: the synchronisation deletes
                // a local transaction file that the store lacks unless its
                // copy waits, so the file never stands without it; and the
                // note of an unchecked clock before the copy, so that the
                // copy never goes up without it.
                const QString uploadName = dataPath + name.chopped(3) + QStringLiteral(".upload");
                const bool noted = ATargets.Upload && ANaming.Unchecked;
                const QString noteName = dataPath + TransactionClockNoteName(name);
                // These tell what this attempt made itself, so that dropMade leaves alone files
                // that were there before. It removes the copy before the note, as the copy must
                // not stand without it.
                bool noteMade = false, copyMade = false, created = false;
                const auto dropMade = [&] {
                    if (copyMade)
                        QFile::remove(uploadName);
                    if (noteMade)
                        QFile::remove(noteName);
                };
                try {
                    if (noted && !QFileInfo::exists(noteName)) {
                        WithSaveError([&] {
                            ReplaceFileAtomically(
                                noteName, TransactionClockNoteText(
                                              {TransactionMSecsOf(machine), ANaming.CheckedAfter}));
                        });
                        noteMade = true;
                    }
                    // A note that already exists marks the name as used: neither copy nor file is
                    // tried, and the next name follows.
                    if (!noted || noteMade) {
                        copyMade = ATargets.Upload && WithSaveError([&] {
                                       return CreateFileAtomically(uploadName, bytes);
                                   });
                        // A copy that could not be made because its name is held also rules out
                        // the file. Without Upload the file is created straight away.
                        if (!ATargets.Upload || copyMade)
                            created = WithSaveError(
                                [&] { return CreateFileAtomically(dataPath + name, bytes); });
                    }
                } catch (...) {
                    // The file is the last step, so after an exception at most the note and the
                    // copy of this attempt are left to remove.
                    dropMade();
                    throw;
                }
                if (created)
                    break;
                // Reached when the note, the copy or the file was already there; what this attempt
                // made goes before another name is tried.
                dropMade();
                LogWarning(QStringLiteral("TransactionFileNameTaken ") + name +
                           QStringLiteral(" (MachineIDClash)"));
            }
            // The hundredth attempt is the last: attempt is then 99 and 99 + 1 reaches the limit.
            // Attempts skipped because of previousName count as well.
            if (attempt + 1 >= kNameAttempts)
                throw EFileError(QStringLiteral("Transaction file name is taken: ") + name);
            after = name;
        }
        previousName = name;
    }
    LogInfo(QStringLiteral("Save ") + name);

    // Done after the lock is released, so a slow backup folder does not hold up other saves. The
    // transaction file already stands by now, and a backup that fails to be written does not take
    // it back.
    if (!ATargets.BackupsPath.isEmpty()) {
        const QString backups = WithSeparator(ATargets.BackupsPath);
        MakeSharedPath(backups);
        WithSaveError([&] { ReplaceFileAtomically(backups + name, bytes); });
    }
    return name;
}

// Uses the same size bound as TransactionFileLimits, so that reading the raw bytes and reading the
// tree agree on how large a file may be.
QByteArray ReadTransactionFileBytes(const QString &AFileName)
{
    return ReadGuardedFile(AFileName, MaxTransactionFileSize);
}

// A null result means the file belongs to another database, which has then been logged; a file
// that cannot be read raises an exception instead.
std::unique_ptr<TTlmTransaction> LoadTransactionFile(const TID &ADataBaseID,
                                                     const QString &AFileName)
{
    auto transaction = std::make_unique<TTlmTransaction>();
    transaction->LoadFromFile(AFileName);
    if (!TransactionFileOfDataBase(ADataBaseID, transaction->DataBaseID(), AFileName))
        return nullptr;
    return transaction;
}

// A missing identifier on either side counts as a match, so only two different ones refuse the
// file. The refusal is logged at each call, but the message box appears once per file name as
// passed in.
bool TransactionFileOfDataBase(const TID &ADataBaseID, const TID &AFileDataBaseID,
                               const QString &AFileName)
{
    if (ADataBaseID.isEmpty() || AFileDataBaseID.isEmpty() || ADataBaseID == AFileDataBaseID)
        return true;
    const EReadProtectedFile error(
        FormatLocalizedString(sTransactionOfAnotherDataBase,
                              {QFileInfo(AFileName).fileName(), ADataBaseID, AFileDataBaseID}));
    LogException(error);
    // Shown once a run per file: every table would read it again.
    static QMutex shownLock;
    static QSet<QString> shown;
    bool show = false;
    {
        // The lock covers just the look-up and the insertion. The message box waits for the user
        // and is shown after it, so that other threads are not held up.
        QMutexLocker locker(&shownLock);
        show = !shown.contains(AFileName);
        shown.insert(AFileName);
    }
    if (show)
        ShowMessageBox(error.Message(), QString(), MB_OK | MB_ICONERROR);
    return false;
}

// Gives other readers of transaction files the limits LoadFromFile uses; the reference stays valid
// for the life of the program.
const TTreeFileLimits &TransactionFileTreeLimits()
{
    return TransactionFileLimits;
}
