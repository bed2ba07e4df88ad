/*
 * Builds the rows of settings pages from Qt widgets, tying check boxes and combos to variables of
 * the caller and colour buttons to a callback. A page is a vertical layout that ends in a stretch;
 * groups and forms go in before it, and the row builders append to the form they are given. Each
 * widget gets its initial value before its signal is connected, so building a row neither writes
 * the variable nor runs the callback. Check boxes and combos keep a reference to their variable,
 * which must stay valid as long as they can change.
 */
#include "unSettingsControls.h"

#include "controls/paint/baColors.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QPainter>
#include <QStyleOptionButton>
#include <QTabWidget>
#include <QVBoxLayout>

// ---------------------------------------------------------------- TColorButton

TColorButton::TColorButton(QWidget *AParent) : QPushButton(AParent)
{
    setMinimumWidth(96);
    setToolTip(QStringLiteral("Выбрать цвет"));
    connect(this, &QPushButton::clicked, this, &TColorButton::PickColor);
}

void TColorButton::SetColor(TColor AValue)
{
    FColor = AValue;
    // The base button knows nothing of FColor, so the repaint has to be requested here.
    update();
}

void TColorButton::ChooseColor(TColor AValue)
{
    SetColor(AValue);
    Q_EMIT ColorChosen(AValue);
}

void TColorButton::PickColor()
{
    const QColor color =
        QColorDialog::getColor(ToQColor(FColor), this, QStringLiteral("Выбор цвета"));
    // Cancelling the dialog gives an invalid colour; the swatch then stays as it was and
    // ColorChosen is not emitted.
    if (color.isValid())
        ChooseColor(RGBToColor(color.red(), color.green(), color.blue()));
}

void TColorButton::paintEvent(QPaintEvent *AEvent)
{
    // The base class draws the ordinary button first, and the swatch is painted over its contents
    // area.
    QPushButton::paintEvent(AEvent);
    QStyleOptionButton option;
    initStyleOption(&option);
    const QRect content = style()->subElementRect(QStyle::SE_PushButtonContents, &option, this);
    const QRect swatch = content.adjusted(4, 3, -4, -3);
    QPainter painter(this);
    painter.setPen(QPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled,
                                        QPalette::ButtonText),
                        1));
    QColor fill = ToQColor(FColor);
    // Alpha 80 of 255 lets the button face show through, so a disabled swatch looks faded but
    // keeps its hue.
    if (!isEnabled())
        fill.setAlpha(80);
    painter.setBrush(fill);
    // A 1-pixel pen draws the right and bottom edges just outside the rectangle's size: a swatch
    // 80 wide is drawn as 79 so that the outline still ends within the 80.
    painter.drawRect(swatch.adjusted(0, 0, -1, -1));
}

// ---------------------------------------------------------------- pages

QVBoxLayout *AddSettingsPage(QTabWidget *APages, const QString &ACaption)
{
    auto *page = new QWidget(APages);
    page->setObjectName(ACaption);
    auto *layout = new QVBoxLayout(page);
    layout->setContentsMargins(12, 12, 12, 12);
    layout->setSpacing(12);
    // The stretch goes in first and has to remain the last item, because InsertIntoPage counts
    // back from it.
    layout->addStretch(1);
    APages->addTab(page, ACaption);
    return layout;
}

namespace {

QFormLayout *NewSettingsForm(QWidget *AParent)
{
    // Passing the parent installs the form as its layout; that is why the row builders can take
    // the owner of new widgets from AForm->parentWidget().
    auto *form = new QFormLayout(AParent);
    form->setFieldGrowthPolicy(QFormLayout::FieldsStayAtSizeHint);
    form->setRowWrapPolicy(QFormLayout::DontWrapRows);
    form->setLabelAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    return form;
}

// Before the stretch that keeps the rows at the top.
void InsertIntoPage(QVBoxLayout *APage, QWidget *AWidget)
{
    // With only the stretch present the count is 1 and the widget goes to index 0; the next one
    // finds a count of 2 and goes to index 1, so widgets keep the order of the calls.
    APage->insertWidget(APage->count() - 1, AWidget);
}

void FillSettingsCombo(QComboBox *ACombo, const QStringList &AItems)
{
    ACombo->addItems(AItems);
    ACombo->setSizeAdjustPolicy(QComboBox::AdjustToContents);
}

} // namespace

