#pragma once
// Pictures from a scanner through SANE, loaded at run time (libsane.so.1): a
// machine without SANE only loses the scan commands' work, not the program.
// What the files panel needs of it is the list of sources, the source picked,
// and one picture per scan.
//
//   TScanner &scanner = Scanner();
//   scanner.Load();                       // raises "Не удается подключиться…"
//   const QStringList sources = scanner.Sources();
//   QImage picture = scanner.Scan(sources.first());
#include <QImage>
#include <QString>
#include <QStringList>

class TScanner
{
public:
    TScanner();
    ~TScanner();
    TScanner(const TScanner &) = delete;
    TScanner &operator=(const TScanner &) = delete;

    // Loads the library and starts SANE; raises "Не удается подключиться к
    // драйверу сканера" when that fails.
    void Load();
    bool Loaded() const { return FInit; }
    // The devices' names ("test:0"), each with its vendor and model after a
    // tab when they are known.
    QStringList Sources();
    // The source chosen last (kept for the run).
    const QString &SelectedSource() const { return FSelected; }
    void SetSelectedSource(const QString &AValue) { FSelected = AValue; }
    // One page of the source (its name before any tab); an empty picture
    // when the scan was cancelled. Raises with SANE's status text.
    QImage Scan(const QString &ASource);

private:
    struct TApi;
    TApi *FApi = nullptr;
    void *FLibrary = nullptr;
    bool FInit = false;
    QString FSelected;
};

// The scanner of the run (made on first use, ended with the program).
TScanner &Scanner();
