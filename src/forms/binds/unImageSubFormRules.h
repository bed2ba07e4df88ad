#pragma once
// What the image panel stores for a chosen picture, without any window: a
// picture within the field's limits is kept byte for byte; a larger one is
// reduced proportionally and kept as PNG or JPEG, whichever is smaller.
#include <QByteArray>
#include <QString>

class QIODevice;

enum TImageStoreResult {
    isrNoImage, // the bytes held no picture frame: nothing to store
    isrKept,    // stored as they were
    isrReduced, // reduced to fit and re-encoded
};

// Reads AStream from its position to its end (the position is put back) into
// AStored. A limit of 0 or less is no limit. A picture codecs cannot read raises, as loading does; AStored then
// stays as it was, as it does for isrNoImage.
TImageStoreResult StoreImageForField(QIODevice &AStream, int AMaxWidth, int AMaxHeight,
                                     QByteArray &AStored);

// The message shown before a reduced picture is stored.
QString ImageReducedMessage(int AMaxWidth, int AMaxHeight);
