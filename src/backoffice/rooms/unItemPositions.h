#pragma once
// The rooms on a map picture, without a window: the stored map (the picture
// file's bytes as hexadecimal text in general value "100"), the rooms placed
// on it (their centre, width and height), and what the mouse and the arrow
// keys do to them. The page of the map (unItemPositionsView) paints this
// state and passes its events here.
//
//   TItemPositionsState state;
//   state.LoadItems(Rooms(), LocalDateToday());
//   state.MouseDown(point, false);   // selects the room under the point
//   state.MouseMove(point + QPoint(12, 0), dragThreshold, true);
//   state.MouseUp(Rooms());          // writes the move
#include "base/values/cuID.h"
#include "base/values/cuDateTime.h"

#include <QByteArray>
#include <QList>
#include <QPoint>
#include <QRect>
#include <QString>

class TRoomsTable;

constexpr int ModuleItemPositions = 7;
// The general value that keeps the map.
extern const QString ItemPositionsMapKey;
// The largest map file taken, in bytes.
constexpr qint64 ItemPositionsMapMaxSize = 512000;

// A room on the map: its record, its name and its rectangle in map pixels.
struct TItemIDObject {
    TID ID;
    QString Name;
    QRect Bounds;
};

// The text stored for a map file, and the file's bytes back from it (empty
// for a text of odd length or with a character that is no hexadecimal digit).
QString EncodeItemPositionsMap(const QByteArray &AFile);
QByteArray DecodeItemPositionsMap(const QString &AText);
// Raises the user's message when the file is too large for a map.
void CheckItemPositionsMapSize(qint64 ASize);

// The rectangle of a room whose centre is (ALeft, ATop); halves truncate
// toward zero.
QRect ItemPositionBounds(int ALeft, int ATop, int AWidth, int AHeight);

class TItemPositionsState
{
public:
    const QList<TItemIDObject> &Items() const { return FItems; }
    const QList<int> &Selected() const { return FSelected; }
    TIDs SelectedIDs() const;
    bool Clicking() const { return FClicking; }
    bool Moving() const { return FMoving; }
    QPoint ClickPos() const { return FClickPos; }
    QPoint MovePos() const { return FMovePos; }
    // The offset of a drag in progress.
    QPoint MoveOffset() const { return FMovePos - FClickPos; }

    // Every room actual on the date whose four position fields are filled;
    // selected indexes past the list are dropped.
    void LoadItems(TRoomsTable *ARooms, TDateTime AToday);
    // The last room whose rectangle holds the point, or -1.
    int HitTest(const QPoint &APoint) const;
    int IndexOf(const TID &AID) const;
    void Select(const QList<int> &AIndexes) { FSelected = AIndexes; }
    void SelectID(const TID &AID);

    // The left button: selects the room under the point alone unless it is
    // the first selected one; answers whether the selection changed.
    bool MouseDown(const QPoint &APoint, bool ADoubleClick);
    // Answers whether the box needs a repaint (moving).
    bool MouseMove(const QPoint &APoint, int ADragThreshold, bool AMayWrite);
    // Ends clicking; a drag moves the selected rooms by its offset and
    // answers true.
    bool MouseUp(TRoomsTable *ARooms);
    // The right button or a lost mouse capture; answers whether moving
    // stopped.
    bool Cancel();

    // Moves the selected rooms' centres.
    void MoveSelected(TRoomsTable *ARooms, int ADX, int ADY);
    // Clears the centre of the selected rooms (width and height stay) and
    // the selection.
    void RemoveSelected(TRoomsTable *ARooms);
    // Puts the room on the map when it is not on it yet: its empty position
    // fields take centre (0, 0) and 100 by 50 pixels; answers whether it wrote.
    static bool PlaceItem(TRoomsTable *ARooms, const TID &AID);

private:
    QList<TItemIDObject> FItems;
    QList<int> FSelected;
    QPoint FClickPos;
    QPoint FMovePos;
    bool FClicking = false;
    bool FMoving = false;
};
