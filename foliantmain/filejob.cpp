#include "foliantmain/filejob.h"

#include <QApplication>
#include <QAtomicInt>
#include <QProgressBar>
#include <QThread>
#include <QWidget>

FileJob::FileJob(QWidget* window, QProgressBar* bar)
    : QObject(window), m_window(window), m_bar(bar)
{
    connect(this, &FileJob::maximumChanged, this, &FileJob::setMaximum, Qt::QueuedConnection);
    connect(this, &FileJob::positionChanged, this, &FileJob::setPosition, Qt::QueuedConnection);
}

FileJob::~FileJob()
{
    if (!m_thread)
        return;
    // The window goes away: the files are left after the one in hand, as a stop leaves them.
    m_stop->store(true);
    disconnect(m_thread, nullptr, this, nullptr);
    m_thread->wait();
    delete m_thread;
}

void FileJob::requestStop()
{
    if (m_running)
        m_stop->store(true);
}

QString FileJob::progressText(int done, int files, qint64 elapsedMs, int doneBefore)
{
    QString text = QStringLiteral("%1 из %2").arg(done).arg(files);
    // The pace is known after a few files and a couple of seconds.
    const int paced = done - qMax(0, doneBefore);
    if (paced < 3 || done >= files || elapsedMs < 2000)
        return text;
    const qint64 left = (elapsedMs * (files - done) / paced + 999) / 1000; // seconds
    if (left >= 3600)
        text += QStringLiteral(", осталось около %1 ч %2 мин").arg(left / 3600).arg(left % 3600 / 60);
    else if (left >= 60)
        text += QStringLiteral(", осталось около %1 мин %2 с").arg(left / 60).arg(left % 60);
    else
        text += QStringLiteral(", осталось около %1 с").arg(left);
    return text;
}

void FileJob::setMaximum(int maximum)
{
    m_maximum = qMax(1, maximum);
    if (!m_bar)
        return;
    m_bar->setValue(0);
    m_bar->setRange(0, m_maximum); // a range of 0..0 would show a busy bar
}

void FileJob::setPosition(int position)
{
    if (!m_bar)
        return;
    m_bar->setValue(position);
    if (m_running && m_files > 0) {
        const int done = int(qMin<qint64>(m_files, qint64(qBound(0, position, m_maximum)) * m_files / m_maximum));
        m_bar->setFormat(progressText(done, m_files, m_clock.elapsed(), m_doneBefore));
    }
}

bool FileJob::startWorker(int files, const std::function<void(const RenameProgress&)>& work,
                          const std::function<void()>& done, int doneBefore)
{
    if (m_running)
        return false;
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
        const int steps = 1000;
        const int max = qMax(1, maximum->loadRelaxed());
        const int step = int(qint64(qBound(0, value, max)) * steps / max);
        if (step == shown->loadRelaxed() && value != 0 && value < max)
            return;
        shown->storeRelaxed(step);
        emit positionChanged(value);
    };
    m_stop = std::make_shared<std::atomic<bool>>(false);
    const auto stop = m_stop;
    progress.stopRequested = [stop] { return stop->load(); };

    m_running = true;
    m_files = files;
    m_doneBefore = doneBefore;
    m_maximum = 1;
    m_done = done;
    m_clock.start();
    if (m_bar) {
        m_bar->setFormat(progressText(0, files, 0));
        m_bar->setTextVisible(files > 0);
    }
    m_thread = QThread::create([work, progress] { work(progress); });
    // The queued signal is the worker's last word: every position it sent arrives before it.
    connect(m_thread, &QThread::finished, this, &FileJob::workerEnded, Qt::QueuedConnection);
    QApplication::setOverrideCursor(Qt::BusyCursor);
    emit started();
    m_thread->start();
    return true;
}

void FileJob::workerEnded()
{
    m_thread->wait();
    delete m_thread;
    m_thread = nullptr;
    QApplication::restoreOverrideCursor();
    if (m_bar)
        m_bar->setTextVisible(false);
    const std::function<void()> done = std::move(m_done);
    m_done = nullptr;
    emit workDone();
    // The outcome is told while the job still counts as running: nothing new starts under it.
    if (done)
        done();
    m_running = false;
    emit finished();
}
