#include "plan/naturalorder.h"

#include <QCollator>
#include <QHash>
#include <QLocale>

#include <algorithm>
#include <memory>
#include <vector>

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
        qsizetype z = 0;
        while (z < s.size() - 1 && s[z] == QLatin1Char('0'))
            ++z;
        return s.mid(z);
    };
    const QStringView x = strip(a);
    const QStringView y = strip(b);
    if (x.size() != y.size())
        return x.size() < y.size() ? -1 : 1;
    for (qsizetype k = 0; k < x.size(); ++k) {
        if (x[k] != y[k])
            return x[k].unicode() < y[k].unicode() ? -1 : 1;
    }
    return 0;
}

namespace {

// The collator, made when a text run first needs it: making one costs milliseconds (the
// locale's collation data), and names that differ only in their numbers never need it.
class LazyCollator {
public:
    const QCollator& get()
    {
        if (!m_collator)
            m_collator = std::make_unique<QCollator>(NaturalCollator());
        return *m_collator;
    }

private:
    std::unique_ptr<QCollator> m_collator;
};

template <typename Collator>
int compareNaturally(const QString& a, const QString& b, Collator&& collator)
{
    if (!a.isEmpty() && !b.isEmpty()) {
        const QChar* const pa = a.constData();
        const QChar* const pb = b.constData();
        const qsizetype na = a.size();
        const qsizetype nb = b.size();
        // A shared beginning compares equal run by run: start at the last run boundary inside it
        // that begins a run in both strings (after a digit run, or a digit run after a character
        // that is neither a space nor a digit; both strings agree on digits there), so the runs before it are not walked again.
        qsizetype shared = 0;
        const qsizetype shorter = std::min(na, nb);
        while (shared < shorter && pa[shared] == pb[shared])
            ++shared;
        qsizetype i = 0;
        for (qsizetype m = std::min(shared, shorter - 1); m >= 1; --m) {
            const bool digitBefore = isDigit(pa[m - 1]);
            const bool digitAt = isDigit(pa[m]);
            if (digitAt != isDigit(pb[m]))
                continue; // only where the two differ: a run may end here in one and not the other
            if ((digitBefore && !digitAt) || (!digitBefore && digitAt && pa[m - 1] != QLatin1Char(' '))) {
                i = m;
                break;
            }
        }
        qsizetype j = i;
        while (i < na && j < nb) {
            qsizetype spacesA = 0;
            qsizetype spacesB = 0;
            while (i < na && pa[i] == QLatin1Char(' ')) {
                ++i;
                ++spacesA;
            }
            while (j < nb && pb[j] == QLatin1Char(' ')) {
                ++j;
                ++spacesB;
            }
            if (i < na && j < nb && isDigit(pa[i]) && isDigit(pb[j])) {
                const qsizetype startA = i;
                const qsizetype startB = j;
                while (i < na && isDigit(pa[i]))
                    ++i;
                while (j < nb && isDigit(pb[j]))
                    ++j;
                const int byValue = compareNumbers(QStringView(pa + startA, i - startA),
                                                   QStringView(pb + startB, j - startB));
                if (byValue != 0)
                    return byValue;
                const qsizetype countA = spacesA + (i - startA);
                const qsizetype countB = spacesB + (j - startB);
                if (countA != countB)
                    return countA < countB ? -1 : 1;
                continue;
            }
            qsizetype endA = i;
            qsizetype endB = j;
            while (endA < na && !isDigit(pa[endA]))
                ++endA;
            while (endB < nb && !isDigit(pb[endB]))
                ++endB;
            const qsizetype runLength = endA - i;
            if (runLength != endB - j || !std::equal(pa + i, pa + endA, pb + j)) {
                const int c = collator().compare(QStringView(pa + i, runLength), QStringView(pb + j, endB - j));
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

} // namespace

int NaturalCompare(const QString& a, const QString& b, const QCollator& collator)
{
    return compareNaturally(a, b, [&collator]() -> const QCollator& { return collator; });
}

int NaturalCompare(const QString& a, const QString& b)
{
    LazyCollator collator;
    return compareNaturally(a, b, [&collator]() -> const QCollator& { return collator.get(); });
}

namespace {

// A name as a sort looks at it first. Most names of a folder of scans are one text and a number
// ("IMG_", 1234, ".JPG"): two such names with the same text are in the order of their numbers,
// then of the numbers' lengths (leading zeros), as the full comparison would have them. Any other
// pair is compared in full. The key is small and plain, so that the sort moves no strings; the
// texts are numbered, so that two keys compare theirs as two integers.
struct SortKey {
    int text = -1;          // the number of the text before the first digit (no digit, no space); -1: none found
    int index = 0;          // the name's place in the list being sorted
    quint64 number = 0;     // the first digit run's value
    qsizetype digits = 0;   // the first digit run's length, leading zeros included
};

// The text and number of `name`, when it begins so; *text the text's length.
bool textAndNumber(const QString& name, qsizetype* text, quint64* number, qsizetype* digits)
{
    const QChar* const p = name.constData();
    const qsizetype n = name.size();
    qsizetype i = 0;
    while (i < n && !isDigit(p[i])) {
        if (p[i] == QLatin1Char(' '))
            return false;
        ++i;
    }
    const qsizetype start = i;
    qsizetype significant = 0; // digits after the leading zeros
    quint64 value = 0;
    for (; i < n && isDigit(p[i]); ++i) {
        const uint digit = p[i].unicode() - '0';
        if (significant > 0 || digit != 0) {
            if (++significant > 18)
                return false; // beyond what 64 bits hold exactly: compared in full
            value = value * 10 + digit;
        }
    }
    if (i == start)
        return false; // no number
    *text = start;
    *number = value;
    *digits = i - start;
    return true;
}

// True when `a` sorts before `b`, as SortNaturally() orders them.
template <typename Collator>
bool sortsBefore(const QString& a, const QString& b, Collator&& collator)
{
    qsizetype textA = 0, textB = 0, digitsA = 0, digitsB = 0;
    quint64 numberA = 0, numberB = 0;
    if (textAndNumber(a, &textA, &numberA, &digitsA) && textAndNumber(b, &textB, &numberB, &digitsB)
        && QStringView(a.constData(), textA) == QStringView(b.constData(), textB)) {
        if (numberA != numberB)
            return numberA < numberB;
        if (digitsA != digitsB)
            return digitsA < digitsB;
    }
    return compareNaturally(a, b, collator) < 0;
}

} // namespace

void SortNaturally(QStringList& list)
{
    if (list.size() < 2)
        return;
    LazyCollator collator;
    const auto byCollator = [&collator]() -> const QCollator& { return collator.get(); };
    std::vector<SortKey> keys;
    keys.reserve(size_t(list.size()));
    QHash<QStringView, int> texts;
    QStringView lastText; // a folder's names mostly share one text: it is looked up once
    int lastNumber = -1;
    for (qsizetype k = 0; k < list.size(); ++k) {
        const QString& name = list.at(k);
        SortKey key;
        key.index = int(k);
        qsizetype text = 0;
        if (textAndNumber(name, &text, &key.number, &key.digits)) {
            const QStringView view(name.constData(), text);
            if (lastNumber < 0 || view != lastText) {
                const auto it = texts.constFind(view);
                lastNumber = it != texts.cend() ? it.value() : int(texts.size());
                if (it == texts.cend())
                    texts.insert(view, lastNumber);
                lastText = view;
            }
            key.text = lastNumber;
        }
        keys.push_back(key);
    }
    const QStringList& names = list;
    // A merge sort stays within the list even if the collation were not a strict weak order.
    std::stable_sort(keys.begin(), keys.end(), [&byCollator, &names](const SortKey& a, const SortKey& b) {
        if (a.text >= 0 && a.text == b.text) {
            if (a.number != b.number)
                return a.number < b.number;
            if (a.digits != b.digits)
                return a.digits < b.digits;
        }
        return compareNaturally(names.at(a.index), names.at(b.index), byCollator) < 0;
    });
    QStringList sorted;
    sorted.reserve(list.size());
    for (const SortKey& key : keys)
        sorted.append(std::move(list[key.index]));
    list = std::move(sorted);
}

bool IsSortedNaturally(const QStringList& list)
{
    LazyCollator collator;
    const auto byCollator = [&collator]() -> const QCollator& { return collator.get(); };
    // Pair by pair: a list out of order is told at its first step back.
    for (qsizetype k = 1; k < list.size(); ++k) {
        if (sortsBefore(list.at(k), list.at(k - 1), byCollator))
            return false;
    }
    return true;
}
