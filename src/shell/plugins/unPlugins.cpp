/*
 * Finds the plug-in libraries of one folder, loads them and runs their commands. LoadPlugins
 * checks the folder, sorts its libraries and passes each to LoadPlugin, where LoadLibrary checks
 * the file and maps it and Init fetches the main object and makes the commands. The checks return
 * the reason for a refusal as text, an empty text meaning that the file or folder passes. Commands
 * keep only an index and reach the plug-in through their owner, so they work only while its main
 * object is set. Unloading goes the other way: commands, main object, Done, library.
 */
#include "unPlugins.h"

#include "TellomarPlugin.h"

#include "base/process/cuExceptions.h"
#include "base/process/cuLog.h"
#include "controls/widgets/baPlatform.h"
#include "unPluginApi.h"
#include "unPluginTlmObjects.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <vector>

#include <dlfcn.h>
#include <elf.h>
#include <fcntl.h>
#include <link.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QString PluginMessage(const char *AText)
{
    return QString::fromUtf8(AText);
}

QString PluginsErrnoText(int AError)
{
    return QString::fromLocal8Bit(std::strerror(AError));
}

// Whose files and folders may hold code this program runs: the user's own
// and the system's.
bool PluginsTrustedOwner(uid_t AOwner)
{
    return AOwner == ::geteuid() || AOwner == 0;
}

// Why nobody but the user (or root) can replace what lies in the folder,
// empty when that holds: the folder is owned by the user or root and no one
// else can write to it, and every folder above it is the user's or root's
// and either closed to others' writing or sticky (others cannot move what
// is in it). The Plugins folder itself must not be a link.
QString PluginsFolderRefusal(const QString &APath)
{
    struct stat st {};
    // The path is cleaned first because with a trailing slash lstat would follow a link and report
    // its target.
    const QByteArray path = QFile::encodeName(QDir::cleanPath(APath));
    if (::lstat(path.constData(), &st) != 0)
        return PluginsErrnoText(errno);
    if (S_ISLNK(st.st_mode))
        return QStringLiteral("the folder is a symbolic link");
    if (!S_ISDIR(st.st_mode))
        return QStringLiteral("not a folder");
    if (!PluginsTrustedOwner(st.st_uid))
        return QStringLiteral("the folder belongs to user %1").arg(st.st_uid);
    // The sticky bit does not help here, unlike for the folders above, since others could still
    // add files: mode 1777 is refused for this folder but passes for a parent. The mode is shown
    // as four octal digits, such as 0775.
    if (st.st_mode & (S_IWGRP | S_IWOTH))
        return QStringLiteral("others can write to the folder (mode %1)")
            .arg(st.st_mode & 07777, 4, 8, QLatin1Char('0'));
    const QString above = QFileInfo(QDir::cleanPath(APath)).absolutePath();
    // Links among the parents are resolved once, so the loop climbs the real folders.
    const QString canonical = QFileInfo(above).canonicalFilePath();
    if (canonical.isEmpty())
        return QStringLiteral("the folder above cannot be found");
    for (QString folder = canonical;;) {
        if (::stat(QFile::encodeName(folder).constData(), &st) != 0)
            return folder + QStringLiteral(": ") + PluginsErrnoText(errno);
        if (!PluginsTrustedOwner(st.st_uid))
            return folder + QStringLiteral(" belongs to user %1").arg(st.st_uid);
        if ((st.st_mode & (S_IWGRP | S_IWOTH)) && !(st.st_mode & S_ISVTX))
            return folder + QStringLiteral(" can be written by others (mode %1)")
                                .arg(st.st_mode & 07777, 4, 8, QLatin1Char('0'));
        // The root is itself checked before the loop ends. Its path() is "/" again, so without
        // this break the loop would not end.
        if (folder == QLatin1String("/"))
            break;
        folder = QFileInfo(folder).path();
    }
    return QString();
}

