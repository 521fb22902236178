// The main window's ways in besides the mouse: the keyboard focus shown from the start, and a
// folder dropped from a file manager.

#include "foliantmain/folderdrop.h"
#include "foliantmain/form1.h"
#include "ui_form1.h"

#include <QEvent>

namespace {

// Styles draw the focus frame once a window counts as driven by the keyboard (after the first
// Tab). The operator is shown where the focus is from the first activation on.
class FocusShownAtStart : public QObject {
public:
    explicit FocusShownAtStart(QWidget* window) : QObject(window) { window->installEventFilter(this); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::WindowActivate) {
            auto* window = static_cast<QWidget*>(watched);
            window->setAttribute(Qt::WA_KeyboardFocusChange);
            if (QWidget* focused = window->focusWidget())
                focused->update();
            window->removeEventFilter(this);
        }
        return false;
    }
};

} // namespace

void TForm1::setUpKeyboardAndDrops()
{
    new FocusShownAtStart(this);
    new FolderDropTarget(this, [this](const QString& folder) {
        ui->front->setText(folder);
        activateWindow();
    });
}
