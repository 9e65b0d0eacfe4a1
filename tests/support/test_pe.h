#pragma once

#include <QByteArray>
#include <QVector>

// A small Windows program file (PE) with icon resources, written from the format's tables
// for the tests of the icon reader.

struct TestIconImage {
    int width = 32;  // 256 is written as 0, as the format wants
    int height = 32;
    quint16 bitCount = 32;
    QByteArray data;      // the image as stored (see dibIconImage)
    bool present = true;  // false: listed in its group, but the image itself is left out
};

struct TestIconGroup {
    QVector<TestIconImage> images;
};

struct TestPe {
    QByteArray bytes;
    // File offsets of the parts the tests like to spoil.
    int peHeader = 0;          // "PE\0\0"
    int optionalHeader = 0;
    int resourceDirectory = 0; // the data directory entry of the resources (RVA, size)
    int sectionTable = 0;
    int resourceRoot = 0;      // the root resource directory
    int firstGroupEntry = 0;   // the data entry (RVA, size) of the first icon group; 0 if none
    int firstGroupData = 0;    // the first icon group's directory; 0 if none
};

// Groups are written in the order given; image ids are numbered 1, 2, ... across groups.
TestPe buildTestPe(const QVector<TestIconGroup>& groups, bool pe32Plus = false);

// A program file crafted to make a careless reader work hard: one group of `images` 32 by 32
// images; every image but the last has the id 1, whose language directory of
// `languageEntries` entries holds no data; the last has the id 2, whose data is `lastImage`.
// `overlapping`: the images have ids of their own instead, whose language directories
// start 8 bytes apart inside that one, each claiming more than 32768 entries.
TestPe buildCraftedIconPe(int images, int languageEntries, const QByteArray& lastImage,
                          bool overlapping = false);

// An icon image in the stored form (a 32-bit bitmap of double height with its mask), one
// colour (0xAARRGGBB, alpha ignored) throughout.
QByteArray dibIconImage(int width, int height, quint32 rgb);
