// libFuzzer target: the natural order on any texts: a text equals itself, swapping the two sides
// turns the result round, and sorting keeps every entry. (The order is not transitive for texts
// that end right after spaces ("0x" < "3" and "3" = " ", yet "0x" > " "), which file names sharing an
// extension never do; the merge sort stays within the list all the same.)

#include "plan/naturalorder.h"

#include <QCollator>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QStringList texts = QString::fromUtf8(reinterpret_cast<const char*>(data), int(size)).split(QLatin1Char('\n'));
    const QString& a = texts.first();
    const QString& b = texts.value(1);
    const int ab = NaturalCompare(a, b);
    if (ab < -1 || ab > 1 || NaturalCompare(b, a) != -ab || NaturalCompare(a, a) != 0)
        std::abort();
    QStringList sorted = texts;
    SortNaturally(sorted);
    QStringList before = texts;
    before.sort();
    sorted.sort();
    if (sorted != before)
        std::abort();
    return 0;
}
