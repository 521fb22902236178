#include "fileopener.h"

#include "plan/planview.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QUrl>

QString SourcePathOfPlanLine(const QString& line)
{
    const int at = line.indexOf(PlanSeparator());
    return at < 0 ? QString() : line.left(at);
}

void OpenWithAssociatedProgram(const QString& path)
{
    if (path.isEmpty())
        return;
    // The system's opener gets the whole Unicode path as a file URL and starts the viewer on
    // its own; no command interpreter reads it, so no character of it has a special meaning.
    QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()));
}
