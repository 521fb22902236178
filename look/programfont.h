#pragma once
// The face of the program's windows. Their layouts are fixed in pixels, so is the font: 12 pixels
// of the system's own face on Windows, a face of the same metrics elsewhere (a wider one would
// cut the captions off).

#include <QFont>
#include <QFontDatabase>
#include <QHash>
#include <QStringList>

// The faces of the program's font, the one wanted first.
inline QStringList ProgramFaces()
{
    return {QStringLiteral("Segoe UI"), QStringLiteral("Liberation Sans"), QStringLiteral("Arial")};
}

// Every face the font database has.
inline QStringList InstalledFamilies()
{
#if QT_VERSION >= QT_VERSION_CHECK(6, 0, 0)
    return QFontDatabase::families();
#else
    return QFontDatabase().families();
#endif
}

// The first of `faces` that the font database has, alone; all of `faces` when it has none of them.
// Asked for a face the system lacks, the font database searches every installed face for a stand-in
// before it takes the next face of the list, and does so again for each size and script: naming the
// face it ends up with spares the searches and draws the same. Looked up once per list: call it after
// the program's own fonts are registered.
inline QStringList InstalledFaces(const QStringList& faces)
{
    static QHash<QString, QStringList> found;
    const QString key = faces.join(QLatin1Char('\n'));
    const auto known = found.constFind(key);
    if (known != found.constEnd())
        return *known;
    const QStringList present = InstalledFamilies();
    QStringList chosen = faces;
    for (const QString& face : faces) {
        if (present.contains(face, Qt::CaseInsensitive)) {
            chosen = QStringList{face};
            break;
        }
    }
    found.insert(key, chosen);
    return chosen;
}

inline QFont ProgramFont(QFont font)
{
    font.setFamilies(InstalledFaces(ProgramFaces()));
    font.setPixelSize(12);
    return font;
}
