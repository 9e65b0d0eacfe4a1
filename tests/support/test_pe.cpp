/*
 * Builds Windows program files (PE) in memory for the icon reader's tests. buildTestPe turns icon
 * groups into a flat list of resources. resourceSection lays that list out as a resource directory
 * tree, then data entries, then data. wrapResourceSection puts the section behind minimal DOS,
 * COFF, optional and section headers. buildCraftedIconPe writes its section by hand, with language
 * directories that lead back into themselves, and wraps it the same way. The section sits at file
 * offset 0x200 and RVA 0x1000, so a section offset x is file offset 0x200 + x and RVA 0x1000 + x.
 */
#include "tests/support/test_pe.h"

#include <QMap>

namespace {

const quint32 kSectionRva = 0x1000;
const int kSectionFileOffset = 0x200;
const quint32 kIconType = 3;
const quint32 kGroupType = 14;

// Writes v little-endian over two bytes that must already exist, so b must reach at+1.
void putU16(QByteArray& b, int at, quint16 v)
{
    b[at] = char(v & 0xFF);
    b[at + 1] = char(v >> 8);
}

void putU32(QByteArray& b, int at, quint32 v)
{
    putU16(b, at, quint16(v & 0xFFFF));
    putU16(b, at + 2, quint16(v >> 16));
}

// Grows b by two zero bytes, then fills them, so the value lands at the old end.
void appendU16(QByteArray& b, quint16 v)
{
    b.append(2, '\0');
    putU16(b, b.size() - 2, v);
}

void appendU32(QByteArray& b, quint32 v)
{
    b.append(4, '\0');
    putU32(b, b.size() - 4, v);
}

// Rounds v up to a multiple of to, e.g. align(0x1F5, 0x200) = 0x200, while 0 stays 0.
int align(int v, int to) { return (v + to - 1) / to * to; }

struct Resource {
    quint32 type;
    quint32 id;
    QByteArray data;
};

// The group directory is reserved 0, type 1 and the image count, then one 14-byte entry per image
// ending in its icon resource id. Ids run on from firstId over every listed image, present or not,
// which matches the counter in buildTestPe.
QByteArray groupDirectory(const TestIconGroup& group, quint16 firstId)
{
    QByteArray d;
    appendU16(d, 0);
    appendU16(d, 1);
    appendU16(d, quint16(group.images.size()));
    quint16 id = firstId;
    for (const TestIconImage& image : group.images) {
        // Only the low byte is kept, so a width or height of 256 is written as 0.
        d.append(char(image.width & 0xFF));
        d.append(char(image.height & 0xFF));
        d.append(char(0)); // colour count: more than 256 colours
        d.append(char(0));
        appendU16(d, 1);
        appendU16(d, image.bitCount);
        // The recorded size is that of the given data, even when the image resource itself is left
        // out.
        appendU32(d, quint32(image.data.size()));
        appendU16(d, id++);
    }
    return d;
}

// The resource section: directory tree (type, id, language), data entries, then the data.
QByteArray resourceSection(const QVector<Resource>& resources, int* firstGroupEntry, int* firstGroupData)
{
    // QMap keeps types in ascending order, so icons (3) come before groups (14) in the root, and
    // resources of one type keep their given order.
    QMap<quint32, QVector<int>> byType;
    for (int i = 0; i < resources.size(); ++i)
        byType[resources[i].type].append(i);

    // This first pass only computes offsets. For one group of two images: root at 0, icon type
    // directory at 32, group type directory at 64, language directories at 88, 112 and 136 (group
    // first), data entries at 160, 176 and 192, data from 208.
    int size = 16 + 8 * byType.size();
    QMap<quint32, int> typeDirectory;
    for (auto it = byType.cbegin(); it != byType.cend(); ++it) {
        typeDirectory[it.key()] = size;
        size += 16 + 8 * it.value().size();
    }
    QVector<int> languageDirectory(resources.size());
    QVector<int> dataEntry(resources.size());
    QVector<int> dataAt(resources.size());
    for (int i = 0; i < resources.size(); ++i) {
        languageDirectory[i] = size;
        size += 16 + 8;
    }
    for (int i = 0; i < resources.size(); ++i) {
        dataEntry[i] = size;
        size += 16;
    }
    for (int i = 0; i < resources.size(); ++i) {
        dataAt[i] = size;
        size = align(size + resources[i].data.size(), 4);
    }

    // Starts zero-filled, so every header field not written below, the named-entry counts among
    // them, reads as 0.
    QByteArray s(size, '\0');
    // Only the id-entry count at offset 14 is set, because every entry here is named by number.
    auto directory = [&s](int at, int idEntries) { putU16(s, at + 14, quint16(idEntries)); };
    directory(0, byType.size());
    int rootEntry = 16;
    for (auto it = byType.cbegin(); it != byType.cend(); ++it, rootEntry += 8) {
        putU32(s, rootEntry, it.key());
        // The high bit marks the target as a subdirectory offset; without it the target is a data
        // entry.
        putU32(s, rootEntry + 4, 0x80000000u | quint32(typeDirectory[it.key()]));
        directory(typeDirectory[it.key()], it.value().size());
        int nameEntry = typeDirectory[it.key()] + 16;
        for (int i : it.value()) {
            putU32(s, nameEntry, resources[i].id);
            putU32(s, nameEntry + 4, 0x80000000u | quint32(languageDirectory[i]));
            nameEntry += 8;
            directory(languageDirectory[i], 1);
            // Each resource gets language 1033, and its single entry points without the high bit,
            // straight at its data entry.
            putU32(s, languageDirectory[i] + 16, 1033);
            putU32(s, languageDirectory[i] + 20, quint32(dataEntry[i]));
            // Data entries hold an RVA rather than a section offset, hence the added kSectionRva.
            putU32(s, dataEntry[i], kSectionRva + quint32(dataAt[i]));
            putU32(s, dataEntry[i] + 4, quint32(resources[i].data.size()));
            s.replace(dataAt[i], resources[i].data.size(), resources[i].data);
        }
    }
    // Reports the first group in resource order as file offsets; with no groups both outputs are
    // left untouched.
    for (int i = 0; i < resources.size(); ++i) {
        if (resources[i].type == kGroupType) {
            *firstGroupEntry = kSectionFileOffset + dataEntry[i];
            *firstGroupData = kSectionFileOffset + dataAt[i];
            break;
        }
    }
    return s;
}

// A program file around a resource section that starts at its first byte.
void wrapResourceSection(TestPe& pe, const QByteArray& section, bool pe32Plus)
{
    // The raw size is rounded to the 0x200 file alignment, and the file is exactly the 0x200
    // header area plus it.
    const int rawSize = align(section.size(), 0x200);
    QByteArray& b = pe.bytes;
    b = QByteArray(kSectionFileOffset + rawSize, '\0');

    b[0] = 'M';
    b[1] = 'Z';
    pe.peHeader = 0x80;
    // The DOS header's pointer at 0x3C leads to the PE signature at 0x80.
    putU32(b, 0x3C, quint32(pe.peHeader));
    b.replace(pe.peHeader, 4, QByteArray("PE\0\0", 4));
    const int coff = pe.peHeader + 4;
    // The optional header is 96 (PE32) or 112 (PE32+) bytes of fixed fields plus 16 data
    // directories of 8 bytes each.
    const quint16 optionalSize = pe32Plus ? 240 : 224;
    putU16(b, coff, pe32Plus ? 0x8664 : 0x14C);
    putU16(b, coff + 2, 1);
    putU16(b, coff + 16, optionalSize);
    putU16(b, coff + 18, pe32Plus ? 0x0022 : 0x0102);

    const int o = pe.optionalHeader = coff + 20;
    putU16(b, o, pe32Plus ? 0x20B : 0x10B);
    putU32(b, o + 16, kSectionRva); // entry point
    putU32(b, o + 32, 0x1000);      // section alignment
    putU32(b, o + 36, 0x200);       // file alignment
    putU16(b, o + 40, 6);           // operating system version
    putU16(b, o + 48, 6);           // subsystem version
    // SizeOfImage is the section RVA plus the section size rounded to 0x1000, e.g. a 0x234-byte
    // section gives 0x2000.
    putU32(b, o + 56, kSectionRva + quint32(align(section.size(), 0x1000)));
    putU32(b, o + 60, kSectionFileOffset);
    putU16(b, o + 68, 2); // graphical program
    // NumberOfRvaAndSizes sits 16 bytes further in PE32+, where the image base and the stack and
    // heap sizes are 8 bytes wide.
    const int countAt = o + (pe32Plus ? 108 : 92);
    putU32(b, countAt, 16);
    // The resource directory is data directory 2, two 8-byte entries past the first.
    pe.resourceDirectory = countAt + 4 + 2 * 8;
    putU32(b, pe.resourceDirectory, kSectionRva);
    putU32(b, pe.resourceDirectory + 4, quint32(section.size()));

    // The section table follows the optional header directly, so its place depends on
    // optionalSize.
    pe.sectionTable = o + optionalSize;
    b.replace(pe.sectionTable, 8, QByteArray(".rsrc\0\0\0", 8));
    putU32(b, pe.sectionTable + 8, quint32(section.size()));
    putU32(b, pe.sectionTable + 12, kSectionRva);
    putU32(b, pe.sectionTable + 16, quint32(rawSize));
    putU32(b, pe.sectionTable + 20, kSectionFileOffset);
    putU32(b, pe.sectionTable + 36, 0x40000040u); // initialised data, readable

    pe.resourceRoot = kSectionFileOffset;
    b.replace(kSectionFileOffset, section.size(), section);
}

} // namespace

