/*
 * Converts the map between file bytes and stored text, and keeps the selection and the drag of the
 * rooms on it. LoadItems fills the item list from the table; hit tests and the selection work on
 * indexes into that list, while writes go by room ID. A drag needs MouseDown, MouseMove and
 * MouseUp in that order, since the press sets the point from which the offset is measured. The
 * writing methods change the table alone, so LoadItems has to run afterwards for the new
 * rectangles to appear.
 */
#include "backoffice/rooms/unItemPositions.h"

#include "base/process/cuExceptions.h"
#include "engine/fields/unTlmNumberFields.h"
#include "engine/fields/unTlmRefFields.h"
#include "engine/fields/unTlmStringFields.h"
#include "engine/storage/unTlmAtomicSave.h"
#include "engine/tables/unTlmTableLocks.h"
#include "model/settings/unRoomsTables.h"

#include <cctype>
#include <cstdlib>

const QString ItemPositionsMapKey = QStringLiteral("100");

QString EncodeItemPositionsMap(const QByteArray &AFile)
{
    return QString::fromLatin1(AFile.toHex().toUpper());
}

QByteArray DecodeItemPositionsMap(const QString &AText)
{
    if (AText.isEmpty() || AText.size() % 2 != 0)
        return {};
    // QByteArray::fromHex skips characters that are no hexadecimal digits, so "4G1F" would yield
    // other bytes instead of being refused. A character past 127 is tested as 'x', because
    // std::isxdigit accepts only values that fit an unsigned char.
    for (const QChar c : AText)
        if (!std::isxdigit(c.unicode() < 128 ? c.unicode() : 'x'))
            return {};
    const QByteArray bytes = QByteArray::fromHex(AText.toLatin1());
    return bytes.size() * 2 == AText.size() ? bytes : QByteArray();
}

void CheckItemPositionsMapSize(qint64 ASize)
{
    if (ASize <= ItemPositionsMapMaxSize)
        return;
    throw Exception(QStringLiteral("Выбранный файл изображения имеет размер %1 КБайт.\r\n\r\n"
                                   "Размер файла должен быть не более 500 КБайт.\r\n\r\n"
                                   "Пожалуйста, выберите другое изображение, уменьшите размер или "
                                   "разрешение изображения или конвертируйте его в другой формат.")
                        .arg(ASize / 1024));
}

QRect ItemPositionBounds(int ALeft, int ATop, int AWidth, int AHeight)
{
    // Centre (100, 60) with 101 by 50 gives left 100 - 50 = 50 and top 60 - 25 = 35.
    return QRect(ALeft - AWidth / 2, ATop - AHeight / 2, AWidth, AHeight);
}

TIDs TItemPositionsState::SelectedIDs() const
{
    TIDs ids;
    // Select stores indexes unchecked, so those outside the list are skipped here.
    for (int i : FSelected)
        if (i >= 0 && i < FItems.size())
            ids << FItems[i].ID;
    return ids;
}

void TItemPositionsState::LoadItems(TRoomsTable *ARooms, TDateTime AToday)
{
    FItems.clear();
    if (ARooms) {
        TTableReadLock lock(ARooms);
        TTlmIntegerField *left = ARooms->PositionLeft();
        TTlmIntegerField *top = ARooms->PositionTop();
        TTlmIntegerField *width = ARooms->PositionWidth();
        TTlmIntegerField *height = ARooms->PositionHeight();
        for (ARooms->First(); !ARooms->Eof(); ARooms->Next()) {
            if (left->IsNull() || top->IsNull() || width->IsNull() || height->IsNull())
                continue;
            if (!ARooms->CurrentIsActualOnDate(false, AToday))
                continue;
            FItems << TItemIDObject{ARooms->ID()->Value(), ARooms->NameField()->Value(),
                                    ItemPositionBounds(left->Value(), top->Value(), width->Value(),
                                                       height->Value())};
        }
    }
    QList<int> kept;
    // With three rooms loaded, a selection of {1, 3} becomes {1}; without a table the list is
    // empty and so is the selection.
    for (int i : std::as_const(FSelected))
        if (i < FItems.size())
            kept << i;
    FSelected = kept;
}

int TItemPositionsState::HitTest(const QPoint &APoint) const
{
    // Runs backwards because later rooms are painted over earlier ones, so the topmost wins.
    for (int i = int(FItems.size()) - 1; i >= 0; --i)
        if (FItems[i].Bounds.contains(APoint))
            return i;
    return -1;
}

int TItemPositionsState::IndexOf(const TID &AID) const
{
    for (int i = 0; i < FItems.size(); ++i)
        if (FItems[i].ID == AID)
            return i;
    return -1;
}

void TItemPositionsState::SelectID(const TID &AID)
{
    const int index = IndexOf(AID);
    FSelected = index >= 0 ? QList<int>{index} : QList<int>{};
}

