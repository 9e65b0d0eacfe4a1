/*
 * Builds Windows shortcut (.lnk) files in memory. buildTestShellLink writes the fixed header with
 * flags chosen from TestShellLink, an optional one-item target ID list, the link information from
 * linkInfoBlock and the empty extra-data terminator. linkInfoBlock lays out its body first, noting
 * each string's offset from the block's start. It then prefixes the header that holds those
 * offsets.
 */
#include "tests/support/test_shell_link.h"

#include <QTextCodec>

namespace {

void appendU16(QByteArray& b, quint16 v)
{
    b.append(char(v & 0xFF));
    b.append(char(v >> 8));
}

void appendU32(QByteArray& b, quint32 v)
{
    appendU16(b, quint16(v & 0xFFFF));
    appendU16(b, quint16(v >> 16));
}

void putU32(QByteArray& b, int at, quint32 v)
{
    for (int i = 0; i < 4; ++i)
        b[at + i] = char((v >> (8 * i)) & 0xFF);
}

// Encodes with the codec named by codePage, falling back to Latin-1 when Qt knows no such codec,
// then adds the NUL terminator.
QByteArray narrow(const QString& s, const QByteArray& codePage)
{
    QTextCodec* codec = QTextCodec::codecForName(codePage);
    QByteArray out = codec != nullptr ? codec->fromUnicode(s) : s.toLatin1();
    out.append('\0');
    return out;
}

// UTF-16 little-endian code units, followed by a two-byte terminator.
QByteArray wide(const QString& s)
{
    QByteArray out;
    for (QChar c : s)
        appendU16(out, c.unicode());
    appendU16(out, 0);
    return out;
}

QByteArray linkInfoBlock(const TestShellLink& link)
{
    const bool local = !link.localBasePath.isEmpty();
    // The two extra offset fields for the UTF-16 copies grow the header from 0x1C to 0x24.
    const quint32 headerSize = link.wideStrings ? 0x24 : 0x1C;
    QByteArray body;
    quint32 volumeOffset = 0, baseOffset = 0, networkOffset = 0, suffixOffset = 0;
    quint32 wideBaseOffset = 0, wideSuffixOffset = 0;
    if (local) {
        volumeOffset = headerSize;
        // The volume id's size 0x11 covers its four fields plus the single NUL of the empty label
        // at offset 0x10.
        appendU32(body, 0x11); // volume id: size, fixed drive, serial, label offset, empty label
        appendU32(body, 3);
        appendU32(body, 0x1234ABCD);
        appendU32(body, 0x10);
        body.append('\0');
        // Offsets count from the block's start. For example, local without wide strings puts the
        // base path at 0x1C + 17 = 45, and a 4-character path moves the suffix to 50.
        baseOffset = headerSize + quint32(body.size());
        body.append(narrow(link.localBasePath, link.codePage));
    } else {
        networkOffset = headerSize;
        const QByteArray share = narrow(QStringLiteral("\\\\server\\share"), link.codePage);
        // The 0x14 bytes of fixed fields are followed directly by the share name, which is why its
        // offset is 0x14.
        appendU32(body, 0x14 + quint32(share.size()));
        appendU32(body, 0);    // no flags
        appendU32(body, 0x14); // share name offset
        appendU32(body, 0);
        appendU32(body, 0x00020000);
        body.append(share);
    }
    suffixOffset = headerSize + quint32(body.size());
    body.append(narrow(link.commonPathSuffix, link.codePage));
    // With a network path only, only the suffix gets a UTF-16 copy, and the wide base offset stays
    // 0.
    if (link.wideStrings) {
        if (local) {
            wideBaseOffset = headerSize + quint32(body.size());
            body.append(wide(link.localBasePath));
        }
        wideSuffixOffset = headerSize + quint32(body.size());
        body.append(wide(link.commonPathSuffix));
    }

    QByteArray block;
    appendU32(block, headerSize + quint32(body.size()));
    appendU32(block, headerSize);
    // 0x1 marks a volume id with local base path, and 0x2 a network link.
    appendU32(block, local ? 0x1 : 0x2);
    appendU32(block, volumeOffset);
    appendU32(block, baseOffset);
    appendU32(block, networkOffset);
    appendU32(block, suffixOffset);
    if (link.wideStrings) {
        appendU32(block, wideBaseOffset);
        appendU32(block, wideSuffixOffset);
    }
    return block + body;
}

} // namespace

TestShellLinkBytes buildTestShellLink(const TestShellLink& link)
{
    TestShellLinkBytes out;
    QByteArray& b = out.bytes;
    appendU32(b, 0x4C);
    b.append(QByteArray::fromHex("0114020000000000c000000000000046"));
    quint32 flags = 0x80; // strings in UTF-16
    if (link.targetIdList)
        flags |= 0x1;
    if (link.linkInfo)
        flags |= 0x2;
    appendU32(b, flags);
    appendU32(b, 0x20);    // file attributes: archive
    b.append(24, '\0');    // creation, access and write times
    appendU32(b, 0);       // file size
    appendU32(b, 0);       // icon index
    appendU32(b, 1);       // show normal
    b.append(12, '\0');    // hot key and reserved fields
    if (link.targetIdList) {
        QByteArray item;
        // The item's size counts its own 2-byte field, 2 + 18 = 20, and the list with its
        // terminator is 22 bytes.
        appendU16(item, 20); // one made-up item of 20 bytes, then the terminator
        item.append(18, '\x5A');
        appendU16(item, 0);
        appendU16(b, quint16(item.size()));
        b.append(item);
    }
    if (link.linkInfo) {
        // The offset is taken before appending, so it points at the block's first byte.
        out.linkInfo = b.size();
        b.append(linkInfoBlock(link));
    }
    appendU32(b, 0); // end of the extra data
    putU32(b, 0, 0x4C);
    return out;
}
