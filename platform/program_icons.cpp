#include "platform/program_icons.h"

#include <QHash>
#include <QVector>

#include <climits>
#include <cstdlib>

namespace platform {

namespace {

const quint32 kIconType = 3;      // one image of an icon
const quint32 kIconGroupType = 14; // the directory of an icon's images

const quint32 kHighBit = 0x80000000u;

struct Section {
    quint32 virtualAddress;
    quint32 rawSize;
    quint32 rawOffset;
};

struct ResourceEntry {
    quint32 name;   // an id, or (with the high bit) the offset of a name string
    quint32 target; // a subdirectory (with the high bit) or a data entry
};

// The parts of a PE file that lead to its resources. Crafted files can make directories
// share entries and lookups repeat, so every directory is read once, every lookup is
// remembered, and all the reading together may take only as many steps as the file has
// bytes: a file cannot make its reader work harder than reading it once would.
class PeResources
{
public:
    explicit PeResources(const ByteView& file) : m_file(file), m_steps(file.size() / 4 + 64)
    {
        m_valid = load();
    }

    bool valid() const { return m_valid; }

    // The entries below the root entry of resource type `type`.
    QVector<ResourceEntry> typeEntries(quint32 type)
    {
        if (!m_rootRead) {
            m_root = directory(0);
            m_rootRead = true;
        }
        for (const ResourceEntry& e : m_root) {
            if (e.name == type && (e.target & kHighBit) != 0)
                return directory(e.target & ~kHighBit);
        }
        return {};
    }

    // The bytes of a name-level entry: its first language's data. Entries that share their
    // language directory share its answer.
    ByteView data(const ResourceEntry& named)
    {
        if ((named.target & kHighBit) == 0)
            return {};
        const quint32 offset = named.target & ~kHighBit;
        const auto known = m_languageData.constFind(offset);
        if (known != m_languageData.constEnd())
            return *known;
        const ByteView bytes = firstLanguageData(offset);
        m_languageData.insert(offset, bytes);
        return bytes;
    }

private:
    // Takes `count` steps of the budget; false once it is spent.
    bool spend(qint64 count)
    {
        if (count > m_steps) {
            m_steps = 0;
            return false;
        }
        m_steps -= count;
        return true;
    }

    // Entries of a resource directory at `offset` in the resource section, in file order;
    // entries that do not fit, in the file or in the budget, are left out.
    QVector<ResourceEntry> directory(quint32 offset)
    {
        QVector<ResourceEntry> entries;
        quint16 named = 0;
        quint16 ids = 0;
        if (!m_resources.u16(qint64(offset) + 12, &named) || !m_resources.u16(qint64(offset) + 14, &ids))
            return entries;
        for (int i = 0; i < named + ids && spend(1); ++i) {
            ResourceEntry e;
            if (!entryAt(offset, i, &e))
                break;
            entries.append(e);
        }
        return entries;
    }

    bool entryAt(quint32 directory, int index, ResourceEntry* out) const
    {
        const qint64 at = qint64(directory) + 16 + qint64(index) * 8;
        return m_resources.u32(at, &out->name) && m_resources.u32(at + 4, &out->target);
    }

    ByteView firstLanguageData(quint32 offset)
    {
        quint16 named = 0;
        quint16 ids = 0;
        if (!m_resources.u16(qint64(offset) + 12, &named) || !m_resources.u16(qint64(offset) + 14, &ids))
            return {};
        for (int i = 0; i < named + ids && spend(1); ++i) {
            ResourceEntry language;
            if (!entryAt(offset, i, &language))
                return {};
            if ((language.target & kHighBit) != 0)
                continue;
            quint32 rva = 0;
            quint32 size = 0;
            if (!m_resources.u32(language.target, &rva) || !m_resources.u32(qint64(language.target) + 4, &size))
                return {};
            const ByteView bytes = atRva(rva);
            return bytes.has(0, size) ? bytes.part(0, size) : ByteView();
        }
        return {};
    }

    bool load()
    {
        quint16 mz = 0;
        quint32 peOffset = 0;
        quint32 signature = 0;
        if (!m_file.u16(0, &mz) || mz != 0x5A4D || !m_file.u32(0x3C, &peOffset)
            || !m_file.u32(peOffset, &signature) || signature != 0x00004550)
            return false;

        const qint64 coff = qint64(peOffset) + 4;
        quint16 sectionCount = 0;
        quint16 optionalSize = 0;
        quint16 magic = 0;
        if (!m_file.u16(coff + 2, &sectionCount) || !m_file.u16(coff + 16, &optionalSize))
            return false;
        const qint64 optional = coff + 20;
        if (!m_file.u16(optional, &magic))
            return false;
        qint64 countAt = 0;
        if (magic == 0x10B)
            countAt = optional + 92;
        else if (magic == 0x20B)
            countAt = optional + 108;
        else
            return false;
        quint32 directoryCount = 0;
        if (!m_file.u32(countAt, &directoryCount) || directoryCount < 3)
            return false;
        // The resource table is the third data directory; it has to lie inside the header.
        const qint64 resourceDirectory = countAt + 4 + 2 * 8;
        if (resourceDirectory + 8 > optional + optionalSize)
            return false;
        quint32 resourceRva = 0;
        if (!m_file.u32(resourceDirectory, &resourceRva) || resourceRva == 0)
            return false;

        const qint64 table = optional + optionalSize;
        for (int i = 0; i < sectionCount; ++i) {
            const qint64 at = table + qint64(i) * 40;
            Section s;
            if (!m_file.u32(at + 12, &s.virtualAddress) || !m_file.u32(at + 16, &s.rawSize)
                || !m_file.u32(at + 20, &s.rawOffset))
                return false;
            m_sections.append(s);
        }
        m_resources = atRva(resourceRva);
        return m_resources.size() > 0;
    }

