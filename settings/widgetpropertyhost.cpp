#include "settings/widgetpropertyhost.h"
#include "settings/windowgeometry.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGuiApplication>
#include <QLineEdit>
#include <QScreen>
#include <QWidget>
#include <QMetaProperty>
#include <QVariant>

namespace {

// A list editor offers its lines as a QStringList property named "lines" (so does the order
// of the scans that the plan view keeps, an object that is not a control).
bool HasLines(const QObject* widget)
{
    const int index = widget->metaObject()->indexOfProperty("lines");
    return index >= 0 && widget->metaObject()->property(index).userType() == QMetaType::QStringList;
}

bool Same(const QString& a, const char* b)
{
    return SameName(a, b);
}

QRect WindowRect(const QWidget* window)
{
    return QRect(window->pos(), window->size());
}

// How much of the window's top edge must lie on a screen for the operator to grab it there.
constexpr int kGripWidth = 100;
constexpr int kGripHeight = 20;

// Coordinates from a hand-edited file can be anything: a window this far out is off every
// screen, and keeping it within this range keeps the geometry arithmetic from overflowing.
constexpr int kFarAway = 1 << 24;

bool IsWindowPosition(const QString& property)
{
    return SameName(property, "Left") || SameName(property, "Top");
}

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

QObject* WidgetPropertyHost::find(const QString& control) const
{
    if (control.isEmpty())
        return nullptr;
    if (isWindow(control))
        return m_window;
    if (!m_listed) {
        m_listed = true;
        // The first object of a name is the one found, as when the window was searched each time.
        const auto list = [](QHash<QString, QObject*>* byName, QObject* object) {
            const QString name = object->objectName().toCaseFolded();
            if (!name.isEmpty() && !byName->contains(name))
                byName->insert(name, object);
        };
        for (QWidget* child : m_window->findChildren<QWidget*>())
            list(&m_controls, child);
        // Lines kept by an object of the window that is not a control.
        for (QObject* child : m_window->findChildren<QObject*>()) {
            if (HasLines(child))
                list(&m_lineKeepers, child);
        }
    }
    const QString name = control.toCaseFolded();
    if (QObject* widget = m_controls.value(name))
        return widget;
    return m_lineKeepers.value(name);
}

QString WidgetPropertyHost::controlName(const QString& name) const
{
    const QObject* widget = find(name);
    return widget ? widget->objectName() : QString();
}

PropertyHost::Kind WidgetPropertyHost::propertyKind(const QString& control, const QString& property) const
{
    QObject* widget = find(control);
    if (!widget)
        return Kind::None;
    if (widget == m_window)
        return IsWindowGeometryProperty(property) ? Kind::WholeNumber : Kind::None;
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
    QObject* widget = find(control);
    if (widget == m_window)
        return WindowGeometryValue(WindowRect(m_window), property);
    if (auto* box = qobject_cast<QCheckBox*>(widget))
        return box->isChecked() ? 1 : 0;
    if (auto* combo = qobject_cast<QComboBox*>(widget))
        return combo->currentIndex();
    return 0;
}

void WidgetPropertyHost::setWholeNumber(const QString& control, const QString& property, int value)
{
    QObject* widget = find(control);
    if (widget == m_window) {
        // Left/Top place the window's frame, Width/Height size its client area; the window's
        // minimum size holds.
        const QRect wanted = WithWindowGeometryValue(WindowRect(m_window), property,
                                                   IsWindowPosition(property) ? qBound(-kFarAway, value, kFarAway) : value);
        if (wanted.topLeft() != m_window->pos())
            m_window->move(wanted.topLeft());
        if (wanted.size() != m_window->size())
            m_window->resize(wanted.size());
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
    const QObject* editor = find(control);
    return editor && HasLines(editor) ? editor->property("lines").toStringList() : QStringList();
}

void WidgetPropertyHost::setLines(const QString& control, const QString&, const QStringList& value)
{
    QObject* editor = find(control);
    if (editor && HasLines(editor))
        editor->setProperty("lines", value);
}

void WidgetPropertyHost::restoreFinished()
{
    QRect window = WindowRect(m_window);
    window.moveTopLeft(QPoint(qBound(-kFarAway, window.x(), kFarAway), qBound(-kFarAway, window.y(), kFarAway)));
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
