#pragma once
// The user's templates of a template group as menu items, the print of
// records into one template file, and the small dialog that asks how
// several records are printed.
//
//   FillPrintByTemplateMenu(menu, nullptr, group, true,
//                           [](const QString &AFile) { Print(AFile); });
//   PrintByTemplate(clients, ids, group, file);
#include "base/values/cuID.h"
#include "forms/pickers/unGridForm.h"

#include <QList>
#include <QString>

#include <functional>

class QAction;
class QMenu;
class QRadioButton;
class QLabel;
class TMacros;
class TOfficeWriter;
class TTemplateGroup;
class TTlmTable;

// The group's template files in menu order: compared without letter case,
// numbers by their value ("2" before "10").
QStringList SortedTemplateFiles(const QStringList &AFiles);

// Adds the group's templates to AParent before ABefore (appended when
// nullptr): a template as an item captioned with its file name without
// folder and extension, its full path in the tool tip and data; a subfolder
// of the group's folder as a submenu (tool tip: the folder and a "/")
// standing before the templates. Without templates only "(задайте шаблон в
// разделе Администрирование – Шаблоны)" when AShowEmpty. Returns the items
// added to AParent.
using TTemplateClick = std::function<void(const QString &ATemplateFile)>;
QList<QAction *> FillPrintByTemplateMenu(QMenu *AParent, QAction *ABefore, TTemplateGroup *AGroup,
                                         bool AShowEmpty, const TTemplateClick &AOnClick,
                                         int AImageSize = 16);
// The template file a menu item stands for (empty for a folder or the
// empty-list item).
QString TemplateMenuItemFile(const QAction *AItem);

// A template group whose documents need more than its fillers' macros (an
// order's tables of items and payments) writes a record's document itself:
// the record's macros and tables into the writer opened on the template,
// replaced as they are added; false when the progress window was cancelled.
// Every print by template of the group goes through it (a grid's in every
// mode, PrintByTemplate), so that a document reads the same from every
// window. Group names compare without letter case.
using TTemplateRecordWriter = std::function<bool(TOfficeWriter *AWriter, const TID &ARecord)>;
void SetTemplateRecordWriter(const QString &AGroupName, TTemplateRecordWriter AWriter);
// The group's writer; empty for a group whose fillers serve.
TTemplateRecordWriter TemplateRecordWriter(const TTemplateGroup *AGroup);
// One record's document, the table's current record: the group's writer,
// else the group's fillers; then AMore adds the caller's own macros. False
// when the progress window was cancelled.
bool FillTemplateRecord(TOfficeWriter *AWriter, TTemplateGroup *AGroup, const TID &ARecord,
                        const std::function<void(TMacros *AMacros)> &AMore = {});

// Every record of AIDs into its own copy of the template, after the print
// options question.
void PrintByTemplate(TTlmTable *ATable, const TIDs &AIDs, TTemplateGroup *AGroup,
                     const QString &ATemplateFile);

// How several records are printed.
enum TPrintMultiMode {
    pmmSingle = 0, // one document for the first selected record
    pmmPages = 1,  // one document, a page per record
    pmmFiles = 2,  // one document per record
};

class TPrintMultiForm1 : public TBaseForm
{
    Q_OBJECT
public:
    explicit TPrintMultiForm1(bool APagesAllowed, QWidget *AParent = nullptr);
    QRadioButton *SingleButton() const { return FSingle; }
    QRadioButton *PagesButton() const { return FPages; }
    QRadioButton *FilesButton() const { return FFiles; }
    TPrintMultiMode Mode() const;

private:
    QRadioButton *FSingle = nullptr;
    QRadioButton *FPages = nullptr;
    QRadioButton *FFiles = nullptr;
};

// True on OK with the chosen mode. The page-per-record mode is offered only
// with APagesAllowed (a word-processor template).
bool PrintMultiFormExecute(const QString &ACaption, bool APagesAllowed, TPrintMultiMode &AMode);
