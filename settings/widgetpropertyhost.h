#pragma once
// The settings store's view of a real window: a top-level widget and its children, found by
// their object names without regard to letter case. The children are listed once, at the first
// lookup: a host serves one restore or save, while the window keeps its controls.

#include "settings/settingsstore.h"

#include <QHash>

class QObject;
class QWidget;

class WidgetPropertyHost : public PropertyHost {
public:
    // `window` is the top-level widget; its object name is the window's name.
    explicit WidgetPropertyHost(QWidget* window) : m_window(window) {}
    QString windowName() const override;
    QString controlName(const QString& name) const override;
    Kind propertyKind(const QString& control, const QString& property) const override;
    int wholeNumber(const QString& control, const QString& property) const override;
    void setWholeNumber(const QString& control, const QString& property, int value) override;
    QString text(const QString& control, const QString& property) const override;
    void setText(const QString& control, const QString& property, const QString& value) override;
    QStringList lines(const QString& control, const QString& property) const override;
    void setLines(const QString& control, const QString& property, const QStringList& value) override;
    // Puts the window back on the primary screen when it lies off every screen.
    void restoreFinished() override;

private:
    bool isWindow(const QString& control) const;
    QObject* find(const QString& control) const;
    QWidget* m_window;
    // By case-folded object name, the first of each name: the controls, and apart from them the
    // objects that keep lines.
    mutable QHash<QString, QObject*> m_controls;
    mutable QHash<QString, QObject*> m_lineKeepers;
    mutable bool m_listed = false;
};
