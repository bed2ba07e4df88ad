/*
 * Runs the settings dialog on its own model, which the constructor loads from the global settings
 * and ApplyValues writes back. Rows change the model at once, so Cancel needs no undo: the edits
 * are dropped with the form. OK and Apply share ApplyValues, and only OK closes the dialog as
 * well. The pages are added in a fixed order that the choice of the starting page depends on. The
 * grid theme and the grid colours refresh each other through the model, with FColorsLockCount
 * keeping one refresh from setting off the other.
 */
#include "unSettingsForm.h"

#include "base/process/cuLog.h"
#include "base/process/cuSystemUtils.h"
#include "base/values/cuLocalization.h"
#include "controls/images/baImageList.h"
#include "controls/paint/baStyledPainter.h"
#include "controls/widgets/baUserButtons.h"
#include "shell/unGlobal.h"
#include "unSettingsControls.h"
#include "unSettingsCtrlsForm.h"

#include <QApplication>
#include <QButtonGroup>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFontDatabase>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {

constexpr TLocalizedString sSettingsCaption{u"Settings", u"Настройки"};
constexpr TLocalizedString sSettingsMainPage{u"Main", u"Основное"};
constexpr TLocalizedString sSettingsCancel{u"Cancel", u"Отмена"};
constexpr TLocalizedString sSettingsApply{u"Apply", u"Применить"};

const QString kSettingsInfo =
    QStringLiteral("Данные настройки хранятся локально только на этом компьютере.");

TSettingsChangeHandler &SettingsChangeHandler()
{
    // A function-local static is constructed on first use, so the handler can be set or run at any
    // point of start-up. Returning a reference lets the setter replace it in place.
    static TSettingsChangeHandler handler;
    return handler;
}

// Two radio buttons for a Boolean: the first stands for false.
void AddSettingsBoolChoice(QFormLayout *AForm, const QString &ALabel, const QString &AFalse,
                           const QString &ATrue, bool &AValue)
{
    // Radio buttons exclude each other among siblings of one parent, so a holder of their own
    // keeps this pair apart from other radio buttons on the page.
    auto *holder = new QWidget(AForm->parentWidget());
    auto *layout = new QVBoxLayout(holder);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *no = new QRadioButton(AFalse, holder);
    auto *yes = new QRadioButton(ATrue, holder);
    layout->addWidget(no);
    layout->addWidget(yes);
    (AValue ? yes : no)->setChecked(true);
    // One connection serves both buttons: choosing the first unchecks the second, which then
    // reports false. With AValue true, a click on the first button makes "yes" emit
    // toggled(false), and AValue becomes false.
    QObject::connect(yes, &QRadioButton::toggled, yes, [&AValue](bool AOn) { AValue = AOn; });
    AForm->addRow(ALabel, holder);
}

} // namespace

void SetSettingsChangeHandler(TSettingsChangeHandler AHandler)
{
    // Setting an empty function brings back the fallback in RunSettingsChange.
    SettingsChangeHandler() = std::move(AHandler);
}

void RunSettingsChange()
{
    // An installed handler replaces the fallback instead of adding to it. With neither a handler
    // nor the global module, nothing happens.
    if (SettingsChangeHandler())
        SettingsChangeHandler()();
    else if (Global())
        Global()->UpdateStyleDependent();
}

