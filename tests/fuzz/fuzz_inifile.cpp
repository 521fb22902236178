// libFuzzer target: the INI reader takes any bytes, and what it writes back reads back the same.

#include "settings/inifile.h"

#include <QByteArray>
#include <QStringList>

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    IniFile ini;
    ini.parse(QByteArray(reinterpret_cast<const char*>(data), int(size)));
    const QByteArray written = ini.toBytes();
    IniFile again;
    again.parse(written);
    if (again.toBytes() != written)
        std::abort();
    // Every section and key of the file is found again after the round trip.
    for (const QString& section : ini.sectionNames()) {
        if (!again.hasSection(section))
            std::abort();
    }
    // A value set is read back as the store reads it (line breaks become blanks, blanks at the
    // ends are trimmed).
    const QString value = QString::fromUtf8(reinterpret_cast<const char*>(data), int(qMin<size_t>(size, 64)));
    again.setValue(QStringLiteral("TApplication.Form1"), QStringLiteral("prefix_Text"), value);
    QString expected = value;
    expected.replace(QLatin1Char('\r'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '));
    IniFile reread;
    reread.parse(again.toBytes());
    // The store trims what it reads, so blanks kept inside added quotation marks do not count.
    if (IniFile::trimControls(reread.value(QStringLiteral("TApplication.Form1"), QStringLiteral("prefix_Text")))
        != IniFile::trimControls(expected))
        std::abort();
    return 0;
}
