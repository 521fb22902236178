/*
 * Shows a reduced copy of one scan above a caption of its file name and warnings. showScan sets
 * the caption at once and, unless the same path already has a picture, clears the image and calls
 * request. request raises the shared ticket and reads the thumbnail on the one-thread pool, sized
 * to the label in device pixels. The watcher hands the result to deliver on the panel's thread,
 * which keeps it only if no later request has raised the ticket, then emits shown. resizeEvent
 * asks again when the picture no longer suits the label.
 */
#include "foliantmain/scanpreview.h"

#include "foliantmain/thumbnail.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QtConcurrent/QtConcurrentRun>
#include <QVBoxLayout>

ScanPreview::ScanPreview(QWidget* parent)
    : QFrame(parent), m_ticket(std::make_shared<std::atomic<quint64>>(0))
{
    setFrameShape(QFrame::StyledPanel);
    m_image = new QLabel(this);
    m_image->setObjectName(QStringLiteral("previewImage"));
    m_image->setAlignment(Qt::AlignCenter);
    m_image->setMinimumSize(1, 1);
    // The Ignored policy keeps the pixmap's size from growing the label, so the label follows the
    // panel and request can size the thumbnail from it.
    m_image->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
    m_caption = new QLabel(this);
    m_caption->setObjectName(QStringLiteral("previewCaption"));
    m_caption->setWordWrap(true);
    m_caption->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    m_caption->setTextInteractionFlags(Qt::TextSelectableByMouse);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->setSpacing(4);
    layout->addWidget(m_image, 1);
    layout->addWidget(m_caption);
    // One reader at a time: a newer selection replaces a waiting request.
    m_pool.setMaxThreadCount(1);
}

ScanPreview::~ScanPreview()
{
    // A reading not yet begun is dropped, the one in hand ends before the panel goes.
    m_pool.clear();
    m_pool.waitForDone();
}

void ScanPreview::showScan(const QString& path, const QString& reasons)
{
    // For the path already on show only the caption and its colour change; the picture is kept
    // unread.
    const bool same = path == m_path;
    m_reasons = reasons;
    QString caption = path.isEmpty() ? QString() : QDir::toNativeSeparators(QFileInfo(path).fileName());
    if (!reasons.isEmpty())
        caption += QStringLiteral("\n⚠ ") + QString(reasons).replace(QLatin1Char('\n'), QStringLiteral("\n⚠ "));
    m_caption->setText(caption);
    // Starting from the panel's palette each time drops the warning colour a previous caption had.
    QPalette palette = this->palette();
    if (!reasons.isEmpty())
        palette.setColor(QPalette::WindowText, WarningColor());
    m_caption->setPalette(palette);
    // A null picture for the same path means the read is pending or failed, so it is asked for
    // again.
    if (same && !m_picture.isNull())
        return;
    m_path = path;
    m_picture = QImage();
    m_image->clear();
    request();
}

void ScanPreview::request()
{
    // The ticket rises even for an empty path, so a read still under way for the previous path is
    // dropped when it arrives.
    const quint64 ticket = ++*m_ticket;
    if (m_path.isEmpty())
        return;
    m_image->setText(QStringLiteral("…"));
    const QString path = m_path;
    const qreal ratio = devicePixelRatioF();
    // At least 32 x 32 so a label not yet laid out still gets a usable picture; a 300 x 200 label
    // at ratio 1.5 asks for 450 x 300.
    const QSize box = (m_image->size() * ratio).expandedTo(QSize(32, 32));
    // The worker holds its own copy of the shared counter, not the panel, so it can check the
    // ticket without touching the widget.
    const auto current = m_ticket;
    auto* read = new QFutureWatcher<Thumbnail>(this);
    connect(read, &QFutureWatcher<Thumbnail>::finished, this, [this, read, ticket, path] {
        // The watcher is the sender of this slot, so it is freed later rather than at once.
        read->deleteLater();
        const Thumbnail thumbnail = read->result();
        deliver(ticket, path, thumbnail.image, thumbnail.error);
    });
    read->setFuture(QtConcurrent::run(&m_pool, [current, ticket, path, box, ratio] {
        Thumbnail thumbnail;
        if (current->load() != ticket)
            return thumbnail; // a request for a line no longer selected: dropped when it comes
        thumbnail.image = ReadThumbnail(path, box, &thumbnail.error);
        // With the ratio set the pixmap lays out at its logical size, which resizeEvent divides
        // back out.
        thumbnail.image.setDevicePixelRatio(ratio);
        return thumbnail;
    }));
}

void ScanPreview::deliver(quint64 ticket, const QString& path, const QImage& image, const QString& error)
{
    // An older ticket means a newer path or size was asked for since; its result is thrown away.
    if (ticket != m_ticket->load())
        return;
    m_picture = image;
    if (image.isNull())
        m_image->setText(QStringLiteral("Скан не читается:\n%1").arg(error));
    else
        showPicture();
    emit shown(path);
}

void ScanPreview::showPicture()
{
    m_image->setPixmap(QPixmap::fromImage(m_picture));
}

void ScanPreview::resizeEvent(QResizeEvent* event)
{
    QFrame::resizeEvent(event);
    // A much larger panel deserves a sharper picture; a smaller one just shows it smaller.
    if (!m_picture.isNull()) {
        // A 450 x 300 picture at ratio 1.5 is 300 x 200 here. It is read again when it overflows
        // the label either way, or when both sides are under two thirds of the room, as in a 460 x
        // 310 label (900 < 920, 600 < 620).
        const QSize have = m_picture.size() / m_picture.devicePixelRatio();
        const QSize room = m_image->size();
        if (have.width() > room.width() || have.height() > room.height()
            || (have.width() * 3 < room.width() * 2 && have.height() * 3 < room.height() * 2)) {
            m_picture = QImage();
            request();
        }
    }
}