TSettingsForm::TSettingsForm(bool APrintOnly, QWidget *AParent)
    : QDialog(AParent), FModel(APrintOnly)
{
    TWaitCursor wait;
    setWindowTitle(LoadLocalizedString(sSettingsCaption));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    // The global module may be absent; the dialog then has no icon of its own and shows the
    // information line as a plain label.
    if (TGlobal *global = Global())
        setWindowIcon(QIcon(QPixmap::fromImage(global->iml16()->Image(22))));
    // Must come before the pages are created, because each row takes its initial state from the
    // model.
    FModel.Load(GlobalSettings());

    auto *layout = new QVBoxLayout(this);
    // No side margins here, so that the information line spans the whole width; the pages and the
    // buttons get their 12 pixels from holder layouts of their own.
    layout->setContentsMargins(0, 0, 0, 12);
    layout->setSpacing(12);
    if (TGlobal *global = Global()) {
        FInfo = new TUserButton(this);
        FInfo->SetOptions(boAutoHeight);
        FInfo->SetPainter(global->InfoPainter);
        FInfo->SetCaption(kSettingsInfo);
        layout->addWidget(FInfo);
    } else {
        // FInfo stays null in this branch, which resizeEvent checks for.
        auto *info = new QLabel(kSettingsInfo, this);
        info->setContentsMargins(12, 8, 12, 0);
        layout->addWidget(info);
    }

    FPages = new QTabWidget(this);
    FPages->setObjectName(QStringLiteral("pc1"));
    auto *pagesHolder = new QHBoxLayout;
    pagesHolder->setContentsMargins(12, 0, 12, 0);
    pagesHolder->addWidget(FPages);
    layout->addLayout(pagesHolder, 1);
    // The order of these calls sets the tab indexes: main 0, grids 1, print 2, invoices 3, files
    // 4. The constructor selects the print page by its index below.
    CreateMainPage();
    CreateGridsPage();
    CreatePrintPage();
    CreateInvoicesPage();
    CreateFilesPage();
    // The other pages are built even for printing and only have their tabs hidden. The page is
    // found by its caption, so this literal must match the one in CreatePrintPage.
    if (APrintOnly) {
        for (int i = 0; i < FPages->count(); ++i)
            FPages->setTabVisible(i, FPages->tabText(i) == QStringLiteral("Печать"));
    } else {
        // The pages move to FPages, but the callbacks of their rows still use the form that made
        // them, so it has to stay alive as a child of the dialog.
        FCtrls = new TSettingsCtrlsForm(FModel, this);
        FCtrls->MovePagesTo(FPages);
    }
    FPages->setCurrentIndex(APrintOnly ? 2 : 0);

    auto *buttons = new QDialogButtonBox(this);
    FBtOK = buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole);
    FBtCancel = buttons->addButton(LoadLocalizedString(sSettingsCancel), QDialogButtonBox::RejectRole);
    FBtApply = buttons->addButton(LoadLocalizedString(sSettingsApply), QDialogButtonBox::ApplyRole);
    FBtOK->setDefault(true);
    // accept is virtual, so this ends up in the override below, which applies the values before
    // closing.
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // A button with ApplyRole triggers neither accepted nor rejected, so it needs its own
    // connection; the dialog stays open after it.
    connect(FBtApply, &QPushButton::clicked, this, &TSettingsForm::ApplyValues);
    auto *buttonsHolder = new QHBoxLayout;
    buttonsHolder->setContentsMargins(12, 0, 12, 0);
    buttonsHolder->addWidget(buttons);
    layout->addLayout(buttonsHolder);
}

TSettingsForm::~TSettingsForm() = default;

QStringList TSettingsForm::VisiblePageCaptions() const
{
    QStringList captions;
    // The tab is asked and not the page widget, since a tab widget shows one page at a time and
    // the other pages would count as hidden.
    for (int i = 0; i < FPages->count(); ++i)
        if (FPages->isTabVisible(i))
            captions.append(FPages->tabText(i));
    return captions;
}

void TSettingsForm::CreateMainPage()
{
    // The rows keep references to fields of this object, so the model must hold its values in
    // place for as long as the pages can be edited; assigning to the fields is fine, replacing the
    // object is not.
    TGlobalSettings &v = FModel.Values();
    QVBoxLayout *page = AddSettingsPage(FPages, LoadLocalizedString(sSettingsMainPage));
    AddSettingsCheck(AddSettingsGroup(page, QStringLiteral("Запуск программы")),
                     QStringLiteral("Показывать снимок экрана предыдущего сеанса работы"),
                     v.FormImage);
    AddSettingsCheck(AddSettingsGroup(page, QStringLiteral("Завершение работы программы")),
                     QStringLiteral("Подтверждение при выходе"), v.ExitConfirm);
}

