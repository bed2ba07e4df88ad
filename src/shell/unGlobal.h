#pragma once
// The global data module: created first at start and alive for the whole run.
// It decides the work, databases and logs folders and the log file name, opens
// the program-wide settings file, configures the run's global objects (the
// network-corrected clock, the application session and the display settings)
// and runs the clock-correction timer. The shared image lists, cell styles,
// stylers and painters of the forms join it with the control toolkit; the
// account list and the user session with their own units.
#include "base/files/cuIniFile.h"
#include "controls/widgets/baAppComponents.h"
#include "controls/paint/baCanvas.h"
#include "controls/images/umLayerImages.h"

#include <QHash>
#include <QIcon>
#include <QList>
#include <QPair>
#include <QString>
#include <QTimer>

#include <array>
#include <memory>

class QLabel;
class QLineEdit;
class QWidget;
class TImageList;
class TPushStyler;
class TStaticStyler;
class TStyledPainter;
class TStyler;

// A cell style of the grids: background, text colour and font.
struct TCellStyle {
    TColor Color = clWindow;
    TColor TextColor = clWindowText;
    TFont Font;
};
class TDataBaseAccounts;
class TUserSession;

// The product's name (title, settings file, work folder) and version.
extern const QString ProductName;
extern const QString ProductVersion;

class TGlobal
{
public:
    // The start-up of the data module (the order of its steps matters): the
    // command line's "WorkPath", "LogsPath", "CloseOnFinish" and "Silent" are
    // taken out of ACommandLine. Raises EFileError when a folder cannot be made.
    explicit TGlobal(const TCommandLine &ACommandLine);
    // Writes "MachineUniqueID", "Inaccuracy" and the display settings back.
    ~TGlobal();
    TGlobal(const TGlobal &) = delete;
    TGlobal &operator=(const TGlobal &) = delete;

    // Folders with a trailing "/".
    const QString &WorkPath() const { return FWorkPath; }
    const QString &DataBasesPath() const { return FDataBasesPath; }
    const QString &LogsPath() const { return FLogsPath; }
    // The run's log: logs folder + start time "yyyymmdd_hhnnss" + ".txt".
    const QString &LogFileName() const { return FLogFileName; }
    // What the user is told when the program's settings file was refused
    // (a link, too large): it is left as it is; empty when it was read.
    const QString &SettingsRefusal() const { return FSettingsRefusal; }
    // The program-wide settings file ("Tellomar.ini" in the work folder).
    TIniFile &IniFile() { return *FIniFile; }
    // The database accounts of the workstation (the list file
    // "DataBaseAccounts.txt" in the work folder) and the user session.
    TDataBaseAccounts &DataBaseAccounts() { return *FDataBaseAccounts; }
    TUserSession &UserSession() { return *FUserSession; }
    // The command line of the run, less the keys taken at start.
    TCommandLine &CommandLine() { return FCommandLine; }

    // The clock-correction timer (1,800,000 ms), running from creation.
    QTimer &GMTActualizeTimer() { return FGMTActualize; }
    void tmGMTActualizeTimer();

    static constexpr int GMTActualizeInterval = 1800000;

    // The shared image lists, kept at the screen's pixel ratio: the program's
    // icons (217 small, 2 medium, 101 large and their second drawing) and
    // the 11 count badges (1 to 10 and "10+").
    TImageList *iml16() const { return FImages[is16].get(); }
    TImageList *iml32() const { return FImages[is32].get(); }
    TImageList *iml40() const { return FImages[is40].get(); }
    TImageList *iml40New() const { return FIml40New.get(); }
    TImageList *imlCounters() const { return FImlCounters.get(); }
    TImageList *GetImageList(TImageSize AImageSize) const { return FImages[AImageSize].get(); }
    // The 24-pixel pictures of records (rooms), added as the tables ask.
    TImageList *RecordImages24() const { return FRecordImages24.get(); }

    // The grid cell styles; the colours of the three configured ones come
    // from the display settings through UpdateStyleDependent.
    TCellStyle StyleForDeleted, StyleForReadOnly, StyleForImportant, StyleForBack;
    TCellStyle stContent, stSelection;

    // The shared stylers and painters of owner-drawn buttons and bars.
    TPushStyler *LargeLinkStyler, *LinkStyler, *WebLinkStyler, *ButtonStyler, *StdButtonStyler;
    TStaticStyler *InfoStyler, *ExpandStyler;
    TPushStyler *psFastFilter, *psFastFilterActive, *psFastFilterReset;
    TPushStyler *GreenBarStyler, *OrangeBarStyler, *PinkBarStyler;
    TStyledPainter *LargeLinkPainter, *LinkPainter, *LargeButtonPainter, *SmallButtonPainter,
        *StdButtonPainter, *LargeStdButtonPainter, *RichSubFormButtonPainter, *InfoPainter,
        *WebLinkPainter, *ExpandPainter, *spFastFilter, *spFastFilterActive, *spFastFilterReset,
        *GreenBarPainter, *OrangeBarPainter, *PinkBarPainter;
    // Every shared painter with its name (for screenshots and checks).
    QList<QPair<QString, TStyledPainter *>> Painters() const;

