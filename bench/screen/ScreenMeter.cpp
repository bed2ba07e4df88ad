/*
 * Sends pointer input to an X server and measures when the picture on its root window really
 * changes. Poll drains the event queue into one pending flag, and ReadBack turns that flag into
 * pixels: it takes the damaged areas from the server, fetches each through a shared memory segment
 * and compares it with the stored copy of the screen. That copy is both the reference and the
 * result, so each read becomes the base for the next. Open has to succeed before input is sent or
 * damage polled.
 */
#include "ScreenMeter.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/Xdamage.h>
#include <X11/extensions/Xfixes.h>
#include <poll.h>
#include <sys/ipc.h>
#include <sys/shm.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <vector>

namespace
{

int64_t SmNowNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

} // namespace

struct TScreenMeter::TData {
    Display *Dpy = nullptr;
    Window Root = 0;
    int Width = 0;
    int Height = 0;
    int DamageEvent = 0;
    Damage RootDamage = 0;
    XserverRegion Parts = 0;
    XShmSegmentInfo Shm{};
    bool ShmAttached = false;
    std::vector<uint32_t> Shown; // the screen as last read back
    bool Pending = false;        // damage reported and not yet read back

    // Each resource is tested on its own, so this also cleans up after an Open that stopped
    // halfway.
    ~TData()
    {
        if (!Dpy)
            return;
        if (Parts)
            XFixesDestroyRegion(Dpy, Parts);
        if (RootDamage)
            XDamageDestroy(Dpy, RootDamage);
        if (ShmAttached)
            XShmDetach(Dpy, &Shm);
        // Makes the server finish the detach before the mapping goes away here.
        XSync(Dpy, False);
        if (Shm.shmaddr && Shm.shmaddr != reinterpret_cast<char *>(-1))
            shmdt(Shm.shmaddr);
        XCloseDisplay(Dpy);
    }
};

TScreenMeter::TScreenMeter() : D(std::make_unique<TData>()) {}

TScreenMeter::~TScreenMeter() = default;

int TScreenMeter::Width() const
{
    return D->Width;
}

int TScreenMeter::Height() const
{
    return D->Height;
}

int TScreenMeter::FileDescriptor() const
{
    return ConnectionNumber(D->Dpy);
}

std::string TScreenMeter::Open(const std::string &ADisplay)
{
    D->Dpy = XOpenDisplay(ADisplay.c_str());
    if (!D->Dpy)
        return "cannot open the display " + ADisplay;
    Display *dpy = D->Dpy;
    int event = 0, error = 0, major = 0, minor = 0;
    if (!XTestQueryExtension(dpy, &event, &error, &major, &minor))
        return "the X server has no XTest";
    if (!XShmQueryExtension(dpy))
        return "the X server has no MIT-SHM";
    if (!XFixesQueryExtension(dpy, &event, &error))
        return "the X server has no XFixes";
    if (!XDamageQueryExtension(dpy, &D->DamageEvent, &error))
        return "the X server has no DAMAGE";
    const int screen = DefaultScreen(dpy);
    D->Root = RootWindow(dpy, screen);
    D->Width = DisplayWidth(dpy, screen);
    D->Height = DisplayHeight(dpy, screen);
    if (DefaultDepth(dpy, screen) != 24)
        return "the meter reads 24-bit screens only";
    // Four bytes a pixel for the full screen, so any clipped area fits: 1920 by 1080 needs 8294400
    // bytes. Widening before multiplying keeps the product out of int range.
    const size_t bytes = size_t(D->Width) * size_t(D->Height) * 4;
    D->Shm.shmid = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
    if (D->Shm.shmid < 0)
        return "no shared memory for the screen";
    D->Shm.shmaddr = static_cast<char *>(shmat(D->Shm.shmid, nullptr, 0));
    if (D->Shm.shmaddr == reinterpret_cast<char *>(-1)) {
        shmctl(D->Shm.shmid, IPC_RMID, nullptr);
        return "cannot attach the screen's shared memory";
    }
    D->Shm.readOnly = False;
    XShmAttach(dpy, &D->Shm);
    // The round trip lets the server attach before the segment is marked for removal below.
    XSync(dpy, False);
    // The segment goes with the last process that holds it.
    shmctl(D->Shm.shmid, IPC_RMID, nullptr);
    D->ShmAttached = true;
    D->Shown.assign(size_t(D->Width) * size_t(D->Height), 0);
    // This level reports once when the damage stops being empty, then stays silent until the
    // damage is subtracted, which ReadBack does.
    D->RootDamage = XDamageCreate(dpy, D->Root, XDamageReportNonEmpty);
    D->Parts = XFixesCreateRegion(dpy, nullptr, 0);
    XSync(dpy, False);
    // The whole screen is the first reference.
    D->Pending = true;
    ReadBack(false);
    return {};
}

bool TScreenMeter::Queued() const
{
    // Looks at what the client has already read, without touching the connection.
    return D->Pending || XEventsQueued(D->Dpy, QueuedAlready) > 0;
}

