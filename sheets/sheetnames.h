#pragma once
// The name stem and the forms in which sheet labels and spreads are written into file names.

#include <QString>

struct JobFields;

// Minimum digits of a sheet number in a file name: 0, or 4 when `addzero` is checked.
// Prepare sets it at the start of every run.
extern int SheetNumberWidth;

// The texts of the checked fields among prefix, viddoc, fond, Opic, delo joined by "_".
QString BuildNameStem(const JobFields& fields);

// The label before the first space of the argument, its number widened to SheetNumberWidth
// digits. An argument without a space gives empty text.
QString FormatSheetLabel(const QString& labelWithSpace);
// The same for a label without its space.
QString FormatSheetLabelText(QStringView label);
// The same; a label that formatting leaves as it is (a plain number at least as wide as the width
// asks) comes back as the same string, not a copy.
QString FormatSheetLabelText(const QString& label);

// Joins two formatted labels in the spread form with the given item index of `razvorot`; with
// `before` and `after` written around it in the same string (a whole new name at once).
QString BuildSpreadName(const QString& left, const QString& right, int razvorot, QStringView before = {},
                        QStringView after = {});
