// libFuzzer target: the sheet-list syntax and the combination of the lists. Any text is answered
// (a normal form or a SheetListError) without a crash, and a normal form keeps its shape.

#include "sheets/sheetlists.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The input is up to three lists and the first sheet number, separated by NUL bytes.
    const QList<QByteArray> parts = QByteArray(reinterpret_cast<const char*>(data), int(size)).split('\0');
    const QString typed = QString::fromUtf8(parts.value(0));
    const QString lettered = QString::fromUtf8(parts.value(1));
    const QString first = QString::fromUtf8(parts.value(2).left(16));
    QString normal;
    try {
        normal = Convertpasslist(typed);
    } catch (const SheetListError&) {
        return 0;
    }
    if (!normal.startsWith(QLatin1Char(' ')) || !normal.endsWith(QLatin1Char(' ')))
        std::abort();
    FormatSheetList(typed);
    if (parts.size() < 3) // combining builds the whole sheet sequence: only when asked for
        return 0;
    try {
        QString letteredLabels;
        QString sequence;
        Addlists(normal, Convertpasslist(lettered), first, letteredLabels, sequence);
        if (!sequence.isEmpty() && !sequence.endsWith(QLatin1Char(' ')))
            std::abort();
    } catch (const SheetListError&) {
    }
    return 0;
}
