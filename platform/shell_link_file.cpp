#include "platform/shell_link_file.h"

#include <liblnk.h>

#include <QFile>
#include <QLocale>

#include <cstdlib>
#include <vector>

namespace platform {

namespace {

// The environment variable that names the code page of shortcuts' 8-bit strings.
const char kCodePageVariable[] = "QUORVEL_SHORTCUT_CODEPAGE";

// The ANSI code page Windows gives a system of this language.
int ansiCodePageOf(const QLocale& locale)
{
    switch (locale.language()) {
    case QLocale::Chinese:
        if (locale.script() == QLocale::TraditionalChineseScript || locale.country() == QLocale::Taiwan
            || locale.country() == QLocale::HongKong || locale.country() == QLocale::Macau)
            return 950;
        return 936;
    case QLocale::Japanese:
        return 932;
    case QLocale::Korean:
        return 949;
    case QLocale::Thai:
        return 874;
    case QLocale::Vietnamese:
        return 1258;
    case QLocale::Russian:
    case QLocale::Ukrainian:
    case QLocale::Belarusian:
    case QLocale::Bulgarian:
    case QLocale::Macedonian:
    case QLocale::Kazakh:
    case QLocale::Tatar:
    case QLocale::Mongolian:
        return 1251;
    case QLocale::Serbian:
        return locale.script() == QLocale::LatinScript ? 1250 : 1251;
    case QLocale::Czech:
    case QLocale::Polish:
    case QLocale::Hungarian:
    case QLocale::Slovak:
    case QLocale::Slovenian:
    case QLocale::Croatian:
    case QLocale::Romanian:
    case QLocale::Albanian:
    case QLocale::Bosnian:
        return 1250;
    case QLocale::Greek:
        return 1253;
    case QLocale::Turkish:
    case QLocale::Azerbaijani:
    case QLocale::Uzbek:
        return 1254;
    case QLocale::Hebrew:
        return 1255;
    case QLocale::Arabic:
    case QLocale::Persian:
    case QLocale::Urdu:
        return 1256;
    case QLocale::Estonian:
    case QLocale::Latvian:
    case QLocale::Lithuanian:
        return 1257;
    default:
        return 1252;
    }
}

// Frees what the library allocated, whichever way the reading ends.
struct LinkReader {
    liblnk_file_t* file = nullptr;
    liblnk_error_t* error = nullptr;
    bool open = false;

    ~LinkReader()
    {
        if (open)
            liblnk_file_close(file, nullptr);
        if (file != nullptr)
            liblnk_file_free(&file, nullptr);
        liblnk_error_free(&error);
    }
};

// liblnk up to this release decodes a stored surrogate pair 0x3FF too low (U+1F600 comes back
// as U+1F201). A later release may decode it right, so only the releases known for it are
// corrected.
constexpr long kLastReleaseWithLowPairs = 20181227;

bool libraryDecodesPairsLow()
{
    static const bool low = std::strtol(liblnk_get_version(), nullptr, 10) <= kLastReleaseWithLowPairs;
    return low;
}

// Undoes the low pair decoding. Only characters beyond U+FFFF can be told apart: the library
// made them from a pair, so each is 0x3FF too low. The lowest 1023 of them (U+10000-U+103FE)
// it returns as U+FC01-U+FFFF, indistinguishable from real ones there, and those stay as read.
QString raisePairsDecodedLow(const QString& text)
{
    QVector<uint> points = text.toUcs4();
    bool changed = false;
    for (uint& c : points) {
        if (c >= 0x10000 && c + 0x3FF <= 0x10FFFF) {
            c += 0x3FF;
            changed = true;
        }
    }
    return changed ? QString::fromUcs4(points.constData(), points.size()) : text;
}

} // namespace

int shortcutCodePage()
{
    bool ok = false;
    const int chosen = qEnvironmentVariableIntValue(kCodePageVariable, &ok);
    return ok && chosen > 0 ? chosen : ansiCodePageOf(QLocale::system());
}

QString shellLinkLocalTarget(const QString& path, int codePage)
{
    LinkReader r;
    if (liblnk_file_initialize(&r.file, &r.error) != 1)
        return {};
    // A code page the library does not know leaves it at its own default.
    liblnk_file_set_ascii_codepage(r.file, codePage, nullptr);
    r.open = liblnk_file_open(r.file, QFile::encodeName(path).constData(), LIBLNK_OPEN_READ, &r.error) == 1;
    if (!r.open)
        return {};
    size_t units = 0;
    if (liblnk_file_get_utf16_local_path_size(r.file, &units, &r.error) != 1 || units <= 1)
        return {};
    std::vector<uint16_t> target(units);
    if (liblnk_file_get_utf16_local_path(r.file, target.data(), units, &r.error) != 1)
        return {};
    QString local = QString::fromUtf16(target.data(), int(units - 1));
    if (libraryDecodesPairsLow())
        local = raisePairsDecodedLow(local);
    return local.replace(QLatin1Char('\\'), QLatin1Char('/'));
}

} // namespace platform
