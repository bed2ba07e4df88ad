#pragma once
// The stored form of attached files and templates, as they lie in the
// database folder and on the file store:
//
//   plain                  the file's own bytes (the general settings say
//                          "Не шифровать содержимое файлов");
//   enciphered             7E 61 83 93 E6 00 00 00, then the zlib stream of
//                          the file enciphered under the database identifier
//                          (AES-256, the IV first); an empty file is the
//                          signature alone;
//   compressed only        7E F1 48 35 5D 00 00 00, then the zlib stream;
//                          read for files of earlier versions, never written.
//
// Nothing else is in a stored file: no length, no trailer. Every reader of
// a stored file decodes it into a plain temporary copy first.
#include "sync/unServerProcessor.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

class QIODevice;

enum TStoredFileForm : quint8 {
    sffPlain = 0,
    sffEnciphered = 1,
    sffCompressed = 2,
};

constexpr int StoredFileSignatureSize = 8;
// The two signatures as they lie in a file.
QByteArray StoredFileSignature(TStoredFileForm AForm);
// The form the first bytes of a stored file show (plain for fewer than
// eight bytes or an unknown signature).
TStoredFileForm StoredFileFormOf(QByteArrayView AHead);
// The file is at least eight bytes long and starts with a signature.
bool HasStoredFileSignature(const QString &AFileName);

// The stored form of AContent: plain, or enciphered under APassword.
QByteArray EncodeStoredBytes(QByteArrayView AContent, bool APlain, const QString &APassword);
// Writes the plain content of stored bytes to ADest. A damaged stream or
// one enciphered under another password raises EFileError.
void DecodeStoredBytes(QByteArrayView AStored, const QString &APassword, QIODevice &ADest);

// Whether the files of a mode are stored plain (StoreMode 1 of the general
// settings' files options); enciphered without the settings.
bool StoredFilesPlain(TFilesMode AMode);
// The key of the open database's enciphered files: its identifier.
QString StoredFilesPassword();

// Writes the stored form of ASource to ADest (replacing it) by the settings
// of the files mode; with AResetMetadata a JPEG picture is first turned
// upright and stripped of its metadata (the source itself is never
// changed). A source that cannot be read raises; so do failures of
// compressing, enciphering and writing.
void CopyFileEncode(TFilesMode AMode, const QString &ASource, const QString &ADest,
                    bool AResetMetadata);
// Writes the plain content of the stored file ASource to ADest (replacing
// it). Every failure raises: a missing source, a damaged stored file, one of
// another database, a destination that cannot be written.
void CopyFileDecode(const QString &ASource, const QString &ADest);

// The CRC-32 of zlib (IEEE 802.3) of a file's bytes as 8 upper-case hex
// digits; "????????" when the file cannot be read. Never raises.
QString GetFileCRC32(const QString &AFileName);
QString BytesCRC32(QByteArrayView ABytes);
constexpr const char *UnreadableFileCRC32 = "????????";
