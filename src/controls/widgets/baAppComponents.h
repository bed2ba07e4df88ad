#pragma once
// Two non-visual components the application uses everywhere: the file dialog
// with its collection of file filters, and the program's command line, from
// which the start-up takes keys and name=value parameters one by one.
#include <QFlags>
#include <QList>
#include <QString>
#include <QStringList>

class QWidget;

class TFileFilter
{
public:
    QString FileExt = QStringLiteral("txt"); // without the dot
    QString Text;                            // the title; empty: the upper-case extension
    bool UseForOpen = true;
    bool UseForSave = true;

    void Assign(const TFileFilter &ASource) { *this = ASource; }
    // The title followed by " (*." + the lower-case extension + ")"; for an
    // empty extension the item's default name.
    QString GetDisplayName() const;
    // Text, or the extension upper-cased when Text is empty.
    QString Title() const;
};

class TFileFilters
{
public:
    int Count() const { return int(FItems.size()); }
    TFileFilter &Items(int AIndex) { return FItems[AIndex]; }
    const TFileFilter &Items(int AIndex) const { return FItems[AIndex]; }
    TFileFilter &Add();
    TFileFilter &AddFilter(const QString &AFileExt, const QString &AText);
    void Clear() { FItems.clear(); }

    // The filter text of the file dialogs: "title (*.a, *.b)|*.a;*.b|…", with
    // "All Files (*.*)|*.*" before or after; the first extension of each entry
    // (an empty line for the all-files entry) goes to ADefaultExtensions.
    QString GetFilterString(bool AOpenDialog, bool AMergeFilters, bool AAllFilesBefore,
                            bool AAllFilesAfter, QStringList *ADefaultExtensions = nullptr) const;

private:
    QList<TFileFilter> FItems;
};

// A filter text of the form above as name filters of Qt's file dialog.
QStringList FilterStringToNameFilters(const QString &AFilter);

enum TOpenSaveOption {
    osoOpenNoAllFiles = 0x1,     // no all-files entry in open dialogs
    osoSaveNoAllFiles = 0x2,     // none in save dialogs
    osoNoMergeOpenFilters = 0x4, // open filters of the same title stay apart
    osoDefaultFilterAll = 0x8,   // in open dialogs the all-files entry comes first
};
Q_DECLARE_FLAGS(TOpenSaveOptions, TOpenSaveOption)
Q_DECLARE_OPERATORS_FOR_FLAGS(TOpenSaveOptions)

class TOpenSaveDialog
{
public:
    explicit TOpenSaveDialog(QWidget *AParent = nullptr) : FParent(AParent) {}

    QString Title;
    TOpenSaveOptions Options;
    TFileFilters FileFilters;
    QString FileName;  // the initial name, and the chosen one after OK
    QStringList Files; // the chosen names of ExecuteOpenMultiple

    // The filter text and default extension each dialog uses.
    QString OpenFilter() const;
    QString SaveFilter(QString *ADefaultExtension) const;

    bool ExecuteOpen();
    bool ExecuteOpenMultiple();
    bool ExecuteSave();

private:
    QWidget *FParent;
};

// The program's parameters (without the program name). Keys and parameters
// are consumed when extracted; names compare ignoring case.
class TCommandLine
{
public:
    // The parameters of the running program.
    TCommandLine();
    explicit TCommandLine(const QStringList &AParams) : FItems(AParams) {}

    // Splits a command line by the platform rule: blanks and tabs separate,
    // double quotes group blanks and are dropped.
    static QStringList SplitCommandLine(const QString &ACommandLine);
    // The program and its parameters as one line (parameters with blanks in
    // double quotes), for the log.
    static QString Text();

    int Count() const { return int(FItems.size()); }
    const QString &Items(int AIndex) const { return FItems[AIndex]; }
    void Delete(int AIndex) { FItems.removeAt(AIndex); }

    // Parameters matching a file mask ("*.tlm"); AFileNameIndex skips matches.
    bool GetFileName(const QString &AMask, QString &AFileName, int AFileNameIndex = 0);
    bool ExtractFileName(const QString &AMask, QString &AFileName, int AFileNameIndex = 0);
    bool RemoveFileName(const QString &AMask, int AFileNameIndex = 0);
    // Keys: a parameter equal to AKeyName.
    bool GetKey(const QString &AKeyName);
    bool ExtractKey(const QString &AKeyName);
    bool RemoveKey(const QString &AKeyName);
    // name=value parameters; AParamValue is untouched when there is none.
    bool GetParam(const QString &AParamName, QString &AParamValue);
    bool ExtractParam(const QString &AParamName, QString &AParamValue);
    bool RemoveParam(const QString &AParamName);

private:
    enum class TMatch { Mask, Exact, NameValue };
    enum class TAction { Get, Remove, Extract };
    bool Search(TMatch AMatch, TAction AAction, const QString &AName, int ASkip, QString *AValue);

    QStringList FItems;
};
