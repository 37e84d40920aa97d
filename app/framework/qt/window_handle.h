// The framework's opaque window handle and the Qt widget it stands for.
#pragma once

#include <QWidget>

#include "app/framework/afx.h"

inline QWidget* WidgetOf(WindowHandle window) {
    return reinterpret_cast<QWidget*>(window);
}

inline WindowHandle HandleOf(QWidget* widget) {
    return reinterpret_cast<WindowHandle>(widget);
}
