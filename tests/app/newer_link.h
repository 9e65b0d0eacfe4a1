#pragma once

#include "tests/link/link_fixture.h"

// The link as detection leaves it for the newer family: COM3 of a port map of the test's
// own open, with the display peer on the far end and the protocol thread running. The
// thread is stopped and the port closed when the object goes.
class NewerLink
{
public:
    NewerLink();
    ~NewerLink();
    NewerLink(const NewerLink&) = delete;
    NewerLink& operator=(const NewerLink&) = delete;

    bool isUp() const { return m_up; }

private:
    PortMapDir m_ports;
    DisplayOnPort m_port{m_ports, 3};
    bool m_up = false;

public:
    DisplayPeer& display = m_port.peer;
};
