#pragma once

// Shared pieces of the protocol tests: a display on a port of the test's own port map, a
// session driven pass by pass, and the link's flags back at their start values.

#include "link/handover.h"
#include "link/serial_device.h"
#include "tests/support/display_peer.h"
#include "tests/support/log_capture.h"
#include "tests/support/port_map_dir.h"
#include "tests/support/pty_pair.h"

#include <QElapsedTimer>

#include <functional>

// A display peer on COM<number> of the given port map.
struct DisplayOnPort {
    PtyPair pty;
    DisplayPeer peer{pty.masterFd()};

    DisplayOnPort(PortMapDir& ports, int number) { ports.addPort(number, pty.slavePath()); }
};

// Opens g_comDev on COM<number> at the link's speed, as detection does.
inline bool openComDevOnPort(int number)
{
    char path[256];
    return Com_MakeDeviceName(number, path) == 0 && g_comDev.OpenCom(path, 115200) == 0;
}

// g_comDev open on COM<number> of a port map of its own, a display peer on the far end;
// closed again at the end.
struct OpenDisplayPort {
    PortMapDir ports;
    DisplayOnPort display;
    bool opened = false;

    explicit OpenDisplayPort(int number) : display(ports, number), opened(openComDevOnPort(number)) {}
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

inline void resetLinkFlags()
{
    g_sendFilesRequest = 0;
    g_sendRa2Ra3Request = 0;
    g_clearRequest = 0;
    g_deleteRequest = 0;
    g_deleteAcked = 0;
    g_pubUsbStatus = -1;
    g_cameraCommandFlag = 0;
    g_cameraOutcomesTaken = 0;
    g_firmwareCheckPending = 1;
    g_isNewerSeries = false;
    g_handshakePending = 1;
}

inline QByteArray hexBytes(const char* text)
{
    return QByteArray::fromHex(text);
}
