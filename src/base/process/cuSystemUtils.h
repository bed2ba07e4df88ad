#pragma once
// Process-wide services whose visible side belongs to the widget layer: the
// nestable wait cursor and the message box. The core keeps the state and the
// rules; the widget layer installs a handler that shows them. Without a
// handler (tests, batch runs) nothing is shown and message boxes are logged.
// Also small geometry and memory helpers.
#include <QRect>
#include <QString>

// Cursors are Qt's shapes (the same alias as the controls' one); the
// hourglass is Qt::WaitCursor, the default Qt::ArrowCursor.
using TCursor = Qt::CursorShape;

// Message box flags and results (the Windows values).
enum : int {
    MB_OK = 0x00,
    MB_OKCANCEL = 0x01,
    MB_ABORTRETRYIGNORE = 0x02,
    MB_YESNOCANCEL = 0x03,
    MB_YESNO = 0x04,
    MB_RETRYCANCEL = 0x05,
    MB_ICONERROR = 0x10,
    MB_ICONQUESTION = 0x20,
    MB_ICONWARNING = 0x30,
    MB_ICONINFORMATION = 0x40,
    MB_DEFBUTTON2 = 0x100,
    MB_DEFBUTTON3 = 0x200,
};
enum : int { IDOK = 1, IDCANCEL = 2, IDABORT = 3, IDRETRY = 4, IDIGNORE = 5, IDYES = 6, IDNO = 7 };

class TSystemUIHandler
{
public:
    virtual ~TSystemUIHandler() = default;
    virtual TCursor ScreenCursor() = 0;
    virtual void SetScreenCursor(TCursor ACursor) = 0;
    // Shows the box modally; returns the button pressed (IDOK, IDYES, …).
    virtual int MessageBox(const QString &AText, const QString &ACaption, int AFlags) = 0;
};
// Installs the handler (nullptr removes it); not owned.
void SetSystemUIHandler(TSystemUIHandler *AHandler);

// The outermost call saves the screen cursor and shows ACursor; nested calls
// show ACursor unless it is the hourglass. The count changes atomically.
void BeginWaitCursor(TCursor ACursor = Qt::WaitCursor);
// The call that brings the count from 1 to 0 restores the saved cursor.
void EndWaitCursor();
void IncWaitCursorLevel();
void DecWaitCursorLevel();
int WaitCursorLevel();
// While a wait cursor is shown: the cursor EndWaitCursor will restore;
// otherwise sets the screen cursor.
void SetRestoredCursor(TCursor ACursor);

// A wait cursor for the lifetime of the object.
class TWaitCursor
{
public:
    explicit TWaitCursor(TCursor ACursor = Qt::WaitCursor) { BeginWaitCursor(ACursor); }
    ~TWaitCursor() { EndWaitCursor(); }
    TWaitCursor(const TWaitCursor &) = delete;
    TWaitCursor &operator=(const TWaitCursor &) = delete;
};

// AText with "." appended unless it is empty or ends with ".", "?" or a
// character of code 33 or below ("!", blanks, control characters).
QString MessageBoxText(const QString &AText);
// The caption used when ACaption is empty: the application's original title
// (localisation object), else the application's name.
QString MessageBoxCaption(const QString &ACaption);
// Shows the box through the handler. Without a handler (or in a silent
// session) the box is logged and the answer is the safe one: IDOK for an
// OK-only box, IDNO for Yes/No, IDCANCEL where there is a Cancel button.
int ShowMessageBox(const QString &AText, const QString &ACaption = {}, int AFlags = MB_OK);

// Rectangles as right- and bottom-exclusive: False when B lies beyond A.
bool RectsIntersect(const QRect &A, const QRect &B);
// Scales the size down keeping its ratio to fit the limits; False when it fits.
bool FitSizeProportionally(int &AWidth, int &AHeight, int AMaxWidth, int AMaxHeight);
// The machine's total and available memory (RAM and swap) in bytes.
void GetVirtualMemoryStatus(qint64 &ATotal, qint64 &AAvailable);

// The one-way notice to the maker's server about an unusual event (problems
// of compaction, data in an out-of-date format). This build has no notice
// host: the attempt is written to the run log as two warning lines. Never raises.
void SendInformNotice(const QString &ASource, const QString &AText);
