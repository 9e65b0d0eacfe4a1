#pragma once

#include <QByteArray>
#include <QString>

// A Windows shortcut file (.lnk) written from the format's tables, for the tests of the
// shortcut reader.
struct TestShellLink {
    QString localBasePath;      // empty: the link records a network path only
    QString commonPathSuffix;
    QByteArray codePage = "ISO-8859-1"; // the codec of the 8-bit strings
    bool wideStrings = false;   // also record both paths in UTF-16 (the reader prefers them)
    bool targetIdList = true;   // an item list before the link information
    bool linkInfo = true;       // false: no link information at all
};

struct TestShellLinkBytes {
    QByteArray bytes;
    int linkInfo = 0; // file offset of the link information block; 0 if none
};

TestShellLinkBytes buildTestShellLink(const TestShellLink& link);
