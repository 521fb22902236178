#include "sheets/sheetlists.h"

#include <algorithm>

#include <QHash>
#include <QSet>
#include <QStringList>
#include <QVector>

#include <climits>
#include <cstring>

const QString SheetLetters = QStringLiteral("абвгдежзиклмнопрстуфхцчшщыэюя");

QString InvalidIntegerMessage(const QString& text)
{
    return QStringLiteral("\"%1\" is an invalid integer").arg(text);
}

static bool readWholeNumber(QStringView text, int* value)
{
    int pos = 0;
    bool negative = false;
    if (pos < text.size() && (text.at(pos) == QLatin1Char('-') || text.at(pos) == QLatin1Char('+'))) {
        negative = text.at(pos) == QLatin1Char('-');
        ++pos;
    }
    if (pos == text.size())
        return false;
    qint64 magnitude = 0;
    for (; pos < text.size(); ++pos) {
        const QChar c = text.at(pos);
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
        magnitude = magnitude * 10 + (c.unicode() - '0');
        if (magnitude > qint64(INT_MAX) + 1)
            return false;
    }
    const qint64 result = negative ? -magnitude : magnitude;
    if (result > INT_MAX || result < INT_MIN)
        return false;
    if (value)
        *value = int(result);
    return true;
}

bool ReadWholeNumber(const QString& text, int* value)
{
    return readWholeNumber(QStringView(text), value);
}

static int readBound(QStringView text)
{
    int value = 0;
    if (!readWholeNumber(text, &value))
        throw SheetListError(InvalidIntegerMessage(text.toString()));
    return value;
}

// Calls `element` with each element of a text split at spaces, empty ones left out, without
// making a string of each.
template <typename F>
static void forEachElement(const QString& text, F element)
{
    const QChar* data = text.constData();
    const int size = int(text.size());
    int start = 0;
    while (start < size) {
        while (start < size && data[start] == QLatin1Char(' '))
            ++start;
        int end = start;
        while (end < size && data[end] != QLatin1Char(' '))
            ++end;
        if (end > start)
            element(QStringView(data + start, end - start));
        start = end;
    }
}

// Appends pieces to a string through a pointer into it: the string grows now and then, not
// with a call per piece. finish() cuts it to what was written.
class TextWriter {
public:
    explicit TextWriter(QString& out) : m_out(out), m_length(int(out.size())) { m_data = m_out.data(); }
    void put(const QChar* piece, int n)
    {
        if (m_length + n > m_out.size()) {
            // Doubling, but never past the room reserved while what is needed fits in it.
            qint64 grown = qMax<qint64>(m_length + n, qMin<qint64>(INT_MAX / 2, qint64(m_out.size()) * 2 + 64));
            if (m_length + n <= m_out.capacity())
                grown = qMin<qint64>(grown, m_out.capacity());
            m_out.resize(int(grown));
            m_data = m_out.data();
        }
        std::memcpy(static_cast<void*>(m_data + m_length), piece, size_t(n) * sizeof(QChar));
        m_length += n;
    }
    void put(QStringView piece) { put(piece.data(), int(piece.size())); }
    void put(QChar c) { put(&c, 1); }
    void finish() { m_out.resize(m_length); }

private:
    QString& m_out;
    QChar* m_data;
    int m_length;
};

