#pragma once
// Runs a long file job of the window (Rename, finishing or undoing a Rename) on a worker thread.
// Meanwhile the window takes no input (mouse, keyboard, closing), shows a busy cursor, keeps
// repainting, and its progress bar follows the job; the call returns the job's result once it
// has ended, so a handler reads as if the work were done in place.

#include "apply/renameplan.h"

#include <QObject>
#include <QPointer>

#include <functional>

class QProgressBar;
class QWidget;

class FileJob : public QObject {
    Q_OBJECT
public:
    FileJob(QWidget* window, QProgressBar* bar);
    ~FileJob() override;

    // Runs work(progress) on a worker thread and returns its result. The progress callbacks may
    // be called from the worker; they reach the bar through queued signals.
    template <typename Result>
    Result run(const std::function<Result(const RenameProgress&)>& work)
    {
        Result result{};
        runInBackground([&](const RenameProgress& progress) { result = work(progress); });
        return result;
    }

    bool isRunning() const { return m_running; }

signals:
    void maximumChanged(int maximum); // emitted from the worker
    void positionChanged(int position);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void runInBackground(const std::function<void(const RenameProgress&)>& work);
    void setMaximum(int maximum);
    void setPosition(int position);

    QPointer<QWidget> m_window;
    QPointer<QProgressBar> m_bar;
    bool m_running = false;
};