TestPe buildTestPe(const QVector<TestIconGroup>& groups, bool pe32Plus)
{
    // Each group becomes one group resource with id g+1, followed by its present images.
    QVector<Resource> resources;
    quint16 nextId = 1;
    for (int g = 0; g < groups.size(); ++g) {
        resources.append({kGroupType, quint32(g + 1), groupDirectory(groups[g], nextId)});
        for (const TestIconImage& image : groups[g].images) {
            if (image.present)
                resources.append({kIconType, nextId, image.data});
            // The id advances for absent images too, so the ids stay in step with groupDirectory's
            // numbering.
            ++nextId;
        }
    }

    TestPe pe;
    const QByteArray section = resourceSection(resources, &pe.firstGroupEntry, &pe.firstGroupData);
    // The section is built first, because the headers need its size.
    wrapResourceSection(pe, section, pe32Plus);
    return pe;
}

TestPe buildCraftedIconPe(int images, int languageEntries, const QByteArray& lastImage, bool overlapping)
{
    // Offsets are laid out by hand: root, group type and language directories, icon type
    // directory, shared language directory, the last image's language directory, two data entries,
    // group directory, then image data padded to 4.
    const quint32 high = 0x80000000u;
    const int root = 0;
    const int groupTypes = root + 16 + 2 * 8;
    const int groupLanguages = groupTypes + 16 + 8;
    const int iconTypes = groupLanguages + 16 + 8;
    // Without overlap only ids 1 and 2 exist; with it, every image gets an id of its own.
    const int iconIds = overlapping ? images : 2;
    const int shared = iconTypes + 16 + 8 * iconIds;
    const int lastLanguages = shared + 16 + 8 * languageEntries;
    const int groupEntry = lastLanguages + 16 + 8;
    const int imageEntry = groupEntry + 16;
    const int groupData = imageEntry + 16;
    const int imageData = align(groupData + 6 + 14 * images, 4);
    QByteArray s(imageData + lastImage.size(), '\0');
    // For example, a count of 70000 is written as 4465 named and 65535 id entries.
    auto directory = [&s](int at, int count) {
        // Past 65535 entries the named half of the count takes the rest.
        putU16(s, at + 12, quint16(qMax(0, count - 0xFFFF)));
        putU16(s, at + 14, quint16(qMin(count, 0xFFFF)));
    };
    auto entry = [&s](int at, quint32 name, quint32 target) {
        putU32(s, at, name);
        putU32(s, at + 4, target);
    };

    // The root lists icons before groups, in ascending type order, as resourceSection also writes
    // it.
    directory(root, 2);
    entry(root + 16, kIconType, high | quint32(iconTypes));
    entry(root + 24, kGroupType, high | quint32(groupTypes));
    directory(groupTypes, 1);
    entry(groupTypes + 16, 1, high | quint32(groupLanguages));
    directory(groupLanguages, 1);
    entry(groupLanguages + 16, 1033, quint32(groupEntry));
    directory(iconTypes, iconIds);
    // When overlapping, entry i leads to shared + 8*i. Each such directory then reads its counts
    // at +12 and +14 from the target field of an entry of shared, where the high bit makes the id
    // count at least 0x8000. Otherwise every id but the last leads to shared itself.
    for (int i = 0; i + 1 < iconIds; ++i)
        entry(iconTypes + 16 + 8 * i, quint32(i + 1), high | quint32(overlapping ? shared + 8 * i : shared));
    // The last id always reaches the one language directory that leads to data.
    entry(iconTypes + 16 + 8 * (iconIds - 1), quint32(iconIds), high | quint32(lastLanguages));
    // Every entry of the shared language directory leads back to a directory, never to data.
    directory(shared, languageEntries);
    for (int i = 0; i < languageEntries; ++i)
        entry(shared + 16 + 8 * i, 1033, high | quint32(shared));
    directory(lastLanguages, 1);
    entry(lastLanguages + 16, 1033, quint32(imageEntry));

    // The group's data entry covers the whole directory, 6 + 14 * images bytes.
    putU32(s, groupEntry, kSectionRva + quint32(groupData));
    putU32(s, groupEntry + 4, quint32(6 + 14 * images));
    putU32(s, imageEntry, kSectionRva + quint32(imageData));
    putU32(s, imageEntry + 4, quint32(lastImage.size()));
    putU16(s, groupData + 2, 1);
    putU16(s, groupData + 4, quint16(images));
    // Every entry claims 32 by 32 pixels at 32 bits and lastImage's size. Ids are i+1 when
    // overlapping; otherwise 1, and 2 for the last image.
    for (int i = 0; i < images; ++i) {
        const int at = groupData + 6 + 14 * i;
        s[at] = s[at + 1] = char(32);
        putU16(s, at + 4, 1);
        putU16(s, at + 6, 32);
        putU32(s, at + 8, quint32(lastImage.size()));
        putU16(s, at + 12, quint16(overlapping ? i + 1 : (i + 1 < images ? 1 : 2)));
    }
    s.replace(imageData, lastImage.size(), lastImage);

    TestPe pe;
    // These are file offsets, since wrapResourceSection places the section at 0x200.
    pe.firstGroupEntry = kSectionFileOffset + groupEntry;
    pe.firstGroupData = kSectionFileOffset + groupData;
    wrapResourceSection(pe, s, false);
    return pe;
}

QByteArray dibIconImage(int width, int height, quint32 rgb)
{
    // A mask row is one bit per pixel padded to 32 bits, e.g. width 16 gives 4 bytes and width 48
    // gives 8.
    const int maskRow = (width + 31) / 32 * 4;
    QByteArray d;
    appendU32(d, 40);
    appendU32(d, quint32(width));
    appendU32(d, quint32(height * 2)); // colour rows and mask rows
    appendU16(d, 1);
    appendU16(d, 32);
    appendU32(d, 0);
    // The image size for 16 by 16 is 1024 colour bytes plus 64 mask bytes, 1088.
    appendU32(d, quint32(width * height * 4 + maskRow * height));
    // The last 16 header bytes stay zero, completing the 40-byte header.
    d.append(16, '\0');
    for (int i = 0; i < width * height; ++i) {
        // Pixels are stored blue, green, red, then opaque alpha, so rgb's top byte is never read.
        d.append(char(rgb & 0xFF));
        d.append(char((rgb >> 8) & 0xFF));
        d.append(char((rgb >> 16) & 0xFF));
        d.append(char(0xFF));
    }
    d.append(maskRow * height, '\0'); // every pixel shown
    return d;
}
