#pragma once

#include <QByteArray>
#include <QList>
#include <QVector>

// A byte string as it crosses from the user interface to the protocol threads: one
// element per byte. Implicitly shared, so hand-over copies are cheap.
using CharList = QVector<char>;

// Appends every byte of the array, in order; the list is not cleared first.
void ByteArrayToCharList(QByteArray bytes, CharList& list);
