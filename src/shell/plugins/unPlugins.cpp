#include "unPlugins.h"

#include "TellomarPlugin.h"

#include "base/cuExceptions.h"
#include "base/cuLog.h"
#include "controls/widgets/baPlatform.h"
#include "unPluginApi.h"
#include "unPluginTlmObjects.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <memory>

#include <dlfcn.h>

namespace {

QString PluginMessage(const char *AText)
{
    return QString::fromUtf8(AText);
}

} // namespace

// ---------------------------------------------------------------- commands

TPlugin *TPluginItem::Plugin() const
{
    return dynamic_cast<TPlugin *>(Owner());
}

QString TPluginCommand::GetCaption()
{
    const TlmCommands *commands = Commands();
    if (!commands || !commands->GetCaption)
        return QString();
    const char *caption = commands->GetCaption(Plugin()->MainObject()->Self, FCommandIndex);
    return caption ? QString::fromUtf8(caption) : QString();
}

void TPluginCommand::Execute()
{
    LogInfo(QStringLiteral("Plugin.Execute ") + Plugin()->ShortFileName());
    const TlmCommands *commands = Commands();
    if (!commands || !commands->Execute)
        return;
    const char *failure =
        commands->Execute(Plugin()->MainObject()->Self, FCommandIndex, PluginAppHandle());
    const QString message = failure ? PluginMessage(failure) : QString();
    EndPluginTransactions();
    if (failure)
        throw Exception(message);
}

const TlmCommands *TPluginAppCommand::Commands() const
{
    const TlmPlugin *main = Plugin() ? Plugin()->MainObject() : nullptr;
    return main ? main->AppCommands : nullptr;
}

const TlmCommands *TPluginDataBaseCommand::Commands() const
{
    const TlmPlugin *main = Plugin() ? Plugin()->MainObject() : nullptr;
    return main ? main->DataBaseCommands : nullptr;
}

// ---------------------------------------------------------------- plug-in

TPlugin::TPlugin(const QString &AFileName) : FFileName(AFileName)
{
    LogInfo(QStringLiteral("Plugin.Create ") + ShortFileName());
}

TPlugin::~TPlugin()
{
    if (IsLoaded())
        Unload();
    ClearSub();
}

QString TPlugin::ShortFileName() const
{
    return QFileInfo(FFileName).fileName();
}

void TPlugin::LoadLibrary()
{
    LogInfo(QStringLiteral("Plugin.Load ") + ShortFileName());
    FHandle = dlopen(QFile::encodeName(FFileName).constData(), RTLD_NOW | RTLD_LOCAL);
    if (!FHandle) {
        const char *error = dlerror();
        throw Exception(QStringLiteral("Не удалось загрузить плагин \"%1\".\n%2")
                            .arg(ShortFileName(), error ? PluginMessage(error) : QString()));
    }
}

void TPlugin::Init()
{
    FInit = reinterpret_cast<TInit>(dlsym(FHandle, "Init"));
    FDone = reinterpret_cast<TDone>(dlsym(FHandle, "Done"));
    if (!FInit)
        throw Exception(QStringLiteral("В плагине не обнаружена функция Init"));
    const TlmPlugin *main = nullptr;
    if (const char *failure = FInit(PluginApi(), &main))
        throw Exception(PluginMessage(failure));
    if (!main)
        return;
    if (main->AbiVersion != TLM_PLUGIN_ABI_VERSION) {
        if (main->Release)
            main->Release(main->Self);
        throw Exception(QStringLiteral("Плагин \"%1\" собран для другой версии программы: "
                                       "версия его интерфейса %2, нужна %3.")
                            .arg(ShortFileName())
                            .arg(main->AbiVersion)
                            .arg(TLM_PLUGIN_ABI_VERSION));
    }
    FMainObject = main;
    AddCommands(main->AppCommands, false);
    AddCommands(main->DataBaseCommands, true);
}

void TPlugin::AddCommands(const TlmCommands *ACommands, bool ADataBase)
{
    if (!ACommands || !ACommands->GetCount)
        return;
    const int count = ACommands->GetCount(FMainObject->Self);
    for (int i = 0; i < count; ++i) {
        TPluginCommand *command = ADataBase ? static_cast<TPluginCommand *>(new TPluginDataBaseCommand(i))
                                            : new TPluginAppCommand(i);
        command->SetOwner(this);
    }
}

void TPlugin::Unload()
{
    LogInfo(QStringLiteral("Plugin.Unload ") + ShortFileName());
    if (!FHandle)
        return;
    try {
        ClearSub();
        const TlmPlugin *main = FMainObject;
        FMainObject = nullptr;
        if (main && main->Release)
            main->Release(main->Self);
        if (FDone)
            if (const char *failure = FDone())
                throw Exception(PluginMessage(failure));
    } catch (...) {
        ApplicationHandleException();
    }
    dlclose(FHandle);
    FHandle = nullptr;
    FInit = nullptr;
    FDone = nullptr;
}

// ---------------------------------------------------------------- host

TPlugins::~TPlugins()
{
    if (FLoaded)
        UnloadPlugins();
    ClearSub();
}

void TPlugins::LoadPlugins(const QString &APath)
{
    LogInfo(QStringLiteral("LoadPlugins"));
    FLoaded = true;
    QStringList files;
    const QDir folder(APath);
    if (folder.exists())
        for (const QFileInfo &file : folder.entryInfoList(QDir::Files | QDir::Hidden))
            if (file.fileName().endsWith(QLatin1String(".so"), Qt::CaseInsensitive))
                files.append(file.absoluteFilePath());
    std::stable_sort(files.begin(), files.end(), [](const QString &A, const QString &B) {
        return A.compare(B, Qt::CaseInsensitive) < 0;
    });
    for (const QString &file : files)
        LoadPlugin(file);
}

void TPlugins::LoadPlugin(const QString &AFileName)
{
    auto plugin = std::make_unique<TPlugin>(AFileName);
    try {
        plugin->LoadLibrary();
    } catch (const std::exception &E) {
        LogException(E);
        plugin.reset();
        ApplicationHandleException();
        return;
    }
    TPlugin *kept = plugin.release();
    kept->SetOwner(this);
    try {
        kept->Init();
    } catch (...) {
        // Kept without commands: its Done still runs when it is unloaded.
        ApplicationHandleException();
    }
}

void TPlugins::UnloadPlugins()
{
    LogInfo(QStringLiteral("UnloadPlugins"));
    FLoaded = false;
    while (auto *plugin = static_cast<TPlugin *>(LastSub())) {
        try {
            plugin->Unload();
        } catch (const std::exception &E) {
            LogException(E);
            ApplicationHandleException();
        }
        delete plugin;
    }
}

TPlugins &Plugins()
{
    static TPlugins plugins;
    return plugins;
}
