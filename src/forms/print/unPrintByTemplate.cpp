/*
 * Builds the menu of a template group's files and prints table records into the file chosen there.
 * The paths are sorted first, then turned into menu items and folder submenus, and a click hands
 * the file's path to the caller's callback. Printing asks the print options, locks the table for
 * reading and gives each record its own office writer, whose macros are filled by a writer
 * registered under the group's name or else by the group itself. A small dialog lets the user
 * choose how several records are spread over documents; it only reports the mode and prints
 * nothing.
 */
#include "forms/print/unPrintByTemplate.h"

#include "base/process/cuLog.h"
#include "base/process/cuProgress.h"
#include "base/process/cuSystemUtils.h"
#include "base/values/cuLocalization.h"
#include "controls/images/baImageList.h"
#include "controls/widgets/baActions.h"
#include "controls/widgets/baPlatform.h"
#include "documents/unOfficeWriter.h"
#include "engine/tables/unTemplates.h"
#include "engine/tables/unTlmTable.h"
#include "engine/tables/unTlmTableLocks.h"
#include "forms/print/unPrintForm.h"
#include "shell/unGlobal.h"

#include <QApplication>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHash>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QVBoxLayout>

#include <algorithm>

namespace
{

constexpr TLocalizedString sPbtPrint{u"Print %1", u"Печать %1"};
constexpr TLocalizedString sPbtCancel{u"Cancel", u"Отмена"};
constexpr int kPbtProgressImage = 149;
// Menu items of templates carry their path in this dynamic property. Folder items and the
// placeholder item lack it, so TemplateMenuItemFile gives an empty string for them.
const char *const kPbtFileProperty = "TemplateFile";

QIcon PbtSmallIcon(int AIndex)
{
    // Without the global object there is no image list, and the icon stays empty.
    return Global() ? QIcon(QPixmap::fromImage(Global()->iml16()->Image(AIndex))) : QIcon();
}

// The shell's icon of a file's type, or of a folder.
QIcon PbtFileIcon(const QString &AFileName, bool AFolder)
{
    static QFileIconProvider provider;
    return AFolder ? provider.icon(QFileIconProvider::Folder) : provider.icon(QFileInfo(AFileName));
}

// Places AFiles below ARoot into AParent, a submenu per folder. ARoot must end with a slash: with
// the root "T/", the file "T/Sales/Bill.docx" leaves "Sales/Bill.docx", which gives the folder
// "Sales" and the path "T/Sales/" for the next level. AAdded receives just the actions put
// directly into AParent.
void PbtFill(QMenu *AParent, QAction *ABefore, const QStringList &AFiles, const QString &ARoot,
             const TTemplateClick &AOnClick, QList<QAction *> &AAdded)
{
    QList<QAction *> folders, templates;
    for (const QString &file : AFiles) {
        // The root is cut off by its length alone below, so a path that does not start with it
        // would yield a meaningless rest. Such a file is logged and left out of the menu.
        if (!file.startsWith(ARoot, Qt::CaseInsensitive)) {
            LogWarning(QStringLiteral("FillTemplatesMenu.InvalidPathStart ") + file);
            continue;
        }
        const QString rest = file.mid(ARoot.size());
        const qsizetype slash = rest.indexOf(u'/');
        if (slash < 0) {
            // Only the last suffix is dropped: "Bill.v2.docx" is shown as "Bill.v2".
            auto *item = new QAction(EscapeMnemonics(QFileInfo(file).completeBaseName()), AParent);
            item->setToolTip(file);
            item->setProperty(kPbtFileProperty, file);
            item->setIcon(PbtFileIcon(file, false));
            // The callback and the path are captured by value because the click comes long after
            // this call has returned.
            QObject::connect(item, &QAction::triggered, AParent, [AOnClick, file] {
                // Qt does not support exceptions passing through its signal delivery, so they must
                // end inside the handler.
                try {
                    AOnClick(file);
                } catch (...) {
                    ApplicationHandleException();
                }
            });
            AParent->insertAction(ABefore, item);
            templates << item;
            AAdded << item;
            continue;
        }
        const QString folderName = rest.left(slash);
        // The full path with its closing slash serves as the folder's key in the tooltip, by which
        // later files find the submenu again, and as the root of the next level.
        const QString folderPath = ARoot + folderName + u'/';
        QAction *folder = nullptr;
        for (QAction *f : std::as_const(folders))
            if (f->toolTip() == folderPath)
                folder = f;
        if (!folder) {
            auto *menu = new QMenu(EscapeMnemonics(folderName), AParent);
            folder = menu->menuAction();
            folder->setToolTip(folderPath);
            folder->setIcon(PbtFileIcon(folderPath, true));
            // Folders stand before the templates: after the last folder, else
            // before the first template, else at the insertion point.
            QAction *before = ABefore;
            if (!folders.isEmpty()) {
                const QList<QAction *> all = AParent->actions();
                const qsizetype at = all.indexOf(folders.last());
                // A null action makes insertAction append, which is right when the last folder is
                // also the last action of the menu.
                before = at + 1 < all.size() ? all[at + 1] : nullptr;
            } else if (!templates.isEmpty()) {
                before = templates.first();
            }
            AParent->insertAction(before, folder);
            folders << folder;
            AAdded << folder;
        }
        QList<QAction *> inner;
        // The file goes down alone, and the null insertion point appends it, so the files directly
        // in the folder keep their order from AFiles. The inner actions belong to the submenu and
        // are not reported to the caller.
        PbtFill(folder->menu(), nullptr, {file}, folderPath, AOnClick, inner);
    }
}

} // namespace

