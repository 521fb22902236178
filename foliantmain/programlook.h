#pragma once
// What every window of the program shares before the first one opens: the program's icon and,
// where the system lacks the program font, the fonts built into the program (the Windows build
// carries Liberation Sans under ":/fonts/", and Qt's Russian translations under ":/i18n/").

#include <QIcon>
#include <QStringList>

// The program's own icon in every size it is drawn at (16 to 256 pixels).
QIcon ProgramIcon();
// Gives every window that icon; the first call reads its sizes, the others do nothing.
void UseProgramIcon();

// Registers the fonts under ":/fonts/" with the application's font database when the system has
// none of `faces` (by default ProgramFaces()). Returns the families it registered;
// nothing when a face is there or the build carries no fonts.
QStringList RegisterBundledFonts(const QStringList& faces = QStringList());

// Sets the icon for every window and registers the fonts; call once after the application object.
// (The program itself registers the fonts first and gives the icon once the main window has been
// painted, or to a notice shown before that.)
void PrepareProgramLook();
