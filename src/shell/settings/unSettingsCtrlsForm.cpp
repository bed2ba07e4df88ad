/*
 * Builds two settings pages in a page control of its own and hands them over to another one. The
 * rows edit the values of the model passed in, which is held by reference and must outlive the
 * form. The theme and the colours follow each other through the model: choosing a theme refreshes
 * the colour buttons, and picking a colour refreshes the theme box. FColorsLockCount is raised
 * during these refreshes so that a signal they cause does not start another round.
 */
#include "unSettingsCtrlsForm.h"

#include "unSettingsControls.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QTabWidget>
#include <QVBoxLayout>

TSettingsCtrlsForm::TSettingsCtrlsForm(TSettingsFormModel &AModel, QWidget *AParent)
    : QWidget(AParent), FModel(AModel)
{
    // A child widget is shown together with its parent unless it was hidden explicitly, so this
    // keeps the form itself from appearing in the dialog.
    setVisible(false);
    FPages = new QTabWidget(this);
    FPages->setObjectName(QStringLiteral("pc1"));
    CreateMatrixPage();
    CreateAdditionalPage();
}

void TSettingsCtrlsForm::MovePagesTo(QTabWidget *APages)
{
    // Removing a tab shifts the rest down, so index 0 is the next page each time. The caption
    // belongs to the tab and is read before removal; removeTab does not delete the page, and
    // addTab gives it its new parent.
    while (FPages->count() > 0) {
        QWidget *page = FPages->widget(0);
        const QString caption = FPages->tabText(0);
        FPages->removeTab(0);
        APages->addTab(page, caption);
    }
}

void TSettingsCtrlsForm::CreateMatrixPage()
{
    TGlobalSettings &v = FModel.Values();
    QVBoxLayout *page = AddSettingsPage(FPages, QStringLiteral("Сводка"));
    // The combo is already connected when its index is corrected below, so falling back to the
    // first item also writes that item's value to MatrixTreeMode.
    QComboBox *tree = AddSettingsValueCombo(AddSettingsForm(page), QStringLiteral("Структура дерева"),
                                            MatrixTreeModeItems(), v.MatrixTreeMode);
    // The first item when the stored mode has none.
    if (tree->currentIndex() < 0)
        tree->setCurrentIndex(0);

    QFormLayout *look = AddSettingsGroup(page, QStringLiteral("Оформление"));
    FTheme = AddSettingsCombo(look, QStringLiteral("Стиль оформления"), MatrixThemeCaptions(),
                              v.MatrixTheme, [this] {
                                  // The lock skips only this callback; the combo has stored its
                                  // index in MatrixTheme by then.
                                  if (FColorsLockCount > 0)
                                      return;
                                  FModel.SetMatrixTheme(FModel.Values().MatrixTheme);
                                  ShowColors();
                              });
    // The inner callback runs long after this function has returned, so it copies AColor and
    // reaches everything else through this.
    auto color = [this, look](const QString &ALabel, TMatrixColor AColor) {
        FColors[size_t(AColor)] =
            AddSettingsColor(look, ALabel, FModel.MatrixColor(AColor), [this, AColor](TColor A) {
                if (FColorsLockCount > 0)
                    return;
                FModel.SetMatrixColor(AColor, A);
                ShowTheme();
            });
    };
    color(QStringLiteral("Выполняемый заказ"), mcInProgress);
    color(QStringLiteral("Бронь"), mcReservation);
    color(QStringLiteral("Завершенный заказ"), mcCompleted);
    color(QStringLiteral("Ремонт"), mcRepair);
    color(QStringLiteral("Пересекающиеся заказы"), mcOverlapping);

    // The strip's kind and its colour share a row, as do the frame's.
    auto pair = [look](const QString &ALabel, QWidget *AFirst, QWidget *ASecond) {
        // Both widgets must have been made with a null label, so that they are not yet in a row of
        // the form; the layout here moves them into the shared holder.
        auto *row = new QWidget(look->parentWidget());
        auto *layout = new QHBoxLayout(row);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(AFirst);
        layout->addWidget(ASecond);
        layout->addStretch(1);
        look->addRow(ALabel, row);
    };
    FUnexecuted = AddSettingsValueCombo(look, QString(), UnexecutedLineItems(),
                                        v.OrderLayerUnexecutedFull,
                                        [this] { UpdateUnexecutedColor(); });
    color(QString(), mcUnpaidLine);
    pair(QStringLiteral("Линия неоплаты"), FUnexecuted, FColors[mcUnpaidLine]);
    // Building the combo does not run its callback, so the initial enabled state of the colour
    // button is set here, once the button exists.
    UpdateUnexecutedColor();

    // Each value equals the item's position here, but the value is what gets stored: picking
    // "Гусеницы" writes 3.
    QComboBox *frame = AddSettingsValueCombo(
        look, QString(),
        {{QStringLiteral("Узкая"), 0},
         {QStringLiteral("Средняя"), 1},
         {QStringLiteral("Широкая"), 2},
         {QStringLiteral("Гусеницы"), 3},
         {QStringLiteral("Мигание узкая"), 4},
         {QStringLiteral("Мигание средняя"), 5}},
        v.OrderSelectionStyle);
    color(QString(), mcSelection);
    pair(QStringLiteral("Рамка выделения"), frame, FColors[mcSelection]);

    AddSettingsCombo(look, QStringLiteral("Занятость в заголовке"),
                     {QStringLiteral("Не показывать"), QStringLiteral("Проценты")},
                     v.MatrixHeadTotals);
    AddSettingsCheck(look, QStringLiteral("Имена клиентов полностью"), v.NoLimitClientNames);
    AddSettingsCheck(look,
                     QStringLiteral("При прокрутке держать в области видимости значки и имена "
                                    "клиентов"),
                     v.KeepClientNames);
    AddSettingsCheck(look, QStringLiteral("Дополнительные вертикальные линии"),
                     v.MiddleVertLines);
}

