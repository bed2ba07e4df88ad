// The window's picture between two sessions of the same user: saved blurred
// when the session ends, shown over the pages while the next one loads.
#include "shell/main/unMainForm.h"

#include "base/process/cuApplicationSession.h"
#include "base/process/cuLog.h"
#include "shell/unDataBaseAccounts.h"
#include "shell/unGlobal.h"

#include <QFile>
#include <QLabel>

#include "model/rights/unUserSession.h"

namespace
{

QString MainFormImageFile(TDataBaseAccount *AAccount)
{
    // An empty name stands for "no picture possible", which makes both showing and saving stop
    // quietly when there is no account, no global object or no user.
    if (!AAccount || !Global())
        return {};
    const TID &user = Global()->UserSession().User();
    return user.isEmpty() ? QString() : FormImageFileName(AAccount->Path(), user);
}

} // namespace

void TMainForm::ShowFormImage()
{
    if (!GlobalSettings().FormImage)
        return;
    const QString fileName = MainFormImageFile(FAccount);
    if (fileName.isEmpty() || !QFile::exists(fileName))
        return;
    LogInfo(QStringLiteral("FormImage"));
    QImage picture;
    // The format is named because the ".uds" ending does not tell it. Loading comes before
    // FreeFormImage, so an unreadable file leaves a panel already shown in place.
    if (!picture.load(fileName, "PNG"))
        return;
    FreeFormImage();
    auto *panel = new QLabel(FPageArea);
    panel->setScaledContents(true);
    panel->setPixmap(QPixmap::fromImage(picture));
    panel->setGeometry(FPageArea->rect());
    panel->show();
    panel->raise();
    FFormImagePanel = panel;
}

void TMainForm::RaiseFormImage()
{
    if (FFormImagePanel)
        FFormImagePanel->raise();
}

void TMainForm::FreeFormImage()
{
    // The member is not reset here: later tests of FFormImagePanel count on it becoming null once
    // the label is deleted.
    delete FFormImagePanel.data();
}

void TMainForm::SaveFormImage()
{
    if (!GlobalSettings().FormImage || !isVisible())
        return;
    const QString fileName = MainFormImageFile(FAccount);
    if (fileName.isEmpty())
        return;
    try {
        // On a scaled screen the grab has more pixels than the widget's size: at 150 percent an
        // 800 x 600 area gives 1200 x 900. Scaling back first keeps the blur equally strong on
        // such screens.
        const QImage picture = GaussianBlurred(FPageArea->grab().toImage().scaled(
                                                   FPageArea->size(), Qt::IgnoreAspectRatio,
                                                   Qt::SmoothTransformation),
                                               4);
        if (!picture.save(fileName, "PNG"))
            LogWarning(QStringLiteral("FormImage.NotSaved ") + fileName);
    } catch (const std::exception &e) {
        LogException(e);
    }
}
