/*
 * Reads and writes the four window geometry properties on a QRect, matching names without regard
 * to letter case: reading picks a coordinate or a size, and writing returns a changed copy.
 */
#include "settings/windowgeometry.h"

bool SameName(const QString& name, const char* known)
{
    return name.compare(QLatin1String(known), Qt::CaseInsensitive) == 0;
}

bool IsWindowGeometryProperty(const QString& property)
{
    return SameName(property, "Left") || SameName(property, "Top") || SameName(property, "Width")
           || SameName(property, "Height");
}

int WindowGeometryValue(const QRect& geometry, const QString& property)
{
    if (SameName(property, "Left"))
        return geometry.x();
    if (SameName(property, "Top"))
        return geometry.y();
    if (SameName(property, "Width"))
        return geometry.width();
    if (SameName(property, "Height"))
        return geometry.height();
    // An unknown property reads as 0, the same as a real zero; IsWindowGeometryProperty tells the
    // two apart.
    return 0;
}

QRect WithWindowGeometryValue(QRect geometry, const QString& property, int value)
{
    // Left and Top move the rectangle and keep its size, while Width and Height keep its top-left
    // corner: (10, 20, 300×200) with Left 50 gives (50, 20, 300×200).
    if (SameName(property, "Left"))
        geometry.moveLeft(value);
    else if (SameName(property, "Top"))
        geometry.moveTop(value);
    else if (SameName(property, "Width"))
        geometry.setWidth(value);
    else if (SameName(property, "Height"))
        geometry.setHeight(value);
    return geometry;
}