// Texts compared without letter case, runs of digits by their value.
static int TemplateNamesCompare(const QString &A, const QString &B)
{
    // Walks both texts with separate positions, since equal numbers may differ in length. "Form 2"
    // against "form 10": the letters match, then the runs "2" and "10" have lengths 1 and 2, so
    // the result is -1.
    qsizetype i = 0, j = 0;
    while (i < A.size() && j < B.size()) {
        if (A[i].isDigit() && B[j].isDigit()) {
            qsizetype i2 = i, j2 = j;
            while (i2 < A.size() && A[i2].isDigit())
                ++i2;
            while (j2 < B.size() && B[j2].isDigit())
                ++j2;
            // Leading zeros aside, the longer run is the larger number.
            QStringView a = QStringView(A).mid(i, i2 - i), b = QStringView(B).mid(j, j2 - j);
            // One digit is always kept, so "000" becomes "0" and equals a plain "0".
            while (a.size() > 1 && a.front() == u'0')
                a = a.mid(1);
            while (b.size() > 1 && b.front() == u'0')
                b = b.mid(1);
            if (a.size() != b.size())
                return a.size() < b.size() ? -1 : 1;
            // Runs of equal length order as text just as they do as numbers, so nothing is
            // converted and a very long run cannot overflow.
            if (const int c = a.compare(b); c != 0)
                return c;
            i = i2;
            j = j2;
            continue;
        }
        const QChar a = A[i].toLower(), b = B[j].toLower();
        if (a != b)
            return a < b ? -1 : 1;
        ++i;
        ++j;
    }
    // One text has run out: the one with nothing left comes first, as "Bill" before "Bill 2". Zero
    // is also possible for different texts, such as "01" and "1".
    return (A.size() - i) < (B.size() - j) ? -1 : (A.size() - i) > (B.size() - j) ? 1 : 0;
}

QStringList SortedTemplateFiles(const QStringList &AFiles)
{
    QStringList files = AFiles;
    // Whole paths are compared, folders included. The stable sort keeps the incoming order of
    // names that compare as equal, such as "a1" and "A01".
    std::stable_sort(files.begin(), files.end(), [](const QString &A, const QString &B) {
        return TemplateNamesCompare(A, B) < 0;
    });
    return files;
}

// Returns the actions inserted directly into AParent, so that a caller can find them again. A null
// group gives an empty list, even with AShowEmpty.
QList<QAction *> FillPrintByTemplateMenu(QMenu *AParent, QAction *ABefore, TTemplateGroup *AGroup,
                                         bool AShowEmpty, const TTemplateClick &AOnClick,
                                         int AImageSize)
{
    Q_UNUSED(AImageSize);
    QList<QAction *> added;
    if (!AGroup)
        return added;
    QStringList files;
    {
        TWaitCursor wait;
        for (const TUserTemplateFile &f : AGroup->GetUserTemplateFiles())
            files << f.FileName;
    }
    if (files.isEmpty()) {
        if (AShowEmpty) {
            // The placeholder has neither a file property nor a connection to AOnClick.
            auto *item = new QAction(
                QStringLiteral("(задайте шаблон в разделе Администрирование – Шаблоны)"), AParent);
            item->setObjectName(QStringLiteral("miNoTemplates"));
            AParent->insertAction(ABefore, item);
            added << item;
        }
        return added;
    }
    PbtFill(AParent, ABefore, SortedTemplateFiles(files), AGroup->LocalPath(), AOnClick, added);
    return added;
}

