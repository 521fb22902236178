#pragma once
// The window's position and size as the settings store names them (Left, Top, Width, Height,
// in any letter case): one reading for every property host.

#include <QRect>
#include <QString>

// Property and control names are compared without regard to letter case.
bool SameName(const QString& name, const char* known);

bool IsWindowGeometryProperty(const QString& property);
// The value of Left, Top, Width or Height; 0 for another property.
int WindowGeometryValue(const QRect& geometry, const QString& property);
// The geometry with Left or Top moved to `value`, or Width or Height set to it.
QRect WithWindowGeometryValue(QRect geometry, const QString& property, int value);
