/*
 * Wraps the application's own style and, after a push button is drawn as usual, strokes a
 * two-pixel frame in the highlight colour just inside it when it has the focus; every other
 * control is drawn unchanged.
 */
#include "foliantmain/focusframe.h"

#include <QApplication>
#include <QPainter>
#include <QStyleOption>

namespace {

// The key of the application's style, to draw the buttons as every other control is drawn.
QString ApplicationStyleKey()
{
#if QT_VERSION >= QT_VERSION_CHECK(6, 1, 0)
    return QApplication::style()->name();
#else
    return QApplication::style()->objectName();
#endif
}

} // namespace

FocusFrameStyle::FocusFrameStyle()
    : QProxyStyle(ApplicationStyleKey())
{
}

void FocusFrameStyle::drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                                  const QWidget* widget) const
{
    QProxyStyle::drawControl(element, option, painter, widget);
    // Focus set by a mouse click draws no frame: both the focus state and the
    // keyboard-focus-change state are needed.
    if (element != CE_PushButton || !(option->state & State_HasFocus)
        || !(option->state & State_KeyboardFocusChange))
        return;
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing, false);
    QPen pen(option->palette.color(QPalette::Highlight), 2);
    painter->setPen(pen);
    painter->setBrush(Qt::NoBrush);
    // Inset by 2 with antialiasing off so the 2-pixel pen lies crisp and wholly within the
    // button's rectangle.
    painter->drawRect(QRectF(option->rect).adjusted(2, 2, -2, -2));
    painter->restore();
}