QString Convertpasslist(const QString& typed)
{
    // A run of commas followed by a space is one separator with that space; any other comma is
    // a separator of its own.
    QString text;
    text.reserve(typed.size() + 1);
    {
        TextWriter out(text);
        const QChar* data = typed.constData();
        const int size = int(typed.size());
        for (int i = 0; i < size;) {
            int j = i;
            while (j < size && data[j] != QLatin1Char(','))
                ++j;
            out.put(data + i, j - i); // up to the next comma at once
            if (j == size)
                break;
            i = j;
            while (j < size && data[j] == QLatin1Char(','))
                ++j;
            if (j < size && data[j] == QLatin1Char(' ')) {
                out.put(QLatin1Char(' '));
                i = j + 1; // the space is consumed with the commas
            } else {
                for (; i < j; ++i)
                    out.put(QLatin1Char(' '));
            }
        }
        out.put(QLatin1Char(' '));
        out.finish();
    }

    QString output;
    output.reserve(text.size() + 1); // grows further only for ranges
    TextWriter out(output);
    out.put(QLatin1Char(' '));
    qint64 expanded = 0; // numbers the ranges stood for so far
    int start = 0;
    for (int space = text.indexOf(QLatin1Char(' ')); space >= 0;
         start = space + 1, space = text.indexOf(QLatin1Char(' '), start)) {
        const QStringView element = QStringView(text).mid(start, space - start);
        const int dash = int(element.indexOf(QLatin1Char('-')));
        if (dash < 0) {
            out.put(element);
            out.put(QLatin1Char(' '));
            continue;
        }
        const int lower = readBound(element.left(dash));
        const int upper = readBound(element.mid(dash + 1));
        if (upper < lower)
            continue;
        const qint64 count = qint64(upper) - lower + 1;
        if (count > SheetSpan + 1) {
            throw SheetListError(
                QStringLiteral("Диапазон «%1» слишком длинный: в нём %2 номеров, а нумерация дела "
                               "охватывает не больше %3 листов. Проверьте список листов.")
                    .arg(element.toString()).arg(count).arg(SheetSpan + 1));
        }
        expanded += count;
        if (expanded > MaxRangeNumbers) {
            throw SheetListError(
                QStringLiteral("Список листов слишком длинный: его диапазоны вместе дают больше %1 номеров. "
                               "Проверьте список листов.")
                    .arg(MaxRangeNumbers));
        }
        for (qint64 n = lower; n <= upper; ++n) {
            out.put(QString::number(n));
            out.put(QLatin1Char(' '));
        }
    }
    out.finish();
    return output;
}

// `n` in decimal, written at the end of `room` (24 characters hold every qint64).
static QStringView decimal(qint64 n, QChar (&room)[24])
{
    QChar* const end = room + 24;
    QChar* out = end;
    quint64 rest = n < 0 ? quint64(0) - quint64(n) : quint64(n);
    do {
        *--out = QChar(ushort('0' + rest % 10));
        rest /= 10;
    } while (rest != 0);
    if (n < 0)
        *--out = QLatin1Char('-');
    return QStringView(out, end - out);
}

QString LetterSuffix(int k)
{
    if (k < 0 || k >= MaxLetteredPerSheet)
        return QString();
    if (k < SheetLetters.size())
        return SheetLetters.at(k);
    return QString(SheetLetters.at(k / SheetLetters.size() - 1)) + SheetLetters.at(k % SheetLetters.size());
}

int FirstSheetNumber(const QString& listText)
{
    int value = 0;
    if (!ReadWholeNumber(listText.trimmed(), &value) || value < 0)
        return 0;
    return value;
}

// A plain sheet number written without sign and leading zeros.
static bool plainNumber(QStringView element, int* value)
{
    if (element.isEmpty() || element.size() > 10)
        return false;
    for (const QChar c : element) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    }
    if (element.size() > 1 && element.at(0) == QLatin1Char('0'))
        return false;
    return readWholeNumber(element, value);
}

