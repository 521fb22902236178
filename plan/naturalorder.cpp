#include "plan/naturalorder.h"

#include <QCollator>
#include <QLocale>

#include <algorithm>

QCollator NaturalCollator()
{
    QCollator collator{QLocale()};
    collator.setCaseSensitivity(Qt::CaseSensitive);
    collator.setNumericMode(false);
    return collator;
}

static bool isDigit(QChar c)
{
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

static int utf8Length(const QString& text)
{
    int bytes = 0;
    for (int i = 0; i < text.size(); ++i) {
        const ushort u = text.at(i).unicode();
        if (u < 0x80)
            bytes += 1;
        else if (u < 0x800)
            bytes += 2;
        else if (QChar::isHighSurrogate(u) && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            bytes += 4;
            ++i;
        } else
            bytes += 3;
    }
    return bytes;
}

// Compares two digit runs by value, exactly: leading zeros dropped, then length, then digits.
static int compareNumbers(QStringView a, QStringView b)
{
    auto strip = [](QStringView s) {
        int z = 0;
        while (z < s.size() - 1 && s.at(z) == QLatin1Char('0'))
            ++z;
        return s.mid(z);
    };
    const QStringView x = strip(a);
    const QStringView y = strip(b);
    if (x.size() != y.size())
        return x.size() < y.size() ? -1 : 1;
    const int c = x.compare(y);
    return c < 0 ? -1 : c > 0 ? 1 : 0;
}

int NaturalCompare(const QString& a, const QString& b, const QCollator& collator)
{
    if (!a.isEmpty() && !b.isEmpty()) {
        int i = 0;
        int j = 0;
        while (i < a.size() && j < b.size()) {
            int spacesA = 0;
            int spacesB = 0;
            while (i < a.size() && a.at(i) == QLatin1Char(' ')) {
                ++i;
                ++spacesA;
            }
            while (j < b.size() && b.at(j) == QLatin1Char(' ')) {
                ++j;
                ++spacesB;
            }
            if (i < a.size() && j < b.size() && isDigit(a.at(i)) && isDigit(b.at(j))) {
                const int startA = i;
                const int startB = j;
                while (i < a.size() && isDigit(a.at(i)))
                    ++i;
                while (j < b.size() && isDigit(b.at(j)))
                    ++j;
                const int byValue = compareNumbers(QStringView(a).mid(startA, i - startA),
                                                   QStringView(b).mid(startB, j - startB));
                if (byValue != 0)
                    return byValue;
                const int countA = spacesA + (i - startA);
                const int countB = spacesB + (j - startB);
                if (countA != countB)
                    return countA < countB ? -1 : 1;
                continue;
            }
            int endA = i;
            int endB = j;
            while (endA < a.size() && !isDigit(a.at(endA)))
                ++endA;
            while (endB < b.size() && !isDigit(b.at(endB)))
                ++endB;
            const QStringView runA = QStringView(a).mid(i, endA - i);
            const QStringView runB = QStringView(b).mid(j, endB - j);
            if (runA != runB) {
                const int c = collator.compare(runA, runB);
                if (c != 0)
                    return c < 0 ? -1 : 1;
            }
            i = endA;
            j = endB;
        }
    }
    const int lengthA = utf8Length(a);
    const int lengthB = utf8Length(b);
    return lengthA < lengthB ? -1 : lengthA > lengthB ? 1 : 0;
}

int NaturalCompare(const QString& a, const QString& b)
{
    return NaturalCompare(a, b, NaturalCollator());
}

void SortNaturally(QStringList& list)
{
    if (list.size() < 2)
        return;
    const QCollator collator = NaturalCollator();
    // A merge sort stays within the list even if the collation were not a strict weak order.
    std::stable_sort(list.begin(), list.end(), [&collator](const QString& a, const QString& b) {
        return NaturalCompare(a, b, collator) < 0;
    });
}
