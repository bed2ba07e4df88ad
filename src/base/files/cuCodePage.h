#pragma once
// Windows-1251, the Russian Windows code page of the files that come without
// a byte-order mark, and the choice between it and UTF-8 for such files.
#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>

QString DecodeWindows1251(QByteArrayView ABytes);
// Characters the code page lacks become "?".
QByteArray EncodeWindows1251(QStringView AText);
// Text without a byte-order mark: UTF-8 when the bytes are valid UTF-8,
// otherwise Windows-1251.
QString DecodeUtf8OrWindows1251(QByteArrayView ABytes);
// Text that may start with a byte-order mark (UTF-8, UTF-16 LE or BE); without
// one as DecodeUtf8OrWindows1251.
QString DecodeTextWithBom(QByteArrayView ABytes);