void TScreenMeter::MovePointer(int X, int Y)
{
    XTestFakeMotionEvent(D->Dpy, -1, X, Y, 0);
    XFlush(D->Dpy);
}

int64_t TScreenMeter::Click(int ACount)
{
    // Taken before the requests are queued, so a delay measured from it includes sending them.
    const int64_t at = SmNowNs();
    for (int i = 0; i < ACount; ++i) {
        XTestFakeButtonEvent(D->Dpy, 1, True, 0);
        XTestFakeButtonEvent(D->Dpy, 1, False, 0);
    }
    XFlush(D->Dpy);
    return at;
}

void TScreenMeter::Reset()
{
    // Runs first because this poll may itself count a change; the two lines after it wipe that
    // out.
    Poll(0);
    FLastChangeNs = 0;
    FChanges = 0;
}

bool TScreenMeter::Poll(int ATimeoutMs)
{
    Display *dpy = D->Dpy;
    // XPending also flushes requests and reads waiting events; sleeping on the socket with events
    // already queued could last the whole timeout.
    if (!XPending(dpy) && ATimeoutMs > 0) {
        pollfd fd{ConnectionNumber(dpy), POLLIN, 0};
        poll(&fd, 1, ATimeoutMs);
    }
    while (XPending(dpy)) {
        XEvent event;
        XNextEvent(dpy, &event);
        if (event.type == D->DamageEvent + XDamageNotify)
            D->Pending = true;
    }
    // However many reports were drained, they lead to one read and at most one counted change.
    return D->Pending && ReadBack(true);
}

// Reads back the areas damaged since the last call and compares them with
// what they showed; whether any changed (counted when ACount).
bool TScreenMeter::ReadBack(bool ACount)
{
    Display *dpy = D->Dpy;
    // Taken before the fetch and comparison, so their cost does not shift the measured moment.
    const int64_t reported = SmNowNs();
    D->Pending = false;
    std::vector<XRectangle> areas;
    if (D->RootDamage) {
        // Moves all the damage into Parts and empties it, before any pixels are read: drawing that
        // happens during the read raises a new report.
        XDamageSubtract(dpy, D->RootDamage, 0, D->Parts);
        int count = 0;
        XRectangle *rects = XFixesFetchRegion(dpy, D->Parts, &count);
        areas.assign(rects, rects + count);
        if (rects)
            XFree(rects);
    }
    if (areas.empty() || areas.size() > 32) {
        // Many areas: their bounds (a fresh meter: the whole screen).
        short left = 0, top = 0;
        int right = D->Width, bottom = D->Height;
        if (!areas.empty()) {
            left = areas[0].x;
            top = areas[0].y;
            right = areas[0].x + areas[0].width;
            bottom = areas[0].y + areas[0].height;
            for (const XRectangle &r : areas) {
                left = std::min(left, r.x);
                top = std::min(top, r.y);
                right = std::max(right, r.x + int(r.width));
                bottom = std::max(bottom, r.y + int(r.height));
            }
        }
        areas.assign(1, XRectangle{left, top, static_cast<unsigned short>(right - left),
                                   static_cast<unsigned short>(bottom - top)});
    }
    const int screen = DefaultScreen(dpy);
    bool changed = false;
    for (XRectangle r : areas) {
        const int x = std::clamp(int(r.x), 0, D->Width), y = std::clamp(int(r.y), 0, D->Height);
        // Cuts the area at the screen's edge, as the server refuses a read beyond it: x 1900 and
        // width 50 on a 1920 wide screen give 20.
        const int w = std::min(int(r.width), D->Width - x), h = std::min(int(r.height), D->Height - y);
        if (w <= 0 || h <= 0)
            continue;
        XImage *image = XShmCreateImage(dpy, DefaultVisual(dpy, screen), 24, ZPixmap,
                                        D->Shm.shmaddr, &D->Shm, unsigned(w), unsigned(h));
        if (!image)
            continue;
        if (XShmGetImage(dpy, D->Root, image, x, y, AllPlanes) && image->bits_per_pixel == 32) {
            for (int row = 0; row < h; ++row) {
                const char *read = image->data + size_t(row) * size_t(image->bytes_per_line);
                // The image's rows are as long as the area, the copy's as long as the screen: x
                // 100, y 50, row 2 on a 1920 wide screen is element 52 * 1920 + 100 = 99940.
                uint32_t *shown = D->Shown.data() + size_t(y + row) * size_t(D->Width) + size_t(x);
                if (std::memcmp(shown, read, size_t(w) * 4) != 0) {
                    std::memcpy(shown, read, size_t(w) * 4);
                    changed = true;
                }
            }
        }
        // The pixels belong to the shared segment, which the next area reuses, so the image lets
        // go of them first.
        image->data = nullptr;
        XDestroyImage(image);
    }
    FLastReportNs = reported;
    if (changed && ACount) {
        FLastChangeNs = reported;
        ++FChanges;
    }
    return changed;
}