void TSettingsForm::CreateGridsPage()
{
    TGlobalSettings &v = FModel.Values();
    QVBoxLayout *page = AddSettingsPage(FPages, QStringLiteral("Таблицы"));
    QFormLayout *look = AddSettingsGroup(page, QStringLiteral("Оформление"));
    FGridTheme = AddSettingsCombo(look, QStringLiteral("Стиль оформления"), GridThemeCaptions(),
                                  v.GridTheme, [this] {
                                      if (FColorsLockCount > 0)
                                          return;
                                      // The combo has already written the new index to GridTheme;
                                      // the model is told of it explicitly, and the buttons then
                                      // reread their colours.
                                      FModel.SetGridTheme(FModel.Values().GridTheme);
                                      ShowGridColors();
                                  });
    auto color = [this, look](const QString &ALabel, TGridColor AColor) {
        FGridColors[size_t(AColor)] =
            AddSettingsColor(look, ALabel, FModel.GridColor(AColor), [this, AColor](TColor A) {
                if (FColorsLockCount > 0)
                    return;
                FModel.SetGridColor(AColor, A);
                // The theme box follows the model after a colour change. Its signal arrives inside
                // setCurrentIndex, and without the lock it would set the theme and reload every
                // grid colour in answer to a single pick.
                ++FColorsLockCount;
                FGridTheme->setCurrentIndex(FModel.GridTheme());
                --FColorsLockCount;
            });
    };
    color(QStringLiteral("Ячейка только для чтения"), gcReadOnly);
    color(QStringLiteral("Записи, требующие внимания"), gcImportant);
    color(QStringLiteral("Расход, списание, возврат"), gcBack);
    AddSettingsCheck(look, QStringLiteral("Затемнять фон у сортируемых столбцов"), v.GridDarkSort);
    AddSettingsCheck(look,
                     QStringLiteral("Группировать записи по сортируемым значениям, отделять эти "
                                    "группы линиями"),
                     v.GridHorzGroupedLines);
    AddSettingsCheck(look, QStringLiteral("Показывать дни недели для дат"),
                     v.SettingsGridDateWeeks);
    AddSettingsCheck(AddSettingsGroup(page, QStringLiteral("Фильтрация")),
                     QStringLiteral("Подтверждение при сбросе всех фильтров"),
                     v.GridFiltersResetConfirm);
}

void TSettingsForm::ShowGridColors()
{
    ++FColorsLockCount;
    // Each colour below gcGridColorCount needs a button made in CreateGridsPage, as the pointers
    // are not tested.
    for (int c = 0; c < gcGridColorCount; ++c)
        FGridColors[size_t(c)]->SetColor(FModel.GridColor(TGridColor(c)));
    --FColorsLockCount;
}

void TSettingsForm::CreatePrintPage()
{
    TGlobalSettings &v = FModel.Values();
    QVBoxLayout *page = AddSettingsPage(FPages, QStringLiteral("Печать"));
    QFormLayout *form = AddSettingsForm(page);
    // Items are stored by position, so "Экспорт в MS Office" writes 1; new choices belong at the
    // end of the list.
    AddSettingsCombo(form, QStringLiteral("Способ печати"),
                     {QStringLiteral("Автоопределение"), QStringLiteral("Экспорт в MS Office"),
                      QStringLiteral("Экспорт в LibreOffice или OpenOffice")},
                     v.PrintEngine);
    AddSettingsCombo(form, QStringLiteral("Предпочтение"),
                     {QStringLiteral("Текст (MS Word или Libre/Open Writer)"),
                      QStringLiteral("Таблица (MS Excel или Libre/Open Calc)")},
                     v.PrintView);

    QFormLayout *font = AddSettingsGroupRow(form, QStringLiteral("Шрифт"));
    // The two radio buttons end up under different parents, because the second is moved into a row
    // holder together with the font list. Exclusion among siblings would not work there, so an
    // explicit group provides it.
    auto *fontGroup = new QButtonGroup(this);
    FDefaultFont = new QRadioButton(QStringLiteral("По умолчанию"), font->parentWidget());
    FSpecifiedFont = new QRadioButton(QStringLiteral("Указанный"), font->parentWidget());
    fontGroup->addButton(FDefaultFont);
    fontGroup->addButton(FSpecifiedFont);
    FFontList = new QComboBox(font->parentWidget());
    FFontList->setEditable(true);
    // Typed names are accepted as text, but pressing Enter does not add them to the list.
    FFontList->setInsertPolicy(QComboBox::NoInsert);
    QStringList families = QFontDatabase::families();
    families.removeAll(QStringLiteral("Default"));
    FFontList->addItems(families);
    FFontList->setMinimumWidth(220);
    // Filling the list selects its first family, so the stored name is set afterwards. Both steps
    // come before the connections below; otherwise the first family would reach the model as if
    // the user had chosen it.
    FFontList->setEditText(FModel.FontName());
    (FModel.FontSpecified() ? FSpecifiedFont : FDefaultFont)->setChecked(true);
    // Set by hand, because the toggled signal that normally keeps this in step is not connected
    // yet.
    FFontList->setEnabled(FModel.FontSpecified());
    // Listening to one button is enough: choosing the default font unchecks this one and reports
    // false. The name in the disabled box is left as it was.
    connect(FSpecifiedFont, &QRadioButton::toggled, this, [this](bool AOn) {
        FModel.SetFontSpecified(AOn);
        FFontList->setEnabled(AOn);
    });
    // This signal covers both typing and picking from the list, so the model follows every
    // keystroke, including unfinished names.
    connect(FFontList, &QComboBox::editTextChanged, this,
            [this](const QString &AText) { FModel.SetFontName(AText); });
    font->addRow(FDefaultFont);
    auto *specified = new QWidget(font->parentWidget());
    auto *specifiedLayout = new QHBoxLayout(specified);
    specifiedLayout->setContentsMargins(0, 0, 0, 0);
    specifiedLayout->addWidget(FSpecifiedFont);
    specifiedLayout->addWidget(FFontList);
    specifiedLayout->addStretch(1);
    font->addRow(specified);
    AddSettingsCombo(font, QStringLiteral("Размер шрифта"),
                     {QStringLiteral("Мелкий"), QStringLiteral("Средний"), QStringLiteral("Крупный")},
                     v.PrintFontSize);

    // The same form under another name: these rows land below the font group, not inside it.
    QFormLayout *more = form;
    AddSettingsCombo(more, QStringLiteral("Вывод денежных и числовых значений"),
                     {QStringLiteral("Автоматически"),
                      QStringLiteral("С форматированием как текст (например: 200 р., 1 500)"),
                      QStringLiteral("Как число (например: 200, 1500)")},
                     v.PrintCurrencyMode);
    AddSettingsCombo(more, QStringLiteral("Подтверждение"),
                     {QStringLiteral("Экспорт без подтверждения"),
                      QStringLiteral("Предлагать вывод на принтер")},
                     v.PrintConfirm);
    AddSettingsBoolChoice(more, QStringLiteral("Способ вывода в MS Excel"),
                          QStringLiteral("Обычный"),
                          QStringLiteral("Ускоренный (возможна нестабильная работа)"),
                          v.PrintExcelFastMode);
}

