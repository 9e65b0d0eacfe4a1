#include "tests/support/temp_dir.h"

#include <QDir>

// The previous folder is saved before the switch, so the destructor can return there.
ScopedWorkingDir::ScopedWorkingDir() : m_previous(QDir::currentPath())
{
    QDir::setCurrent(m_dir.path());
}

ScopedWorkingDir::~ScopedWorkingDir()
{
    QDir::setCurrent(m_previous);
}
