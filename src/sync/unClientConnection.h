#pragma once
// The connection of an account to the customer's own store, as kept in the
// account's "State.ini" (section "Settings"): which kind of store
// ("ClientConnectionIsFolder": 0 FTP, 1 a shared folder, 2 ETP, 3
// Yandex.Disk, 4 the command scripts on a web server) and the five groups of
// settings, read and written by the workers' own readers and writers. Also
// the connection test the settings dialog runs on a worker made from them.
//
//   TClientConnectionSettings settings;
//   ReadClientConnectionSettings(settings, account.IniFile());
//   auto worker = MakeClientConnectionWorker(settings);
//   const TStoreConnectionCounts counts = TestStoreConnection(*worker);
#include "sync/workers/unETPServerWorker.h"
#include "sync/workers/unFTPServerWorker.h"
#include "sync/workers/unFolderServerWorker.h"
#include "sync/workers/unHTTPServerWorker.h"
#include "sync/workers/unYandexDiskServerWorker.h"

#include "base/values/cuMoneyText.h"

#include <memory>

class TIniFile;

enum TClientConnectionKind : int {
    cckFTP = 0,
    cckFolder = 1,
    cckETP = 2,
    cckYandexDisk = 3,
    cckHTTP = 4,
};

// The FTP port of a store when the host names none.
constexpr int FTPDefaultPort = 21;

struct TClientConnectionSettings {
    TClientConnectionKind Kind = cckFTP;
    TETPConnectionParams ETP;
    TFTPConnectionParams FTP;
    TYandexDiskConnectionParams YandexDisk;
    TFolderServerConnectionParams Folder;
    THTTPConnectionParams HTTP; // group prefix "ClientConnectionHTTP"
};

// The kind (any other stored value reads as FTP) and every group.
void ReadClientConnectionSettings(TClientConnectionSettings &ASettings, const TIniFile &AIniFile);
// The kind and all five groups, whatever the kind, so that another kind's
// values are kept.
void WriteClientConnectionSettings(const TClientConnectionSettings &ASettings,
                                   TIniFile &AIniFile);
// A worker of the settings' kind.
std::unique_ptr<TServerWorker> MakeClientConnectionWorker(const TClientConnectionSettings &ASettings);
// Whether the settings of their kind name a store: ETP a server and an
// account, FTP a server and an account, Yandex.Disk a token, a folder its
// path, the scripts their address and the store's folder. ATrimmed: texts of
// blanks only count as empty.
bool ClientConnectionFilled(const TClientConnectionSettings &ASettings, bool ATrimmed);

// The FTP host as the worker takes it: "host", or "host:port" for another
// port than 21. A host that already names a port keeps it.
QString FTPHostWithPort(const QString &AHost, int APort);
// The reverse: the host without a trailing ":port", and the port (21 when
// none is named).
void SplitFTPHost(const QString &AHostText, QString &AHost, int &APort);

// The check interval of the synchronisation as shown and used: 5 ... 60 s.
int ClampServerSyncInterval(int ASeconds);

// The noun the store's file counts are shown with.
constexpr TLocalizedNoun StoreFileNoun{u"file", u"files", u"файл", u"файла", u"файлов"};

struct TStoreConnectionCounts {
    int DataFiles = 0;
    int TransactionFiles = 0;
    // The store already holds a database (data or transaction files).
    bool HoldsDataBase() const { return DataFiles > 0 || TransactionFiles > 0; }
};
// Connects, stores and deletes "TestConnection.tmp" (one byte, no checksum)
// in the current folder, and counts "*.dax" and "*.ts" there, telling each
// step in the progress window's status; the worker's failures pass on.
TStoreConnectionCounts TestStoreConnection(TServerWorker &AWorker);
// "В указанном хранилище есть 3 файла данных и 1 234 файла транзакций":
// the counts with their nouns (PluralCountText).
QString StoreConnectionReport(const TStoreConnectionCounts &ACounts);
