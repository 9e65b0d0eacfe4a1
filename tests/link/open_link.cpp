/*
 * Keeps one display link open for a whole link test binary and gives each case a fresh one.
 * OpenLink owns the port map and the pseudo-terminal peer and opens the shared g_comDev on COM3 of
 * that map; LinkTest creates it once and reopens it before every case. The file also builds
 * newer-family request frames, and the full frame sequence of a transfer, for comparison with what
 * the peer receives.
 */
#include "tests/link/open_link.h"

#include "link/serial_device.h"
#include "platform/thread.h"

#include <QtTest>

// m_open is declared after m_ports and m_port, so COM3 is already in the port map when the port is
// opened here.
OpenLink::OpenLink() : m_open(openComDevOnPort(3)) {}

OpenLink::~OpenLink()
{
    g_comDev.CloseCom();
    platform::sleepMs(100); // let the reader thread see the close before the pty goes
}

bool OpenLink::reopen()
{
    g_comDev.CloseCom();
    platform::sleepMs(100); // the old reader must end before the run flag is raised again
    // Rules are dropped first so the peer queues no more replies, then anything it is still
    // sending is let out before its record is cleared.
    display.clearRules();
    display.waitUntilSent(3000);
    display.clearRecord();
    m_open = openComDevOnPort(3);
    return m_open;
}

void LinkTest::initTestCase()
{
    m_link = new OpenLink;
    QVERIFY(m_link->isOpen());
}

void LinkTest::cleanupTestCase()
{
    delete m_link;
}

void LinkTest::init()
{
    QVERIFY(m_link->reopen());
}

QList<CharList> toCharLists(const QList<QByteArray>& arrays)
{
    QList<CharList> lists;
    for (const QByteArray& bytes : arrays) {
        CharList list;
        ByteArrayToCharList(bytes, list);
        lists << list;
    }
    return lists;
}

QByteArray newerRequest(unsigned char command, int number, const QByteArray& data)
{
    QByteArray params;
    // The number goes out low byte first; for example 300 gives 0x2C then 0x01. Only the low 16
    // bits are kept.
    params.append(char(number & 0xFF));
    params.append(char((number >> 8) & 0xFF));
    return peer::newerFrame(command, peer::kRequest, params + data);
}

QList<QByteArray> newerTransferFrames(const QList<QByteArray>& names, const QList<QByteArray>& contents)
{
    // The first frame carries the entry count and the last one (0xAF) carries it again. Each entry
    // contributes an 0xAC frame with its packet count and name, its data packets, and an 0xAE
    // frame.
    QList<QByteArray> frames{newerRequest(0xAB, names.size())};
    for (int k = 0; k < names.size(); ++k) {
        const QByteArray& content = contents.at(k);
        // Packets are 50 bytes, rounded up: 120 bytes give 3 packets of 50, 50 and 20. Empty
        // content gives 0 packets, so only the 0xAC and 0xAE frames.
        const int packets = (content.size() + 49) / 50;
        frames << newerRequest(0xAC, packets, names.at(k));
        for (int i = 0; i < packets; ++i)
            frames << newerRequest(0xAD, i, content.mid(50 * i, 50));
        frames << newerRequest(0xAE, packets, names.at(k));
    }
    frames << newerRequest(0xAF, names.size());
    return frames;
}
