#pragma once
// Work that the first picture of a window need not wait for.

#include <QEvent>
#include <QObject>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <utility>

// Runs `work` once, as soon as `window` has been painted for the first time and the picture
// has gone to the screen.
inline void AfterFirstPaint(QWidget* window, std::function<void()> work)
{
    class Watcher : public QObject {
    public:
        Watcher(QWidget* window, std::function<void()> work) : QObject(window), m_work(std::move(work))
        {
            window->installEventFilter(this);
        }

    protected:
        bool eventFilter(QObject* watched, QEvent* event) override
        {
            if (event->type() == QEvent::Paint) {
                watched->removeEventFilter(this);
                QTimer::singleShot(0, this, [this] {
                    m_work();
                    deleteLater();
                });
            }
            return false;
        }

    private:
        std::function<void()> m_work;
    };
    new Watcher(window, std::move(work));
}
