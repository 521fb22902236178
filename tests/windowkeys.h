#pragma once
// Keys that are shortcuts (the window's Esc and Ctrl+Alt+Z, the plan view's Alt+↑, Del, Ins and
// Ctrl+Z) reach a widget only while its window is the active one and the focus is in it. A shown
// window becomes active when the window system says so: at once on the offscreen platform, later
// under Wine, and another program's window may take it back. A test that sends such keys waits for
// that state first, instead of taking it for granted.

#include "statewait.h"

#include <QApplication>
#include <QWidget>

// The window that holds `widget` is the active one.
inline bool WindowActiveForKeys(QWidget* widget)
{
    QWidget* window = widget->window();
    if (!window->isActiveWindow()) {
        window->raise();
        window->activateWindow();
    }
    return QTest::qWaitForWindowActive(window, StateWaitMs);
}

// `widget` has the focus, in the active window.
inline bool FocusForKeys(QWidget* widget)
{
    if (!WindowActiveForKeys(widget))
        return false;
    widget->setFocus(Qt::OtherFocusReason);
    return QTest::qWaitFor([widget] { return QApplication::focusWidget() == widget; }, StateWaitMs);
}