void TSettingsCtrlsForm::CreateAdditionalPage()
{
    TGlobalSettings &v = FModel.Values();
    QVBoxLayout *page = AddSettingsPage(FPages, QStringLiteral("Дополнительно"));
    QFormLayout *order = AddSettingsGroup(page, QStringLiteral("Окно заказа"));
    // The position is the stored value, so "Добавить и Удалить" writes 3; reordering the items
    // would change the meaning of settings already stored.
    AddSettingsCombo(order, QStringLiteral("Кнопки выбора позиций"),
                     {QStringLiteral("Выбрать"), QStringLiteral("Добавить"),
                      QStringLiteral("Выбрать и Добавить"), QStringLiteral("Добавить и Удалить")},
                     v.OrderFormSelectItemsButton);
    AddSettingsCheck(order, QStringLiteral("Кнопка быстрой установки времени начала"),
                     v.OrderFormFastStartButton);
    AddSettingsCheck(order, QStringLiteral("Кнопка быстрой установки времени завершения"),
                     v.OrderFormFastFinishButton);
}

void TSettingsCtrlsForm::ShowColors()
{
    ++FColorsLockCount;
    // There is no null check, so CreateMatrixPage has to make a button for every colour below
    // mcMatrixColorCount.
    for (int c = 0; c < mcMatrixColorCount; ++c)
        FColors[size_t(c)]->SetColor(FModel.MatrixColor(TMatrixColor(c)));
    --FColorsLockCount;
}

void TSettingsCtrlsForm::ShowTheme()
{
    // setCurrentIndex emits its signal before it returns, while the lock is still held. Without
    // the lock, picking a single colour would run the theme callback, which sets the theme and
    // reloads all the buttons.
    ++FColorsLockCount;
    FTheme->setCurrentIndex(FModel.MatrixTheme());
    --FColorsLockCount;
}

void TSettingsCtrlsForm::UpdateUnexecutedColor()
{
    // The combo is created before its colour button, so the pointer is tested in case the button
    // is not there yet.
    if (TColorButton *button = FColors[mcUnpaidLine])
        button->setEnabled(UnexecutedColorEnabled(FModel.Values().OrderLayerUnexecutedFull));
}
