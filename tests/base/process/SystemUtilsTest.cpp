/*
 * Checks the wait cursor, message box, notice and geometry helpers, and then the array helpers, by
 * their visible results. The user interface calls go through one installed handler: HandlerScope
 * sets a RecordingHandler, which keeps what it was given and draws nothing. Once the scope has
 * ended, ShowMessageBox finds no handler, answers by its button flags and writes to the log, which
 * TestLog lets the tests read.
 */
#include "../TestLog.h"
#include "base/values/cuArrays.h"
#include "base/formulas/cuVariant.h"
#include "base/process/cuSystemUtils.h"

#include <gtest/gtest.h>

namespace {

class RecordingHandler : public TSystemUIHandler
{
public:
    TCursor Cursor = Qt::ArrowCursor;
    // Holds each cursor set, in order, so a needless repeat shows up as an extra entry.
    QList<TCursor> Set;
    QString Text, Caption;
    TCursor ScreenCursor() override { return Cursor; }
    void SetScreenCursor(TCursor ACursor) override
    {
        Cursor = ACursor;
        Set.append(ACursor);
    }
    int MessageBox(const QString &AText, const QString &ACaption, int) override
    {
        Text = AText;
        Caption = ACaption;
        return IDYES;
    }
};

// Ends with no handler instead of the previous one, so scopes can't be nested. Declare it after
// its handler: locals are destroyed in reverse order, so the pointer is cleared before the handler
// goes.
struct HandlerScope {
    explicit HandlerScope(TSystemUIHandler *AHandler) { SetSystemUIHandler(AHandler); }
    ~HandlerScope() { SetSystemUIHandler(nullptr); }
};

} // namespace

TEST(SystemUtils, NestedWaitCursorRestoresOnce)
{
    RecordingHandler ui;
    HandlerScope scope(&ui);
    ui.Cursor = Qt::IBeamCursor;
    BeginWaitCursor();
    BeginWaitCursor();               // nested hourglass: no change
    BeginWaitCursor(Qt::BusyCursor); // nested other cursor: shown
    EXPECT_EQ(ui.Set, QList<TCursor>({Qt::WaitCursor, Qt::BusyCursor}));
    // Two ends take the level from 3 to 1. The busy cursor stays, although the begin that set it
    // has been matched.
    EndWaitCursor();
    EndWaitCursor();
    EXPECT_EQ(ui.Set.size(), 2);
    SetRestoredCursor(Qt::PointingHandCursor); // changes what is restored, not the screen
    EXPECT_EQ(ui.Set.size(), 2);
    EndWaitCursor();
    EXPECT_EQ(ui.Set, QList<TCursor>({Qt::WaitCursor, Qt::BusyCursor, Qt::PointingHandCursor}));
    EXPECT_EQ(WaitCursorLevel(), 0);
    SetRestoredCursor(Qt::CrossCursor); // no wait cursor: set at once
    EXPECT_EQ(ui.Cursor, Qt::CrossCursor);
    {
        TWaitCursor wait;
        EXPECT_EQ(ui.Cursor, Qt::WaitCursor);
    }
    EXPECT_EQ(ui.Cursor, Qt::CrossCursor);
}

TEST(SystemUtils, MessageBoxTexts)
{
    struct Case {
        const char *text, *shown;
    };
    // A full stop is added only after a letter here; a closing mark, a trailing space or an empty
    // text is left alone.
    const Case cases[] = {{"Готово", "Готово."}, {"Готово.", "Готово."}, {"Как?", "Как?"},
                          {"Стоп!", "Стоп!"},    {"Пробел ", "Пробел "}, {"", ""}};
    for (const Case &c : cases)
        EXPECT_EQ(MessageBoxText(QString::fromUtf8(c.text)), QString::fromUtf8(c.shown));

    RecordingHandler ui;
    {
        HandlerScope scope(&ui);
        EXPECT_EQ(ShowMessageBox(QStringLiteral("Сохранить"), QStringLiteral("Вопрос"),
                                 MB_YESNO | MB_ICONQUESTION),
                  IDYES);
        EXPECT_EQ(ui.Text, "Сохранить.");
        EXPECT_EQ(ui.Caption, "Вопрос");
    }
    TestLog log;
    // No handler is installed now, so the flags alone choose the answer: No, Cancel, or OK for the
    // default buttons.
    EXPECT_EQ(ShowMessageBox(QStringLiteral("Удалить"), QStringLiteral("Вопрос"), MB_YESNO), IDNO);
    EXPECT_EQ(ShowMessageBox(QStringLiteral("Выйти"), {}, MB_YESNOCANCEL), IDCANCEL);
    EXPECT_EQ(ShowMessageBox(QStringLiteral("Ок")), IDOK);
    EXPECT_TRUE(log.Text().contains(";W;MessageBox Вопрос: Удалить.\r\n"));
}

