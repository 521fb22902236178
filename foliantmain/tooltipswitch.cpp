#include "foliantmain/tooltipswitch.h"

#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <QToolTip>

namespace {

bool g_enabled = true;

// Eats the tool-tip requests of every widget while the tool tips are off.
class ToolTipGate : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (!g_enabled && event->type() == QEvent::ToolTip)
            return true;
        return QObject::eventFilter(watched, event);
    }
};

ToolTipGate* gate()
{
    static ToolTipGate* instance = nullptr;
    if (!instance && QCoreApplication::instance()) {
        // Lives as long as the application; removed with it.
        instance = new ToolTipGate(QCoreApplication::instance());
        QCoreApplication::instance()->installEventFilter(instance);
        QObject::connect(QCoreApplication::instance(), &QObject::destroyed, [] { instance = nullptr; });
    }
    return instance;
}

} // namespace

void SetToolTipsEnabled(bool enabled)
{
    g_enabled = enabled;
    gate(); // installed with the first switch
    if (!enabled)
        QToolTip::hideText();
}

bool ToolTipsEnabled()
{
    return g_enabled;
}
