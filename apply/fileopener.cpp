#include "fileopener.h"

#include "plan/plan.h"

#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QUrl>

QString SourcePathOfPlanLine(const QString& line)
{
    const int at = line.indexOf(PlanSeparator());
    return at < 0 ? QString() : line.left(at);
}

bool OpenWithAssociatedProgram(const QString& path)
{
    if (path.isEmpty())
        return false;
    const QFileInfo file(path);
    // The system's opener gets the whole Unicode path as a file URL and starts the viewer on
    // its own; no command interpreter reads it, so no character of it has a special meaning.
    return QDesktopServices::openUrl(QUrl::fromLocalFile(file.absoluteFilePath()));
}

QString CannotOpenMessage(const QString& path)
{
    const QString reason = QFileInfo::exists(path)
                               ? QStringLiteral("в системе нет программы для просмотра таких файлов.")
                               : QStringLiteral("файл не найден.");
    return QStringLiteral("Не удалось открыть файл «%1»: %2").arg(QDir::toNativeSeparators(path), reason);
}
