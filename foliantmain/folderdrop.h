#pragma once
// A folder dragged from a file manager onto the window becomes the source folder; a table file
// dragged there opens the queue of its units.

#include <QObject>
#include <QString>

#include <functional>

class QMimeData;
class QWidget;

// The folder a drop carries, as `front` is to hold it: relative to the working folder when it
// lies inside it, else absolute; native separators. Empty unless the drop is exactly one local
// folder.
QString DroppedFolder(const QMimeData* data);
// The table file a drop carries (absolute, native separators): exactly one local regular file
// named .csv, .xlsx, .ods or .xls (an old .xls is refused when it is read, with its message).
QString DroppedTable(const QMimeData* data);

// Takes such drops on a window and on every control of it (edits take dropped text themselves
// otherwise) and hands the folder or the table on; other drops pass unchanged.
class FolderDropTarget : public QObject {
    Q_OBJECT
public:
    // `hovering` (optional) hears the folder while one is dragged over the window, and empty
    // text once it has left or been dropped. Without `tableDropped` table files pass unchanged.
    FolderDropTarget(QWidget* window, std::function<void(const QString& folder)> dropped,
                     std::function<void(const QString& folder)> hovering = nullptr,
                     std::function<void(const QString& table)> tableDropped = nullptr);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::function<void(const QString&)> m_dropped;
    std::function<void(const QString&)> m_hovering;
    std::function<void(const QString&)> m_tableDropped;
};
