#pragma once
// The face of the program's windows. Their layouts are fixed in pixels, so is the font: 12 pixels
// of the system's own face on Windows, a face of the same metrics elsewhere (a wider one would
// cut the captions off).

#include <QFont>

inline QFont ProgramFont(QFont font)
{
    font.setFamilies({QStringLiteral("Segoe UI"), QStringLiteral("Liberation Sans"), QStringLiteral("Arial")});
    font.setPixelSize(12);
    return font;
}
