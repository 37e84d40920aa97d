/*
 * Turns the current resource source's strings and icon data into Qt types, giving a null icon when
 * data is missing or unreadable.
 */
#include "app/framework/qt/qt_resources.h"

#include <QPixmap>

#include "lang/lang_resources.h"

QString AfxLoadString(UINT id) {
    return QString::fromLocal8Bit(AfxLoadText(id).c_str());
}

QIcon AfxLoadIcon(UINT id) {
    const LangIcon* icon = AfxFindIcon(id);
    if (!icon || !icon->xpm) {
        return {};
    }
    QPixmap pixmap(icon->xpm);
    return pixmap.isNull() ? QIcon() : QIcon(pixmap);
}
