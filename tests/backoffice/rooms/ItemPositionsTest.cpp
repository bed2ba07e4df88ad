// The rooms on the map without a window: which rooms show, hits, drags,
// removing and placing, and the stored map's text and size limit.
#include "../../model/SettingsFixture.h"
#include "backoffice/rooms/unItemPositions.h"
#include "base/net/cuDateTimeObject.h"
#include "base/process/cuExceptions.h"
#include "engine/fields/unTlmNumberFields.h"
#include "engine/fields/unTlmStringFields.h"
#include "engine/tables/unTlmTableLocks.h"
#include "model/settings/unGeneralValues.h"
#include "model/settings/unRoomsTables.h"

#include <gtest/gtest.h>

#include <optional>

namespace
{

// Drives the state behind the room map without a window. Room writes a row to the test database,
// TItemPositionsState loads the rows, takes mouse points and writes moved centres back, and
// Position reads the row again, so the checks see the table and not only the state in memory. The
// state knows what LoadItems last read, so the tests load again after rows change outside it. The
// map test at the end needs no database: it checks the hexadecimal text of the stored picture and
// its size limit.
class ItemPositions : public ::testing::Test
{
protected:
    ItemPositions()
    {
        // Registration comes before Make, and Rooms() is read only after it, since Make is given
        // the addresses of the global table pointers.
        RegisterGeneralSettingsTables();
        RegisterRoomsTables();
        Db.Make({&GeneralValuesTable, &RoomTypesTable, &RoomsTable}, {ModuleItemPositions});
        rooms = Rooms();
    }

    // A room; its position fields only where given.
    TID Room(const QString &AName, std::optional<int> ALeft, std::optional<int> ATop,
             std::optional<int> AWidth, std::optional<int> AHeight)
    {
        Db.BeginTransaction(etpNormal);
        // A missing optional leaves its field null instead of writing 0, because 0 is a real
        // coordinate.
        const TID id = AddRecord(rooms, [&] {
            rooms->NameField()->SetValue(AName);
            const std::pair<TTlmIntegerField *, std::optional<int>> values[] = {
                {rooms->PositionLeft(), ALeft},
                {rooms->PositionTop(), ATop},
                {rooms->PositionWidth(), AWidth},
                {rooms->PositionHeight(), AHeight}};
            for (const auto &[field, value] : values)
                if (value)
                    field->SetValue(*value);
        });
        Db.EndTransaction();
        return id;
    }
    // (left, top, width, height); -1 for an empty field.
    QList<int> Position(const TID &AID)
    {
        TTableReadLock lock(rooms);
        EXPECT_TRUE(rooms->Locate(AID));
        // Null reads as -1, so expected positions must not use -1 as a real coordinate.
        QList<int> values;
        for (TTlmIntegerField *f : {rooms->PositionLeft(), rooms->PositionTop(), rooms->PositionWidth(),
                                    rooms->PositionHeight()})
            values << (f->IsNull() ? -1 : f->Value());
        return values;
    }

    ModelDataBase Db;
    TRoomsTable *rooms = nullptr;
    TItemPositionsState State;
};

} // namespace

TEST_F(ItemPositions, OnlyRoomsWithAllFourFieldsShowAroundTheirCentre)
{
    // The fields hold the centre: half of 41 is taken as 20 and half of 21 as 10, so the left edge
    // is 100 - 20 = 80 and the top 60 - 10 = 50.
    const TID shown = Room(QStringLiteral("101"), 100, 60, 41, 21);
    Room(QStringLiteral("102"), 100, 60, 40, std::nullopt);
    Room(QStringLiteral("103"), std::nullopt, 60, 40, 20);
    State.LoadItems(rooms, LocalDateToday());
    ASSERT_EQ(State.Items().size(), 1);
    EXPECT_EQ(State.Items()[0].ID, shown);
    // Halves truncate toward zero.
    EXPECT_EQ(State.Items()[0].Bounds, QRect(80, 50, 41, 21));
    // The same halving with a negative centre: -5 - 2 = -7.
    EXPECT_EQ(ItemPositionBounds(-5, -5, 5, 5), QRect(-7, -7, 5, 5));
}

