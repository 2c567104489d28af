/*
 * Keeps the role in a dynamic property of the widget, where a factory registered with Qt's
 * accessibility reads it back when an interface is wanted.
 */
#include "ui/kit/AccessibleRole.h"

#include <QAccessibleWidget>
#include <QWidget>

#include <mutex>

namespace kindrel {

namespace {

constexpr const char* kRoleProperty = "kindrelAccessibleRole";

// Asked for each class of an object, most derived first, before Qt's own interfaces.
QAccessibleInterface* roleInterface(const QString&, QObject* object) {
    if (!object || !object->isWidgetType())
        return nullptr;
    const QVariant role = object->property(kRoleProperty);
    // Null declines the object, so Qt goes on to its other factories; widgets that were given no
    // role keep their usual interface.
    if (!role.isValid())
        return nullptr;
    return new QAccessibleWidget(static_cast<QWidget*>(object),
                                 static_cast<QAccessible::Role>(role.toInt()));
}

} // namespace

void setAccessibleRole(QWidget* widget, QAccessible::Role role) {
    static std::once_flag installed;
    std::call_once(installed, [] { QAccessible::installFactory(roleInterface); });
    widget->setProperty(kRoleProperty, static_cast<int>(role));
}

} // namespace kindrel
