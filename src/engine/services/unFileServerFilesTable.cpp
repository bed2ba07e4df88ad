#include "engine/services/unFileServerFilesTable.h"

#include "base/cuLocalization.h"
#include "engine/fields/unLookupFields.h"
#include "engine/fields/unTlmDateFields.h"
#include "engine/fields/unTlmNumberFields.h"
#include "engine/fields/unTlmStringFields.h"
#include "engine/tables/unTableLinks.h"
#include "engine/tables/unTlmTableDescriptors.h"

namespace
{

constexpr TLocalizedString sName{u"Name", u"Наименование"};
constexpr TLocalizedString sDeviceID{u"Device identifier", u"Идентификатор компьютера"};

} // namespace

TTlmTable *FileServerFilesTable = nullptr;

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
    State->Enum().Add(0, -1, QStringLiteral("Доступен"));
    State->Enum().Add(3, -1, QStringLiteral("Удален"));
    Path = AddStringField(QStringLiteral("Path"), QStringLiteral("Путь"));
    RealName = AddStringField(QStringLiteral("RealName"), LoadLocalizedString(sName));
    IsDirectory = AddBooleanField(QStringLiteral("IsDirectory"), QStringLiteral("Директория"));
    FileSize =
        AddIntegerField(QStringLiteral("Size"), QStringLiteral("Размер"), {foFileSize}, 0, 0);
    CRC32 = AddStringField(QStringLiteral("CRC32"), QStringLiteral("CRC32"));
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
    MaschineID = AddStringField(QStringLiteral("MaschineID"), LoadLocalizedString(sDeviceID));
    AddCreateDateTimeFields();
    SetDisplayNameField(RealName);
    SetSortFieldsByDefault({Path, RealName});
}

TDateTime TFileServerFilesTable::CurrentDataFileDate()
{
    return DateOf(ChangeDateTime->Date()->Value());
}

void RegisterFileServerFilesTable()
{
    TableDescriptors().Add(&FileServerFilesTable, TableCreatorOf<TFileServerFilesTable>(),
                           etoAllowTune | etoUseMarksTable, QStringLiteral("FileServerFiles"),
                           QStringLiteral("F"));
}
