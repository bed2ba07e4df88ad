#include "unGlobal.h"

#include "base/process/cuApplicationSession.h"
#include "base/net/cuDateTimeObject.h"
#include "base/process/cuExceptions.h"
#include "base/files/cuFileUtils.h"
#include "base/values/cuLocalization.h"
#include "base/process/cuLog.h"
#include "controls/images/baImageList.h"
#include "controls/widgets/baPlatform.h"
#include "controls/widgets/baShellUtils.h"
#include "controls/layout/baWrapper.h"
#include "controls/images/umColoredSignImages.h"
#include "model/settings/unDictionaries.h"
#include "model/settings/unRoomsTables.h"
#include "model/rights/unUserSession.h"
#include "orders/tables/unServicesTables.h"
#include "shell/unDataBaseAccounts.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QMessageBox>
#include <QPushButton>
#include <QToolTip>
#include <QFileInfo>
#include <QStandardPaths>
#include <QUuid>

const QString ProductName = QStringLiteral("Tellomar");
const QString ProductVersion = QStringLiteral("8.39");

namespace {

TGlobal *gGlobal = nullptr;
const QString kGlobalSettings = QStringLiteral("Settings");
constexpr TLocalizedString sGlobalCannotMakeFolder{u"Cannot create the folder %1",
                                                   u"Не удалось создать папку %1"};

QString GlobalWithSlash(const QString &AFolder)
{
    return AFolder.endsWith(u'/') ? AFolder : AFolder + u'/';
}

void MakeFolder(const QString &AFolder)
{
    if (!QDir().mkpath(AFolder))
        throw EFileError(FormatLocalizedString(sGlobalCannotMakeFolder, {AFolder}));
}

// The user's local application-data folder followed by the product's name;
// the program's folder when the system names none.
QString DefaultWorkPath()
{
    QString folder = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (folder.isEmpty())
        folder = GetApplicationFolder();
    return GlobalWithSlash(folder) + ProductName + u'/';
}

// Two starts within one second would share a name, and the second log would
// empty the first: later ones take "_2", "_3", ….
QString UniqueLogFileName(const QString &ALogsPath)
{
    const QString stem =
        ALogsPath +
        QDateTimeFromDateTime(LocalDateTimeNow()).toString(QStringLiteral("yyyyMMdd_hhmmss"));
    QString name = stem + QStringLiteral(".txt");
    for (int n = 2; QFileInfo::exists(name); ++n)
        name = stem + u'_' + QString::number(n) + QStringLiteral(".txt");
    return name;
}

} // namespace

QString NewMachineUniqueID()
{
    return QUuid::createUuid().toString(QUuid::WithBraces).mid(1, 3).toUpper();
}

bool IsValidMachineUniqueID(const QString &AID)
{
    if (AID.size() != 3)
        return false;
    for (QChar c : AID)
        if (!((c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'F') || (c >= u'a' && c <= u'f')))
            return false;
    return true;
}

