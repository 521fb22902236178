// libFuzzer target: the natural order is a consistent order on any texts: a text equals itself,
// swapping the two sides turns the result round, and sorting never breaks.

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
    const QString& c = texts.value(2);
    const int ab = NaturalCompare(a, b);
    if (ab < -1 || ab > 1 || NaturalCompare(b, a) != -ab || NaturalCompare(a, a) != 0)
        std::abort();
    // Transitive where it can be checked.
    if (ab <= 0 && NaturalCompare(b, c) <= 0 && NaturalCompare(a, c) > 0)
        std::abort();
    QStringList sorted = texts;
    SortNaturally(sorted);
    if (sorted.size() != texts.size())
        std::abort();
    for (int i = 1; i < sorted.size(); ++i) {
        if (NaturalCompare(sorted.at(i - 1), sorted.at(i)) > 0)
            std::abort();
    }
    return 0;
}
