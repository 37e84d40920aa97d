// The current resource source's strings and icons as Qt's types, for the Qt
// back end.
#pragma once

#include <QIcon>
#include <QString>

#include "app/framework/resources.h"

// String `id` of the current source ("" when missing). Any thread.
QString AfxLoadString(UINT id);

// Icon `id` of the current source; a null icon when the source lacks it.
// User-interface thread only.
QIcon AfxLoadIcon(UINT id);
