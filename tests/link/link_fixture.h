#pragma once

// Shared pieces of the protocol tests: a display on a port of the test's own port map, the
// log lines written since a mark, and the link's flags back at their start values.

#include "link/handover.h"
#include "link/serial_device.h"
#include "tests/support/display_peer.h"
#include "tests/support/port_map_dir.h"
#include "tests/support/pty_pair.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QStringList>

#include <functional>

// A display peer on COM<number> of the given port map.
struct DisplayOnPort {
    PtyPair pty;
    DisplayPeer peer{pty.masterFd()};

    DisplayOnPort(PortMapDir& ports, int number) { ports.addPort(number, pty.slavePath()); }
};

// g_comDev open on COM<number> of a port map of its own, a display peer on the far end;
// closed again at the end.
struct OpenDisplayPort {
    PortMapDir ports;
    DisplayOnPort display;
    bool opened = false;

    explicit OpenDisplayPort(int number) : display(ports, number)
    {
        char path[256];
        Com_MakeDeviceName(number, path);
        opened = g_comDev.OpenCom(path, 115200) == 0;
    }
    ~OpenDisplayPort() { g_comDev.CloseCom(); }
};

// Runs a protocol session's passes until done() holds; false when timeoutMs ran out first.
template <class Session>
bool runPassesUntil(Session& session, const std::function<bool()>& done, int timeoutMs = 5000)
{
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > timeoutMs)
            return false;
        session.RunPass();
    }
    return true;
}

// The messages of the log lines written after construction under one tag. The log goes to
// "log/pcv_log.txt" in the test's working folder, which the first capture creates.
class LogCapture
{
public:
    LogCapture()
    {
        QDir().mkpath(QStringLiteral("log"));
        m_start = QFile(path()).size();
    }

    QStringList messages(const QString& tag) const
    {
        QFile file(path());
        QStringList found;
        if (!file.open(QIODevice::ReadOnly))
            return found;
        file.seek(m_start);
        const QString marker = QStringLiteral("[%1()]").arg(tag);
        for (const QByteArray& line : file.readAll().split('\n')) {
            const QString text = QString::fromUtf8(line);
            const int at = text.indexOf(marker);
            if (at >= 0)
                found << text.mid(at + marker.size());
        }
        return found;
    }

    int count(const QString& tag, const QString& message) const { return messages(tag).count(message); }

private:
    static QString path() { return QStringLiteral("log/pcv_log.txt"); }
    qint64 m_start = 0;
};

inline void resetLinkFlags()
{
    g_sendFilesRequest = 0;
    g_sendRa2Ra3Request = 0;
    g_clearRequest = 0;
    g_deleteRequest = 0;
    g_deleteAcked = 0;
    g_pubUsbStatus = -1;
    g_cameraCommandFlag = 0;
    g_firmwareCheckPending = 1;
    g_isNewerSeries = false;
    g_handshakePending = 1;
}

inline QByteArray hexBytes(const char* text)
{
    return QByteArray::fromHex(text);
}
