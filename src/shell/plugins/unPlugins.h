#pragma once
// The plug-in host. Plug-ins are shared libraries ("*.so") in the work
// folder's "Plugins" folder, with the C interface of include/TellomarPlugin.h.
// The main window loads them once, at the first opening of its main menu,
// puts one menu item per command into that menu and unloads them when it is
// destroyed. The host is an owner tree: the plug-ins in load order, each with
// its commands.
#include "base/knots/cuNode.h"

#include <QString>

#include "base/process/cuExceptions.h"

struct TlmPlugin;
struct TlmCommands;
class TPlugin;

// A plug-in file that is not loaded because someone other than the user (or
// root) could have put or changed it.
class EPluginRefused : public Exception
{
public:
    using Exception::Exception;
    QString ClassName() const override { return QStringLiteral("EPluginRefused"); }
};

class TPluginItem : public TNode
{
public:
    TPlugin *Plugin() const;
};

class TPluginCommand : public TPluginItem
{
public:
    explicit TPluginCommand(int ACommandIndex) : FCommandIndex(ACommandIndex) {}

    // 0-based within its list of commands.
    int CommandIndex() const { return FCommandIndex; }
    // The plug-in's caption of the command; empty when the plug-in's object
    // offers no such list.
    virtual QString GetCaption();
    QString Caption() { return GetCaption(); }
    // Logs "Plugin.Execute " + the file name and runs the command with the
    // application object; a failure the plug-in reports is raised. A
    // transaction the command left open is ended.
    virtual void Execute();
    // A command that needs an open database.
    virtual bool IsDataBaseCommand() const = 0;

protected:
    // The list the command belongs to, nullptr when the object has none.
    virtual const TlmCommands *Commands() const = 0;

private:
    int FCommandIndex;
};

class TPluginAppCommand : public TPluginCommand
{
public:
    using TPluginCommand::TPluginCommand;
    bool IsDataBaseCommand() const override { return false; }

protected:
    const TlmCommands *Commands() const override;
};

class TPluginDataBaseCommand : public TPluginCommand
{
public:
    using TPluginCommand::TPluginCommand;
    bool IsDataBaseCommand() const override { return true; }

protected:
    const TlmCommands *Commands() const override;
};

class TPlugin : public TNode
{
public:
    // Logs "Plugin.Create " + the file name without folder.
    explicit TPlugin(const QString &AFileName);
    // Unloads a plug-in still loaded.
    ~TPlugin() override;

    const QString &FileName() const { return FFileName; }
    QString ShortFileName() const;
    bool IsLoaded() const { return FHandle != nullptr; }
    bool HasInit() const { return FInit != nullptr; }
    bool HasDone() const { return FDone != nullptr; }
    // The main object, nullptr when Init gave none or failed.
    const TlmPlugin *MainObject() const { return FMainObject; }
    int CommandCount() const { return int(SubCount()); }
    TPluginCommand *Commands(int AIndex) const
    {
        return static_cast<TPluginCommand *>(GetSub(AIndex));
    }

    // Logs "Plugin.Load " + the name and loads the library; raises when that
    // fails. Only a regular file (not a link) of the user or root that no
    // one else can write is loaded (EPluginRefused otherwise, logged with
    // the reason), and only a complete shared object of this machine (the
    // load fails otherwise, before the loader maps it).
    void LoadLibrary();
    // Looks up "Init" and "Done"; raises "В плагине не обнаружена функция
    // Init" without the first; otherwise runs it (a failure it reports is
    // raised) and makes the commands of the main object. A list of more
    // than MaxCommandCount commands (or a negative count) is logged and
    // given no commands.
    void Init();
    static constexpr int MaxCommandCount = 1000;
    // Logs "Plugin.Unload " + the name; then frees the commands, releases the
    // main object, runs "Done" and frees the library. A failure is shown
    // through the application's exception handler.
    void Unload();

private:
    void AddCommands(const TlmCommands *ACommands, bool ADataBase);

    QString FFileName;
    void *FHandle = nullptr;
    using TInit = const char *(*)(const struct TlmApi *, const TlmPlugin **);
    using TDone = const char *(*)();
    TInit FInit = nullptr;
    TDone FDone = nullptr;
    const TlmPlugin *FMainObject = nullptr;
};

class TPlugins : public TNode
{
public:
    ~TPlugins() override;

    // A load has been done and not undone.
    bool Loaded() const { return FLoaded; }
    int PluginCount() const { return int(SubCount()); }
    TPlugin *Plugins(int AIndex) const { return static_cast<TPlugin *>(GetSub(AIndex)); }

    // Logs "LoadPlugins", marks the host loaded (also for a missing or empty
    // folder) and loads every "*.so" of the folder (the extension in any
    // letter case) in the order of the names compared without regard to case.
    // A folder others could change (a link, not the user's or root's,
    // writable by others, or inside a folder where others could replace it)
    // is logged with the reason and nothing in it is loaded; a plug-in file
    // refused by LoadLibrary is logged and left out.
    // A library that does not load is shown and dropped; one whose Init is
    // missing or fails is shown and kept without commands.
    void LoadPlugins(const QString &APath);
    // Logs "UnloadPlugins"; unloads and frees the plug-ins, the last loaded
    // first.
    void UnloadPlugins();

private:
    void LoadPlugin(const QString &AFileName);

    bool FLoaded = false;
};

// The host of the run, made on first use.
TPlugins &Plugins();
