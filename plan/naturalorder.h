#pragma once
// Natural order of source files: digit runs compare by value (exactly, at any length),
// text runs by the linguistic collation of the user's locale with letter case significant.

#include <QString>
#include <QStringList>

class QCollator;

// -1 when a comes first, 1 when b comes first, 0 when neither does.
int NaturalCompare(const QString& a, const QString& b);
int NaturalCompare(const QString& a, const QString& b, const QCollator& collator);

// Sorts the list in place in ascending NaturalCompare order.
void SortNaturally(QStringList& list);
// True when SortNaturally would leave the list as it is.
bool IsSortedNaturally(const QStringList& list);

// The collator used for text runs: the user's locale, letter case significant.
QCollator NaturalCollator();
