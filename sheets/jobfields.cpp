/*
 * Keeps the fixed items of the three drop-down lists as function-local statics, built on the first
 * call and returned by reference, and maps the rezhim index to its item.
 */
#include "sheets/jobfields.h"

const QStringList& VidnumItems()
{
    static const QStringList items{QStringLiteral("Развороты"), QStringLiteral("Лицевые _1"),
                                   QStringLiteral("Оборотные _2")};
    return items;
}

const QStringList& RazvorotItems()
{
    static const QStringList items{QStringLiteral("8~9_3"), QStringLiteral("8_2_9_1"),
                                   QStringLiteral("8об-9")};
    return items;
}

const QStringList& RezhimItems()
{
    static const QStringList items{QStringLiteral("цв"), QStringLiteral("с"), QStringLiteral("чб")};
    return items;
}

QString JobFields::rezhimText() const
{
    const QStringList& items = RezhimItems();
    // Both -1 (nothing selected) and an index past the end give empty text. For example, 3 is past
    // the end of the three items.
    return rezhim >= 0 && rezhim < items.size() ? items.at(rezhim) : QString();
}
