#include "platform/shell_link_file.h"

namespace platform {

namespace {

const quint32 kHeaderSize = 0x4C;
const uchar kShellLinkClassId[16] = {0x01, 0x14, 0x02, 0x00, 0x00, 0x00, 0x00, 0x00,
                                     0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46};

const quint32 kHasTargetIdList = 0x1;
const quint32 kHasLinkInfo = 0x2;
const quint32 kForceNoLinkInfo = 0x100;

const quint32 kVolumeIdAndLocalBasePath = 0x1;

// The link-info block's header grew the offsets of its wide strings at this size.
const quint32 kHeaderSizeWithWideStrings = 0x24;
const quint32 kMinimumHeaderSize = 0x1C;

// A NUL-terminated string of 8-bit text at `offset`; false when it runs off the block.
bool narrowString(const ByteView& block, quint32 offset, QString* out)
{
    for (qint64 end = offset; block.has(end, 1); ++end) {
        if (block.data()[end] == 0) {
            *out = QString::fromLocal8Bit(reinterpret_cast<const char*>(block.data()) + offset,
                                          int(end - offset));
            return true;
        }
    }
    return false;
}

// A NUL-terminated string of UTF-16 units at `offset`; false when it runs off the block.
bool wideString(const ByteView& block, quint32 offset, QString* out)
{
    QString text;
    for (qint64 at = offset;; at += 2) {
        quint16 unit = 0;
        if (!block.u16(at, &unit))
            return false;
        if (unit == 0)
            break;
        text.append(QChar(unit));
    }
    *out = text;
    return true;
}

} // namespace

QString shellLinkLocalTarget(const ByteView& file)
{
    quint32 headerSize = 0;
    quint32 flags = 0;
    if (!file.u32(0, &headerSize) || headerSize != kHeaderSize
        || !file.equals(4, kShellLinkClassId, sizeof kShellLinkClassId) || !file.u32(20, &flags))
        return {};
    if ((flags & kHasLinkInfo) == 0 || (flags & kForceNoLinkInfo) != 0)
        return {};

    qint64 at = kHeaderSize;
    if ((flags & kHasTargetIdList) != 0) {
        quint16 idListSize = 0;
        if (!file.u16(at, &idListSize))
            return {};
        at += 2 + idListSize;
    }

    quint32 blockSize = 0;
    if (!file.u32(at, &blockSize) || !file.has(at, blockSize))
        return {};
    const ByteView block = file.part(at, blockSize);
    quint32 blockHeaderSize = 0;
    quint32 blockFlags = 0;
    quint32 baseOffset = 0;
    quint32 suffixOffset = 0;
    if (!block.u32(4, &blockHeaderSize) || blockHeaderSize < kMinimumHeaderSize
        || blockHeaderSize > blockSize || !block.u32(8, &blockFlags) || !block.u32(16, &baseOffset)
        || !block.u32(24, &suffixOffset))
        return {};
    if ((blockFlags & kVolumeIdAndLocalBasePath) == 0)
        return {};

    // Strings lie after the block's header; a suffix offset of 0 means no suffix.
    auto readString = [&](bool wide, quint32 offset, bool optional, QString* out) {
        if (offset == 0 && optional)
            return true;
        if (offset < blockHeaderSize)
            return false;
        return wide ? wideString(block, offset, out) : narrowString(block, offset, out);
    };
    quint32 wideBaseOffset = 0;
    quint32 wideSuffixOffset = 0;
    const bool wide = blockHeaderSize >= kHeaderSizeWithWideStrings && block.u32(28, &wideBaseOffset)
        && block.u32(32, &wideSuffixOffset) && wideBaseOffset != 0;
    QString base;
    QString suffix;
    if (!readString(wide, wide ? wideBaseOffset : baseOffset, false, &base)
        || !readString(wide, wide ? wideSuffixOffset : suffixOffset, true, &suffix))
        return {};
    if (base.isEmpty())
        return {};
    QString target = base + suffix;
    return target.replace(QLatin1Char('\\'), QLatin1Char('/'));
}

} // namespace platform
