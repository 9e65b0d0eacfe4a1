#include "tests/app/newer_link.h"

#include "common/work_thread.h"
#include "link/display_protocol.h"
#include "link/protocol_threads.h"
#include "link/serial_device.h"
#include "platform/thread.h"

NewerLink::NewerLink()
{
    char path[256];
    m_ports.addPort(3, m_pty.slavePath());
    if (Com_MakeDeviceName(3, path) != 0 || g_comDev.OpenCom(path, 115200) != 0)
        return;
    g_protocolThreadsRun = true;
    unsigned threadId = 0;
    m_up = CreateWorkThread(&threadId, OpsCom_ThreadFn, nullptr) == 0;
}

NewerLink::~NewerLink()
{
    StopProtocolThreads(5000);
    g_comDev.CloseCom();
    platform::sleepMs(100); // the reader must see the close before the pty goes
}
