#pragma once

#include "link/serial_device.h"
#include "tests/support/display_peer.h"
#include "tests/support/port_map_dir.h"
#include "tests/support/pty_pair.h"

#include <QByteArray>
#include <QList>

// "\\.\COM<n>" as the program forms it.
QByteArray devicePath(int port);

// A device of the test's own open on COM3 of a port map of its own, the display peer on
// the far end of the pseudo-terminal.
struct OpenPort {
    PtyPair pty;
    PortMapDir ports;
    DisplayPeer display{pty.masterFd()};
    COMDEV dev;

    bool open();
    // Sends bytes and waits until the reader has put all of them in the ring.
    bool feed(const QByteArray& bytes);
    // Moves both ring positions to index by feeding bytes that no framed read keeps.
    bool moveRingTo(int index);
};

// A table of framed reads: the ring holds "ring"; one read with a buffer of "size" gives
// "result", the bytes "returned" and leaves "unreadAfter" bytes unread.
void addFramedReadColumns();
void runFramedReadCase(int (COMDEV::*read)(unsigned char*, int));

// Noise, then a valid frame, all in the ring before the first read: successive reads with a
// buffer of "size" give "results", the last of them the length of "frame", which is then
// returned whole and leaves nothing unread.
void addNoiseThenFrameColumns();
void runNoiseThenFrameCase(int (COMDEV::*read)(unsigned char*, int));

// The ring's positions moved to "from" first, so that "noise" and "frame" run across the
// ring's end: one read with a buffer of "size" returns the frame and leaves nothing unread.
void addAcrossTheEndColumns();
void runAcrossTheEndCase(int (COMDEV::*read)(unsigned char*, int));
