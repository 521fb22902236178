#pragma once
// Runs a long file job of the window (Rename, finishing or undoing a Rename) on a worker thread.
// The call returns at once; the job's result comes back on the window's thread. Meanwhile the
// progress bar shows how many files are done and the time left, and the job can be asked to
// stop after the file in hand.

#include "apply/renameplan.h"

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>

#include <atomic>
#include <functional>
#include <memory>

class QProgressBar;
class QThread;
class QWidget;

class FileJob : public QObject {
    Q_OBJECT
public:
    FileJob(QWidget* window, QProgressBar* bar);
    // A job still running is asked to stop and waited for.
    ~FileJob() override;

    // Starts work(progress) on a worker thread and returns at once; done(result) runs on the
    // window's thread when the work has ended (the bar is still as the work left it). `files`
    // is the number of files the bar counts («1044 из 2000»); `doneBefore` of them were done by
    // an earlier run and pass at once (finishing a stopped run, carrying on a stopped undo): the
    // time left is reckoned from
    // the others. Nothing is started while a job runs (returns false).
    template <typename Result>
    bool start(int files, const std::function<Result(const RenameProgress&)>& work,
               const std::function<void(const Result&)>& done, int doneBefore = 0)
    {
        auto result = std::make_shared<Result>();
        return startWorker(
            files, [work, result](const RenameProgress& progress) { *result = work(progress); },
            [done, result] { done(*result); }, doneBefore);
    }

    // From start() until the result has been handed over.
    bool isRunning() const { return m_running; }
    // The files of the last job started that passed at once, as start() was told.
    int doneBefore() const { return m_doneBefore; }
    // Ends the running job after the file in hand (the engine asks before each file).
    void requestStop();
    bool stopRequested() const { return m_stop->load(); }

    // The bar's text for `done` of `files` files, `elapsedMs` after the start: «1044 из 2000»,
    // and once the pace of the files done since the start (not the `doneBefore` ones) is known,
    // the time left.
    static QString progressText(int done, int files, qint64 elapsedMs, int doneBefore = 0);

signals:
    void started();
    void workDone(); // the worker has ended; its result is about to be handed over
    void finished(); // after the result has been handed over
    void maximumChanged(int maximum); // emitted from the worker
    void positionChanged(int position);

private:
    bool startWorker(int files, const std::function<void(const RenameProgress&)>& work,
                     const std::function<void()>& done, int doneBefore);
    void workerEnded();
    void setMaximum(int maximum);
    void setPosition(int position);

    QPointer<QWidget> m_window;
    QPointer<QProgressBar> m_bar;
    QThread* m_thread = nullptr;
    std::function<void()> m_done;
    bool m_running = false;
    std::shared_ptr<std::atomic<bool>> m_stop = std::make_shared<std::atomic<bool>>(false);
    int m_files = 0;
    int m_doneBefore = 0;
    int m_maximum = 1;
    QElapsedTimer m_clock;
};
