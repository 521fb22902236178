#include "foliantmain/folderdrop.h"

#include <QAbstractScrollArea>
#include <QDir>
#include <QDropEvent>
#include <QFileInfo>
#include <QMimeData>
#include <QUrl>
#include <QWidget>

QString DroppedFolder(const QMimeData* data)
{
    if (!data || !data->hasUrls())
        return QString();
    const QList<QUrl> urls = data->urls();
    if (urls.size() != 1 || !urls.first().isLocalFile())
        return QString();
    const QFileInfo folder(urls.first().toLocalFile());
    if (!folder.isDir())
        return QString();

    const QString canonical = folder.canonicalFilePath();
    const QString working = QDir::current().canonicalPath();
    const QString relative = QDir(working).relativeFilePath(canonical);
    const bool inside = !relative.isEmpty() && relative != QLatin1String("..")
                        && !relative.startsWith(QLatin1String("../")) && !QDir::isAbsolutePath(relative);
    return QDir::toNativeSeparators(inside ? relative : folder.absoluteFilePath());
}

FolderDropTarget::FolderDropTarget(QWidget* window, std::function<void(const QString&)> dropped)
    : QObject(window), m_dropped(std::move(dropped))
{
    window->setAcceptDrops(true);
    window->installEventFilter(this);
    for (QWidget* child : window->findChildren<QWidget*>())
        child->installEventFilter(this);
}

bool FolderDropTarget::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove: {
        auto* drag = static_cast<QDragMoveEvent*>(event);
        if (DroppedFolder(drag->mimeData()).isEmpty())
            return false;
        drag->acceptProposedAction();
        return true;
    }
    case QEvent::Drop: {
        auto* drop = static_cast<QDropEvent*>(event);
        const QString folder = DroppedFolder(drop->mimeData());
        if (folder.isEmpty())
            return false;
        drop->acceptProposedAction();
        m_dropped(folder);
        return true;
    }
    default:
        return QObject::eventFilter(watched, event);
    }
}
