/*
 * Opens COM3 of the fixture's port map, marks the protocol threads as running and starts the ops
 * thread; destruction stops them, closes the port and waits for the reader.
 */
#include "tests/app/newer_link.h"

#include "common/work_thread.h"
#include "link/display_protocol.h"
#include "link/protocol_threads.h"
#include "platform/thread.h"

NewerLink::NewerLink()
{
    if (!openComDevOnPort(3))
        return;
    g_protocolThreadsRun = true;
    unsigned threadId = 0;
    m_up = CreateWorkThread(&threadId, OpsCom_ThreadFn, nullptr) == 0;
}

NewerLink::~NewerLink()
{
    StopProtocolThreads(5000);
    g_protocolThreadsRun = true;
    g_comDev.CloseCom();
    platform::sleepMs(100); // the reader must see the close before the pty goes
}
