/*
 * Makes the text pieces of file names: the stem from the checked job fields, and sheet labels and
 * spreads. Every label call reads the global SheetNumberWidth, so labels depend on its value at
 * the time of the call. A label's leading digits are padded with zeros to that width, and its
 * letter part is cut to 10 UTF-8 bytes.
 */
#include "sheets/sheetnames.h"

#include "sheets/jobfields.h"

#include <QStringBuilder>

#include <algorithm>

int SheetNumberWidth = 0;

QString BuildNameStem(const JobFields& fields)
{
    // The entries hold references, so field texts are only read while appending. The array order
    // is the order of the pieces in the stem.
    const struct {
        bool checked;
        const QString& text;
    } pairs[] = {
        {fields.isPrefix, fields.prefix}, {fields.isViddoc, fields.viddoc}, {fields.isFond, fields.fond},
        {fields.isOpic, fields.Opic},     {fields.isDelo, fields.delo},
    };
    QString stem;
    bool first = true;
    for (const auto& pair : pairs) {
        if (!pair.checked)
            continue;
        // Only the checked fields get an underscore between them, even when their text is empty:
        // if only viddoc "Д", fond "" and delo "5" are checked, the stem is "Д__5".
        if (!first)
            stem += QLatin1Char('_');
        stem += pair.text;
        first = false;
    }
    return stem;
}

// The longest start of the text that takes at most `bytes` bytes in UTF-8 (never half a letter).
static QString cutToUtf8Bytes(QStringView text, int bytes)
{
    int used = 0;
    int i = 0;
    while (i < text.size()) {
        // A surrogate pair counts as one 4-byte letter and advances two units, so a pair is never
        // split. A lone high surrogate at the end counts as 3 bytes.
        const uint code = text.at(i).isHighSurrogate() && i + 1 < text.size()
            ? QChar::surrogateToUcs4(text.at(i), text.at(i + 1))
            : text.at(i).unicode();
        const int width = code < 0x80 ? 1 : code < 0x800 ? 2 : code < 0x10000 ? 3 : 4;
        if (used + width > bytes)
            break;
        used += width;
        i += code >= 0x10000 ? 2 : 1;
    }
    return text.left(i).toString();
}

QString FormatSheetLabel(const QString& labelWithSpace)
{
    const int space = labelWithSpace.indexOf(QLatin1Char(' '));
    if (space < 0)
        return QString();
    return FormatSheetLabelText(QStringView(labelWithSpace).left(space));
}

QString FormatSheetLabelText(QStringView label)
{
    int digits = 0;
    while (digits < label.size() && label.at(digits) >= QLatin1Char('0') && label.at(digits) <= QLatin1Char('9'))
        ++digits;
    // A label with no leading digits is not padded, only cut: ten bytes hold five two-byte
    // Cyrillic letters.
    if (digits == 0)
        return cutToUtf8Bytes(label, 10);

    // Leading zeros are dropped, but the last digit always stays, so "000" becomes "0".
    int zeros = 0;
    while (zeros < digits - 1 && label.at(zeros) == QLatin1Char('0'))
        ++zeros;
    const QStringView number = label.mid(zeros, digits - zeros);
    // With width 4, the label "012а" has 3 digits and 1 zero, so the number is "12", the padding
    // is 2 and the result is "0012а".
    const int padding = qMax(0, SheetNumberWidth - int(number.size()));
    const QString letters = digits < label.size() ? cutToUtf8Bytes(label.mid(digits), 10) : QString();
    // The buffer is sized exactly, and the three copies below fill every position.
    QString formatted(padding + int(number.size()) + int(letters.size()), Qt::Uninitialized);
    QChar* out = formatted.data();
    out = std::fill_n(out, padding, QLatin1Char('0'));
    out = std::copy(number.begin(), number.end(), out);
    std::copy(letters.cbegin(), letters.cend(), out);
    return formatted;
}

QString FormatSheetLabelText(const QString& label)
{
    // This path returns the argument itself, without padding, for a label made only of digits with
    // no leading zero and at least SheetNumberWidth long. A label such as "0" goes through the
    // view overload instead.
    bool plain = !label.isEmpty() && label.size() >= SheetNumberWidth && label.at(0) != QLatin1Char('0');
    for (qsizetype i = 0; plain && i < label.size(); ++i)
        plain = label.at(i) >= QLatin1Char('0') && label.at(i) <= QLatin1Char('9');
    return plain ? label : FormatSheetLabelText(QStringView(label));
}

QString BuildSpreadName(const QString& left, const QString& right, int razvorot, QStringView before,
                        QStringView after)
{
    // The cases follow the order of RazvorotItems. With "0008" and "0009", index 0 gives
    // "0008~0009_3", 1 gives "0008_2_0009_1" and 2 gives "0008об-0009". Any other index, such as
    // -1, gives only before and after.
    switch (razvorot) {
    case 0:
        return before % left % QLatin1Char('~') % right % QLatin1String("_3") % after;
    case 1:
        return before % left % QLatin1String("_2_") % right % QLatin1String("_1") % after;
    case 2:
        return before % left % QStringLiteral("об-") % right % after;
    default:
        return before % after;
    }
}
