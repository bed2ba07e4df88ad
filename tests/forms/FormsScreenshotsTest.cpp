// Screenshots of the tariff dialog, the condition dialog, the formula editor
// and the discount dialog. Saved as PNG to the folder named by
// TELLOMAR_SCREENSHOT_DIR (scripts/screenshots.sh runs this under Xvfb
// at scale 1 and 2), else to a temporary folder; the paths are printed.
#include "../shell/ShellFixture.h"
#include "../common/CurrencyScope.h"
#include "base/formulas/cuFormula.h"
#include "base/process/cuApplicationSession.h"
#include "forms/prices/unApplyDiscountForm.h"
#include "forms/prices/unFormulaForm.h"
#include "forms/prices/unPricesForm.h"
#include "forms/prices/unPricesValueItemForm.h"

#include <QApplication>
#include <QDir>
#include <QListWidget>
#include <QTextCursor>

#include <gtest/gtest.h>

#include <cstdio>

namespace {

// Builds the price dialogs as local objects, puts each into a telling state and saves a picture of
// it. Prices reach the tariff dialog as packed strings, one for each period, which a helper makes
// from a filled item. The condition and formula dialogs get pointers to objects of the test, which
// are declared first and so outlive them.
class FormsPictures : public ::testing::Test
{
protected:
    void Save(TWrappedForm &AForm, const QString &AName)
    {
        // The formula test has already shown its form by this point, so Show may come a second
        // time.
        AForm.Show();
        QApplication::processEvents();
        const QPixmap pixmap = AForm.Form()->grab();
        EXPECT_FALSE(pixmap.isNull()) << AName.toStdString();
        // Only names the file, which keeps the pictures of different scales apart.
        const QString scale = qEnvironmentVariable("QT_SCALE_FACTOR", "1");
        const QString folder = qEnvironmentVariable("TELLOMAR_SCREENSHOT_DIR");
        QDir().mkpath(folder.isEmpty() ? m_temp.path() : folder);
        const QString file = QDir(folder.isEmpty() ? m_temp.path() : folder)
                                 .filePath(QStringLiteral("%1@%2x.png").arg(AName, scale));
        EXPECT_TRUE(pixmap.save(file)) << file.toStdString();
        std::printf("screenshot: %s\n", qPrintable(file));
        // The form belongs to the test that made it, so it is hidden here, not closed or deleted.
        AForm.Form()->hide();
    }
    GlobalFixture m_global;
    TestFolder m_temp;
};

QString ScrTestPacked(bool AWeek)
{
    TPricesTableDateItem item;
    item.Week = AWeek;
    item.Value = TVariant(2500.0);
    // Days are numbered from 1, so slot 0 is left alone. Days 1 to 4 cost 2500 and days 5 to 7
    // cost 3200.
    for (int d = 1; d <= 7; ++d)
        item.WeekValues[size_t(d)] = TVariant(d >= 5 ? 3200.0 : 2500.0);
    // Filled in full before the next AddValueItem, so this pointer is not needed once the list
    // grows.
    TPricesTableValueItem *more = item.AddValueItem();
    more->Pieces = 7;
    more->Value = TVariant(10.0);
    more->ValueIsPercent = true;
    more->NextItemsMode = pnimContinue;
    TPricesTableValueItem *custom = item.AddValueItem();
    custom->Kind = pikCustom;
    // With a base value of 2500, a Count of 3 gives 2250 and a Count of 2 leaves 2500. The decimal
    // sign is a comma here.
    custom->Formula = QStringLiteral("ЕСЛИ({Count}>=3;{DefValue}*0,9;{DefValue})");
    return item.AsPackedString();
}

} // namespace

TEST_F(FormsPictures, TariffDialog)
{
    const CurrencyScope currency(QStringLiteral("₽"));
    TPricesForm form(QStringLiteral("Цена за сутки"));
    form.Initialize(pfmDays, {foPriceSpecialConditions});
    // Covers three cases in date order: one price for all days, prices by weekday, and a period
    // with an empty string. A period can be selected only after they are loaded.
    form.ShowValues({{EncodeDate(2024, 1, 1), ScrTestPacked(false)},
                     {EncodeDate(2024, 6, 1), ScrTestPacked(true)},
                     {EncodeDate(2024, 9, 1), QString()}});
    form.SelectPeriod(1);
    Save(form, QStringLiteral("tariff-dialog"));
}

TEST_F(FormsPictures, ConditionDialog)
{
    TPricesTableValueItem item;
    item.Pieces = 7;
    item.Value = TVariant(10.0);
    item.ValueIsPercent = true;
    item.PieceIndexFrom = 2;
    TPricesValueItemForm form(QStringLiteral("Правка значения"), pfmDays, &item);
    Save(form, QStringLiteral("condition-dialog"));
    // A separate item for the second dialog, as the first one is still in use by its form.
    TPricesTableValueItem custom;
    custom.Kind = pikCustom;
    custom.Formula = QStringLiteral("{DefValue}*0,9");
    TPricesValueItemForm hours(QStringLiteral("Добавление значения"), pfmHours, &custom);
    Save(hours, QStringLiteral("condition-dialog-hours-formula"));
}

TEST_F(FormsPictures, FormulaEditor)
{
    TCustomFormula formula;
    // The last bracket is left open on purpose, so the editor has an error to show.
    formula.SetFormula(QStringLiteral("ЕСЛИ({Count}>=3; \"Скидка\"; ОКРУГЛ(12.5*2; 0)) & (1"));
    TFormulaForm form(QStringLiteral("Формула"), &formula);
    form.Show();
    QTextCursor cursor = form.Editor()->textCursor();
    // Position 5 is right behind the bracket of the first function, which puts the caret at a
    // bracket that has a partner.
    cursor.setPosition(5);
    form.Editor()->setTextCursor(cursor);
    Save(form, QStringLiteral("formula-editor"));
    TInsertFormulaFunctionForm picker(QStringLiteral("Вставка функции"), nullptr);
    Save(picker, QStringLiteral("formula-function-picker"));
}

TEST_F(FormsPictures, DiscountDialog)
{
    TApplyDiscountForm form({false, TMoney(), 15, 0, 1});
    Save(form, QStringLiteral("discount-dialog"));
}