namespace
{

QHash<QString, TTemplateRecordWriter> &PbtRecordWriters()
{
    // Created on the first call, so a registration made during static initialisation already finds
    // the table.
    static QHash<QString, TTemplateRecordWriter> writers;
    return writers;
}

} // namespace

void SetTemplateRecordWriter(const QString &AGroupName, TTemplateRecordWriter AWriter)
{
    // The lower-case key makes group names match in any letter case. A second registration
    // replaces the first, and an empty writer removes it.
    if (AWriter)
        PbtRecordWriters().insert(AGroupName.toLower(), std::move(AWriter));
    else
        PbtRecordWriters().remove(AGroupName.toLower());
}

TTemplateRecordWriter TemplateRecordWriter(const TTemplateGroup *AGroup)
{
    // An unregistered name or a null group gives an empty function, which FillTemplateRecord tests
    // before calling.
    return AGroup ? PbtRecordWriters().value(AGroup->Name().toLower()) : TTemplateRecordWriter();
}

bool FillTemplateRecord(TOfficeWriter *AWriter, TTemplateGroup *AGroup, const TID &ARecord,
                        const std::function<void(TMacros *AMacros)> &AMore)
{
    // A registered writer replaces the group's own filling, it does not add to it. Its false
    // result skips AMore and is passed on to the caller.
    if (const TTemplateRecordWriter write = TemplateRecordWriter(AGroup)) {
        if (!write(AWriter, ARecord))
            return false;
    } else if (AGroup) {
        // ARecord is not handed over here, so the caller must have made that record current;
        // PrintByTemplate does so with Locate.
        AGroup->FillMacros(AWriter->Macros());
    }
    if (AMore)
        AMore(AWriter->Macros());
    return true;
}

QString TemplateMenuItemFile(const QAction *AItem)
{
    return AItem ? AItem->property(kPbtFileProperty).toString() : QString();
}

// Prints the records in the order of AIDs, a document for each.
void PrintByTemplate(TTlmTable *ATable, const TIDs &AIDs, TTemplateGroup *AGroup,
                     const QString &ATemplateFile)
{
    LogInfo(QStringLiteral("PrintByTemplate.Begin ") + ATable->TableName());
    const QString caption = QFileInfo(ATemplateFile).completeBaseName();
    bool forcePrint = false;
    // Declining the options leaves before the template is decoded or the progress is shown.
    if (!PrintFormExecute(FormatLocalizedString(sPbtPrint, {caption}), false, forcePrint))
        return;
    const QString file = Templates().DecodeUserTemplateFile(ATemplateFile);
    const QString status = caption + QStringLiteral("...");
    TProgress::Show(QString(), TProgressOptions(poAllowCancel | poShowImmediately),
                    Global() ? Global()->iml16() : nullptr, kPbtProgressImage);
    try {
        TProgress::SetProgress(status);
        // Held across the whole loop. When an exception leaves the block, unwinding releases it
        // before the handler below hides the progress.
        TTableReadLock lock(ATable);
        for (const TID &id : AIDs) {
            // A record that cannot be found costs only its own document; the others are still
            // printed.
            if (!ATable->Locate(id)) {
                LogError(QStringLiteral("PrintByTemplate.RecordNotFound ") + id);
                continue;
            }
            LogInfo(QStringLiteral("PrintByTemplate.Print ") + id);
            std::unique_ptr<TOfficeWriter> writer = CreateOfficeWriter(file);
            // Both a cancel and a refused filling end the whole run, not just this record. The
            // writer is then dropped with its macros not yet replaced.
            if (!TProgress::Ping() || !FillTemplateRecord(writer.get(), AGroup, id))
                break;
            writer->ReplaceMacros(true, status);
            // The replacement may have been cancelled midway, so the state is asked again before
            // anything goes to the printer.
            if (forcePrint && !TProgress::Cancelled()) {
                writer->SetShowAtFinish(false);
                writer->SendToPrinter();
            }
            // Ends this record's writer before the progress is asked again and before the next
            // record gets its own.
            writer.reset();
            if (!TProgress::Ping())
                break;
        }
    } catch (...) {
        // The progress was shown before the try block, so it has to be taken down on this path as
        // well before the exception goes on.
        TProgress::Hide();
        throw;
    }
    TProgress::Hide();
    LogInfo(QStringLiteral("PrintByTemplate.End"));
}

