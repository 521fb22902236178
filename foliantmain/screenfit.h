#pragma once
// A window that opens whole on the screen, whatever the scale and the restored position.

#include <QMargins>

class QWidget;

// Moves the top-level window so that all of it, frame included, lies on the available area of
// the screen it is on, and makes it smaller first when it must (its minimum size gives way
// then). `frame` is the window frame around the client area.
void FitOnScreen(QWidget* window, const QMargins& frame);

// Fits the window now, with the frame it will likely get, and once more when it is first shown
// and the window system has given it its real frame.
void KeepWholeOnScreen(QWidget* window);
