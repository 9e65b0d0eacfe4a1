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
    // The transfers report progress both ways: plain, and with the transfer it belongs to.
    void PostTotalPkgNum(int total, int transfer)
    {
        emit SignalTotalPkgNum(total);
        emit SignalTransferTotalPkgNum(transfer, total);
    }
    void PostCurrentPkgNum(int current, int transfer)
    {
        emit SignalCurrentPkgNum(current);
        emit SignalTransferCurrentPkgNum(transfer, current);
    }
    void PostSendFileToAndroidFailed() { emit SignalSendFileToAndroidFailed(); }
    void PostCameraStatusCheck() { emit SignalCameraStatusCheck(); }
    void PostPubUsbStatusCheck() { emit SignalPubUsbStatusCheck(); }
    void PostClearAllApp() { emit SignalClearAllApp(); }
    void PostTy4FirmwareCheck() { emit SignalTy4FirmwareCheck(); }
    void PostFileNameTooLong() { emit SignalFileNameTooLong(); }
    void PostTransferEnded(int transfer, int status) { emit SignalTransferEnded(transfer, status); }
    void PostDeleteAnswered(int request, int acknowledged) { emit SignalDeleteAnswered(request, acknowledged); }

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

    // A transfer is named by the sequence number of the hand-over it sent, so that a
    // progress dialog follows its own transfer and no other.
    void SignalTransferTotalPkgNum(int transfer, int total);
    void SignalTransferCurrentPkgNum(int transfer, int current);
    // Every list transfer ends with this, status 0 when the display acknowledged its end.
    void SignalTransferEnded(int transfer, int status);
    // The display's answer to a delete request (1 acknowledged, 0 not), by request number.
    void SignalDeleteAnswered(int request, int acknowledged);
};

// Built during static initialisation, so it belongs to the main thread; never destroyed,
// because worker threads may still emit while the process ends.
extern PUBComClass* const PUB_SS;