    // Recomputes every colour and font that depends on the interface style
    // and the default font.
    void UpdateStyleDependent();
    // Every 450 ms: the pink bars' fill between 0xC4C4FF and 0xD5D5FF.
    QTimer &PinkBarBlinkTimer() { return FPinkBarBlink; }
    void tmPinkBarBlinkTimer();
    static constexpr int PinkBarBlinkInterval = 450;

    // Derived images appended to ADest; each answers the new index. Each is
    // drawn from ASource (and AOver) when first asked for: those lists must
    // outlive ADest and keep the images it is drawn from.
    static int AddBlackToWhiteImage(TImageList &ASource, int ASourceImageIndex, TImageList &ADest);
    static int AddGrayscaleImage(TImageList &ASource, int ASourceImageIndex, TImageList &ADest);
    static int AddLayerImage(TImageList &ASource, int ASourceImageIndex, TImageList &ADest,
                             int AShiftY, int AShiftX, int AOverImageIndex, TImageList &AOver);
    // Draws a derived image the layered list of AImages asks for (its own list).
    int LayerImageAdded(TLayerImages &AImages, TLayerImage &AImage);
    // Draws every derived image registered so far, in order.
    void BuildLayerImages(TLayerImages &AImages, TImageList &AList);

    // The icon of a folder, or of a file's type (extensions compare ignoring
    // case), in the list of a size; -1 when the system gives none.
    int GetImageIndexForDirectory(TImageSize AImageSize, const QString &APath);
    int GetImageIndexForFile(TImageSize AImageSize, const QString &APath);

    // Save, Don't save or Cancel: mrYes, mrNo or mrCancel.
    static int PromptSaveOnExit(const QString &AMessage);

private:
    void SaveSettings();
    // Keeps the clock's correction just learnt in the settings file, so that
    // a run that does not end normally leaves it for the next.
    void SaveClockCorrection();
    void CreateImageLists();
    void CreateStylers();
    int AddShellIcon(TImageSize AImageSize, const QIcon &AIcon);

    TCommandLine FCommandLine;
    QString FWorkPath;
    QString FDataBasesPath;
    QString FLogsPath;
    QString FLogFileName;
    QString FSettingsRefusal;
    std::unique_ptr<TIniFile> FIniFile;
    std::unique_ptr<TDataBaseAccounts> FDataBaseAccounts;
    std::unique_ptr<TUserSession> FUserSession;
    QTimer FGMTActualize;
    QTimer FPinkBarBlink;
    std::array<std::unique_ptr<TImageList>, 3> FImages;
    std::unique_ptr<TImageList> FIml40New;
    std::unique_ptr<TImageList> FImlCounters;
    std::unique_ptr<TImageList> FRecordImages24;
    std::unique_ptr<QObject> FComponents; // owns the stylers and painters
    std::array<int, 3> FDirectoryImageIndex{-1, -1, -1};
    std::array<QHash<QString, int>, 3> FFileExts; // lower-case extension -> index
};

// The data module of the run; null before it is created and after it is freed.
TGlobal *Global();

// A new workstation identifier: the first three hex digits of a new GUID.
QString NewMachineUniqueID();
// Three hex digits, as NewMachineUniqueID makes them.
bool IsValidMachineUniqueID(const QString &AID);

// The colour of web links and expanders in an interface style: 0xBC6700 in
// the light styles (0, 1), 0xF2AD63 in the blue and dark ones (2, 3).
TColor WebLinkColor(int AStyle);
// The pink bars' next fill: 0xC4C4FF becomes 0xD5D5FF, anything else 0xC4C4FF.
TColor PinkBarBlinkColor(TColor AColor);

// The text of a balloon message: a full stop is added unless the text ends in
// ".", "?" or a character below 0x22 (a blank, "!").
QString MessageBoxHintText(const QString &AText);
// Shows the text as a balloon over the active window for 4 seconds; an empty
// title is the program's name. Logs "MBOXHint " and the text's length.
void MessageBoxHint(const QString &AText, const QString &ATitle = {});

// Whether the control is a combo box with its list closed.
bool IsClosedComboBox(const QWidget *AControl);
// The control's font one point larger when it takes its parent's font.
void IncFontSizeIfParentFont(QWidget *AControl);
// The fixed-pitch system font, 10 points.
void SetMonospaceFont(TFont &AFont);
QFont MonospaceFont();
// A heading label: the system's title font four points above the general
// font, grey, wrapping its words.
void SetHeaderLabelFont(QLabel *ALabel);
// Any Unicode decimal digit in the text.
bool ContainsDigit(const QString &AText);
// A masked edit holding no digit counts as empty.
bool IsMaskEditEmpty(const QLineEdit *AEdit);
// Both a Latin letter and a letter of another alphabet (a word typed partly
// in the wrong keyboard layout).
bool HasMixedAlphabets(const QString &AText);

// Replaces the picture by an opaque white AWidth x AHeight one holding it
// centred, scaled down (Lanczos, keeping proportions) when larger.
void FitBitmap32(QImage &ABitmap, int AWidth, int AHeight);
// The Lanczos (a = 3) resampling of FitBitmap32.
QImage LanczosScaled(const QImage &AImage, int AWidth, int AHeight);
// Image AIndex of the small list centred on an image of AList's size, appended to AList.
int AddCenteredSmallImage(TImageList &AList, int AIndex);
// A picture stored in an image field, fitted to the list's size and appended;
// -1 for no picture or one that does not load.
int AddImageFieldToImageList(TImageList &AList, const QByteArray &AStream);
