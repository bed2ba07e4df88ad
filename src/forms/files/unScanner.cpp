/*
 * Reaches SANE through function pointers looked up at run time and turns one scanned frame into an
 * image of 8 bits per sample. Sources and Scan both begin with Load, which does its work once and
 * returns at once after a success, so callers need no set order. Scan then opens the device,
 * starts it, asks for the frame's parameters, reads to the end and converts row by row. The
 * library handle, the function table and the started state belong to the one object that Scanner
 * returns.
 */
#include "forms/files/unScanner.h"

#include "base/process/cuExceptions.h"
#include "base/process/cuLog.h"

#include <sane/sane.h>

#include <dlfcn.h>

#include <memory>

// The types come from the SANE header through decltype, so calls are checked by the compiler while
// the program needs no link to the library.
struct TScanner::TApi {
    decltype(&sane_init) Init;
    decltype(&sane_exit) Exit;
    decltype(&sane_get_devices) GetDevices;
    decltype(&sane_open) Open;
    decltype(&sane_close) Close;
    decltype(&sane_start) Start;
    decltype(&sane_get_parameters) GetParameters;
    decltype(&sane_read) Read;
    decltype(&sane_cancel) Cancel;
    decltype(&sane_strstatus) StrStatus;
};

namespace
{

const QString sScNoDriver = QStringLiteral("Не удается подключиться к драйверу сканера");

// dlsym gives an untyped address, and the cast takes its type from the table's field. False means
// the library lacks the symbol.
template <typename T> bool ScLoad(void *ALibrary, const char *AName, T &AFunction)
{
    AFunction = reinterpret_cast<T>(dlsym(ALibrary, AName));
    return AFunction != nullptr;
}

// The device opened for the lifetime of the object.
class TScDevice
{
public:
    TScDevice(decltype(&sane_close) AClose, decltype(&sane_cancel) ACancel, SANE_Handle AHandle)
        : FClose(AClose), FCancel(ACancel), FHandle(AHandle)
    {
    }
    // Runs on every way out of Scan after a successful open, exceptions and cancelled scans
    // included. SANE wants the cancel after a completed scan too, and before the close.
    ~TScDevice()
    {
        FCancel(FHandle);
        FClose(FHandle);
    }
    // A copy would cancel and close the same handle twice.
    TScDevice(const TScDevice &) = delete;
    TScDevice &operator=(const TScDevice &) = delete;

private:
    decltype(&sane_close) FClose;
    decltype(&sane_cancel) FCancel;
    SANE_Handle FHandle;
};

} // namespace

TScanner::TScanner() = default;

TScanner::~TScanner()
{
    // The order matters: Exit is code inside the library and is reached through the table, so both
    // must still exist when it is called.
    if (FInit)
        FApi->Exit();
    delete FApi;
    if (FLibrary)
        dlclose(FLibrary);
}

void TScanner::Load()
{
    if (FInit)
        return;
    // The handle is kept when a later step fails, so the next attempt goes on from the symbol
    // lookup.
    if (!FLibrary)
        FLibrary = dlopen("libsane.so.1", RTLD_NOW | RTLD_LOCAL);
    if (!FLibrary) {
        LogWarning(QStringLiteral("Scanner.Load ") + QString::fromLocal8Bit(dlerror()));
        throw Exception(sScNoDriver);
    }
    // Held locally until SANE has started; a missing symbol or a failed start frees the table and
    // leaves FApi null.
    auto api = std::make_unique<TApi>();
    if (!ScLoad(FLibrary, "sane_init", api->Init) || !ScLoad(FLibrary, "sane_exit", api->Exit) ||
        !ScLoad(FLibrary, "sane_get_devices", api->GetDevices) ||
        !ScLoad(FLibrary, "sane_open", api->Open) || !ScLoad(FLibrary, "sane_close", api->Close) ||
        !ScLoad(FLibrary, "sane_start", api->Start) ||
        !ScLoad(FLibrary, "sane_get_parameters", api->GetParameters) ||
        !ScLoad(FLibrary, "sane_read", api->Read) || !ScLoad(FLibrary, "sane_cancel", api->Cancel) ||
        !ScLoad(FLibrary, "sane_strstatus", api->StrStatus))
        throw Exception(sScNoDriver);
    SANE_Int version = 0;
    if (api->Init(&version, nullptr) != SANE_STATUS_GOOD)
        throw Exception(sScNoDriver);
    FApi = api.release();
    FInit = true;
}