void TSettingsForm::CreateInvoicesPage()
{
    TGlobalSettings &v = FModel.Values();
    QVBoxLayout *page = AddSettingsPage(FPages, QStringLiteral("Счета"));
    QFormLayout *form = AddSettingsForm(page);
    AddSettingsCheck(form, QStringLiteral("Подробности по позициям"), v.PrintInvoiceItemsDetailed);
    AddSettingsCheck(form, QStringLiteral("Всегда выводить копейки"), v.PrintInvoiceCents);
    // Kept and stored, not shown.
    QComboBox *amount = AddSettingsCombo(form, QStringLiteral("Сумма в счете"),
                                         {QStringLiteral("Неоплаченная часть"),
                                          QStringLiteral("Вся стоимость")},
                                         v.PrintInvoicePriceMode);
    // Hides the label together with the box. The combo still exists and stays bound to
    // PrintInvoicePriceMode.
    form->setRowVisible(amount, false);
}

void TSettingsForm::CreateFilesPage()
{
    QVBoxLayout *page = AddSettingsPage(FPages, QStringLiteral("Файлы"));
    AddSettingsCheck(AddSettingsForm(page), QStringLiteral("Добавление файлов со сканера"),
                     FModel.Values().FilesFromScanner);
}

void TSettingsForm::ApplyValues()
{
    LogInfo(QStringLiteral("SettingsForm.Apply"));
    // Stored before the change is announced, so that code run by the handler can already read the
    // new values from GlobalSettings(). The model is kept, and editing can go on after
    // "Применить".
    FModel.Apply(GlobalSettings());
    RunSettingsChange();
}

void TSettingsForm::resizeEvent(QResizeEvent *AEvent)
{
    QDialog::resizeEvent(AEvent);
    // The information line takes the height its wrapped text needs.
    if (FInfo) {
        // The last step below pins the height, so the limits of the previous pass are lifted
        // first; otherwise a line fixed at 40 pixels in a narrow window would keep them after
        // widening.
        FInfo->setMinimumHeight(0);
        FInfo->setMaximumHeight(QWIDGETSIZE_MAX);
        // The width comes first because the wrapping depends on it. The dialog's full width is
        // right here, as the outer layout has no side margins.
        FInfo->resize(width(), FInfo->height());
        FInfo->AdjustButtonSize();
        // Fixing the result makes the layout give the line exactly this height and leave the rest
        // to the pages.
        FInfo->setFixedHeight(FInfo->height());
    }
}

void TSettingsForm::accept()
{
    // The values are applied while the dialog is still open; the base call then hides it and ends
    // exec().
    ApplyValues();
    QDialog::accept();
}

bool SettingsFormExecuteEx(bool APrintOnly)
{
    LogInfo(QStringLiteral("SettingsFormExecuteEx"));
    TSettingsForm form(APrintOnly, QApplication::activeWindow());
    // False does not mean that nothing was stored: values saved with "Применить" remain in the
    // global settings even if the dialog is then cancelled.
    return form.exec() == QDialog::Accepted;
}
