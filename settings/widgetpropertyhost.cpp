#include "settings/widgetpropertyhost.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGuiApplication>
#include <QLineEdit>
#include <QScreen>
#include <QWidget>
#include <QMetaProperty>
#include <QVariant>

namespace {

// A list editor offers its lines as a QStringList property named "lines".
bool HasLines(const QWidget* widget)
{
    const int index = widget->metaObject()->indexOfProperty("lines");
    return index >= 0 && widget->metaObject()->property(index).userType() == QMetaType::QStringList;
}

bool Same(const QString& a, const char* b)
{
    return a.compare(QLatin1String(b), Qt::CaseInsensitive) == 0;
}

bool IsGeometry(const QString& property)
{
    return Same(property, "Left") || Same(property, "Top") || Same(property, "Width") || Same(property, "Height");
}

// How much of the window's top edge must lie on a screen for the operator to grab it there.
constexpr int kGripWidth = 100;
constexpr int kGripHeight = 20;

// Coordinates from a hand-edited file can be anything: a window this far out is off every
// screen, and keeping it within this range keeps the geometry arithmetic from overflowing.
constexpr int kFarAway = 1 << 24;

bool Reachable(const QRect& window)
{
    // In 64 bits: x + width of a window restored at the edge of the int range must not wrap.
    const qint64 left = window.x();
    const qint64 top = window.y();
    const qint64 right = left + window.width();
    const qint64 bottom = top + qMin(window.height(), kGripHeight);
    const QList<QScreen*> screens = QGuiApplication::screens();
    for (const QScreen* screen : screens) {
        const QRect area = screen->availableGeometry();
        const qint64 shownWidth = qMin<qint64>(right, qint64(area.x()) + area.width()) - qMax<qint64>(left, area.x());
        const qint64 shownHeight = qMin<qint64>(bottom, qint64(area.y()) + area.height()) - qMax<qint64>(top, area.y());
        if (shownWidth >= qMin<qint64>(right - left, kGripWidth) && shownHeight >= bottom - top)
            return true;
    }
    return false;
}

} // namespace

QString WidgetPropertyHost::windowName() const
{
    return m_window->objectName();
}

bool WidgetPropertyHost::isWindow(const QString& control) const
{
    return control.compare(m_window->objectName(), Qt::CaseInsensitive) == 0;
}

QWidget* WidgetPropertyHost::find(const QString& control) const
{
    if (control.isEmpty())
        return nullptr;
    if (isWindow(control))
        return m_window;
    const QList<QWidget*> children = m_window->findChildren<QWidget*>();
    for (QWidget* child : children) {
        if (child->objectName().compare(control, Qt::CaseInsensitive) == 0)
            return child;
    }
    return nullptr;
}

QString WidgetPropertyHost::controlName(const QString& name) const
{
    const QWidget* widget = find(name);
    return widget ? widget->objectName() : QString();
}

PropertyHost::Kind WidgetPropertyHost::propertyKind(const QString& control, const QString& property) const
{
    QWidget* widget = find(control);
    if (!widget)
        return Kind::None;
    if (widget == m_window)
        return IsGeometry(property) ? Kind::WholeNumber : Kind::None;
    if (qobject_cast<QCheckBox*>(widget))
        return Same(property, "Checked") ? Kind::CheckState : Kind::None;
    if (qobject_cast<QComboBox*>(widget))
        return Same(property, "ItemIndex") ? Kind::WholeNumber : Kind::None;
    if (qobject_cast<QLineEdit*>(widget))
        return Same(property, "Text") ? Kind::Text : Kind::None;
    if (HasLines(widget))
        return Same(property, "Lines") ? Kind::Lines : Kind::None;
    return Kind::None;
}

int WidgetPropertyHost::wholeNumber(const QString& control, const QString& property) const
{
    QWidget* widget = find(control);
    if (widget == m_window) {
        if (Same(property, "Left"))
            return m_window->x();
        if (Same(property, "Top"))
            return m_window->y();
        if (Same(property, "Width"))
            return m_window->width();
        if (Same(property, "Height"))
            return m_window->height();
        return 0;
    }
    if (auto* box = qobject_cast<QCheckBox*>(widget))
        return box->isChecked() ? 1 : 0;
    if (auto* combo = qobject_cast<QComboBox*>(widget))
        return combo->currentIndex();
    return 0;
}

void WidgetPropertyHost::setWholeNumber(const QString& control, const QString& property, int value)
{
    QWidget* widget = find(control);
    if (widget == m_window) {
        // Left/Top place the window's frame, Width/Height size its client area; the window's
        // minimum size holds.
        if (Same(property, "Left"))
            m_window->move(qBound(-kFarAway, value, kFarAway), m_window->y());
        else if (Same(property, "Top"))
            m_window->move(m_window->x(), qBound(-kFarAway, value, kFarAway));
        else if (Same(property, "Width"))
            m_window->resize(value, m_window->height());
        else if (Same(property, "Height"))
            m_window->resize(m_window->width(), value);
        return;
    }
    if (auto* box = qobject_cast<QCheckBox*>(widget)) {
        box->setChecked(value != 0); // toggled() lets the window react (showhlp)
        return;
    }
    if (auto* combo = qobject_cast<QComboBox*>(widget)) {
        // A drop-down list selects one of its items: an index outside them is refused.
        if (value >= 0 && value < combo->count())
            combo->setCurrentIndex(value);
    }
}

QString WidgetPropertyHost::text(const QString& control, const QString&) const
{
    const auto* edit = qobject_cast<QLineEdit*>(find(control));
    return edit ? edit->text() : QString();
}

void WidgetPropertyHost::setText(const QString& control, const QString&, const QString& value)
{
    if (auto* edit = qobject_cast<QLineEdit*>(find(control)))
        edit->setText(value);
}

QStringList WidgetPropertyHost::lines(const QString& control, const QString&) const
{
    const QWidget* editor = find(control);
    return editor && HasLines(editor) ? editor->property("lines").toStringList() : QStringList();
}

void WidgetPropertyHost::setLines(const QString& control, const QString&, const QStringList& value)
{
    QWidget* editor = find(control);
    if (editor && HasLines(editor))
        editor->setProperty("lines", value);
}

void WidgetPropertyHost::restoreFinished()
{
    const QRect window(QPoint(qBound(-kFarAway, m_window->x(), kFarAway), qBound(-kFarAway, m_window->y(), kFarAway)),
                       m_window->size());
    if (Reachable(window))
        return;
    const QScreen* primary = QGuiApplication::primaryScreen();
    if (!primary)
        return;
    const QRect area = primary->availableGeometry();
    const int x = qBound(area.left(), window.x(), qMax(area.left(), area.right() + 1 - window.width()));
    const int y = qBound(area.top(), window.y(), qMax(area.top(), area.bottom() + 1 - window.height()));
    m_window->move(x, y);
}
