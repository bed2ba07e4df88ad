// The files panel's commands that bring files in from outside (a scanner, a
// web address, a template's shipped source, a drop) or derive new files from
// stored ones (smaller pictures, pictures without metadata, a PDF copy). All
// of them end in AddFiles, so the files are encoded, registered and uploaded
// like any other.
#include "sync/files/unFilesPanel.h"

#include "base/files/cuFileUtils.h"
#include "base/net/cuWeb.h"
#include "base/process/cuExceptions.h"
#include "base/process/cuLog.h"
#include "base/process/cuProgress.h"
#include "base/process/cuSystemUtils.h"
#include "base/values/cuLocalization.h"
#include "base/values/cuMoneyText.h"
#include "engine/tables/unTemplates.h"
#include "sync/files/unFileServerFiles.h"
#include "sync/files/unJPEGMetadata.h"
#include "sync/files/unLocalCopies.h"
#include "sync/files/unStoredFiles.h"

#include <QFile>
#include <QFileInfo>
#include <QUrl>

namespace
{

constexpr TLocalizedString sFmWebCaption{u"Add file from internet", u"Добавление файла из интернета"};
constexpr TLocalizedString sFmDownload{u"Download file", u"Скачивание файла"};
constexpr TLocalizedString sFmWebScheme{u"Only http and https addresses can be downloaded",
                                        u"Скачать можно только адреса http и https"};
constexpr TLocalizedString sFmReduceCaption{u"Reduce Image Size", u"Уменьшение размера изображений"};
constexpr TLocalizedString sFmMaxWidth{u"Max width", u"Максимальная ширина"};
constexpr TLocalizedString sFmMaxHeight{u"Max height", u"Максимальная высота"};
constexpr TLocalizedString sFmReplacing{u"Replace files...", u"Замена файлов..."};
constexpr TLocalizedString sFmResetCaption{u"Reset image metadata",
                                           u"Удаление метаданных из изображений"};
constexpr TLocalizedString sFmWarning{u"Warning", u"Внимание"};
constexpr TLocalizedString sFmNoAccess{u"You have not access to change files in the data base",
                                       u"У вас нет прав на изменение файлов в базе данных"};

QString FmText(const TLocalizedString &S)
{
    return LoadLocalizedString(S);
}

// The names are lower case and without a dot because SelectedFilesOf lowers a file's extension
// before it looks it up here.
const QStringList &FmJPEGExts()
{
    static const QStringList exts{QStringLiteral("jpg"), QStringLiteral("jpeg"),
                                  QStringLiteral("jpe"), QStringLiteral("jfif")};
    return exts;
}

// An empty name is skipped, and a failed removal is ignored, so this can run from a destructor
// without raising.
void FmRemove(const QString &AFileName)
{
    if (!AFileName.isEmpty())
        QFile::remove(AFileName);
}

// Removes the temporary files however the scope ends.
class TFmTempFiles
{
public:
    TFmTempFiles() = default;
    // Runs during exception unwinding too, so a file is covered from the moment its name is
    // appended to Files.
    ~TFmTempFiles()
    {
        for (const QString &file : std::as_const(Files))
            FmRemove(file);
    }
    // Not copyable: the copy that dies first would delete files the other still counts on.
    TFmTempFiles(const TFmTempFiles &) = delete;
    TFmTempFiles &operator=(const TFmTempFiles &) = delete;
    QStringList Files;
};

} // namespace

// The pattern must contain "%s": without it each round gives the same name, and the loop would not
// end once that name is taken. The result comes back without FPrefixOnly, although the lookup adds
// it. With "Image.png" and "Image1.png" in the list, "Image%s.png" gives "Image2.png".
QString TFilesPanel::MakeUniqueName(const QString &APattern) const
{
    QString name = QString(APattern).replace(QStringLiteral("%s"), QString());
    for (int i = 1; FindEntry(FPrefixOnly + name, true) || FindEntry(FPrefixOnly + name, false);
         ++i)
        name = QString(APattern).replace(QStringLiteral("%s"), QString::number(i));
    return name;
}

void TFilesPanel::BeginScan(int ACellIndex)
{
    LogInfo(QStringLiteral("DoScan"));
    // Cells count from 0 but their file names from 1, so cell 0 gives "CellFile-1-Image.png". A
    // cell's name is not tested against the list; only the free-standing name goes through
    // MakeUniqueName.
    FScanDestFileName = ACellIndex >= 0 ? QStringLiteral("CellFile-") +
                                              QString::number(ACellIndex + 1) +
                                              QStringLiteral("-Image.png")
                                        : MakeUniqueName(QStringLiteral("Image%s.png"));
    BeforeChange();
}

