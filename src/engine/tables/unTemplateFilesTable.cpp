/*
 * Sets up the independent table that the template picker shows, with a visible name and hidden
 * fields for path, icon and server record. CreateEx is the entry point; it passes on the server
 * table's marks table, or nullptr without one.
 */
#include "engine/tables/unTemplateFilesTable.h"

#include "engine/fields/unTlmNumberFields.h"
#include "engine/fields/unTlmRefFields.h"
#include "engine/fields/unTlmStringFields.h"
#include "engine/services/unFileServerFilesTable.h"

#include <limits>

void TTemplateFilesTable::CreateEx()
{
    TTlmTable *marks = FileServerFilesTable ? FileServerFilesTable->MarksTable() : nullptr;
    CreateIndependent(etoNoCancel, marks);
}

void TTemplateFilesTable::Create()
{
    TTlmTable::Create();
    SetTableCaption(QStringLiteral("Шаблоны"));
    SetImageIndex(163);
}

void TTemplateFilesTable::CreateFields()
{
    TTlmTable::CreateFields();
    TTlmStringField *name = AddNameField();
    FFileName = AddStringField(QStringLiteral("FileName"), QStringLiteral("Файл"), {foHidden});
    // The full qint32 range is allowed, so the field does not limit which icon index is stored,
    // negative ones included.
    FFileImageIndex =
        AddIntegerField(QStringLiteral("FileImageIndex"), QStringLiteral("Значок"), {foHidden},
                        std::numeric_limits<qint32>::min(), std::numeric_limits<qint32>::max());
    FFileServerFileID =
        AddRefField(QStringLiteral("FileServerFileID"), QStringLiteral("Файл на сервере"),
                    FileServerFilesTable, {foHidden});
    // Rows are sorted by the visible name, not by the hidden full path.
    SetSortFieldsByDefault({name});
}

int TTemplateFilesTable::CurrentImageIndex()
{
    return FFileImageIndex->Value();
}
