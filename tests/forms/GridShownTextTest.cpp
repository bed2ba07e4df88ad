// A long cell text drawn from its cut part looks as drawn whole: random
// texts (long, several lines, emoji, right-to-left, combining marks, controls)
// at several widths, fonts and scales through the program's style; and the
// rows' height measured without the text equals the one measured with it;
// a grid's text cells are cut.
#include "GridFixture.h"
#include "forms/grid/unGridDelegates.h"
#include "forms/grid/unGridShownText.h"
#include "forms/grid/unGridSubForm.h"
#include "forms/grid/unGridTreeView.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QTreeView>

#include <gtest/gtest.h>

#include <random>

namespace {

// Pieces of the random texts; the plain ones come far more often, so most
// texts are the long Russian and Latin lines the log holds, with a rarer
// piece somewhere (often far after what a cell shows).
const QStringList &GridShownPlainPieces()
{
    static const QStringList pieces = {
        QStringLiteral("Изменена запись "), QStringLiteral("заказ №12345 "),
        QStringLiteral("Иванов Иван Иванович, "), QStringLiteral("Room 101: "),
        QStringLiteral("оплата 1 500,00 руб.; "), QStringLiteral("ffi fl AV To Wa "),
        QStringLiteral("«кавычки» — тире… "), QStringLiteral("iiiiiiiiii llll "),
        QStringLiteral("WWWWWMMMM "), QStringLiteral("Ёлка ёж "), QStringLiteral("0123456789 "),
        QStringLiteral("e\u0301 a\u0308\u0323 "), QStringLiteral("(поле=значение) ")};
    return pieces;
}

const QStringList &GridShownRarePieces()
{
    static const QStringList pieces = {
        QStringLiteral("\n"), QStringLiteral("\r\n"), QStringLiteral("\u2028"),
        QStringLiteral("\t"), QStringLiteral("\u00AD"), QStringLiteral("\u200B"),
        QStringLiteral("\u200D"), QStringLiteral("\u202E"), QStringLiteral("\u2066x\u2069"),
        QStringLiteral("\U0001F600"), QStringLiteral("\U0001F468\u200D\U0001F469\u200D\U0001F467"),
        QStringLiteral("\u2764\uFE0F"), QStringLiteral("\u2708"), QStringLiteral("\u2603"),
        QStringLiteral("\U0001F1F7\U0001F1FA"), QStringLiteral("שלום עולם "),
        QStringLiteral("مرحبا بالعالم "), QStringLiteral("漢字かな "), QStringLiteral("ελληνικά "),
        QStringLiteral("a\u0300\u0301\u0302\u0303\u0304\u0305\u0306\u0307\u0308\u0309"),
        QStringLiteral("\u0439\u0306"), QStringLiteral("\uFFFD"), QStringLiteral("\uE000"),
        QStringLiteral("\u0007"), QStringLiteral("\u00A0"), QStringLiteral("\u0301"),
        QStringLiteral("\u0BA4\u0BAE\u0BBF\u0BB4\u0BCD ")};
    return pieces;
}

QString GridShownRandomText(std::mt19937 &ARandom)
{
    auto pick = [&](int AFrom, int ATo) { return std::uniform_int_distribution<int>(AFrom, ATo)(ARandom); };
    const int length = pick(0, 1400);
    const QStringList &plain = GridShownPlainPieces();
    const QStringList &rare = GridShownRarePieces();
    QString text;
    while (text.size() < length)
        text += plain[pick(0, int(plain.size()) - 1)];
    // Four texts in ten have rarer pieces, anywhere in them.
    if (pick(0, 9) < 4)
        for (int n = pick(1, 3); n > 0; --n)
            text.insert(pick(0, int(text.size())), rare[pick(0, int(rare.size()) - 1)]);
    return text;
}

// The cell drawn by the program's style as a grid draws it.
QImage GridShownCell(QWidget *AWidget, const QFont &AFont, const QString &AText, int AWidth,
                     int AHeight, qreal AScale, bool ADecorationSelected, QRect *ATextRect)
{
    QStyleOptionViewItem opt;
    opt.initFrom(AWidget);
    opt.widget = AWidget;
    opt.rect = QRect(0, 0, AWidth, AHeight);
    opt.font = AFont;
    opt.fontMetrics = QFontMetrics(AFont);
    opt.text = AText;
    opt.features = QStyleOptionViewItem::HasDisplay;
    opt.textElideMode = Qt::ElideRight;
    opt.displayAlignment = Qt::AlignLeft | Qt::AlignVCenter;
    opt.direction = Qt::LeftToRight;
    opt.showDecorationSelected = ADecorationSelected;
    opt.state |= QStyle::State_Enabled;
    QImage image(QSize(AWidth, AHeight) * AScale, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(AScale);
    image.fill(Qt::white);
    QPainter painter(&image);
    AWidget->style()->drawControl(QStyle::CE_ItemViewItem, &opt, &painter, AWidget);
    painter.end();
    *ATextRect = AWidget->style()->subElementRect(QStyle::SE_ItemViewItemText, &opt, AWidget);
    return image;
}

} // namespace

TEST(GridShownText, DrawsAsTheWholeText)
{
    QTreeView widget;
    QFont bold = widget.font();
    bold.setBold(true);
    QFont large = widget.font();
    large.setPointSizeF(large.pointSizeF() * 1.5);
    const QFont fonts[] = {widget.font(), bold, large};
    const int widths[] = {36, 150, 417, 700, 996};
    std::mt19937 random(20261215);
    int cut = 0, cases = 0;
    for (int t = 0; t < 300; ++t) {
        const QString text = GridShownRandomText(random);
        const QFont &font = fonts[t % 3];
        const int width = widths[(t / 3) % 5];
        // Row heights of one line and of two (a second line would show).
        const int height = t % 7 == 0 ? 2 * QFontMetrics(font).lineSpacing() + 4
                                      : QFontMetrics(font).height() + 4;
        const QString shown = GridShownText(text, font, width);
        ASSERT_TRUE(text.startsWith(shown));
        if (shown.size() < text.size())
            ++cut;
        for (const qreal scale : {1.0, 2.0}) {
            const bool selected = t % 2 == 0;
            QRect wholeRect, shownRect;
            const QImage whole =
                GridShownCell(&widget, font, text, width, height, scale, selected, &wholeRect);
            const QImage part =
                GridShownCell(&widget, font, shown, width, height, scale, selected, &shownRect);
            ++cases;
            EXPECT_EQ(whole, part) << "text " << t << " width " << width << " scale " << scale
                                   << ": " << text.toStdString();
            EXPECT_EQ(wholeRect, shownRect) << "text " << t;
        }
    }
    // Most texts are long single lines: the cut is taken for many.
    EXPECT_GT(cut, 100) << "of " << cases / 2;
}

TEST(GridShownText, LeavesWhatACutCouldChange)
{
    QTreeView widget;
    const QFont font = widget.font();
    const QString line = QString(QStringLiteral("Изменена запись заказа номер 12345; ")).repeated(30);
    const int width = 200;
    // A plain long line is cut, keeping more than the cell shows.
    const QString shown = GridShownText(line, font, width);
    EXPECT_LT(shown.size(), line.size());
    EXPECT_GT(QFontMetricsF(font).horizontalAdvance(shown), width);
    const struct {
        const char *Name;
        QString Text;
    } kept[] = {
        {"short", QStringLiteral("Изменена запись")},
        {"a second line", line + QStringLiteral("\nвторая строка")},
        {"a line separator", line + QStringLiteral("\u2028")},
        {"an emoji after the cut", line + QStringLiteral("\U0001F600")},
        {"a zero-width joiner after the cut", line + QStringLiteral("\u200D")},
        {"a right-to-left word", QStringLiteral("שלום ") + line},
        {"an Arabic word after the cut", line + QStringLiteral("مرحبا")},
        {"a soft hyphen after the cut", line + QStringLiteral("\u00AD")},
        {"a tab after the cut", line + QStringLiteral("\t")},
        {"a variation selector after the cut", line + QStringLiteral("\u2764\uFE0F")},
    };
    for (const auto &k : kept)
        EXPECT_EQ(GridShownText(k.Text, font, width), k.Text) << k.Name;
    EXPECT_EQ(GridShownText(line, font, 0), line);
}

TEST(GridShownText, RowsMeasuredWithoutTheTextKeepTheirHeight)
{
    GridDataBase d;
    const QString longText = QString(QStringLiteral("Очень длинная строка журнала; ")).repeated(40);
    for (int i = 0; i < 5; ++i)
        AddRecord(d.rows, [&] {
            d.rows->Name->SetValue(longText + QString::number(i));
            d.rows->Extra->SetValue(QStringLiteral("\U0001F600 ") + longText);
        });
    TGridSubForm form;
    form.resize(700, 300);
    form.Core().Initialize(d.rows, {gfoWaitForRecordsFilled});
    form.SetFormShowing(true);
    form.show();
    TGridTreeView *view = form.TreeList();
    auto *delegate = qobject_cast<TGridItemDelegate *>(view->itemDelegate());
    ASSERT_NE(delegate, nullptr);
    TGridModel &m = form.Core().Model();
    ASSERT_GT(m.rowCount(), 0);
    QStyleOptionViewItem option;
    option.initFrom(view);
    option.widget = view;
    option.rect.setWidth(-1);
    for (int c = 0; c < m.columnCount(); ++c) {
        const QModelIndex index = m.index(0, c);
        const QSize whole = delegate->sizeHint(option, index);
        QSize measured;
        {
            const TGridRowsMeasured scope(delegate);
            measured = delegate->sizeHint(option, index);
        }
        EXPECT_EQ(measured.height(), whole.height()) << "column " << c;
        // Outside a layout the width is the text's as before.
        EXPECT_EQ(delegate->sizeHint(option, index), whole) << "column " << c;
    }
    // The grid's text cells are drawn the way the cut serves; a centred or
    // right-aligned one is not.
    for (int c = 0; c < m.columnCount(); ++c) {
        QStyleOptionViewItem cell;
        cell.initFrom(view);
        cell.features = QStyleOptionViewItem::HasDisplay;
        cell.textElideMode = view->textElideMode();
        cell.displayAlignment = Qt::Alignment(m.index(0, c).data(Qt::TextAlignmentRole).toInt());
        const bool left = (cell.displayAlignment & Qt::AlignHorizontal_Mask) == Qt::AlignLeft;
        EXPECT_EQ(GridShownTextApplies(cell), left) << "column " << c;
        if (c == m.ColumnIndex(form.Core().FieldToColumn(d.rows->Name))) {
            EXPECT_TRUE(left);
        }
    }
    // The laid-out rows stand at the table's height.
    view->doItemsLayout();
    int shown = 0;
    while (shown < m.columnCount() && view->isColumnHidden(shown))
        ++shown;
    ASSERT_LT(shown, m.columnCount());
    EXPECT_EQ(view->visualRect(m.index(1, shown)).height(), d.rows->GetRowHeight());
    form.SetFormShowing(false);
}