void TFilesPanel::AddScannedFile(const QString &AFileName)
{
    // Without a name from BeginScan the picture is treated as one outside the cells; this call
    // also runs BeforeChange.
    if (FScanDestFileName.isEmpty())
        BeginScan(-1);
    AddFile(AFileName, FScanDestFileName);
}

void TFilesPanel::AddFromWeb()
{
    QString url = QStringLiteral("https://");
    // The hook is tested first because calling an empty std::function throws. The variable url is
    // both the text offered and the answer.
    if (!FHooks.InputQuery ||
        !FHooks.InputQuery(FmText(sFmWebCaption), QStringLiteral("URL"), url))
        return;
    AddFromURL(url.trimmed());
}

bool TFilesPanel::AddFromURL(const QString &AURL)
{
    LogInfo(QStringLiteral("FilesSubForm.AddFromWeb.Begin"));
    const QUrl url(AURL);
    const QString scheme = url.scheme().toLower();
    // Checked before a file is created or a connection opened, so a refused address leaves nothing
    // behind.
    if (!url.isValid() || (scheme != u"http" && scheme != u"https"))
        throw Exception(FmText(sFmWebScheme));
    // path() leaves out the query and the fragment, so an address ending in "/docs/scan.pdf?v=2"
    // gives the name "scan.pdf". Without a slash lastIndexOf returns -1 and mid(0) takes the whole
    // path; after a trailing slash nothing is left, and "File" stands in.
    const QString path = url.path();
    QString name = MakeValidFileName(path.mid(path.lastIndexOf(u'/') + 1));
    if (name.isEmpty())
        name = QStringLiteral("File");
    const QString ext = ExtractFileExtWithoutDot(name);
    QString temp;
    bool done = false;
    {
        // The base name and the extension go in separately: "scan.pdf" becomes "scan%d" and "pdf".
        // The name matters beyond the download, since AddFile below gets no new name and has only
        // the temporary file's own to go by.
        std::unique_ptr<QFile> file = CreateUniqueFile(
            QFileInfo(name).completeBaseName() + QStringLiteral("%d"), ext, QString(), temp);
        TFmTempFiles cleanup;
        cleanup.Files << temp;
        {
            TProgressSession progress(FmText(sFmDownload), poAllowCancel | poNoInformCancelled);
            TProgress::SetProgress(FmText(sFmDownload));
            // A transfer that succeeded but was cancelled meanwhile counts as not done, so its
            // file is not added.
            done = TWeb::Get(AURL, *file, true) && !TProgress::Cancelled();
        }
        // Closing writes out what QFile still buffers. AddFile opens the file by name and could
        // otherwise miss its end.
        file->close();
        if (done) {
            AddFile(temp, QString());
            LogInfo(QStringLiteral("FilesSubForm.AddFromWeb.End"));
        }
    }
    return done;
}

// Gathers sources and names in two lists matched by position, then adds them in one call. A path
// without a template group, or a group with no active template, ends in the exception.
void TFilesPanel::AddOriginalTemplate()
{
    BeforeChange();
    QStringList sources, names;
    if (FPathTemplates)
        for (int i = 0; i < FPathTemplates->TemplateCount(); ++i) {
            TTemplate *t = FPathTemplates->Templates(i);
            if (!t->Active())
                continue;
            const QFileInfo info(t->Name());
            // The dot belongs to the suffix, so a template named without an extension does not end
            // in a stray dot.
            const QString suffix = info.suffix().isEmpty() ? QString() : u'.' + info.suffix();
            // MakeUniqueName knows only the entries of the list, not the names gathered in this
            // loop, hence the second check below. If "Invoice.docx" is already gathered, the next
            // template of that name tries "Invoice1%s.docx" and gets "Invoice1.docx" when that is
            // free.
            QString name = MakeUniqueName(info.completeBaseName() + QStringLiteral("%s") + suffix);
            // Two templates of one group never get one name.
            for (int n = 1; names.contains(name, Qt::CaseInsensitive); ++n)
                name = MakeUniqueName(info.completeBaseName() + QString::number(n) +
                                      QStringLiteral("%s") + suffix);
            sources << t->FullSourceFileName();
            names << name;
        }
    if (sources.isEmpty())
        throw Exception(QStringLiteral("Template not found"));
    AddFiles(sources, names, nullptr, true);
}

// Keeps the order of the selection. The pointers belong to FEntries, so they must not be used
// after a refill.
QList<TFileItem *> TFilesPanel::SelectedFilesOf(const QStringList &AExts) const
{
    QList<TFileItem *> items;
    for (TFileItem *item : Selected)
        if (!item->IsDirectory && !item->IsEmptyFileCell() &&
            AExts.contains(ExtractFileExtWithoutDot(item->RealName).toLower()))
            items << item;
    return items;
}

