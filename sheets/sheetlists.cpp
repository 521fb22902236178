#include "sheets/sheetlists.h"

#include <QHash>
#include <QStringList>
#include <QVector>

#include <climits>

const QString SheetLetters = QStringLiteral("абвгдежзиклмнопрстуфхцчшщыэюя");

QString InvalidIntegerMessage(const QString& text)
{
    return QStringLiteral("\"%1\" is an invalid integer").arg(text);
}

bool ReadWholeNumber(const QString& text, int* value)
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

static int readBound(const QString& text)
{
    int value = 0;
    if (!ReadWholeNumber(text, &value))
        throw SheetListError(InvalidIntegerMessage(text));
    return value;
}

QString Convertpasslist(const QString& typed)
{
    // A run of commas followed by a space is one separator with that space; any other comma is
    // a separator of its own.
    QString text;
    text.reserve(typed.size() + 1);
    for (int i = 0; i < typed.size(); ++i) {
        if (typed.at(i) != QLatin1Char(',')) {
            text.append(typed.at(i));
            continue;
        }
        int j = i;
        while (j < typed.size() && typed.at(j) == QLatin1Char(','))
            ++j;
        if (j < typed.size() && typed.at(j) == QLatin1Char(' ')) {
            text.append(QLatin1Char(' '));
            i = j; // the space is consumed with the commas
        } else {
            text.append(QString(j - i, QLatin1Char(' ')));
            i = j - 1;
        }
    }
    text.append(QLatin1Char(' '));

    QString output(QLatin1Char(' '));
    qint64 expanded = 0; // numbers the ranges stood for so far
    int start = 0;
    for (int space = text.indexOf(QLatin1Char(' ')); space >= 0;
         start = space + 1, space = text.indexOf(QLatin1Char(' '), start)) {
        const QString element = text.mid(start, space - start);
        const int dash = element.indexOf(QLatin1Char('-'));
        if (dash < 0) {
            output += element;
            output += QLatin1Char(' ');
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
                    .arg(element).arg(count).arg(SheetSpan + 1));
        }
        expanded += count;
        if (expanded > MaxRangeNumbers) {
            throw SheetListError(
                QStringLiteral("Список листов слишком длинный: его диапазоны вместе дают больше %1 номеров. "
                               "Проверьте список листов.")
                    .arg(MaxRangeNumbers));
        }
        for (qint64 n = lower; n <= upper; ++n) {
            output += QString::number(n);
            output += QLatin1Char(' ');
        }
    }
    return output;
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

// The elements of a normal form that are not empty, in order.
static QStringList elementsOf(const QString& normalForm)
{
    return normalForm.split(QLatin1Char(' '), Qt::SkipEmptyParts);
}

// A plain sheet number written without sign and leading zeros.
static bool plainNumber(const QString& element, int* value)
{
    if (element.isEmpty() || element.size() > 10)
        return false;
    for (const QChar c : element) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    }
    if (element.size() > 1 && element.at(0) == QLatin1Char('0'))
        return false;
    return ReadWholeNumber(element, value);
}

void Addlists(QString missing, QString lettered, const QString& listText,
              QString& letteredLabels, QString& sequence)
{
    const int first = FirstSheetNumber(listText);
    const int last = int(qMin<qint64>(qint64(first) + SheetSpan, INT_MAX));

    // How many lettered sheets follow each number of the span.
    QHash<int, int> letteredCount;
    for (const QString& element : elementsOf(lettered)) {
        int n = 0;
        if (plainNumber(element, &n) && n >= first && n <= last)
            ++letteredCount[n];
    }
    for (auto it = letteredCount.cbegin(); it != letteredCount.cend(); ++it) {
        if (it.value() > MaxLetteredPerSheet) {
            throw SheetListError(
                QStringLiteral("Для листа %1 указано %2 литерных листов, а буквенных обозначений "
                               "хватает только на %3 (от «а» до «яя»). Проверьте список литерных листов.")
                    .arg(it.key()).arg(it.value()).arg(MaxLetteredPerSheet));
        }
    }

    QStringList labels;
    labels.reserve(last - first + 1 + letteredCount.size());
    QString madeLettered;
    for (qint64 n = first; n <= last; ++n) {
        const QString number = QString::number(n);
        labels.append(number);
        const int count = letteredCount.value(int(n));
        for (int k = 0; k < count; ++k) {
            const QString label = number + LetterSuffix(k);
            labels.append(label);
            madeLettered += label;
            madeLettered += QLatin1Char(' ');
        }
    }

    // Missing elements remove the label equal to them, once.
    QHash<QString, int> position;
    position.reserve(labels.size());
    for (int i = 0; i < labels.size(); ++i)
        position.insert(labels.at(i), i);
    QVector<bool> removed(labels.size(), false);
    for (const QString& element : elementsOf(missing)) {
        const auto it = position.find(element);
        if (it != position.end()) {
            removed[it.value()] = true;
            position.erase(it);
        }
    }

    QString result;
    result.reserve(labels.size() * 6);
    for (int i = 0; i < labels.size(); ++i) {
        if (removed.at(i))
            continue;
        result += labels.at(i);
        result += QLatin1Char(' ');
    }
    letteredLabels = madeLettered;
    sequence = result;
}

QString FormatSheetList(const QString& text)
{
    QString s = text;
    s.replace(QStringLiteral(", "), QStringLiteral(" "));
    s.replace(QLatin1Char(','), QLatin1Char(' '));
    const QStringList items = s.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    return items.join(QStringLiteral(", "));
}
