// libFuzzer target for the table data-file reader: any bytes given to a
// table as a data file either load (and every deferred column then decodes)
// or raise an Exception; a crash, a read past the end or a runaway
// allocation is a fault.
//
// The first input byte chooses the shape of the file:
//   0       the rest as it is (its own 8-byte code decides the format);
//   1       "By columns v3" code + the rest, with the digest made right, so
//           that mutations reach the blocks behind it;
//   2 to 5  the code of "By columns v3", "By columns v2", "By columns" and
//           "By rows" + the rest;
//   6       "By columns v4" code + the rest, the digest made right (a v3
//           file's bytes so reach the v4 header's blocks of records);
//   7       the code of "By columns v4" + the rest.
#include "engine/storage/unStreamCipher.h"
#include "engine/storage/unTlmDataBase.h"
#include "engine/storage/unTlmDataFileLayout.h"
#include "engine/fields/unTlmDateFields.h"
#include "engine/fields/unTlmFloatFields.h"
#include "engine/fields/unTlmNumberFields.h"
#include "engine/fields/unTlmStringFields.h"
#include "engine/tables/unTlmTable.h"
#include "engine/storage/unTlmTableSaveFormats.h"
#include "engine/storage/unTlmTableStorage.h"

#include <QDir>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

namespace
{

class FuzzTable : public TTlmTable
{
protected:
    void CreateFields() override
    {
        AddNameField();
        AddCurrencyField(QStringLiteral("Balance"), QStringLiteral("Balance"));
        AddBooleanField(QStringLiteral("Vip"), QStringLiteral("Vip"));
        AddIntegerField(QStringLiteral("Visits"), QStringLiteral("Visits"), {}, 0, 0);
        AddFloatField(QStringLiteral("Rating"), QStringLiteral("Rating"));
        AddDateField(QStringLiteral("Birthday"), QStringLiteral("Birthday"));
        AddTimeField(QStringLiteral("Arrival"), QStringLiteral("Arrival"), {foTimeFieldUseSeconds});
        AddNotesField();
    }
};

struct TFuzzState {
    QTemporaryDir Folder;
    TTlmTableDescriptors Descriptors;
    std::unique_ptr<TTlmDataBase> DataBase;
    TTlmTable *Table = nullptr;
    TTlmTableStorage *Storage = nullptr;
};

TFuzzState *gState = nullptr;

const quint64 Codes[] = {ByColumnsV3FormatCode, ByColumnsV2FormatCode, ByColumnsFormatCode,
                         ByRowsFormatCode, ByColumnsV4FormatCode, ByColumnsV4FormatCode};

QByteArray CodeBytes(quint64 ACode)
{
    QByteArray out;
    ByteWriter w(out);
    WriteDataFileCode(w, ACode);
    return out;
}

// Puts the right digest into a "By columns v3" or v4 file whose key text reads.
void FixDigest(QByteArray &AFile)
{
    try {
        ByteReader r(QByteArrayView(AFile).sliced(DataFileCodeSize));
        ReadVarString(r);
        const qsizetype at = DataFileCodeSize + r.Position();
        if (AFile.size() < at + DataFileDigestSize)
            return;
        const QByteArray digest =
            GetBytesHash(QByteArrayView(AFile).sliced(at + DataFileDigestSize))
                .left(DataFileDigestSize);
        std::memcpy(AFile.data() + at, digest.constData(), DataFileDigestSize);
    } catch (const Exception &) {
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    gState = new TFuzzState;
    gState->Descriptors.Add(nullptr, TableCreatorOf<FuzzTable>(), etoArchiving,
                            QStringLiteral("Guests"), QStringLiteral("G"));
    gState->DataBase = std::make_unique<TTlmDataBase>(gState->Folder.path(), QString(), nullptr,
                                                      &gState->Descriptors);
    gState->Table = gState->DataBase->TableByName(QStringLiteral("Guests"), false);
    gState->Storage = gState->DataBase->Storage(gState->Table);
    gState->Table->IncRefCount();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *AData, size_t ASize)
{
    if (ASize == 0)
        return 0;
    const QByteArray rest(reinterpret_cast<const char *>(AData) + 1, qsizetype(ASize - 1));
    QByteArray file;
    const int shape = AData[0] % 8;
    if (shape == 0) {
        file = rest;
    } else if (shape == 1 || shape == 6) {
        file = CodeBytes(shape == 1 ? ByColumnsV3FormatCode : ByColumnsV4FormatCode) + rest;
        FixDigest(file);
    } else {
        file = CodeBytes(Codes[shape - 2]) + rest;
    }

    TTlmTable *table = gState->Table;
    gState->DataBase->SetDataBaseID(QString());
    gState->Storage->LoadOptions()->SetArchives((ASize & 1) != 0);
    try {
        int major = 0, minor = 0;
        bool deprecated = false;
        gState->Storage->LoadDataFile(file, major, minor, deprecated);
        for (int i = 0; i < table->DataFieldCount(); ++i)
            table->DataFields(i)->BeforeAllValuesAccess();
    } catch (const Exception &) {
    }
    if (const TTlmTableSaveFormatClass *format = TableSaveFormats().GetFromStream(file)) {
        try {
            format->GetContentIDFromStream(QByteArrayView(file).sliced(DataFileCodeSize));
        } catch (const Exception &) {
        }
    }
    table->BeginLoading();
    table->Clear();
    table->EndLoading();
    return 0;
}