// Gives the form in which the commands here hand names to AddFiles, the same as MakeUniqueName
// returns.
QString TFilesPanel::NameWithoutPrefix(const TFileItem *AItem) const
{
    return GetFileItemCaption(AItem->RealName, nullptr, true, false, FPrefixOnly);
}

// The local copy is brought up to date before its existence is tested, as the check may concern a
// file not yet there. The caller owns the file returned and must delete it, here through
// TFmTempFiles.
QString TFilesPanel::DecodeToTemp(TFileItem *AItem, bool AHandleErrors)
{
    CheckLocalFileActual(FPath, AItem->RealName, AHandleErrors);
    const QString local = AItem->LocalFileName();
    if (!QFileInfo::exists(local))
        return QString();
    // The extension is kept because the ShrinkImage hook chooses the encoding by it.
    const QString temp = MakeTempFileName(ExtractFileExtWithoutDot(AItem->RealName));
    CopyFileDecode(local, temp);
    return temp;
}

void TFilesPanel::ImageReduceSize()
{
    QList<TFileItem *> items = SelectedFilesOf(FmJPEGExts() + QStringList{QStringLiteral("png")});
    int width = 1024, height = 1024;
    // Cancelling either question ends the command before any file is touched or a summary shown.
    if (!FHooks.IntegerQuery ||
        !FHooks.IntegerQuery(FmText(sFmReduceCaption), FmText(sFmMaxWidth), width, 1) ||
        !FHooks.IntegerQuery(FmText(sFmReduceCaption), FmText(sFmMaxHeight), height, 1))
        return;
    LogInfo(QStringLiteral("FilesSubForm.ImageReduceSize.MaxSize ") + QString::number(width) +
            u'x' + QString::number(height));
    LogInfo(QStringLiteral("FilesSubForm.ImageReduceSize.ForEach ") +
            QString::number(items.size()));
    // The entries go with a refill; their names are taken now.
    struct TFmItem {
        // Used only for decoding, before AddFiles refills the list; the error lines and new names
        // use the copied strings.
        TFileItem *Item;
        QString RealName;
        QString NewName;
    };
    QList<TFmItem> work;
    for (TFileItem *item : std::as_const(items))
        work.append({item, item->RealName, NameWithoutPrefix(item)});
    int reduced = 0;
    qint64 freed = 0;
    QStringList errors;
    // Captures by reference, so it shows the counts and errors as they stand when called, on the
    // normal way out or from the catch block.
    const auto summary = [&] {
        ShowMessageBox(QStringLiteral("Обработано записей: %1, уменьшено изображений: %2, "
                                      "освобождено: %3")
                           .arg(IntToGroupedStr(work.size()), IntToGroupedStr(reduced),
                                FileSizeToText(freed)),
                       FmText(sFmReduceCaption), MB_OK | MB_ICONINFORMATION);
        if (!errors.isEmpty() && FHooks.ShowLines)
            FHooks.ShowLines(FmText(sFmWarning), errors);
    };
    // The progress session and the temporary files live inside this block, so both are gone before
    // the summary opens, also after an exception, which then goes on to the caller.
    try {
        TFmTempFiles temps;
        QStringList files, names;
        {
            TProgressSession progress(FmText(sFmReduceCaption), poAllowCancel | poNoInformCancelled);
            for (qsizetype i = 0; i < work.size(); ++i) {
                TProgress::SetProgress(int(i), int(work.size()));
                // Cancelling only stops the loop: pictures already shrunk are still added below.
                if (!TProgress::Ping())
                    break;
                // One failing picture costs a line in errors and the loop goes on. Anything not
                // derived from Exception leaves the loop and reaches the outer catch.
                try {
                    const QString temp = DecodeToTemp(work[i].Item, false);
                    if (temp.isEmpty())
                        continue;
                    temps.Files << temp;
                    // Measured on the decoded file, so that it compares with the shrunk picture's
                    // bytes and not with the stored form.
                    const qint64 size = QFileInfo(temp).size();
                    const QByteArray shrunk =
                        FHooks.ShrinkImage ? FHooks.ShrinkImage(temp, width, height) : QByteArray();
                    // A picture that would not get smaller in bytes keeps its original: 300,000
                    // bytes re-encoded to 320,000 are dropped.
                    if (shrunk.isEmpty() || shrunk.size() >= size)
                        continue;
                    QFile out(temp);
                    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
                        out.write(shrunk) != shrunk.size())
                        RaiseFileNotFound(temp);
                    out.close();
                    // Counted only after the whole picture is written: 900,000 bytes shrunk to
                    // 250,000 add 650,000 to freed.
                    ++reduced;
                    freed += size - shrunk.size();
                    files << temp;
                    names << work[i].NewName;
                } catch (const Exception &E) {
                    LogError(QStringLiteral("FilesSubForm.ImageReduceSize.Error ") +
                             work[i].RealName + u' ' + E.Message());
                    errors << work[i].RealName + u' ' + E.ClassName() + QStringLiteral(": ") +
                                  E.Message();
                }
            }
            LogInfo(QStringLiteral("FilesSubForm.ImageReduceSize.Replacing"));
            TProgress::SetProgress(FmText(sFmReplacing));
            // Must stay within the scope of temps, whose destructor deletes the files being added.
            // Failures here join those of the loop in errors.
            AddFiles(files, names, &errors, false);
        }
    } catch (...) {
        summary();
        throw;
    }
    summary();
}

