#pragma once

#include <QtGlobal>

#include <cstring>

namespace platform {

// A read-only window on bytes from outside (a file's contents). Every read says whether it
// fitted; nothing is read past the end, whatever offsets and lengths the bytes claim.
class ByteView
{
public:
    ByteView() = default;
    ByteView(const uchar* data, qint64 size) : m_data(data), m_size(data != nullptr && size > 0 ? size : 0) {}

    qint64 size() const { return m_size; }
    const uchar* data() const { return m_data; }

    bool has(qint64 offset, qint64 length) const
    {
        return offset >= 0 && length >= 0 && offset <= m_size && length <= m_size - offset;
    }

    bool u8(qint64 offset, quint8* out) const
    {
        if (!has(offset, 1))
            return false;
        *out = m_data[offset];
        return true;
    }
    bool u16(qint64 offset, quint16* out) const
    {
        if (!has(offset, 2))
            return false;
        *out = quint16(m_data[offset] | (m_data[offset + 1] << 8));
        return true;
    }
    bool u32(qint64 offset, quint32* out) const
    {
        if (!has(offset, 4))
            return false;
        *out = quint32(m_data[offset]) | (quint32(m_data[offset + 1]) << 8)
            | (quint32(m_data[offset + 2]) << 16) | (quint32(m_data[offset + 3]) << 24);
        return true;
    }
    bool equals(qint64 offset, const void* bytes, qint64 length) const
    {
        return has(offset, length) && std::memcmp(m_data + offset, bytes, size_t(length)) == 0;
    }

    // The part from `offset` on, at most `length` bytes; empty when `offset` is outside.
    ByteView part(qint64 offset, qint64 length) const
    {
        if (!has(offset, 0) || length < 0)
            return {};
        return ByteView(m_data + offset, qMin(length, m_size - offset));
    }

private:
    const uchar* m_data = nullptr;
    qint64 m_size = 0;
};

} // namespace platform