    // The file's bytes from a virtual address to the end of the section's data in the file.
    ByteView atRva(quint32 rva)
    {
        for (const Section& s : m_sections) {
            if (!spend(1))
                return {};
            if (rva < s.virtualAddress || rva - s.virtualAddress >= s.rawSize)
                continue;
            const qint64 into = rva - s.virtualAddress;
            return m_file.part(qint64(s.rawOffset) + into, qint64(s.rawSize) - into);
        }
        return {};
    }

    ByteView m_file;
    ByteView m_resources;
    QVector<Section> m_sections;
    QVector<ResourceEntry> m_root;
    QHash<quint32, ByteView> m_languageData;
    qint64 m_steps;
    bool m_rootRead = false;
    bool m_valid = false;
};

struct GroupImage {
    int width;
    int height;
    quint8 colourCount;
    quint16 planes;
    quint16 bitCount;
    quint16 iconId;
};

// How far an image is from the wanted size: nearer first, then the larger, then more colours.
bool betterForSize(const GroupImage& a, const GroupImage& b, int side)
{
    const int distanceA = std::abs(a.width - side) + std::abs(a.height - side);
    const int distanceB = std::abs(b.width - side) + std::abs(b.height - side);
    if (distanceA != distanceB)
        return distanceA < distanceB;
    if (a.width * a.height != b.width * b.height)
        return a.width * a.height > b.width * b.height;
    return a.bitCount > b.bitCount;
}

QVector<GroupImage> groupImages(const ByteView& group)
{
    QVector<GroupImage> images;
    quint16 type = 0;
    quint16 count = 0;
    if (!group.u16(2, &type) || type != 1 || !group.u16(4, &count))
        return images;
    for (int i = 0; i < count; ++i) {
        const qint64 at = 6 + qint64(i) * 14;
        quint8 width = 0;
        quint8 height = 0;
        GroupImage image;
        if (!group.u8(at, &width) || !group.u8(at + 1, &height) || !group.u8(at + 2, &image.colourCount)
            || !group.u16(at + 4, &image.planes) || !group.u16(at + 6, &image.bitCount)
            || !group.u16(at + 12, &image.iconId))
            break;
        // A size byte of 0 stands for 256.
        image.width = width == 0 ? 256 : width;
        image.height = height == 0 ? 256 : height;
        images.append(image);
    }
    return images;
}

void appendU16(QByteArray* out, quint16 v)
{
    out->append(char(v & 0xFF));
    out->append(char(v >> 8));
}

void appendU32(QByteArray* out, quint32 v)
{
    appendU16(out, quint16(v & 0xFFFF));
    appendU16(out, quint16(v >> 16));
}

QByteArray icoFile(const GroupImage& image, const ByteView& bytes)
{
    const quint32 headerSize = 6 + 16;
    QByteArray ico;
    ico.reserve(int(headerSize + bytes.size()));
    appendU16(&ico, 0);
    appendU16(&ico, 1); // an icon, not a cursor
    appendU16(&ico, 1);
    ico.append(char(image.width & 0xFF));
    ico.append(char(image.height & 0xFF));
    ico.append(char(image.colourCount));
    ico.append(char(0));
    appendU16(&ico, image.planes);
    appendU16(&ico, image.bitCount);
    appendU32(&ico, quint32(bytes.size()));
    appendU32(&ico, headerSize);
    ico.append(reinterpret_cast<const char*>(bytes.data()), int(bytes.size()));
    return ico;
}

} // namespace

int peIconGroupCount(const ByteView& file)
{
    PeResources pe(file);
    return pe.valid() ? pe.typeEntries(kIconGroupType).size() : 0;
}

QByteArray peFirstIcon(const ByteView& file, int side)
{
    PeResources pe(file);
    if (!pe.valid())
        return {};
    const QVector<ResourceEntry> groups = pe.typeEntries(kIconGroupType);
    if (groups.isEmpty())
        return {};
    // Images by id, the first of each id.
    QHash<quint32, ResourceEntry> icons;
    for (const ResourceEntry& icon : pe.typeEntries(kIconType)) {
        if (!icons.contains(icon.name))
            icons.insert(icon.name, icon);
    }

    // The best image of the first group among those whose data is really there.
    const GroupImage* best = nullptr;
    ByteView bestBytes;
    const QVector<GroupImage> images = groupImages(pe.data(groups.first()));
    for (const GroupImage& image : images) {
        if (best != nullptr && !betterForSize(image, *best, side))
            continue;
        const auto icon = icons.constFind(image.iconId);
        if (icon == icons.constEnd())
            continue;
        const ByteView bytes = pe.data(*icon);
        if (bytes.size() > 0 && bytes.size() <= INT_MAX - 64) {
            best = &image;
            bestBytes = bytes;
        }
    }
    return best != nullptr ? icoFile(*best, bestBytes) : QByteArray();
}

} // namespace platform