// Unlike ImageReduceSize, nothing is caught per file: an exception while decoding or stripping
// leaves before AddFiles, so no stored file is replaced. Cancelling still adds the files finished
// so far.
void TFilesPanel::ImageResetMetadata()
{
    LogInfo(QStringLiteral("ImageResetMetadataExecute.Begin"));
    QList<TFileItem *> items = SelectedFilesOf(FmJPEGExts());
    struct TFmItem {
        TFileItem *Item;
        QString NewName;
    };
    QList<TFmItem> work;
    for (TFileItem *item : std::as_const(items))
        work.append({item, NameWithoutPrefix(item)});
    TFmTempFiles temps;
    QStringList files, names;
    {
        TProgressSession progress(FmText(sFmResetCaption), poAllowCancel | poNoInformCancelled);
        for (qsizetype i = 0; i < work.size(); ++i) {
            TProgress::SetProgress(int(i), int(work.size()));
            if (!TProgress::Ping())
                break;
            const QString temp = DecodeToTemp(work[i].Item, true);
            if (temp.isEmpty())
                continue;
            temps.Files << temp;
            // Files for which this returns false are not added again, so their stored copies stay
            // as they are.
            if (ResetImageMetadata(temp)) {
                LogInfo(QStringLiteral("ImageResetMetadataExecute.Reset"));
                files << temp;
                names << work[i].NewName;
            }
        }
        TProgress::SetProgress(FmText(sFmReplacing));
        AddFiles(files, names, nullptr, false);
    }
    LogInfo(QStringLiteral("ImageResetMetadataExecute.End"));
}

void TFilesPanel::MakePDFCopy()
{
    const QList<TFileItem *> items =
        SelectedFilesOf({QStringLiteral("doc"), QStringLiteral("docx")});
    // Both sizes are tested: a document selected together with a picture gives one item but two
    // selected entries, and nothing is done.
    if (items.size() != 1 || Selected.size() != 1 || !FHooks.SaveAsPDF)
        return;
    TFileItem *item = items.first();
    const QString stored = NameWithoutPrefix(item);
    TWaitCursor wait;
    TFmTempFiles temps;
    const QString temp = DecodeToTemp(item, true);
    if (temp.isEmpty())
        return;
    temps.Files << temp;
    const QString pdf = MakeTempFileName(QStringLiteral("pdf"));
    // Listed before the file is written, so a partly written PDF is removed too when SaveAsPDF
    // raises.
    temps.Files << pdf;
    FHooks.SaveAsPDF(temp, pdf);
    const QFileInfo info(stored);
    // Only the last extension is cut: "Contract.docx" has 13 characters, less 4 and the dot leaves
    // "Contract", hence "Contract.pdf". The start of the name, which carries the cell's number, is
    // unchanged.
    const QString base = info.suffix().isEmpty()
                             ? stored
                             : stored.left(stored.size() - info.suffix().size() - 1);
    AddFile(pdf, base + QStringLiteral(".pdf"));
}

void TFilesPanel::DropFiles(const QStringList &AFiles, const QStringList &ANewNames)
{
    // Access is tested before the path, so a user without it gets the message even at the root,
    // not the beep.
    if (!UserCanWrite()) {
        ShowMessageBox(FmText(sFmNoAccess), QString(), MB_OK | MB_ICONERROR);
        return;
    }
    if (FPath.isEmpty() || FPathIsTemplatesRoot) {
        if (FHooks.Beep)
            FHooks.Beep();
        return;
    }
    if (!AFiles.isEmpty())
        AddFiles(AFiles, ANewNames, nullptr, true);
}
