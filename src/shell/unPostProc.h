#pragma once
// Deferred calls: PostProc calls a procedure AInterval ms after the first of
// several requests. A request while the same owner's call of the same
// procedure is pending changes nothing, so repeated requests within the
// interval end in one call. The timer lives as long as its owner.
#include <QByteArray>
#include <QObject>
#include <QTimer>

#include <cstring>
#include <functional>
#include <typeinfo>

using TPostProcEvent = std::function<void(QObject *ASender)>;

class TPostProcTimer : public QTimer
{
    Q_OBJECT
public:
    TPostProcTimer(QObject *AOwner, QByteArray AKey);
    ~TPostProcTimer() override;
    const QByteArray &Key() const { return FKey; }
    TPostProcEvent Proc;

private:
    QByteArray FKey;
};

// AKey names the procedure (the same procedure of another object is the same key).
void PostProc(QObject *AOwner, int AInterval, const QByteArray &AKey, TPostProcEvent AProc);

// The procedure AMethod of AObject; the key is the method itself.
template <class T>
void PostProc(QObject *AOwner, int AInterval, T *AObject, void (T::*AMethod)(QObject *))
{
    QByteArray key(sizeof(AMethod), Qt::Uninitialized);
    std::memcpy(key.data(), &AMethod, sizeof(AMethod));
    key.prepend(typeid(T).name());
    PostProc(AOwner, AInterval, key,
             [AObject, AMethod](QObject *ASender) { (AObject->*AMethod)(ASender); });
}

// The deferred-call timers alive now.
int PostProcTimerCount();
