#pragma once

#include <QString>

// A pseudo-terminal standing in for the serial cable. Both ends are raw (no echo, no line
// discipline); the master end is non-blocking and belongs to whoever plays the display.
// The slave end stays open for the pair's life, so the master never sees a hang-up while
// the program closes and reopens its side.
class PtyPair
{
public:
    PtyPair();
    ~PtyPair();
    PtyPair(const PtyPair&) = delete;
    PtyPair& operator=(const PtyPair&) = delete;

    bool isValid() const { return m_master >= 0; }
    int masterFd() const { return m_master; }
    QString slavePath() const { return m_slavePath; }

private:
    int m_master = -1;
    int m_slave = -1;
    QString m_slavePath;
};