QFormLayout *AddSettingsGroup(QVBoxLayout *APage, const QString &ACaption)
{
    auto *group = new QGroupBox(ACaption, APage->parentWidget());
    InsertIntoPage(APage, group);
    return NewSettingsForm(group);
}

QFormLayout *AddSettingsGroupRow(QFormLayout *AForm, const QString &ACaption)
{
    auto *group = new QGroupBox(ACaption, AForm->parentWidget());
    AForm->addRow(group);
    return NewSettingsForm(group);
}

QFormLayout *AddSettingsForm(QVBoxLayout *APage)
{
    auto *holder = new QWidget(APage->parentWidget());
    InsertIntoPage(APage, holder);
    QFormLayout *form = NewSettingsForm(holder);
    // The holder has no frame, so without its own margins its rows line up with the page's edge.
    form->setContentsMargins(0, 0, 0, 0);
    return form;
}

QCheckBox *AddSettingsCheck(QFormLayout *AForm, const QString &ACaption, bool &AValue)
{
    auto *check = new QCheckBox(ACaption, AForm->parentWidget());
    check->setChecked(AValue);
    QObject::connect(check, &QCheckBox::toggled, check, [&AValue](bool AChecked) {
        AValue = AChecked;
    });
    AForm->addRow(check);
    return check;
}

QComboBox *AddSettingsCombo(QFormLayout *AForm, const QString &ALabel, const QStringList &AItems,
                            int &AValue, std::function<void()> AChanged)
{
    auto *combo = new QComboBox(AForm->parentWidget());
    FillSettingsCombo(combo, AItems);
    // Filling an empty combo selects its first item, so the index is always set explicitly: with
    // three items a value of 2 selects the last one, while 3 or -4 gives -1.
    combo->setCurrentIndex(AValue >= 0 && AValue < AItems.size() ? AValue : -1);
    QObject::connect(combo, &QComboBox::currentIndexChanged, combo,
                     [&AValue, AChanged](int AIndex) {
                         // Clearing the selection reports -1, which must not overwrite the stored
                         // value.
                         if (AIndex < 0)
                             return;
                         // Written before the callback runs, so AChanged can already read the new
                         // value from the variable.
                         AValue = AIndex;
                         if (AChanged)
                             AChanged();
                     });
    AForm->addRow(ALabel, combo);
    return combo;
}

QComboBox *AddSettingsValueCombo(QFormLayout *AForm, const QString &ALabel,
                                 const TValueItems &AItems, int &AValue,
                                 std::function<void()> AChanged)
{
    auto *combo = new QComboBox(AForm->parentWidget());
    QStringList captions;
    for (const TValueItem &item : AItems)
        captions.append(item.Caption);
    FillSettingsCombo(combo, captions);
    combo->setCurrentIndex(ValueItemIndex(AItems, AValue));
    // The items are captured by copy because a caller may pass a temporary list, whereas AValue is
    // captured by reference as the place to write to.
    QObject::connect(combo, &QComboBox::currentIndexChanged, combo,
                     [&AValue, AItems, AChanged](int AIndex) {
                         if (AIndex < 0 || AIndex >= AItems.size())
                             return;
                         AValue = AItems[AIndex].Value;
                         if (AChanged)
                             AChanged();
                     });
    // A null label leaves the combo out of the form, and the caller then has to place it in a
    // layout itself.
    if (!ALabel.isNull())
        AForm->addRow(ALabel, combo);
    return combo;
}

TColorButton *AddSettingsColor(QFormLayout *AForm, const QString &ALabel, TColor AValue,
                               std::function<void(TColor)> AChosen)
{
    auto *button = new TColorButton(AForm->parentWidget());
    button->SetColor(AValue);
    // ColorChosen comes from ChooseColor and not from SetColor, so refreshing the button from code
    // does not run AChosen.
    QObject::connect(button, &TColorButton::ColorChosen, button, std::move(AChosen));
    if (!ALabel.isNull())
        AForm->addRow(ALabel, button);
    return button;
}
