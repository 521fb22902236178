/*
 * Turns drags over a window into paths: an event filter on the window and on each child existing
 * at construction accepts a drag carrying exactly one local folder, or, when a table callback was
 * given, one csv, xlsx, ods or xls file; hovering a folder is reported on enter and cleared on
 * leave or drop, and a drop hands the path to its callback.
 */
#include "foliantmain/folderdrop.h"

#include <QAbstractScrollArea>
#include <QDir>
#include <QDropEvent>
#include <QFileInfo>
#include <QMimeData>
#include <QUrl>
#include <QWidget>

namespace {

// The one local path a drop carries; empty when it carries none or more than one.
QString DroppedPath(const QMimeData* data)
{
    // Several URLs, or one that is not a local file such as a web link, give no path, so the drag
    // is refused.
    if (!data || !data->hasUrls())
        return QString();
    const QList<QUrl> urls = data->urls();
    if (urls.size() != 1 || !urls.first().isLocalFile())
        return QString();
    return urls.first().toLocalFile();
}

} // namespace

QString DroppedFolder(const QMimeData* data)
{
    const QString path = DroppedPath(data);
    const QFileInfo folder(path);
    if (path.isEmpty() || !folder.isDir())
        return QString();

    // Both sides are canonical, so links and dot segments do not spoil the comparison with the
    // working directory.
    const QString canonical = folder.canonicalFilePath();
    const QString working = QDir::current().canonicalPath();
    // A folder under the working directory is given relative to it: working /data and drop
    // /data/scans/a gives scans/a, while /other gives ../other, which is rejected in favour of the
    // absolute path.
    const QString relative = QDir(working).relativeFilePath(canonical);
    const bool inside = !relative.isEmpty() && relative != QLatin1String("..")
                        && !relative.startsWith(QLatin1String("../")) && !QDir::isAbsolutePath(relative);
    return QDir::toNativeSeparators(inside ? relative : folder.absoluteFilePath());
}

QString DroppedTable(const QMimeData* data)
{
    const QString path = DroppedPath(data);
    const QFileInfo file(path);
    static const QStringList tableSuffixes{QStringLiteral("csv"), QStringLiteral("xlsx"), QStringLiteral("ods"),
                                           QStringLiteral("xls")};
    // The suffix matches in any case, so SCANS.CSV counts.
    if (path.isEmpty() || !file.isFile() || !tableSuffixes.contains(file.suffix(), Qt::CaseInsensitive))
        return QString();
    return QDir::toNativeSeparators(file.absoluteFilePath());
}

FolderDropTarget::FolderDropTarget(QWidget* window, std::function<void(const QString&)> dropped,
                                   std::function<void(const QString&)> hovering,
                                   std::function<void(const QString&)> tableDropped)
    : QObject(window), m_dropped(std::move(dropped)), m_hovering(std::move(hovering)),
      m_tableDropped(std::move(tableDropped))
{
    window->setAcceptDrops(true);
    window->installEventFilter(this);
    // Children created after this get no filter.
    for (QWidget* child : window->findChildren<QWidget*>())
        child->installEventFilter(this);
}

bool FolderDropTarget::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove: {
        auto* drag = static_cast<QDragMoveEvent*>(event);
        const QString folder = DroppedFolder(drag->mimeData());
        if (folder.isEmpty()) {
            // Without a table callback a table is refused like any other drag, and the event goes
            // on unhandled.
            if (!m_tableDropped || DroppedTable(drag->mimeData()).isEmpty())
                return false;
            drag->acceptProposedAction();
            return true;
        }
        drag->acceptProposedAction();
        // The hover is announced once on enter, not on every move.
        if (m_hovering && event->type() == QEvent::DragEnter)
            m_hovering(folder);
        return true;
    }
    case QEvent::DragLeave:
        if (m_hovering)
            m_hovering(QString());
        return QObject::eventFilter(watched, event);
    case QEvent::Drop: {
        auto* drop = static_cast<QDropEvent*>(event);
        const QString folder = DroppedFolder(drop->mimeData());
        if (folder.isEmpty()) {
            const QString table = m_tableDropped ? DroppedTable(drop->mimeData()) : QString();
            if (table.isEmpty())
                return false;
            drop->acceptProposedAction();
            m_tableDropped(table);
            return true;
        }
        drop->acceptProposedAction();
        if (m_hovering)
            m_hovering(QString());
        m_dropped(folder);
        return true;
    }
    default:
        return QObject::eventFilter(watched, event);
    }
}