// Why the file is no plug-in the user may run, empty when it may be: a
// regular file (not a link) of the user or root that no one else can write.
QString PluginsFileRefusal(const struct stat &AStat)
{
    if (!S_ISREG(AStat.st_mode))
        return QStringLiteral("not a regular file");
    if (!PluginsTrustedOwner(AStat.st_uid))
        return QStringLiteral("the file belongs to user %1").arg(AStat.st_uid);
    if (AStat.st_mode & (S_IWGRP | S_IWOTH))
        return QStringLiteral("others can write to the file (mode %1)")
            .arg(AStat.st_mode & 07777, 4, 8, QLatin1Char('0'));
    return QString();
}

// The machine this program runs on, as its own ELF header names it.
Elf64_Half PluginsOwnMachine()
{
    // Read once and kept for the run. A failed open leaves the zeroed header, which is EM_NONE,
    // and a short read is set back to it; PluginsElfRefusal then skips the machine comparison
    // instead of refusing every plug-in.
    static const Elf64_Half machine = [] {
        ElfW(Ehdr) header {};
        const int fd = ::open("/proc/self/exe", O_RDONLY | O_CLOEXEC);
        if (fd >= 0) {
            if (::pread(fd, &header, sizeof header, 0) != ssize_t(sizeof header))
                header.e_machine = EM_NONE;
            ::close(fd);
        }
        return Elf64_Half(header.e_machine);
    }();
    return machine;
}

bool PluginsWithin(ElfW(Off) AOffset, quint64 ASize, qint64 AFileSize)
{
    // Subtracts rather than adding offset and size, because a sum of two values taken from the
    // file could wrap round. With a file of 1000 bytes, offset 900 and size 200, the second test
    // compares 200 with 100 and fails. AFileSize must not be negative.
    return AOffset <= quint64(AFileSize) && ASize <= quint64(AFileSize) - AOffset;
}

// Why the file is no complete shared object of this machine, empty when it
// is one: a loader mapping a file cut short touches pages beyond its end
// and the program dies of SIGBUS.
QString PluginsElfRefusal(int AFd, qint64 ASize)
{
    ElfW(Ehdr) header {};
    if (ASize < qint64(sizeof header) ||
        ::pread(AFd, &header, sizeof header, 0) != ssize_t(sizeof header) ||
        std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0)
        return QStringLiteral("not an ELF file");
    // The byte order of this program: the first byte of a 16-bit 1 is 1 on a little-endian machine
    // and 0 on a big-endian one.
    static const unsigned char ownData = [] {
        const quint16 probe = 1;
        return *reinterpret_cast<const unsigned char *>(&probe) == 1 ? ELFDATA2LSB : ELFDATA2MSB;
    }();
    if (header.e_ident[EI_CLASS] != (sizeof(void *) == 8 ? ELFCLASS64 : ELFCLASS32) ||
        header.e_ident[EI_DATA] != ownData ||
        (PluginsOwnMachine() != EM_NONE && header.e_machine != PluginsOwnMachine()))
        return QStringLiteral("built for another machine");
    if (header.e_type != ET_DYN)
        return QStringLiteral("not a shared library");
    // The entry size must match because the table is read below straight into an array of Phdr. In
    // a 64-bit file, 9 entries of 56 bytes at offset 64 need at least 568 bytes.
    if (header.e_phentsize != sizeof(ElfW(Phdr)) || header.e_phnum == 0 ||
        !PluginsWithin(header.e_phoff, quint64(header.e_phnum) * sizeof(ElfW(Phdr)), ASize))
        return QStringLiteral("the file is cut short");
    // The section table usually lies at the end of a library, so this finds a cut that left the
    // segments whole. An offset of 0 means that there is no such table.
    if (header.e_shoff != 0 &&
        !PluginsWithin(header.e_shoff, quint64(header.e_shnum) * header.e_shentsize, ASize))
        return QStringLiteral("the file is cut short");
    std::vector<ElfW(Phdr)> segments(header.e_phnum);
    const ssize_t bytes = ssize_t(segments.size() * sizeof(ElfW(Phdr)));
    if (::pread(AFd, segments.data(), size_t(bytes), off_t(header.e_phoff)) != bytes)
        return QStringLiteral("the file is cut short");
    // The size in the file is tested, not the size in memory, which may rightly be larger: the
    // rest is zero-filled data that takes no bytes in the file.
    for (const ElfW(Phdr) &segment : segments)
        if ((segment.p_type == PT_LOAD || segment.p_type == PT_DYNAMIC) &&
            !PluginsWithin(segment.p_offset, segment.p_filesz, ASize))
            return QStringLiteral("the file is cut short");
    return QString();
}

