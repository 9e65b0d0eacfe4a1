/*
 * Redirects descriptor 2 into an anonymous temporary file for the object's life, and reads that
 * file back without undoing the redirect.
 */
#pragma once
// Header only.

#include <QFile>
#include <QString>

#include <cstdio>
#include <unistd.h>

// What is written on standard error while it lives.
class StderrCapture
{
public:
    StderrCapture() : m_file(std::tmpfile())
    {
        // Flushing first keeps text buffered before the capture out of the file.
        std::fflush(stderr);
        m_saved = dup(2);
        dup2(fileno(m_file), 2);
    }
    ~StderrCapture()
    {
        std::fflush(stderr);
        dup2(m_saved, 2);
        close(m_saved);
        std::fclose(m_file);
    }
    QString text() const
    {
        std::fflush(stderr);
        QFile file;
        // Works on a duplicate, so closing the QFile leaves m_file's descriptor open.
        file.open(dup(fileno(m_file)), QIODevice::ReadOnly, QFileDevice::AutoCloseHandle);
        file.seek(0);
        return QString::fromUtf8(file.readAll());
    }

private:
    std::FILE* m_file;
    int m_saved = -1;
};