TEST(SystemUtils, InformNoticeIsLogged)
{
    TestLog log;
    SendInformNotice("Compound", "Old format");
    EXPECT_TRUE(log.Text().contains(";W;SendInformNotice Compound: Old format\r\n"));
    EXPECT_TRUE(log.Text().contains(";W;SendInformNotice.End Compound\r\n"));
}

TEST(SystemUtils, Geometry)
{
    // QRect(0, 0, 10, 10) covers columns and rows 0 to 9, so pixel (9, 9) is shared, while a
    // rectangle starting at 10 only touches.
    EXPECT_TRUE(RectsIntersect(QRect(0, 0, 10, 10), QRect(9, 9, 5, 5)));
    EXPECT_FALSE(RectsIntersect(QRect(0, 0, 10, 10), QRect(10, 0, 5, 5)));
    EXPECT_FALSE(RectsIntersect(QRect(0, 0, 10, 10), QRect(0, 10, 5, 5)));

    struct Case {
        int w, h, maxW, maxH;
        bool changed;
        int newW, newH;
    };
    // The tighter side sets the scale and fractions are cut: 400 × 300 into 100 × 50 gives a width
    // of 400 * 50 / 300 = 66. A size that already fits is not enlarged.
    const Case cases[] = {
        {100, 50, 200, 200, false, 100, 50}, {400, 200, 100, 100, true, 100, 50},
        {200, 400, 100, 100, true, 50, 100}, {400, 300, 100, 50, true, 66, 50},
        {300, 400, 50, 100, true, 50, 66},
    };
    for (const Case &c : cases) {
        int w = c.w, h = c.h;
        EXPECT_EQ(FitSizeProportionally(w, h, c.maxW, c.maxH), c.changed);
        EXPECT_EQ(w, c.newW);
        EXPECT_EQ(h, c.newH);
    }
    qint64 total = 0, available = 0;
    GetVirtualMemoryStatus(total, available);
    EXPECT_GT(total, 0);
    EXPECT_LE(available, total);
}

TEST(Arrays, IntegerAndTextArrays)
{
    TIntegerDynArray a{1, 2, 3, 2};
    EXPECT_EQ(RemoveFromIntegerArray(a, 2), 1);
    EXPECT_EQ(a, TIntegerDynArray({1, 3, 2}));
    EXPECT_EQ(RemoveFromIntegerArray(a, 9), -1);
    AddUniqueIntegerArray(a, {3, 4, 4});
    EXPECT_EQ(a, TIntegerDynArray({1, 3, 2, 4}));
    // Counts the hits in the first list, repeats included: 1, 4 and 4 are found, 5 is not.
    EXPECT_EQ(CountIntegersFound({1, 5, 4, 4}, a), 3);
    RemoveIntegerArray(a, {1, 4});
    EXPECT_EQ(a, TIntegerDynArray({3, 2}));

    QStringList s{"Alpha"};
    AddUniqueToStringArray(s, "alpha");
    AddUniqueToStringArray(s, "Alpha");
    EXPECT_EQ(s.size(), 2);
    EXPECT_EQ(IndexOfString(s, "alpha"), 1);
    // IndexOfText ignores case, so it stops at "Alpha", while IndexOfString needs an exact match.
    EXPECT_EQ(IndexOfText(s, "ALPHA"), 0);
    EXPECT_EQ(IndexOfText(s, "beta"), -1);

    QList<int *> owned{new int(1), new int(2)};
    FreeListObjects(owned);
    EXPECT_TRUE(owned.isEmpty());
}

TEST(Arrays, VariantAndStringListArrays)
{
    QList<TVariant> variants{TVariant(1), TVariant(QStringLiteral("a")), TVariant(2.5)};
    DeleteFromVariantArray(variants, 1);
    EXPECT_EQ(variants, (QList<TVariant>{TVariant(1), TVariant(2.5)}));

    const QStringList items{QStringLiteral("b"), QStringLiteral("a"), QStringLiteral("b")};
    EXPECT_EQ(StringsToArray(items), items);
    QStringList list{QStringLiteral("old")};
    // The old content is replaced, not added to.
    StringsFromArray(list, items);
    EXPECT_EQ(list, items);
}
