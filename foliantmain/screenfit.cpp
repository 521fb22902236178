#include "foliantmain/screenfit.h"

#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QTimer>
#include <QWidget>

namespace {

// Before the first show the window system has not framed the window yet: a title bar and thin
// borders are what desktops give.
const QMargins kLikelyFrame(4, 32, 4, 4);

QMargins FrameOf(const QWidget* window)
{
    const QRect inner = window->geometry();
    const QRect outer = window->frameGeometry();
    return QMargins(inner.left() - outer.left(), inner.top() - outer.top(), outer.right() - inner.right(),
                    outer.bottom() - inner.bottom());
}

QScreen* ScreenOf(const QWidget* window, const QRect& outer)
{
    if (QScreen* screen = QGuiApplication::screenAt(outer.center()))
        return screen;
    if (QScreen* screen = window->screen())
        return screen;
    return QGuiApplication::primaryScreen();
}

class RefitWhenFramed : public QObject {
public:
    explicit RefitWhenFramed(QWidget* window) : QObject(window) { window->installEventFilter(this); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        auto* window = static_cast<QWidget*>(watched);
        if (event->type() == QEvent::Show) {
            // The frame is known once the window system has mapped the window.
            QTimer::singleShot(0, window, [window] { FitOnScreen(window, FrameOf(window)); });
        } else if (event->type() == QEvent::WindowActivate) {
            FitOnScreen(window, FrameOf(window));
            window->removeEventFilter(this);
            deleteLater();
        }
        return false;
    }
};

} // namespace

void FitOnScreen(QWidget* window, const QMargins& frame)
{
#if QT_VERSION < QT_VERSION_CHECK(6, 0, 0)
    // Qt 5's offscreen platform (headless runs) has one fixed screen of 800 x 600 that nobody
    // sees; there is nothing to keep the window on.
    if (QGuiApplication::platformName() == QLatin1String("offscreen"))
        return;
#endif
    // pos() is where the frame begins, size() the client area.
    QSize size = window->size();
    const QRect outer(window->pos(), size.grownBy(frame));
    const QScreen* screen = ScreenOf(window, outer);
    if (!screen)
        return;
    const QRect area = screen->availableGeometry();
    const QSize room = area.size().shrunkBy(frame);
    if (size.width() > room.width()) {
        window->setMinimumWidth(qMin(window->minimumWidth(), room.width()));
        size.setWidth(room.width());
    }
    if (size.height() > room.height()) {
        window->setMinimumHeight(qMin(window->minimumHeight(), room.height()));
        size.setHeight(room.height());
    }
    if (size != window->size())
        window->resize(size);

    const QSize whole = size.grownBy(frame);
    const int x = qBound(area.left(), outer.x(), area.right() + 1 - whole.width());
    const int y = qBound(area.top(), outer.y(), area.bottom() + 1 - whole.height());
    if (QPoint(x, y) != window->pos())
        window->move(x, y);
}

void KeepWholeOnScreen(QWidget* window)
{
    FitOnScreen(window, window->isVisible() ? FrameOf(window) : kLikelyFrame);
    new RefitWhenFramed(window);
}
