#pragma once
// Atomic replacement of files: every file the system writes is written to a
// temporary file in the target's folder, flushed to disk and renamed over the
// target, so that a reader never sees a half-written file and a failed write
// leaves the old file whole.
#include <QByteArray>
#include <QString>

#include <functional>

class QIODevice;

// Writes `data` as the whole content of `fileName`. Raises EFileError (with a
// Russian message naming the file) when the file cannot be written; the old
// file, if any, is then unchanged.
void ReplaceFileAtomically(const QString &fileName, const QByteArray &data);

// The same, with the content produced by `write` into the temporary file.
void ReplaceFileAtomically(const QString &fileName,
                           const std::function<void(QIODevice &)> &write);
