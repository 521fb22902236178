#pragma once
// Sheet-number lists: the typed list syntax, its normal form, and the combination of the
// first sheet number with the lettered and missing lists into the sheet sequence.

#include <QString>
#include <stdexcept>

// The sheet sequence covers the numbers from the first sheet number F to F + SheetSpan.
constexpr int SheetSpan = 5000;
// All the ranges of one typed list together stand for at most this many numbers: twenty times the
// whole sheet sequence, far beyond any real list, and small enough that any typed text is answered
// at once.
constexpr int MaxRangeNumbers = 20 * (SheetSpan + 1);
// Lower-case Cyrillic letters of lettered sheets (no ё, й, ъ, ь).
extern const QString SheetLetters;
// One sheet number carries at most this many lettered sheets (а ... я, аа ... яя).
constexpr int MaxLetteredPerSheet = 29 * 30;

// A typed list or a sheet label that cannot be used. what() is the UTF-8 message shown to the
// operator, for example "\"4а\" is an invalid integer".
class SheetListError : public std::runtime_error {
public:
    explicit SheetListError(const QString& message)
        : std::runtime_error(message.toStdString()), m_message(message) {}
    const QString& message() const { return m_message; }
private:
    QString m_message;
};

// "\"%s\" is an invalid integer" with the text in place of %s.
QString InvalidIntegerMessage(const QString& text);

// Reads a 32-bit signed whole number: an optional sign and decimal digits, leading zeros allowed.
bool ReadWholeNumber(const QString& text, int* value);

// The normal form of a typed list: " " followed by every element of its expansion, each
// followed by one space. Throws SheetListError for a range bound that is not a whole number,
// for a range longer than the whole sheet sequence can be (SheetSpan + 1 numbers), and for ranges
// that stand for more than MaxRangeNumbers numbers together.
QString Convertpasslist(const QString& typed);

// The letter suffix of the k-th lettered sheet of one number (k from 0 to 869).
QString LetterSuffix(int k);

// The first sheet number read from the text of `list`: not a number or negative gives 0.
int FirstSheetNumber(const QString& listText);

// Combines the first sheet number (text of `list`) with the normal forms of the missing and
// lettered lists. letteredLabels: every lettered label made, each followed by a space;
// sequence: the labels of all present sheets in order, each followed by a space.
// Throws SheetListError when one number is given more lettered sheets than there are suffixes.
void Addlists(QString missing, QString lettered, const QString& listText,
              QString& letteredLabels, QString& sequence);

// Items of a typed list joined by ", " (for the certifying sheet).
QString FormatSheetList(const QString& text);
