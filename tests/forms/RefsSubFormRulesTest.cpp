/*
 * Checks the functions that move selected lines of a list and caption a line of references,
 * without any panel. The moves run from one table of cases: each starts with a fresh "abcde" and
 * compares both the new order and the returned indexes of the moved lines. The caption test needs
 * a grid database with one row.
 */
#include "GridFixture.h"
#include "forms/binds/unRefsSubFormRules.h"

#include <gtest/gtest.h>

TEST(RefsSubFormRules, MovingSelectedLines)
{
    struct Case {
        bool Up;
        QList<int> Selected;
        QString Lines;
        QList<int> Moved;
    };
    // Selections may be unsorted, and indexes outside the list, such as 9 and -1, are ignored.
    // Moving 0 and 2 down takes c past d and a past b: "abcde" becomes "badce", with the selection
    // at 1 and 3.
    const Case cases[] = {
        {true, {3, 0, 1}, QStringLiteral("abdce"), {0, 1, 2}},
        {true, {1, 2}, QStringLiteral("bcade"), {0, 1}},
        {true, {4, 9, -1}, QStringLiteral("abced"), {3}},
        {false, {3, 4}, QStringLiteral("abcde"), {3, 4}},
        {false, {0, 2}, QStringLiteral("badce"), {1, 3}},
    };
    for (const Case &c : cases) {
        QList<QChar> lines = {u'a', u'b', u'c', u'd', u'e'};
        const QList<int> moved =
            c.Up ? RefsMoveUp(lines, c.Selected) : RefsMoveDown(lines, c.Selected);
        EXPECT_EQ(QString(lines.constData(), lines.size()), c.Lines);
        EXPECT_EQ(moved, c.Moved);
    }
}

TEST(RefsSubFormRules, CaptionOfAMissingRecord)
{
    GridDataBase data;
    const TID id = data.AddRow(QStringLiteral("Номер 5"));
    // Starts at a value neither call should return, so the test sees that the function really sets
    // the index.
    int image = -5;
    EXPECT_EQ(RefsLineCaption(data.rows, id, image), QStringLiteral("Номер 5"));
    EXPECT_EQ(image, data.rows->ImageIndex());
    EXPECT_EQ(RefsLineCaption(data.rows, QStringLiteral("NOSUCHRECORD"), image),
              QStringLiteral("(запись не найдена)"));
    EXPECT_EQ(image, -1);
}
