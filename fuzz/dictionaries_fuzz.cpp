// The dictionaries a file of the work folder's dictionaries folder replaces
// (document types, cities, migration offices, checkpoints), and a name list
// read from such a file: any bytes make a dictionary or raise an Exception,
// never a crash, and every code read finds its record.
//
// The first input byte chooses the list; the rest is the file.
#include "base/process/cuExceptions.h"
#include "base/values/cuLocalization.h"
#include "engine/fields/unTlmStringFields.h"
#include "engine/tables/unTlmTableLocks.h"
#include "model/settings/unDictionaries.h"

#include <QFile>
#include <QTemporaryDir>

#include <cstdlib>

namespace
{

QTemporaryDir *gDictionariesFuzzFolder = nullptr;

const char *const DictionariesFuzzNames[] = {"dict_documenttype", "dict_city",
                                             "dict_officialorgan_fms", "dict_officialorgan_kpp"};

// Every record's code finds a record by that code.
void DictionariesFuzzCheckCodes(TCodeNameDict *ADict)
{
    QStringList codes;
    {
        TTableReadLock lock(ADict);
        for (ADict->First(); !ADict->Eof(); ADict->Next())
            codes << ADict->Code()->Value();
    }
    for (const QString &code : codes) {
        QString name;
        if (!code.isEmpty() && !ADict->GetNameByCode(code, name))
            std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    Localization().SetActiveLanguage(LANG_RUSSIAN);
    gDictionariesFuzzFolder = new QTemporaryDir;
    std::atexit([] { delete gDictionariesFuzzFolder; });
    SetDictionariesFolder(gDictionariesFuzzFolder->path());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *AData, size_t ASize)
{
    if (ASize == 0)
        return 0;
    const int kind = AData[0] % 4;
    const QString name = QString::fromLatin1(DictionariesFuzzNames[kind]);
    for (const char *other : DictionariesFuzzNames)
        QFile::remove(gDictionariesFuzzFolder->filePath(QString::fromLatin1(other)));
    {
        QFile file(gDictionariesFuzzFolder->filePath(name));
        if (!file.open(QIODevice::WriteOnly))
            std::abort();
        file.write(reinterpret_cast<const char *>(AData) + 1, qint64(ASize - 1));
    }
    FreeDictionaries();
    try {
        switch (kind) {
        case 0:
            DictionariesFuzzCheckCodes(DocumentTypeDict());
            break;
        case 1: {
            TAllCitiesDict *cities = AllCitiesDict();
            QString region;
            {
                TTableReadLock lock(cities);
                cities->First();
                if (!cities->Eof())
                    region = cities->Region()->Value();
            }
            CityByRegionDict(QStringLiteral("RUS"), region);
            break;
        }
        case 2: {
            TOfficialOrganFMSDict *fms = OfficialOrganFMSDict();
            DictionariesFuzzCheckCodes(fms);
            QString code, back;
            {
                TTableReadLock lock(fms);
                fms->First();
                if (!fms->Eof())
                    code = fms->FMSCode()->Value();
            }
            if (!code.isEmpty() && !fms->GetNameByFMSCode(code, back))
                std::abort();
            break;
        }
        default:
            DictionariesFuzzCheckCodes(OfficialOrganKPPDict());
            break;
        }
    } catch (const Exception &) {
    }
    // The same file as a list of names, one a line.
    TPersonNameDict names;
    try {
        names.CreateFromResourceText(name);
        QStringList all;
        names.GetStartedFrom(QString(), all);
        if (all.size() != names.RecordCount())
            std::abort();
        if (!all.isEmpty())
            names.HasName(all.first());
    } catch (const Exception &) {
    }
    FreeDictionaries();
    return 0;
}
