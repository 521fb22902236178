#include "foliantmain/filejob.h"

#include <QApplication>
#include <QAtomicInt>
#include <QEvent>
#include <QEventLoop>
#include <QProgressBar>
#include <QThread>
#include <QWidget>

#include <memory>

FileJob::FileJob(QWidget* window, QProgressBar* bar)
    : QObject(window), m_window(window), m_bar(bar)
{
    connect(this, &FileJob::maximumChanged, this, &FileJob::setMaximum, Qt::QueuedConnection);
    connect(this, &FileJob::positionChanged, this, &FileJob::setPosition, Qt::QueuedConnection);
}

FileJob::~FileJob() = default;

void FileJob::setMaximum(int maximum)
{
    if (!m_bar)
        return;
    m_bar->setValue(0);
    m_bar->setRange(0, qMax(1, maximum)); // a range of 0..0 would show a busy bar
}

void FileJob::setPosition(int position)
{
    if (m_bar)
        m_bar->setValue(position);
}

bool FileJob::eventFilter(QObject* watched, QEvent* event)
{
    if (!m_running || !watched->isWidgetType() || !m_window)
        return QObject::eventFilter(watched, event);
    auto* widget = static_cast<QWidget*>(watched);
    if (widget->window() != m_window)
        return QObject::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::Wheel:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::Shortcut:
    case QEvent::ContextMenu:
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::Drop:
    case QEvent::InputMethod:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
        return true;
    case QEvent::Close:
        // The window stays until the files are done.
        if (widget == m_window) {
            event->ignore();
            return true;
        }
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

void FileJob::runInBackground(const std::function<void(const RenameProgress&)>& work)
{
    // The worker reports a position only when it moves the bar by a visible step.
    auto maximum = std::make_shared<QAtomicInt>(0);
    auto shown = std::make_shared<QAtomicInt>(-1);
    RenameProgress progress;
    progress.setMaximum = [this, maximum, shown](int value) {
        maximum->storeRelaxed(value);
        shown->storeRelaxed(-1);
        emit maximumChanged(value);
    };
    progress.setPosition = [this, maximum, shown](int value) {
        const int steps = 500;
        const int max = qMax(1, maximum->loadRelaxed());
        const int step = int(qint64(qBound(0, value, max)) * steps / max);
        if (step == shown->loadRelaxed() && value != 0 && value < max)
            return;
        shown->storeRelaxed(step);
        emit positionChanged(value);
    };

    m_running = true;
    qApp->installEventFilter(this);
    QApplication::setOverrideCursor(Qt::BusyCursor);

    QEventLoop loop;
    QThread* thread = QThread::create([&work, progress] { work(progress); });
    connect(thread, &QThread::finished, &loop, &QEventLoop::quit, Qt::QueuedConnection);
    thread->start();
    loop.exec(); // the queued quit arrives even when the worker is done before the loop runs
    thread->wait();
    delete thread;
    // The last positions the worker queued reach the bar before the outcome is shown.
    QCoreApplication::sendPostedEvents(this, QEvent::MetaCall);

    QApplication::restoreOverrideCursor();
    qApp->removeEventFilter(this);
    m_running = false;
}