// Why the plug-in file must not be loaded, empty when it may.
QString PluginsLoadRefusal(const QString &AFileName, bool &AShow)
{
    // Stays false for refusals over the kind, owner or mode of the file, which LoadLibrary only
    // logs; it becomes true only when the ELF check fails.
    AShow = false;
    // O_NOFOLLOW makes a link fail with ELOOP, and O_NONBLOCK keeps the open from waiting for a
    // writer when the name is a pipe. The later checks read through this one descriptor, so they
    // all concern the same file.
    const int fd = ::open(QFile::encodeName(AFileName).constData(),
                          O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return errno == ELOOP ? QStringLiteral("the file is a symbolic link")
                              : PluginsErrnoText(errno);
    struct stat st {};
    QString refusal = ::fstat(fd, &st) == 0 ? PluginsFileRefusal(st) : PluginsErrnoText(errno);
    if (refusal.isEmpty()) {
        // A broken library is the user's to know of, as a failing load is.
        refusal = PluginsElfRefusal(fd, qint64(st.st_size));
        AShow = !refusal.isEmpty();
    }
    ::close(fd);
    return refusal;
}

} // namespace

// ---------------------------------------------------------------- commands

TPlugin *TPluginItem::Plugin() const
{
    // Gives nullptr when the item has no owner or the owner is not a plug-in; the Commands methods
    // rely on this.
    return dynamic_cast<TPlugin *>(Owner());
}

QString TPluginCommand::GetCaption()
{
    const TlmCommands *commands = Commands();
    if (!commands || !commands->GetCaption)
        return QString();
    // Plugin() and MainObject() need no test here, because Commands() gives a list only when both
    // are there.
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
    // The plug-in's text is copied before anything else runs, so the message does not depend on
    // how long the plug-in keeps its buffer.
    const QString message = failure ? PluginMessage(failure) : QString();
    // Runs before the throw, so that transactions are closed after a failed command as well as
    // after a successful one.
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
    // Unload already frees the commands of a loaded plug-in; this covers one that has no library.
    ClearSub();
}

QString TPlugin::ShortFileName() const
{
    return QFileInfo(FFileName).fileName();
}

