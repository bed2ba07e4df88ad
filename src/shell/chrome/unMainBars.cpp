/*
 * Keeps a text bar as high as its wrapped text and lays out the panel of the demo database. The
 * bar finds its height by resizing itself for a moment, and does so again whenever the text or the
 * width changes. The panel creates its labels and buttons once in the constructor and paints its
 * own background; its add button calls a handler that the owner may set later.
 */
#include "unMainBars.h"

#include "base/process/cuApplicationSession.h"
#include "base/values/cuColors.h"
#include "base/values/cuLocalization.h"
#include "controls/paint/baColors.h"
#include "controls/paint/baStyledPainter.h"
#include "shell/unGlobal.h"
#include "shell/unWebLinks.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QResizeEvent>
#include <QVBoxLayout>

namespace {

constexpr TLocalizedString sLowLevelBar{
    u"Service mode is enabled. Click here to exit service mode.",
    u"Включен служебный режим. Нажмите здесь, чтобы выйти из служебного режима."};
// The green of the demo panel and its edge.
constexpr TColor kDemoFill = 14809057;

} // namespace

QString LowLevelBarText()
{
    return LoadLocalizedString(sLowLevelBar);
}

// ---------------------------------------------------------------- bar

TMainBar::TMainBar(TStyledPainter *APainter, QWidget *AParent) : TUserButton(AParent)
{
    SetOptions(boAutoHeight);
    if (APainter)
        SetPainter(APainter);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void TMainBar::SetText(const QString &AText)
{
    SetCaption(AText);
    // A new text may wrap into another number of lines, so the height is measured again at the
    // present width.
    setFixedHeight(HeightFor(width()));
}

// Measures by trial: the bar takes the asked width, AdjustButtonSize sets the height for it, and
// the old size is put back once that height is read.
int TMainBar::HeightFor(int AWidth) const
{
    // The painter measures the wrapped text for the width.
    auto *self = const_cast<TMainBar *>(this);
    const QSize saved = self->size();
    // The limits left by setFixedHeight would otherwise hold the trial size to the old height.
    self->setMinimumHeight(0);
    self->setMaximumHeight(QWIDGETSIZE_MAX);
    // Widths under 200 are measured as 200, so a bar not yet laid out does not wrap its text into
    // a very tall column.
    self->resize(qMax(AWidth, 200), 10);
    self->AdjustButtonSize();
    const int height = self->height();
    self->resize(saved);
    return height;
}

QSize TMainBar::sizeHint() const
{
    return QSize(400, height());
}

void TMainBar::resizeEvent(QResizeEvent *AEvent)
{
    TUserButton::resizeEvent(AEvent);
    // setFixedHeight below causes another resize event; that one changes only the height and ends
    // here, so the two do not chase each other.
    if (AEvent->oldSize().width() == width())
        return;
    const int height = HeightFor(width());
    if (height != this->height())
        setFixedHeight(height);
}

// ---------------------------------------------------------------- demo panel

TDemoPanel::TDemoPanel(QWidget *AParent) : QWidget(AParent)
{
    setObjectName(QStringLiteral("pnDemo"));
    setFixedHeight(PanelHeight);
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(12, 6, 6, 6);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    // The panel paints a fixed fill, so the text colour is fixed as well and does not follow the
    // application's palette.
    auto label = [this](const QString &AText) {
        auto *l = new QLabel(AText, this);
        l->setWordWrap(true);
        QPalette palette = l->palette();
        palette.setColor(QPalette::WindowText, Qt::black);
        l->setPalette(palette);
        return l;
    };
    texts->addWidget(label(QStringLiteral(
        "Вы находитесь в демонстрационной базе данных, которая уже заполнена информацией. Эта "
        "база данных доступна всем пользователям в интернете.")));
    texts->addWidget(label(QStringLiteral(
        "Вы видите изменения, которые вносят другие пользователи, работающие с этой базой "
        "данных. А другие пользователи видят вносимые вами изменения.")));
    // The stretch of 1 gives the texts the spare width; the buttons, added with 0, keep their own.
    layout->addLayout(texts, 1);

    TGlobal *global = Global();
    FMore = new TUserWinButton(this);
    FMore->setObjectName(QStringLiteral("btDemoMore"));
    SetupHelpButton(FMore, QStringLiteral("databasesdemo"), QStringLiteral("Подробнее"));
    FMore->setVisible(ApplicationSession()->ShowWebLinks());
    FAdd = new TUserWinButton(this);
    FAdd->setObjectName(QStringLiteral("btDemoAddOwnDatabase"));
    FAdd->SetCaption(QStringLiteral("Добавить базу данных"));
    FAdd->SetOptions(boAutoWidth | boAutoHeight | boTransparent);
    if (global)
        FAdd->SetPainter(global->WebLinkPainter);
    // The handler is looked up at the click, so it may be set after construction or not at all.
    FAdd->OnClick = [this](QObject *) {
        if (FOnAdd)
            FOnAdd();
    };
    FHide = new TUserWinButton(this);
    FHide->setObjectName(QStringLiteral("btHideDemoPanel"));
    FHide->SetImageIndex(157);
    FHide->SetOptions(boAutoWidth | boAutoHeight | boTransparent);
    FHide->setToolTip(QStringLiteral("Скрыть"));
    if (global)
        FHide->SetPainter(global->SmallButtonPainter);
    // Hides the widget only; nothing is stored here about the choice.
    FHide->OnClick = [this](QObject *) { setVisible(false); };
    // Sizes are adjusted last, when the caption or picture, the options and the painter they
    // depend on are set.
    for (TUserWinButton *button : {FMore, FAdd}) {
        button->AdjustButtonSize();
        layout->addWidget(button, 0, Qt::AlignVCenter);
    }
    FHide->AdjustButtonSize();
    layout->addWidget(FHide, 0, Qt::AlignTop);
}

void TDemoPanel::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), ToQColor(kDemoFill));
    painter.setPen(ToQColor(DarkenColor(kDemoFill, 22)));
    // A one pixel outline covers one pixel more than the rectangle's width and height. In a panel
    // 100 wide the edges fall on 0 and 99, and without the -1 the right and bottom ones would be
    // cut off.
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
}
