#pragma once

#include <QObject>
#include <QString>

// The one channel from the serial side to the user interface. Worker threads emit through
// the Post... members; receivers on the user-interface thread get queued calls, a caller
// on the user-interface thread runs the slots at once (automatic connections).
class PUBComClass : public QObject
{
    Q_OBJECT

public:
    PUBComClass() = default;

    void PostOpenProcFromFileName(QString name) { emit signal_openProcFromFileName(name); }
    void PostOpenProcFromFileNameRa2Ra3(QString name) { emit signal_openProcFromFileNameRa2Ra3(name); }
    void PostOpenComFailed() { emit SignalOpenComFailed(); }
    void PostOpenComSuccess() { emit SignalOpenComSuccess(); }
    void PostTotalPkgNum(int total) { emit SignalTotalPkgNum(total); }
    void PostCurrentPkgNum(int current) { emit SignalCurrentPkgNum(current); }
    void PostSendFileToAndroidFailed() { emit SignalSendFileToAndroidFailed(); }
    void PostCameraStatusCheck() { emit SignalCameraStatusCheck(); }
    void PostPubUsbStatusCheck() { emit SignalPubUsbStatusCheck(); }
    void PostClearAllApp() { emit SignalClearAllApp(); }
    void PostTy4FirmwareCheck() { emit SignalTy4FirmwareCheck(); }
    void PostFileNameTooLong() { emit SignalFileNameTooLong(); }

signals:
    void signal_openProcFromFileName(QString);
    void signal_openProcFromFileNameRa2Ra3(QString);
    void SignalOpenComFailed();
    void SignalOpenComSuccess();
    void SignalTotalPkgNum(int);
    void SignalCurrentPkgNum(int);
    void SignalSendFileToAndroidFailed();
    void SignalCameraStatusCheck();
    void SignalPubUsbStatusCheck();
    void SignalClearAllApp();
    void SignalTy4FirmwareCheck();
    void SignalFileNameTooLong();
};

// Built during static initialisation, so it belongs to the main thread; never destroyed,
// because worker threads may still emit while the process ends.
extern PUBComClass* const PUB_SS;
