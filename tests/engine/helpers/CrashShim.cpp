// Preloaded into the child program of the crash tests: counts the writes,
// flushes, renames and removals of files under the folder named by
// TELLOMAR_CRASH_DIR and kills the process with SIGKILL just before the one
// numbered TELLOMAR_CRASH_AT (counting from 1). With TELLOMAR_CRASH_AT=0 it
// only counts, and prints "crashpoints N" on stderr when the process ends.
#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/types.h>
#include <sys/uio.h>
#include <unistd.h>

namespace
{

// Stands in front of the C library's file calls, so a test can end the process between any two
// counted steps. Each wrapper reads the settings, lets Point count the call if its file or path is
// in the folder, and only then looks up the real function and forwards the arguments and result
// unchanged. All wrappers share one counter, so the numbering follows the order of calls across
// every kind of operation.
long gCrashAt = -2; // -2: not read yet; -1: off
long gCount = 0;
char gDir[4096];
size_t gDirLength = 0;

void ReadSettings()
{
    if (gCrashAt != -2)
        return;
    const char *at = getenv("TELLOMAR_CRASH_AT");
    const char *dir = getenv("TELLOMAR_CRASH_DIR");
    // The length test comes before the copy: at most 4095 characters fit in gDir beside the
    // terminator. A missing variable or a longer folder turns the shim off for good.
    if (!at || !dir || strlen(dir) >= sizeof gDir) {
        gCrashAt = -1;
        return;
    }
    gCrashAt = atol(at);
    strcpy(gDir, dir);
    gDirLength = strlen(gDir);
}

bool Watched(const char *APath)
{
    // A comparison of text, so the folder must be spelled as the paths are: absolute, as the /proc
    // links give them.
    return APath && strncmp(APath, gDir, gDirLength) == 0;
}

bool WatchedFd(int AFd)
{
    // The standard streams are never counted, even when redirected into the folder.
    if (AFd <= 2)
        return false;
    char link[64], path[4096];
    snprintf(link, sizeof link, "/proc/self/fd/%d", AFd);
    // readlink writes no terminator, hence the byte kept free. Pipes and sockets give names such
    // as "pipe:[123]", which match no absolute folder.
    const ssize_t n = readlink(link, path, sizeof path - 1);
    if (n <= 0)
        return false;
    path[n] = '\0';
    return Watched(path);
}

void Point(bool AWatched)
{
    if (gCrashAt < 0 || !AWatched)
        return;
    ++gCount;
    // With 3, two calls go through and the third never reaches the kernel. With 0 this can't
    // match, as the count is already 1 here.
    if (gCount == gCrashAt)
        raise(SIGKILL);
}

template <class F> F Real(const char *AName)
{
    // RTLD_NEXT skips this library; a plain call by name would come back to the wrapper and
    // recurse.
    return reinterpret_cast<F>(dlsym(RTLD_NEXT, AName));
}

struct TReport {
    ~TReport()
    {
        if (gCrashAt == 0)
            fprintf(stderr, "crashpoints %ld\n", gCount);
    }
} gReport;

} // namespace

extern "C" {

ssize_t write(int fd, const void *buf, size_t count)
{
    ReadSettings();
    Point(gCrashAt >= 0 && WatchedFd(fd));
    static auto real = Real<ssize_t (*)(int, const void *, size_t)>("write");
    return real(fd, buf, count);
}

ssize_t pwrite64(int fd, const void *buf, size_t count, off64_t offset)
{
    ReadSettings();
    Point(gCrashAt >= 0 && WatchedFd(fd));
    static auto real = Real<ssize_t (*)(int, const void *, size_t, off64_t)>("pwrite64");
    return real(fd, buf, count, offset);
}

ssize_t writev(int fd, const struct iovec *iov, int iovcnt)
{
    ReadSettings();
    Point(gCrashAt >= 0 && WatchedFd(fd));
    static auto real = Real<ssize_t (*)(int, const struct iovec *, int)>("writev");
    return real(fd, iov, iovcnt);
}

int fsync(int fd)
{
    ReadSettings();
    Point(gCrashAt >= 0 && WatchedFd(fd));
    static auto real = Real<int (*)(int)>("fsync");
    return real(fd);
}

int fdatasync(int fd)
{
    ReadSettings();
    Point(gCrashAt >= 0 && WatchedFd(fd));
    static auto real = Real<int (*)(int)>("fdatasync");
    return real(fd);
}

int rename(const char *from, const char *to)
{
    ReadSettings();
    // One point even when both names are in the folder.
    Point(Watched(to) || Watched(from));
    static auto real = Real<int (*)(const char *, const char *)>("rename");
    return real(from, to);
}

int renameat(int fromfd, const char *from, int tofd, const char *to)
{
    ReadSettings();
    Point(Watched(to) || Watched(from));
    static auto real = Real<int (*)(int, const char *, int, const char *)>("renameat");
    return real(fromfd, from, tofd, to);
}

int renameat2(int fromfd, const char *from, int tofd, const char *to, unsigned int flags)
{
    ReadSettings();
    Point(Watched(to) || Watched(from));
    static auto real =
        Real<int (*)(int, const char *, int, const char *, unsigned int)>("renameat2");
    return real(fromfd, from, tofd, to, flags);
}

int linkat(int fromfd, const char *from, int tofd, const char *to, int flags)
{
    ReadSettings();
    // Only the new name counts, since the link changes nothing where the source lies.
    Point(Watched(to));
    static auto real = Real<int (*)(int, const char *, int, const char *, int)>("linkat");
    return real(fromfd, from, tofd, to, flags);
}

int unlink(const char *path)
{
    ReadSettings();
    Point(Watched(path));
    static auto real = Real<int (*)(const char *)>("unlink");
    return real(path);
}

} // extern "C"