bool TItemPositionsState::MouseDown(const QPoint &APoint, bool ADoubleClick)
{
    FClickPos = APoint;
    FMovePos = APoint;
    const int hit = HitTest(APoint);
    bool changed = false;
    // A press on the first selected room keeps a multiple selection, so the whole group can be
    // dragged. With {2, 5} selected, a press on 5 leaves {5} and one on empty ground leaves
    // nothing.
    if (FSelected.isEmpty() || hit != FSelected.first()) {
        changed = !(FSelected.isEmpty() && hit < 0);
        FSelected = hit >= 0 ? QList<int>{hit} : QList<int>{};
    }
    // A double click does not arm a drag, so the release after it writes no move.
    FClicking = !FSelected.isEmpty() && !ADoubleClick;
    FMoving = false;
    return changed;
}

bool TItemPositionsState::MouseMove(const QPoint &APoint, int ADragThreshold, bool AMayWrite)
{
    FMovePos = APoint;
    // Reaching the threshold on one axis is enough: with 10, a press at (50, 50) starts moving at
    // (60, 50) but not at (57, 52). Once started, the drag goes on even when the pointer comes
    // back.
    if (FClicking && !FMoving && AMayWrite &&
        (std::abs(APoint.x() - FClickPos.x()) >= ADragThreshold ||
         std::abs(APoint.y() - FClickPos.y()) >= ADragThreshold))
        FMoving = true;
    return FMoving;
}

bool TItemPositionsState::MouseUp(TRoomsTable *ARooms)
{
    const bool moved = FMoving;
    // The flags are cleared before the write, so an exception from it leaves no drag running.
    FClicking = false;
    FMoving = false;
    if (moved) {
        const QPoint offset = MoveOffset();
        MoveSelected(ARooms, offset.x(), offset.y());
    }
    return moved;
}

bool TItemPositionsState::Cancel()
{
    const bool moved = FMoving;
    FMoving = false;
    FClicking = false;
    return moved;
}

void TItemPositionsState::MoveSelected(TRoomsTable *ARooms, int ADX, int ADY)
{
    const TIDs ids = SelectedIDs();
    if (!ARooms || ids.isEmpty() || (ADX == 0 && ADY == 0))
        return;
    // Moving rooms about the map is no change worth the action log.
    ARooms->LockLogging();
    try {
        RunAtomicTransaction(ARooms->DataBase(), etpNormal, [&] {
            TTableUpdateLock lock(ARooms, true);
            for (const TID &id : ids) {
                if (!ARooms->Locate(id))
                    continue;
                ARooms->Edit();
                ARooms->PositionLeft()->SetValue(ARooms->PositionLeft()->Value() + ADX);
                ARooms->PositionTop()->SetValue(ARooms->PositionTop()->Value() + ADY);
                ARooms->Post();
            }
        });
    } catch (...) {
        // Logging is unlocked on the failing path too, or the table would stay locked for logging
        // after the error.
        ARooms->UnlockLogging();
        throw;
    }
    ARooms->UnlockLogging();
}

void TItemPositionsState::RemoveSelected(TRoomsTable *ARooms)
{
    // The IDs are taken before the selection is cleared, as they are derived from it.
    const TIDs ids = SelectedIDs();
    FSelected.clear();
    if (!ARooms || ids.isEmpty())
        return;
    RunAtomicTransaction(ARooms->DataBase(), etpNormal, [&] {
        TTableUpdateLock lock(ARooms, true);
        for (const TID &id : ids) {
            if (!ARooms->Locate(id))
                continue;
            ARooms->Edit();
            // An empty centre is enough to keep the room out of LoadItems, which wants four filled
            // fields.
            ARooms->PositionLeft()->Clear();
            ARooms->PositionTop()->Clear();
            ARooms->Post();
        }
    });
}

bool TItemPositionsState::PlaceItem(TRoomsTable *ARooms, const TID &AID)
{
    if (!ARooms)
        return false;
    {
        // The inner block releases the read lock before the transaction takes the update lock; the
        // room is then located again, as the cursor may have moved meanwhile.
        TTableReadLock lock(ARooms);
        if (!ARooms->Locate(AID))
            return false;
        if (ARooms->PositionLeft()->HasValue() && ARooms->PositionTop()->HasValue() &&
            ARooms->PositionWidth()->HasValue() && ARooms->PositionHeight()->HasValue())
            return false;
    }
    RunAtomicTransaction(ARooms->DataBase(), etpNormal, [&] {
        TTableUpdateLock lock(ARooms, true);
        if (!ARooms->Locate(AID))
            return;
        ARooms->Edit();
        const struct {
            TTlmIntegerField *Field;
            int Value;
        } defaults[] = {{ARooms->PositionLeft(), 0},
                        {ARooms->PositionTop(), 0},
                        {ARooms->PositionWidth(), 100},
                        {ARooms->PositionHeight(), 50}};
        // A room removed earlier with a size of 120 by 60 returns at (0, 0) with that size, as
        // only empty fields are filled.
        for (const auto &d : defaults)
            if (d.Field->IsNull())
                d.Field->SetValue(d.Value);
        ARooms->Post();
    });
    return true;
}
