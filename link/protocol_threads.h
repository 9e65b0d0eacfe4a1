#pragma once

// The protocol threads of both display families, one polling pass at a time. Each thread
// entry (OpsCom_ThreadFn, Ra2Ra3OpsCom_ThreadFn in display_protocol.h) makes one session
// and runs its passes for as long as g_protocolThreadsRun is set, which in the program is
// for ever. Tests drive passes of a session of their own, or clear the flag to end the
// threads that detection started.

#include "link/camera_questions.h"

#include <atomic>

extern std::atomic<bool> g_protocolThreadsRun;

// Clears g_protocolThreadsRun and waits up to timeoutMs for every protocol thread to leave
// its loop; true when none is left running. The flag stays cleared (threads started later
// end at once) until the caller sets it again.
bool StopProtocolThreads(int timeoutMs);

// The quiet part of a pass. With nothing unread on an open port, waits until bytes arrive
// or a request flag is raised (see request_flag.h), at most g_idleWaitMs; false when there
// is nothing to read, and the pass is over. True at once when the read has bytes to look
// at or answers at once (port not open). passStart is g_comDev's arrival count taken as
// the pass began: what arrived or was raised while the pass's steps ran (a flag raised
// during a transfer) ends the wait at once instead of waiting for the bound.
constexpr int kIdleWaitMs = 100;
extern std::atomic<int> g_idleWaitMs; // kIdleWaitMs; tests lengthen it to make a lost wake-up plain
bool AwaitLineActivity(unsigned passStart);

// The pause of a pass whose read found no frame; ends early when more bytes arrive.
void PauseUnlessBytesArrive(int sleepMs);

// Counts the calling thread as a running protocol thread for its lifetime.
class ProtocolThreadScope
{
public:
    ProtocolThreadScope();
    ~ProtocolThreadScope();
    ProtocolThreadScope(const ProtocolThreadScope&) = delete;
    ProtocolThreadScope& operator=(const ProtocolThreadScope&) = delete;
};

// Newer family: request flags to frames, display commands to signals, answers and keys.
class OpsComSession
{
public:
    void RunPass();

    // The camera requests still to answer, in the order the display asked them.
    CameraQuestions cameraQuestions;
};

// Compatible family: the handshake at most once, uploads, open requests to signals.
class Ra2Ra3OpsComSession
{
public:
    void RunPass();

    bool handshakeTried = false;
};

// The body of both thread entries: one session, its passes while the threads may run.
template <class Session>
unsigned RunProtocolThread()
{
    ProtocolThreadScope scope;
    Session session;
    while (g_protocolThreadsRun.load(std::memory_order_acquire))
        session.RunPass();
    return 0;
}