TGlobal::TGlobal(const TCommandLine &ACommandLine) : FCommandLine(ACommandLine)
{
    // 1-2. The work folder, which is also the databases folder at first.
    QString path;
    FWorkPath = FCommandLine.ExtractParam(QStringLiteral("WorkPath"), path) && !path.isEmpty()
                    ? GlobalWithSlash(path)
                    : DefaultWorkPath();
    FDataBasesPath = FWorkPath;
    MakeFolder(FWorkPath);
    // Full reference lists dropped in here replace the embedded ones.
    SetDictionariesFolder(FWorkPath + QStringLiteral("Dictionaries/"));
    // 3-4. The logs folder and the log file name.
    FLogsPath = FCommandLine.ExtractParam(QStringLiteral("LogsPath"), path) && !path.isEmpty()
                    ? GlobalWithSlash(path)
                    : FWorkPath + QStringLiteral("Log/");
    MakeFolder(FLogsPath);
    FLogFileName = UniqueLogFileName(FLogsPath);
    // 7. The settings file; a databases folder that exists.
    FIniFile = std::make_unique<TIniFile>(FWorkPath + ProductName + QStringLiteral(".ini"));
    if (!FIniFile->Refused().isEmpty())
        FSettingsRefusal = QStringLiteral(
                               "Настройки программы не прочитаны. %1\r\n\r\nФайл оставлен как "
                               "есть; настройки этого запуска в него не записываются, "
                               "идентификатор рабочего места в этом запуске временный.")
                               .arg(FIniFile->Refused());
    const QString dataBases = FIniFile->ReadString(kGlobalSettings, QStringLiteral("DataBasesPath"), {});
    if (!dataBases.isEmpty() && QFileInfo(dataBases).isDir())
        FDataBasesPath = GlobalWithSlash(dataBases);
    // 8. The display settings (the grid colours start from their defaults).
    const TGlobalSettings defaults;
    GlobalSettings().ReadOnlyColor = defaults.ReadOnlyColor;
    GlobalSettings().ImportantColor = defaults.ImportantColor;
    GlobalSettings().BackColor = defaults.BackColor;
    ReadGlobalSettings(*FIniFile);
    // 9. The clock: its stored correction and its server.
    TDateTimeObject &clock = TDateTimeObject::Instance();
    clock.SetInaccuracy(FIniFile->ReadFloat(kGlobalSettings, QStringLiteral("Inaccuracy"), 0));
    clock.SetServer(FIniFile->ReadString(kGlobalSettings, QStringLiteral("NTPServer"),
                                         QString::fromLatin1(TDateTimeObject::DefaultServer)));
    // The correction the store's clock or the time server gives is kept at
    // once (on the main thread, which alone writes the settings).
    clock.SetOnChecked([] {
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [] {
                if (TGlobal *global = Global())
                    global->SaveClockCorrection();
            },
            Qt::QueuedConnection);
    });
    // 10. The database accounts.
    FDataBaseAccounts = std::make_unique<TDataBaseAccounts>(
        FWorkPath + QStringLiteral("DataBaseAccounts.txt"), FDataBasesPath);
    FDataBaseAccounts->LoadUserKeys();
    // The server processors work for the active account.
    SetServerAccountFinder([accounts = FDataBaseAccounts.get()]() -> IServerAccount * {
        return accounts->ActiveAccount();
    });
    // 11. The workstation identifier; a new one is stored at once, so that a
    // run that does not end normally keeps it too.
    TApplicationSession *session = ApplicationSession();
    QString machineID = FIniFile->ReadString(kGlobalSettings, QStringLiteral("MachineUniqueID"), {});
    if (!IsValidMachineUniqueID(machineID)) {
        // Transaction and locker file names carry it: anything but three hex
        // digits is replaced.
        if (!machineID.isEmpty())
            LogWarning(QStringLiteral("MachineUniqueID.Invalid ") + machineID.left(40));
        machineID = NewMachineUniqueID();
        FIniFile->WriteString(kGlobalSettings, QStringLiteral("MachineUniqueID"), machineID);
    }
    session->SetMachineID(machineID);
    // 12. The run's flags.
    session->SetCloseOnFinish(FCommandLine.ExtractKey(QStringLiteral("CloseOnFinish")));
    session->SetSilent(FCommandLine.ExtractKey(QStringLiteral("Silent")));
    // 13. The user session.
    FUserSession = std::make_unique<TUserSession>();
    // 14. Clock correction every 30 minutes.
    FGMTActualize.setInterval(GMTActualizeInterval);
    QObject::connect(&FGMTActualize, &QTimer::timeout, [this] { tmGMTActualizeTimer(); });
    FGMTActualize.start();
    // The rows the layout builder creates take a font one point larger.
    WrapFontSizeIncrement = 1;
    // 15. The shared image lists, stylers and painters; the derived images
    // already registered are drawn, later ones as they are asked for.
    FComponents = std::make_unique<QObject>();
    CreateImageLists();
    CreateStylers();
    for (TImageSize size : {is16, is32, is40}) {
        TLayerImages &layers = LayerImagesOf(size);
        layers.SetOnAdded([this](TLayerImages *AImages, TLayerImage *AImage) {
            LayerImageAdded(*AImages, *AImage);
        });
        BuildLayerImages(layers, *GetImageList(size));
    }
    // Rooms draw their pictures in the 24-pixel list of records.
    TRoomsTable::SetImage24Adder(
        [this](const QByteArray &APicture) { return AddImageFieldToImageList(*FRecordImages24, APicture); });
    // Services draw their badges in the 16-pixel list.
    TServicesTable::SetColoredSignImageAdder([this](const QString &ASign, TColor AColor) {
        return GetColoredSignImageIndex(*iml16(), ASign, AColor);
    });
    FPinkBarBlink.setInterval(PinkBarBlinkInterval);
    QObject::connect(&FPinkBarBlink, &QTimer::timeout, [this] { tmPinkBarBlinkTimer(); });
    FPinkBarBlink.start();
    // 16.
    UpdateStyleDependent();
    gGlobal = this;
}