void TPlugin::LoadLibrary()
{
    LogInfo(QStringLiteral("Plugin.Load ") + ShortFileName());
    bool show = false;
    const QString refusal = PluginsLoadRefusal(FFileName, show);
    if (!refusal.isEmpty()) {
        LogWarning(QStringLiteral("Plugin.Refused ") + ShortFileName() + QStringLiteral(": ") +
                   refusal);
        // The exception type tells LoadPlugin what to do: EPluginRefused ends quietly after the
        // log entry, while a plain Exception is shown to the user.
        if (!show)
            throw EPluginRefused(refusal);
        throw Exception(QStringLiteral("Не удалось загрузить плагин \"%1\".\n%2")
                            .arg(ShortFileName(), refusal));
    }
    // RTLD_NOW makes unresolved symbols fail here and not in the middle of a later call.
    // RTLD_LOCAL keeps the plug-in's symbols from being used to resolve those of libraries loaded
    // afterwards.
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
    // Looked up before the test for Init, so that Unload can run Done even when Init is missing or
    // fails.
    FDone = reinterpret_cast<TDone>(dlsym(FHandle, "Done"));
    if (!FInit)
        throw Exception(QStringLiteral("В плагине не обнаружена функция Init"));
    const TlmPlugin *main = nullptr;
    if (const char *failure = FInit(PluginApi(), &main))
        throw Exception(PluginMessage(failure));
    // Init may succeed without giving an object; the plug-in then stays loaded with no commands.
    if (!main)
        return;
    // Checked before the object's command lists are used. On a mismatch the object is released at
    // once and FMainObject stays null, so Unload does not release it again.
    if (main->AbiVersion != TLM_PLUGIN_ABI_VERSION) {
        if (main->Release)
            main->Release(main->Self);
        throw Exception(QStringLiteral("Плагин \"%1\" собран для другой версии программы: "
                                       "версия его интерфейса %2, нужна %3.")
                            .arg(ShortFileName(), QString::number(main->AbiVersion),
                                 QString::number(TLM_PLUGIN_ABI_VERSION)));
    }
    // Must be set before AddCommands, which passes its Self to the plug-in.
    FMainObject = main;
    AddCommands(main->AppCommands, false);
    AddCommands(main->DataBaseCommands, true);
}

void TPlugin::AddCommands(const TlmCommands *ACommands, bool ADataBase)
{
    if (!ACommands || !ACommands->GetCount)
        return;
    const int count = ACommands->GetCount(FMainObject->Self);
    // A count of 1000 is accepted; 1001 and -1 are refused. Only this list is dropped, the other
    // one is still read.
    if (count < 0 || count > MaxCommandCount) {
        LogWarning(QStringLiteral("Plugin.CommandCountRefused ") + ShortFileName() + u' ' +
                   QString::number(count));
        return;
    }
    // Indexes start at 0 in each list, so a command's place in the plug-in and its CommandIndex
    // differ: after two application commands, the first database command has index 0 again.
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
    // The order matters: Release and Done are code of the library and must run before dlclose. An
    // exception from either is shown and the library is still closed; one from Release skips Done.
    try {
        ClearSub();
        const TlmPlugin *main = FMainObject;
        // Cleared before Release, so that MainObject() no longer hands out the object while it is
        // being freed.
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
    // Set before the checks, so Loaded() is true even when the folder is missing or refused.
    FLoaded = true;
    QStringList files;
    const QDir folder(APath);
    struct stat st {};
    // A missing folder is an ordinary case and ends without a warning, unlike a refused one.
    if (::lstat(QFile::encodeName(QDir::cleanPath(APath)).constData(), &st) != 0)
        return;
    // Code in a folder others can change would run as this user.
    if (const QString refusal = PluginsFolderRefusal(APath); !refusal.isEmpty()) {
        LogWarning(QStringLiteral("Plugins.Refused ") + APath + QStringLiteral(": ") + refusal);
        return;
    }
    if (folder.exists())
        for (const QFileInfo &file : folder.entryInfoList(QDir::Files | QDir::Hidden))
            if (file.fileName().endsWith(QLatin1String(".so"), Qt::CaseInsensitive))
                files.append(file.absoluteFilePath());
    // The files share one folder, so comparing full paths orders them by name: "b.so" and "A.so"
    // load as "A.so", "b.so". Names that differ only in case keep their order from the listing.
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
    } catch (const EPluginRefused &) {
        return; // logged with its reason, never run
    } catch (const std::exception &E) {
        LogException(E);
        plugin.reset();
        ApplicationHandleException();
        return;
    }
    // From here the host owns the plug-in, so a failing Init does not free it and UnloadPlugins
    // will reach it.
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
    // Takes the last plug-in anew each time; the loop ends because a deleted plug-in leaves its
    // owner.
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
    // Destroyed at program exit, when the destructor unloads whatever is still loaded.
    static TPlugins plugins;
    return plugins;
}
