#include "programlook.h"

#include "look/programfont.h"

#include <QDir>
#include <QFontDatabase>
#include <QGuiApplication>

// Q_INIT_RESOURCE declares the resource's function where it stands: not in a namespace.
static void InitProgramResources()
{
    Q_INIT_RESOURCE(programlook);
#ifdef FOLIANT_BUNDLED_RESOURCES
    Q_INIT_RESOURCE(foliant_bundle); // translations and fonts of the Windows build
#endif
}

// Registered before main() runs, so that ":/i18n/" is there whatever loads it first.
Q_CONSTRUCTOR_FUNCTION(InitProgramResources)

QIcon ProgramIcon()
{
    QIcon icon;
    for (int size : {16, 24, 32, 48, 64, 128, 256})
        icon.addFile(QStringLiteral(":/icons/foliant-%1.png").arg(size), QSize(size, size));
    return icon;
}

QStringList RegisterBundledFonts(const QStringList& faces)
{
    const QStringList wanted = faces.isEmpty() ? ProgramFaces() : faces;
    const QStringList present = InstalledFamilies();
    for (const QString& face : wanted) {
        if (present.contains(face, Qt::CaseInsensitive))
            return QStringList();
    }
    QStringList registered;
    const QDir bundled(QStringLiteral(":/fonts"));
    for (const QString& name : bundled.entryList(QDir::Files, QDir::Name)) {
        const int id = QFontDatabase::addApplicationFont(bundled.filePath(name));
        for (const QString& family : QFontDatabase::applicationFontFamilies(id)) {
            if (!registered.contains(family))
                registered << family;
        }
    }
    return registered;
}

void UseProgramIcon()
{
    static bool given = false;
    if (given)
        return;
    given = true;
    QGuiApplication::setWindowIcon(ProgramIcon());
}

void PrepareProgramLook()
{
    UseProgramIcon();
    RegisterBundledFonts();
}
