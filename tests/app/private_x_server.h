#pragma once

#include "tests/support/child_process.h"

#include <QString>
#include <QStringList>

// How long the program's start may take on such a server: a second or two, and much longer
// on a machine busy with other X servers.
constexpr int kStartMs = 60000;

// An X server of the test's own (Xvfb on a free display number), so that what the program
// finds there (a tray host or none) does not depend on the other tests sharing the suite's
// server. Ends with its tray host when destroyed, or with the test.
class PrivateXServer
{
public:
    PrivateXServer();
    ~PrivateXServer();

    bool isValid() const { return !m_display.isEmpty(); }
    QString display() const { return m_display; } // ":<n>"

    // Starts a tray host (trayer) and waits until it owns the tray selection.
    bool startTrayHost();

private:
    ChildProcess m_server;
    ChildProcess m_trayHost;
    QString m_display;
    QString m_serverErrors; // the server's standard error, a file of the test's folder
};