void Addlists(QString missing, QString lettered, const QString& listText,
              QString& letteredLabels, QString& sequence)
{
    const int first = FirstSheetNumber(listText);
    const int last = int(qMin<qint64>(qint64(first) + SheetSpan, INT_MAX));

    // How many lettered sheets follow each number of the span.
    QVector<int> letteredCount(last - first + 1, 0);
    forEachElement(lettered, [&](QStringView element) {
        int n = 0;
        if (plainNumber(element, &n) && n >= first && n <= last)
            ++letteredCount[n - first];
    });
    lettered = QString(); // counted: its room is free for the texts made below
    for (int i = 0; i < letteredCount.size(); ++i) {
        if (letteredCount.at(i) > MaxLetteredPerSheet) {
            throw SheetListError(
                QStringLiteral("Для листа %1 указано %2 литерных листов, а буквенных обозначений "
                               "хватает только на %3 (от «а» до «яя»). Проверьте список литерных листов.")
                    .arg(first + i).arg(letteredCount.at(i)).arg(MaxLetteredPerSheet));
        }
    }

    // Missing elements remove the label equal to them; labels are all different, so each goes
    // at most once.
    QSet<QString> removed;
    forEachElement(missing, [&](QStringView element) { removed.insert(element.toString()); });

    // The letter suffixes, made once, and the exact length of both texts (before removals): a
    // long lettered list is written without growing or spare room.
    const int mostLettered = letteredCount.isEmpty() ? 0 : *std::max_element(letteredCount.cbegin(), letteredCount.cend());
    QVector<QString> suffixes;
    QVector<qint64> suffixChars{0}; // the length of the first k suffixes together
    for (int k = 0; k < mostLettered; ++k) {
        suffixes.append(LetterSuffix(k));
        suffixChars.append(suffixChars.last() + suffixes.last().size());
    }
    qint64 letteredChars = 0;
    qint64 sequenceChars = 0;
    for (qint64 n = first; n <= last; ++n) {
        qint64 digits = n < 0 ? 2 : 1;
        for (qint64 rest = n < 0 ? -n : n; rest >= 10; rest /= 10)
            ++digits;
        const int count = letteredCount.at(int(n - first));
        letteredChars += count * (digits + 1) + suffixChars.at(count);
        sequenceChars += digits + 1;
    }
    sequenceChars += letteredChars;

    // The labels are written straight into the sequence, none kept as a string of its own.
    QString result;
    result.reserve(int(qMin<qint64>(INT_MAX / 4, sequenceChars)));
    QString madeLettered;
    madeLettered.reserve(int(qMin<qint64>(INT_MAX / 4, letteredChars)));
    TextWriter sequenceOut(result);
    TextWriter letteredOut(madeLettered);
    QString label;
    QChar digits[24]; // the number of the sheet in hand, written in place: no string per sheet
    for (qint64 n = first; n <= last; ++n) {
        const QStringView number = decimal(n, digits);
        if (removed.isEmpty() || !removed.contains(number.toString())) {
            sequenceOut.put(number);
            sequenceOut.put(QLatin1Char(' '));
        }
        const int count = letteredCount.at(int(n - first));
        for (int k = 0; k < count; ++k) {
            letteredOut.put(number);
            letteredOut.put(suffixes.at(k));
            letteredOut.put(QLatin1Char(' '));
            if (!removed.isEmpty()) {
                label = number.toString() + suffixes.at(k);
                if (removed.contains(label))
                    continue;
            }
            sequenceOut.put(number);
            sequenceOut.put(suffixes.at(k));
            sequenceOut.put(QLatin1Char(' '));
        }
    }
    sequenceOut.finish();
    letteredOut.finish();
    letteredLabels = madeLettered;
    sequence = result;
}

QString FormatSheetList(const QString& text)
{
    // Commas and spaces both part the items.
    QString out;
    out.reserve(text.size() * 2);
    const QChar* data = text.constData();
    const int size = int(text.size());
    for (int start = 0; start < size;) {
        while (start < size && (data[start] == QLatin1Char(' ') || data[start] == QLatin1Char(',')))
            ++start;
        int end = start;
        while (end < size && data[end] != QLatin1Char(' ') && data[end] != QLatin1Char(','))
            ++end;
        if (end > start) {
            if (!out.isEmpty())
                out += QStringLiteral(", ");
            out.append(data + start, end - start);
        }
        start = end;
    }
    return out;
}
