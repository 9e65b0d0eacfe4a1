#pragma once

#include "tests/link/link_fixture.h"

#include "common/char_list.h"

#include <QByteArray>
#include <QList>
#include <QObject>

// g_comDev open on COM3 of a port map of the test's own, with the display peer on the far
// end of the pseudo-terminal. One per test binary: reopen() starts each case with an
// empty receive ring.
class OpenLink
{
public:
    OpenLink();
    ~OpenLink();

    bool isOpen() const { return m_open; }
    // Closes and opens the port again (empty ring), drops the peer's rules and record.
    bool reopen();

private:
    PortMapDir m_ports;
    DisplayOnPort m_port{m_ports, 3};

public:
    DisplayPeer& display = m_port.peer;

private:
    bool m_open = false;
};

// Base of the link's test classes: one OpenLink for the binary, reopened before each case.
class LinkTest : public QObject
{
    Q_OBJECT

protected:
    OpenLink* m_link = nullptr;

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
};

QList<CharList> toCharLists(const QList<QByteArray>& arrays);

// Newer-family request frame with a two-byte number (low byte first) and data, built
// from the frame table by the peer's own code.
QByteArray newerRequest(unsigned char command, int number, const QByteArray& data = {});

// The frames a complete newer-family transfer of these entries puts on the line.
QList<QByteArray> newerTransferFrames(const QList<QByteArray>& names, const QList<QByteArray>& contents);
