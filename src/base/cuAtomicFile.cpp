/*
 * Replaces a file through QSaveFile: the callback fills the temporary file, and commit puts it in
 * place. The byte array overload runs through the callback one, so both share the same steps and
 * errors.
 */
#include "cuAtomicFile.h"

#include "cuExceptions.h"

#include <QFileInfo>
#include <QSaveFile>

#include <unistd.h>

namespace {

[[noreturn]] void Fail(const QString &fileName, const QString &reason)
{
    throw EFileError(QStringLiteral("Не удалось записать файл %1: %2").arg(fileName, reason));
}

} // namespace

void ReplaceFileAtomically(const QString &fileName, const std::function<void(QIODevice &)> &write)
{
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly))
        Fail(fileName, file.errorString());
    try {
        write(file);
    } catch (...) {
        // An exception from the callback discards the temporary file and travels on to the caller.
        file.cancelWriting();
        throw;
    }
    if (!file.flush())
        Fail(fileName, file.errorString());
    // flush has emptied Qt's buffer by now, so fsync covers all the bytes before the rename.
    if (::fsync(file.handle()) != 0)
        Fail(fileName, QStringLiteral("fsync"));
    if (!file.commit())
        Fail(fileName, file.errorString());
}

void ReplaceFileAtomically(const QString &fileName, const QByteArray &data)
{
    ReplaceFileAtomically(fileName, [&](QIODevice &device) {
        if (device.write(data) != data.size())
            Fail(fileName, device.errorString());
    });
}
