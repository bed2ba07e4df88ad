#pragma once
// The progress session of a long operation on the main thread:
//
//   TProgress::Show(caption, poAllowCancel);
//   try {
//       for (int i = 0; i < n; ++i) {
//           TProgress::SetProgress(i, n);
//           if (!TProgress::Ping())
//               break;
//           …
//       }
//   } catch (...) { TProgress::Hide(); throw; }
//   TProgress::Hide();
//
// There is one session at a time, kept in one process-wide record. The window
// appears only when the operation turns out to be slow: not before 200 ms
// have passed since Show, and, unless poShowImmediately, only while the
// operation is at most 30 % done. While it is shown no other window of the
// application takes input. Once shown, the window is told the progress and
// the pending events are processed at most every ProgressUpdateMs (what the
// eye sees): a walk may report and ping on every record for the price of a
// clock read.
//
// The core keeps the session and its rules; the widget layer installs a
// TProgressWindowHandler that shows the window. Without a handler (tests,
// batch runs) the session runs the same rules and shows nothing.
#include <QFlags>
#include <QString>

#include <functional>

class TImageList;

enum TProgressOption : quint32 {
    poAllowCancel = 1u << 0,       // Escape or the close button cancel
    poNoInformCancelled = 1u << 1, // no message after a cancelled session
    poShowInTaskBar = 1u << 2,     // the window gets its own task-bar button
    poShowImmediately = 1u << 3,   // the window may appear at any progress value
};
Q_DECLARE_FLAGS(TProgressOptions, TProgressOption)
Q_DECLARE_OPERATORS_FOR_FLAGS(TProgressOptions)

// How often a shown window is told the progress and the events processed.
constexpr qint64 ProgressUpdateMs = 50;

// What the window of a session is made from.
struct TProgressData {
    QString Caption;
    TProgressOptions Options;
    TImageList *Images = nullptr; // not owned, may be absent
    int CaptionImageIndex = -1;
    qint64 SavedTickCount = 0; // milliseconds, at the start of the session
    bool FormShown = false;
    // When the window was last told and the events processed.
    qint64 PushedTickCount = 0;
    // The latest progress not told yet (Position < 0: none).
    QString PendingStatus;
    int PendingPosition = -1;
    int PendingMax = 0;
    bool PendingCounted = false;
};

// The visible side of the session, installed by the widget layer.
class TProgressWindowHandler
{
public:
    virtual ~TProgressWindowHandler() = default;
    // Creates and shows the window of the session (caption already resolved):
    // remembers the active window and the focus, disables the other windows.
    virtual void ShowWindow(const TProgressData &AData, const QString &ACaption) = 0;
    // Shows the bar with AMax steps at APosition.
    virtual void SetBar(int APosition, int AMax) = 0;
    // Hides the bar (status-only mode).
    virtual void HideBar() = 0;
    virtual QString Text() const = 0;
    virtual void SetText(const QString &AText) = 0;
    // Processes pending events.
    virtual void ProcessMessages() = 0;
    // Re-enables the other windows, frees the window and restores the focus.
    virtual void HideWindow() = 0;
};

class TProgress
{
public:
    // Starts a session: the wait cursor, a cleared cancel flag, the session
    // record with the current tick count. No window yet. A Show during a
    // running session replaces it (its window is closed; the wait cursor
    // stays counted once).
    static void Show(const QString &ACaption = {}, TProgressOptions AOptions = {},
                     TImageList *AImages = nullptr, int ACaptionImageIndex = -1);
    // Progress APosition of AMax (counted from 0). Nothing when AMax is 0 or
    // APosition is AMax or more. Without a window the window appears when
    // 200 ms have passed and either poShowImmediately is set or the operation
    // is at most 30 % done at a position that is a multiple of 4. With the
    // window: the bar, and the label AStatus (the percentage when empty).
    // With the window shown, the bar and the label follow at most every
    // ProgressUpdateMs, the last progress between two updates standing.
    static void SetProgress(const QString &AStatus, int APosition, int AMax);
    static void SetProgress(int APosition, int AMax);
    // The same with the label AStatus over the count done of all: "Построение
    // отчета..." and "12 345 из 36 525" (made only when the window is told).
    static void SetProgressCounted(const QString &AStatus, int APosition, int AMax);
    // The counted label of a position: AStatus, a line break and "N из M"
    // (positions from 0, digits grouped).
    static QString CountedText(const QString &AStatus, int APosition, int AMax);
    // Status only: shows the window at once, hides the bar, sets the label.
    // Without a session nothing happens.
    static void SetProgress(const QString &AStatus);
    // True on a thread other than the main thread and without a session;
    // otherwise processes pending events when the window is shown (at most
    // every ProgressUpdateMs, telling it the last progress) and answers
    // False once the session was cancelled.
    static bool Ping();
    static void Cancel();
    static bool Cancelled();
    // A session runs (with or without its window).
    static bool Visible();
    // The window of the session is shown.
    static bool FormShown();
    // Ends the session: the wait cursor, the window, and "Выполнение прервано"
    // when the session was cancelled and poNoInformCancelled is not set.
    // Nothing without a session.
    static void Hide();

    // The percentage text of a position: (APosition + 1) × 100 / AMax rounded.
    static int Percent(int APosition, int AMax);

    // Installs the window handler (nullptr removes it); not owned.
    static void SetWindowHandler(TProgressWindowHandler *AHandler);
    static TProgressWindowHandler *WindowHandler();
    // The millisecond clock of the 200 ms wait; tests replace it. An empty
    // function restores the monotonic clock.
    static void SetTickCountSource(std::function<qint64()> ASource);
};

// A session for the lifetime of the object; Hide also when an exception
// leaves the scope.
class TProgressSession
{
public:
    explicit TProgressSession(const QString &ACaption = {}, TProgressOptions AOptions = {})
    {
        TProgress::Show(ACaption, AOptions);
    }
    ~TProgressSession() { TProgress::Hide(); }
    TProgressSession(const TProgressSession &) = delete;
    TProgressSession &operator=(const TProgressSession &) = delete;
};
