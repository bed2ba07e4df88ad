/*
 * Adapts TFilesSubForm to the IFilesSheetPanel interface and registers it with the files sheet.
 * Calls from the sheet go down to the form with paths converted by FileServerPath, and the form's
 * changes come back through callbacks with paths converted by FilesSheetPath. The form belongs to
 * its parent widget, so the adapter holds it weakly and checks it before use.
 */
#include "forms/files/unFilesSheetPanel.h"

#include "engine/services/unFileServerFilesTable.h"
#include "forms/files/unFilesSubForm.h"
#include "forms/sheets/unFilesSheetSubForm.h"

#include <QAbstractItemView>
#include <QLayout>
#include <QPointer>

namespace
{

class TFilesSheetPanel : public IFilesSheetPanel
{
public:
    TFilesSheetPanel(QWidget *AParent, const QString &AInfo, quint32 AOptions)
        : FForm(new TFilesSubForm(AParent))
    {
        FForm->Initialize(AInfo, TFilesFormOptions::fromInt(AOptions));
        // The form's callbacks capture this adapter, which is why the destructor clears them. The
        // sheet's own callbacks may be unset and are tested on each call.
        FForm->SetOnFormStatusChange([this](QObject *) {
            if (OnStatusChange)
                OnStatusChange();
        });
        FForm->OnPathChange = [this] {
            if (OnPathChange && FForm)
                OnPathChange(FilesSheetPath(FForm->Panel().Path()));
        };
        FForm->OnDirsChange = [this] {
            if (OnFolderListChange)
                OnFolderListChange();
        };
    }
    ~TFilesSheetPanel() override
    {
        // The sheet frees the panel before its widgets; the form goes with them.
        if (FForm) {
            // The form may outlive the adapter, so it is told it is no longer showing and then
            // loses its callbacks.
            FForm->SetFormShowing(false);
            FForm->OnPathChange = nullptr;
            FForm->OnDirsChange = nullptr;
            FForm->SetOnFormStatusChange({});
        }
    }

    QWidget *Widget() override { return FForm; }
    void SetPath(const QString &APath) override
    {
        if (FForm)
            FForm->SetPath(FileServerPath(APath));
    }
    QString Status() override { return FForm ? FForm->GetFormStatus() : QString(); }
    int ListTop() override
    {
        if (!FForm)
            return 0;
        // Applies any pending layout first; otherwise the position could be that of an earlier
        // arrangement.
        FForm->layout()->activate();
        QWidget *view = FForm->CurrentView();
        return view ? view->mapTo(FForm.data(), QPoint(0, 0)).y() : 0;
    }
    void SetShowing(bool AValue) override
    {
        if (FForm)
            FForm->SetFormShowing(AValue);
    }
    QString FolderCaption(const QString &APath, const QString &AName) override
    {
        return FForm ? FForm->Panel().DirCaption(FileServerPath(APath), AName) : AName;
    }

private:
    // Becomes null by itself when the parent deletes the form, and the methods then return neutral
    // values.
    QPointer<TFilesSubForm> FForm;
};

} // namespace

void RegisterFilesSheetPanel()
{
    SetFilesSheetPanelMaker([](QWidget *AParent, const QString &AInfo, quint32 AOptions) {
        return std::unique_ptr<IFilesSheetPanel>(new TFilesSheetPanel(AParent, AInfo, AOptions));
    });
    // The folders of the panel's own listing: the tables' files folders and
    // "Templates" at the top, the template groups under it, the folders on
    // disk below.
    SetFilesSheetFolderLister([](const QString &APath) {
        // Each call uses its own panel, so listing folders does not move the panel that is on
        // screen.
        TFilesPanel panel;
        panel.SetPath(FileServerPath(APath));
        return panel.SubDirs();
    });
}
