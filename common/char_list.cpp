/*
 * Appends each byte of a QByteArray to a CharList, in order.
 */
#include "common/char_list.h"

void ByteArrayToCharList(QByteArray bytes, CharList& list)
{
    list.reserve(list.size() + bytes.size());
    for (int i = 0; i < bytes.size(); ++i)
        list.append(bytes.at(i));
}
