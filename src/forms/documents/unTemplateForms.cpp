/*
 * Supplies the edit window of one stored file and the hooks that other units call for template
 * picking, file icons, the Shift key and choosing a table file. An edit starts in
 * FileFormExecuteEdit, which finds the record, decides from its path whether it is a template,
 * then builds a TFileForm and shows it. Only templates get the second tab with the two access
 * rows. RegisterDocumentForms fills the hooks, so it has to run before anything relies on them.
 */
#include "forms/documents/unTemplateForms.h"

#include "base/process/cuLog.h"
#include "base/process/cuSystemUtils.h"
#include "base/values/cuLocalization.h"
#include "documents/unCSVTableLoader.h"
#include "documents/unOfficeWriter.h"
#include "engine/fields/unTlmRefFields.h"
#include "engine/fields/unTlmStringFields.h"
#include "engine/services/unFileServerFilesTable.h"
#include "engine/tables/unTemplates.h"
#include "engine/tables/unTlmTableLocks.h"
#include "forms/pickers/unGridForm.h"
#include "shell/unFieldRows.h"
#include "shell/unGlobal.h"

#include <QApplication>
#include <QFileDialog>
#include <QGuiApplication>

namespace
{

constexpr TLocalizedString sFileFormMain{u"Main", u"Основное"};

// The lookup row of a mark reference, or the reference itself when the
// employees' marks are not there.
void FileFormAddAccessRow(TWrapperDB *AWrapper, TFileServerFilesTable *ATable, TTlmRefField *ARef)
{
    if (!ARef)
        return;
    // The lookup is found by name: a reference called "MarkID" is searched as "Mark", and a name
    // without the "ID" ending is searched unchanged. The ending is matched in exact case.
    const QString lookupName = ARef->FieldName().endsWith(QStringLiteral("ID"))
                                   ? ARef->FieldName().chopped(2)
                                   : ARef->FieldName();
    if (auto *lookup = dynamic_cast<TTlmLookupField *>(ATable->FieldByName(lookupName)))
        AddLookupField(AWrapper, lookup, TWrapOptions(woDescription) | woWidthFull);
    else
        AddField(AWrapper, ARef, TWrapOptions(woDescription) | woWidthFull);
}

} // namespace

void TFileForm::Build(TFileServerFilesTable *ATable, bool AIsTemplate)
{
    TWaitCursor wait;
    FIsTemplate = AIsTemplate;
    // Initialize comes before any AddWrapper or AddField, since it creates the binds and the tab
    // strip of the window.
    Initialize(ATable, TEditFormViewParams::Create(efoHeightSmall));
    TWrapperDB *main = AddWrapper(LoadLocalizedString(sFileFormMain), -1, 0, true)->Wrapper;
    AddField(main, ATable->RealName, woWidthFull);
    if (ATable->Marks())
        AddField(main, ATable->Marks(), woWidthFull);
    if (!AIsTemplate)
        return;
    FAccessTab = AddWrapper(QStringLiteral("Доступ при печати"), -1, 0, true);
    TWrapperDB *access = FAccessTab->Wrapper;
    AddHeaderLabel(access, QStringLiteral("Доступ к шаблону при вызове печати"), woWidthFull);
    access->AddLabel(
        QStringLiteral("Данные настройки лишь скрывают шаблон из списка шаблонов при "
                       "вызове печати. Используются для удобства, чтобы пользователя не "
                       "отвлекали лишние шаблоны. Это не является гарантированным "
                       "скрытием содержимого файла от пользователя."),
        woWidthFull);
    FileFormAddAccessRow(access, ATable, ATable->PrintByTemplateAccessWithMark);
    FileFormAddAccessRow(access, ATable, ATable->PrintByTemplateAccessWithoutMark);
}

bool FileFormIsTemplatePath(const QString &APath)
{
    const QString folder = QStringLiteral("Templates");
    for (const QChar separator : {QLatin1Char('\\'), QLatin1Char('/')}) {
        const QString root = folder + separator;
        // "Templates\a.docx" and "Templates/a.docx" pass. "Templates\" alone is the folder and
        // does not, nor does "templates\a.docx", because startsWith compares exact case.
        if (APath.startsWith(root) && APath.compare(root, Qt::CaseInsensitive) != 0)
            return true;
    }
    return false;
}

bool FileFormExecuteEdit(TEditFormParams &AParams)
{
    LogInfo(QStringLiteral("FileFormExecuteEdit"));
    auto *table = dynamic_cast<TFileServerFilesTable *>(AParams.Table);
    if (!table)
        return false;
    bool isTemplate = false;
    {
        // The lock covers just the search and the reading of the path. ExecuteEdit takes its own
        // lock and locates the record again, so nothing here depends on the table staying on this
        // row.
        TTableReadLock lock(table);
        if (!table->Locate(AParams.RecordID))
            return false;
        isTemplate = FileFormIsTemplatePath(table->Path->Value());
    }
    auto *form = new TFileForm();
    try {
        form->Build(table, isTemplate);
        form->ExecuteEdit(AParams, QStringLiteral("Файл"));
    } catch (...) {
        // Once shown, the window deletes itself when it closes. If building or showing throws,
        // that never happens, so it is deleted here before the exception goes on.
        delete form;
        throw;
    }
    return false;
}

bool FileFormExecuteAdd(TAddFormParams &)
{
    LogInfo(QStringLiteral("FileFormExecuteAdd"));
    return false;
}

void RegisterDocumentForms()
{
    SetTemplatePickerExecute([](const QString &ACaption, TTlmTable *ATable, TID &AID) {
        return SelectRecordFormExecute(ACaption, ATable, AID,
                                       static_cast<const TGridFormData *>(nullptr));
    });
    SetTemplateFileImageIndexProc([](const QString &AFileName) {
        return Global() ? Global()->GetImageIndexForFile(is16, AFileName) : 0;
    });
    OfficeWriterHooks().ShiftPressed = [] {
        return QGuiApplication::queryKeyboardModifiers().testFlag(Qt::ShiftModifier);
    };
    SetCSVTableLoaderAskFileProc([](QString &AFileName) {
        const QString file = QFileDialog::getOpenFileName(
            QApplication::activeWindow(), QString(), QString(),
            QStringLiteral("All supported formats (*.xls *.xlsx *.csv)"));
        // A cancelled dialog gives an empty name: AFileName keeps its value and the caller gets
        // false.
        if (file.isEmpty())
            return false;
        AFileName = file;
        return true;
    });
}