TEST_F(ItemPositions, TheLastRoomUnderThePointIsHitAndADragUnderTheThresholdChangesNothing)
{
    // A covers x from 0 to 99 and B from 20 to 119 on the same rows, so the point (60, 50) lies in
    // both.
    const TID below = Room(QStringLiteral("A"), 50, 50, 100, 50);
    const TID above = Room(QStringLiteral("B"), 70, 50, 100, 50);
    State.LoadItems(rooms, LocalDateToday());
    EXPECT_TRUE(State.MouseDown(QPoint(60, 50), false));
    EXPECT_EQ(State.SelectedIDs(), TIDs{above});
    EXPECT_TRUE(State.Clicking());
    // Short of the threshold: no move, nothing written.
    EXPECT_FALSE(State.MouseMove(QPoint(64, 53), 5, true));
    // The pointer went by (4, 3), and neither axis reaches the threshold of 5, so there is no move
    // to store.
    EXPECT_FALSE(State.MouseUp(rooms));
    EXPECT_EQ(Position(above), (QList<int>{70, 50, 100, 50}));
    // Without the right no drag starts either.
    State.MouseDown(QPoint(60, 50), false);
    EXPECT_FALSE(State.MouseMove(QPoint(90, 50), 5, false));
    EXPECT_FALSE(State.MouseUp(rooms));
    // A drag past it moves the centre by the offset.
    State.MouseDown(QPoint(60, 50), false);
    EXPECT_TRUE(State.MouseMove(QPoint(60, 58), 5, true));
    EXPECT_TRUE(State.MouseUp(rooms));
    // The offset (0, 8) is added to the stored centre: 50 + 8 = 58, with the left value unchanged.
    EXPECT_EQ(Position(above), (QList<int>{70, 58, 100, 50}));
    EXPECT_EQ(Position(below), (QList<int>{50, 50, 100, 50}));
    // A click on empty map clears the selection; a double click starts no
    // clicking.
    EXPECT_TRUE(State.MouseDown(QPoint(500, 500), false));
    EXPECT_TRUE(State.Selected().isEmpty());
    State.MouseDown(QPoint(60, 50), true);
    EXPECT_FALSE(State.Clicking());
}

TEST_F(ItemPositions, RemovingClearsTheCentreOnlyAndPlacingFillsEmptyFieldsAtTheTopLeft)
{
    const TID room = Room(QStringLiteral("A"), 30, 40, 60, 30);
    State.LoadItems(rooms, LocalDateToday());
    State.SelectID(room);
    State.RemoveSelected(rooms);
    EXPECT_TRUE(State.Selected().isEmpty());
    // The size stays in the row, but without a centre the room no longer counts as placed.
    EXPECT_EQ(Position(room), (QList<int>{-1, -1, 60, 30}));
    State.LoadItems(rooms, LocalDateToday());
    EXPECT_TRUE(State.Items().isEmpty());

    // Placed again: the kept size stays, the centre goes to the corner.
    EXPECT_TRUE(TItemPositionsState::PlaceItem(rooms, room));
    EXPECT_EQ(Position(room), (QList<int>{0, 0, 60, 30}));
    const TID fresh = Room(QStringLiteral("B"), std::nullopt, std::nullopt, std::nullopt, std::nullopt);
    EXPECT_TRUE(TItemPositionsState::PlaceItem(rooms, fresh));
    // With no size stored, placing also writes the default of 100 by 50.
    EXPECT_EQ(Position(fresh), (QList<int>{0, 0, 100, 50}));
    // One already on the map is left as it is.
    EXPECT_FALSE(TItemPositionsState::PlaceItem(rooms, fresh));

    // PlaceItem is static and works on the table alone, so the state must load again before the
    // new room can be selected.
    State.LoadItems(rooms, LocalDateToday());
    State.SelectID(fresh);
    State.MoveSelected(rooms, 10, -10);
    // The centre is not held inside the map: 0 - 10 is stored as -10.
    EXPECT_EQ(Position(fresh), (QList<int>{10, -10, 100, 50}));
}

TEST(ItemPositionsMap, TheFileIsKeptAsHexadecimalTextAndTheSizeIsLimited)
{
    // The length is given because the data holds a zero byte, where a plain C string would end.
    const QByteArray file("\x89PNG\x00\xff", 6);
    const QString text = EncodeItemPositionsMap(file);
    EXPECT_EQ(text, QStringLiteral("89504E4700FF"));
    EXPECT_EQ(DecodeItemPositionsMap(text), file);
    EXPECT_EQ(DecodeItemPositionsMap(text.toLower()), file);
    // An odd number of digits, no hexadecimal digit at all, one wrong digit in a pair, and no
    // text: each decodes to empty data.
    for (const QString &bad : {QStringLiteral("ABC"), QStringLiteral("ZZ"), QStringLiteral("0G"), QString()})
        EXPECT_TRUE(DecodeItemPositionsMap(bad).isEmpty()) << bad.toStdString();

    // The limit itself is allowed: 500 * 1024 = 512000.
    EXPECT_NO_THROW(CheckItemPositionsMapSize(512000));
    try {
        CheckItemPositionsMapSize(512001);
        FAIL() << "a file over 512,000 bytes was taken";
    } catch (const Exception &e) {
        // The size in the message is in whole kilobytes, so 512001 bytes still read as 500.
        EXPECT_EQ(e.Message(),
                  QStringLiteral("Выбранный файл изображения имеет размер 500 КБайт.\r\n\r\n"
                                 "Размер файла должен быть не более 500 КБайт.\r\n\r\n"
                                 "Пожалуйста, выберите другое изображение, уменьшите размер или "
                                 "разрешение изображения или конвертируйте его в другой формат."));
    }
}