QStringList TScanner::Sources()
{
    Load();
    QStringList list;
    const SANE_Device **devices = nullptr;
    // SANE_TRUE asks for local devices without network ones. A failed query gives an empty list,
    // not an exception.
    if (FApi->GetDevices(&devices, SANE_TRUE) != SANE_STATUS_GOOD || !devices)
        return list;
    // The array ends with a null pointer and stays SANE's property, so the texts are copied into
    // strings here.
    for (int i = 0; devices[i]; ++i) {
        QString item = QString::fromLocal8Bit(devices[i]->name);
        const QString model = QString(QString::fromLocal8Bit(devices[i]->vendor) + u' ' +
                                      QString::fromLocal8Bit(devices[i]->model))
                                  .trimmed();
        if (!model.isEmpty())
            item += u'\t' + model;
        list << item;
    }
    return list;
}

QImage TScanner::Scan(const QString &ASource)
{
    Load();
    // Undoes the form built by Sources: "test:0", a tab and a model gives back "test:0". A name
    // without a tab passes whole.
    const QByteArray name = ASource.section(u'\t', 0, 0).toLocal8Bit();
    SANE_Handle handle = nullptr;
    SANE_Status status = FApi->Open(name.constData(), &handle);
    const auto raise = [this](SANE_Status AStatus) {
        throw Exception(QString::fromLocal8Bit(FApi->StrStatus(AStatus)));
    };
    if (status != SANE_STATUS_GOOD)
        raise(status);
    // Made after the open has succeeded, since there is no handle to close before that.
    TScDevice device(FApi->Close, FApi->Cancel, handle);
    status = FApi->Start(handle);
    if (status == SANE_STATUS_CANCELLED)
        return {};
    if (status != SANE_STATUS_GOOD)
        raise(status);
    // Asked after the start because SANE guarantees exact values only from then on.
    SANE_Parameters p{};
    status = FApi->GetParameters(handle, &p);
    if (status != SANE_STATUS_GOOD)
        raise(status);
    // One pass of grey or RGB, 1, 8 or 16 bits per sample.
    if ((p.format != SANE_FRAME_GRAY && p.format != SANE_FRAME_RGB) ||
        (p.depth != 1 && p.depth != 8 && p.depth != 16) || p.bytes_per_line <= 0)
        throw Exception(QStringLiteral("Неподдерживаемый формат изображения сканера"));
    QByteArray data;
    QByteArray buffer(65536, Qt::Uninitialized);
    for (;;) {
        SANE_Int length = 0;
        status = FApi->Read(handle, reinterpret_cast<SANE_Byte *>(buffer.data()),
                            SANE_Int(buffer.size()), &length);
        if (status == SANE_STATUS_EOF)
            break;
        if (status == SANE_STATUS_CANCELLED)
            return {};
        if (status != SANE_STATUS_GOOD)
            raise(status);
        // A read may deliver less than the buffer holds, so just the reported length is taken.
        data.append(buffer.constData(), length);
    }
    // Some devices don't know the height in advance and report no positive line count. It is then
    // derived from the data: 25600 bytes at 2550 per line give 10 lines, and the 100 bytes left
    // over are ignored.
    const int lines = p.lines > 0 ? p.lines : int(data.size() / p.bytes_per_line);
    const int width = p.pixels_per_line;
    if (lines <= 0 || width <= 0 || data.size() < qsizetype(lines) * p.bytes_per_line)
        throw Exception(QStringLiteral("Неполное изображение сканера"));
    QImage image(width, lines, p.format == SANE_FRAME_RGB ? QImage::Format_RGB888
                                                          : QImage::Format_Grayscale8);
    const int channels = p.format == SANE_FRAME_RGB ? 3 : 1;
    // Rows are copied one at a time because the two strides differ: QImage aligns rows to 4 bytes,
    // so 10 RGB pixels take 30 bytes of samples but 32 in the image.
    for (int y = 0; y < lines; ++y) {
        const auto *src = reinterpret_cast<const uchar *>(data.constData()) +
                          qsizetype(y) * p.bytes_per_line;
        uchar *dst = image.scanLine(y);
        for (int x = 0; x < width * channels; ++x) {
            if (p.depth == 8)
                dst[x] = src[x];
            else if (p.depth == 16)
                dst[x] = src[x * 2 + (QSysInfo::ByteOrder == QSysInfo::LittleEndian ? 1 : 0)];
            else // 1 bit: set means black
                dst[x] = (src[x / 8] & (0x80 >> (x % 8))) ? 0 : 255;
        }
    }
    return image;
}

TScanner &Scanner()
{
    static TScanner scanner;
    return scanner;
}
