#include "tests/support/port_map_dir.h"

#include <QFile>

#include <cstdlib>

namespace {
const char kVariable[] = "QUORVEL_SERIAL_DIR";
}

PortMapDir::PortMapDir()
    : m_hadPrevious(qEnvironmentVariableIsSet(kVariable)), m_previous(qgetenv(kVariable))
{
    // An invalid folder must still hide the real ports: point at a path that holds none.
    qputenv(kVariable, m_dir.isValid() ? m_dir.path().toLocal8Bit() : QByteArray("/nonexistent"));
}

PortMapDir::~PortMapDir()
{
    if (m_hadPrevious)
        qputenv(kVariable, m_previous);
    else
        qunsetenv(kVariable);
}

bool PortMapDir::addPort(int number, const QString& target)
{
    return QFile::link(target, m_dir.filePath(QStringLiteral("COM%1").arg(number)));
}

bool PortMapDir::removePort(int number)
{
    return QFile::remove(m_dir.filePath(QStringLiteral("COM%1").arg(number)));
}