// ---------------------------------------------------------------- the mode dialog

TPrintMultiForm1::TPrintMultiForm1(bool APagesAllowed, QWidget *AParent) : TBaseForm(AParent)
{
    setObjectName(QStringLiteral("PrintMultiForm1"));
    setWindowIcon(PbtSmallIcon(kPbtProgressImage));
    setFont(QApplication::font());
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 16, 16, 12);
    layout->setSpacing(4);
    // Adds one choice with its description and returns both widgets, because hiding a choice must
    // hide its text too. The buttons share the form as parent, which makes Qt keep them mutually
    // exclusive without a button group.
    auto add = [&](const QString &AName, const QString &ACaption, const QString &ADescription) {
        auto *button = new QRadioButton(ACaption, this);
        button->setObjectName(AName);
        QFont bold = button->font();
        bold.setBold(true);
        button->setFont(bold);
        auto *text = new QLabel(ADescription, this);
        text->setObjectName(AName + QStringLiteral("Text"));
        text->setWordWrap(true);
        // The description stands under the button's caption.
        const int indent = button->style()->pixelMetric(QStyle::PM_ExclusiveIndicatorWidth) +
                           button->style()->pixelMetric(QStyle::PM_RadioButtonLabelSpacing);
        text->setContentsMargins(indent, 0, 0, 8);
        text->setForegroundRole(QPalette::PlaceholderText);
        layout->addWidget(button);
        layout->addWidget(text);
        return std::pair{button, text};
    };
    FSingle = add(QStringLiteral("FSingle"),
                  QStringLiteral("Один документ на основе первой выделенной записи"),
                  QStringLiteral("Простая печать в один документ. Макросы основываются на первой "
                                 "выделенной записи. С помощью макроса {RECORDS.*} можно "
                                 "распечатать таблицу выделенных записей."))
                  .first;
    const auto pages = add(QStringLiteral("FPages"),
                           QStringLiteral("Каждая запись на отдельной странице"),
                           QStringLiteral("Создать один документ, в котором для каждой записи "
                                          "создать отдельную страницу на основе шаблона. "
                                          "Поддерживается только для шаблонов MS Word."));
    FPages = pages.first;
    // A workbook has no pages to add: the mode is for text templates only.
    FPages->setVisible(APagesAllowed);
    pages.second->setVisible(APagesAllowed);
    FFiles = add(QStringLiteral("FFiles"), QStringLiteral("Каждая запись в отдельном документе"),
                 QStringLiteral("Для каждой записи создать отдельный документ на основе шаблона."))
                 .first;
    // One choice is checked from the start, so OK always has a mode to report.
    FSingle->setChecked(true);
    layout->addStretch(1);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto *ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setObjectName(QStringLiteral("btOK"));
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    auto *cancel = new QPushButton(LoadLocalizedString(sPbtCancel), this);
    cancel->setObjectName(QStringLiteral("btCancel"));
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    layout->addLayout(buttons);
    setMinimumWidth(440);
    // Asked after the layout is filled, so that the height takes in the wrapped descriptions and
    // leaves out a hidden choice.
    resize(480, sizeHint().height());
}

TPrintMultiMode TPrintMultiForm1::Mode() const
{
    if (FFiles->isChecked())
        return pmmFiles;
    // By the time exec has returned the dialog is closed and isVisible would be false for every
    // button. isVisibleTo tells instead whether the button itself was hidden by the constructor.
    if (FPages->isChecked() && FPages->isVisibleTo(this))
        return pmmPages;
    return pmmSingle;
}

// AMode is written only on OK; after a cancel it keeps the caller's value.
bool PrintMultiFormExecute(const QString &ACaption, bool APagesAllowed, TPrintMultiMode &AMode)
{
    LogInfo(QStringLiteral("PrintMultiForm.Execute"));
    TPrintMultiForm1 form(APagesAllowed, QApplication::activeWindow());
    form.setWindowTitle(ACaption);
    if (form.exec() != QDialog::Accepted)
        return false;
    AMode = form.Mode();
    return true;
}