TGlobal::~TGlobal()
{
    gGlobal = nullptr;
    for (TImageSize size : {is16, is32, is40})
        LayerImagesOf(size).SetOnAdded({});
    TRoomsTable::SetImage24Adder({});
    TServicesTable::SetColoredSignImageAdder({});
    FPinkBarBlink.stop();
    FGMTActualize.stop();
    TDateTimeObject::Instance().SetOnChecked({});
    try {
        SaveSettings();
    } catch (const std::exception &e) {
        LogErrorEx(QStringLiteral("Global.SaveSettings"), e);
    }
    FUserSession.reset();
    SetServerAccountFinder({});
    FDataBaseAccounts.reset();
    TDateTimeObject::Instance().CancelTask();
}

void TGlobal::SaveSettings()
{
    FIniFile->BeginUpdate();
    FIniFile->WriteString(kGlobalSettings, QStringLiteral("MachineUniqueID"),
                          ApplicationSession()->MachineID());
    FIniFile->WriteFloat(kGlobalSettings, QStringLiteral("Inaccuracy"),
                         TDateTimeObject::Instance().Inaccuracy());
    WriteGlobalSettings(*FIniFile);
    FIniFile->EndUpdate();
}

void TGlobal::SaveClockCorrection()
{
    const double inaccuracy = TDateTimeObject::Instance().Inaccuracy();
    if (!FIniFile->Refused().isEmpty() ||
        FIniFile->ReadFloat(kGlobalSettings, QStringLiteral("Inaccuracy"), 0) == inaccuracy)
        return;
    try {
        FIniFile->WriteFloat(kGlobalSettings, QStringLiteral("Inaccuracy"), inaccuracy);
    } catch (const std::exception &e) {
        LogErrorEx(QStringLiteral("Global.SaveClockCorrection"), e);
    }
}

void TGlobal::tmGMTActualizeTimer()
{
    if (FGMTActualize.isActive())
        TDateTimeObject::Instance().Actualize();
}

TGlobal *Global()
{
    return gGlobal;
}

QString MessageBoxHintText(const QString &AText)
{
    if (AText.isEmpty())
        return AText;
    const QChar last = AText.back();
    if (last.unicode() >= 0x22 && last != u'.' && last != u'?')
        return AText + u'.';
    return AText;
}

void MessageBoxHint(const QString &AText, const QString &ATitle)
{
    LogInfo(QStringLiteral("MBOXHint ") + QString::number(AText.size()));
    const QString title = ATitle.isEmpty() ? ProductName : ATitle;
    QWidget *window = QApplication::activeWindow();
    const QPoint at = window ? window->mapToGlobal(window->rect().center()) : QPoint();
    // Tooltips show plain text: the title on its own line.
    QToolTip::showText(at, title + u'\n' + MessageBoxHintText(AText), window, {}, 4000);
}

int TGlobal::PromptSaveOnExit(const QString &AMessage)
{
    QMessageBox box(QMessageBox::Warning, QStringLiteral("Внимание"), AMessage, QMessageBox::NoButton,
                    QApplication::activeWindow());
    box.setTextFormat(Qt::PlainText);
    StyleMessageBox(box);
    QPushButton *save = box.addButton(QStringLiteral("Сохранить"), QMessageBox::YesRole);
    QPushButton *dontSave = box.addButton(QStringLiteral("Не сохранять"), QMessageBox::NoRole);
    QPushButton *cancel = box.addButton(QStringLiteral("Отмена"), QMessageBox::RejectRole);
    box.setDefaultButton(save);
    box.setEscapeButton(cancel);
    box.exec();
    if (box.clickedButton() == save)
        return mrYes;
    if (box.clickedButton() == dontSave)
        return mrNo;
    return mrCancel;
}
