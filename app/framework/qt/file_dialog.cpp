/*
 * Asks the user for a file to open, a folder, or a name to save under, each through a modal Qt
 * file dialog owned by the given window, and returns the chosen path as a byte string. A cancelled
 * dialog returns an empty QString, which becomes an empty result.
 */
#include "app/framework/file_dialog.h"

#include <QFile>
#include <QFileDialog>

#include "app/framework/qt/qt_resources.h"
#include "app/framework/qt/window_handle.h"
#include "lang/resource_ids.h"

std::string AfxAskOpenFileName(WindowHandle owner) {
    QString name = QFileDialog::getOpenFileName(WidgetOf(owner), AfxLoadString(AFX_IDS_OPENFILE),
                                                QString(), AfxLoadString(AFX_IDS_ALLFILTER));
    // encodeName turns the name into the file system's byte encoding, so the result can go
    // straight to the local file functions.
    return QFile::encodeName(name).toStdString();
}

std::string AfxAskFolderName(WindowHandle owner, UINT nIDTitle, const std::string& start) {
    // Qt's own picker rather than the desktop's: it looks and behaves the same
    // under every desktop, and it shows folders only.
    QString name = QFileDialog::getExistingDirectory(
        WidgetOf(owner), AfxLoadString(nIDTitle), QString::fromLocal8Bit(start.c_str()),
        QFileDialog::ShowDirsOnly | QFileDialog::DontUseNativeDialog);
    return name.toLocal8Bit().toStdString();
}

std::string AfxAskSaveFileName(WindowHandle owner, const std::string& proposed) {
    // The proposed name is decoded with decodeName, the inverse of the encodeName applied to the
    // answer, so a proposed path survives the round trip unchanged.
    QString name = QFileDialog::getSaveFileName(WidgetOf(owner), AfxLoadString(AFX_IDS_SAVEFILE),
                                                QFile::decodeName(proposed.c_str()),
                                                AfxLoadString(AFX_IDS_ALLFILTER));
    return QFile::encodeName(name).toStdString();
}
