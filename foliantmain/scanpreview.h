#pragma once
// The preview panel beside the plan: a thumbnail of the scan of the selected plan line, read at
// reduced scale off the window's thread (QtConcurrent on a pool of one) so that the window never
// waits for it, with the file's name and the warnings of its line under it.

#include <QColor>
#include <QFrame>
#include <QFutureWatcher>
#include <QImage>
#include <QThreadPool>

#include <atomic>
#include <memory>

class QLabel;

// The colour of warning texts (the summary with warnings, the reasons under the thumbnail).
inline QColor WarningColor() { return QColor(0x9a, 0x3c, 0x00); }

class ScanPreview : public QFrame {
    Q_OBJECT
public:
    explicit ScanPreview(QWidget* parent = nullptr);
    ~ScanPreview() override;

    // Shows the scan at path (empty: nothing); reasons are the warnings of its line.
    void showScan(const QString& path, const QString& reasons);
    QString path() const { return m_path; }
    // The picture on show; null while it is being read or when there is none.
    QImage picture() const { return m_picture; }

signals:
    // The thumbnail of path is on show (or could not be read: picture() is then null).
    void shown(const QString& path);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    struct Thumbnail {
        QImage image;
        QString error;
    };
    void request();
    void deliver(quint64 ticket, const QString& path, const QImage& image, const QString& error);
    void showPicture();

    QLabel* m_image = nullptr;
    QLabel* m_caption = nullptr;
    QString m_path;
    QString m_reasons;
    QImage m_picture;
    QThreadPool m_pool;
    // Each request takes a ticket; a thumbnail that arrives for an older ticket is dropped.
    std::shared_ptr<std::atomic<quint64>> m_ticket;
};
