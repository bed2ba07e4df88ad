// Tree-file reader: any file content raises at most EReadProtectedFile.
// The first byte chooses the shape: a plain file, a valid zlib stream of the
// rest behind the marker, or the rest as a (broken) stream behind the marker.
#include "base/knots/cuKnot.h"
#include "base/knots/cuTreeFile.h"
#include "base/process/cuExceptions.h"
#include "base/values/cuLocalization.h"

#include <QDir>
#include <QFile>
#include <QtEndian>

#include <cstdlib>
#include <unistd.h>
#include <zlib.h>

namespace
{

QString gFileName;

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    Localization().SetActiveLanguage(LANG_RUSSIAN);
    gFileName = QDir::temp().filePath(QStringLiteral("treefile_fuzz_%1.ts").arg(::getpid()));
    std::atexit([] { QFile::remove(gFileName); });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *AData, size_t ASize)
{
    if (ASize == 0)
        return 0;
    const QByteArray rest(reinterpret_cast<const char *>(AData) + 1, qsizetype(ASize - 1));
    QByteArray content;
    switch (AData[0] % 3) {
    case 0:
        content = rest;
        break;
    case 1: {
        content.resize(4);
        qToLittleEndian<qint32>(1000000000 + (AData[0] & 4 ? 1 : 0), content.data());
        uLongf size = compressBound(uLong(rest.size()));
        QByteArray packed(qsizetype(size), Qt::Uninitialized);
        compress2(reinterpret_cast<Bytef *>(packed.data()), &size,
                  reinterpret_cast<const Bytef *>(rest.constData()), uLong(rest.size()), 6);
        packed.truncate(qsizetype(size));
        content += packed;
        break;
    }
    default:
        content.resize(4);
        qToLittleEndian<qint32>(1000000000, content.data());
        content += rest;
    }
    {
        QFile file(gFileName);
        if (!file.open(QIODevice::WriteOnly))
            return 0;
        file.write(content);
    }
    TKnot knot;
    bool united = false;
    try {
        ReadTreeFile(&knot, gFileName, united);
    } catch (const EReadProtectedFile &) {
    }
    return 0;
}
