/*
 * Shows a modal OK box for a caption and text in the local 8-bit encoding on the application's
 * thread, whichever thread asks; null texts show as empty.
 */
#include "platform/message_box.h"

#include <QApplication>
#include <QMessageBox>
#include <QMetaObject>
#include <QThread>

namespace {

// User-interface thread only.
void ShowServiceBox(const QString& caption, const QString& text) {
    QMessageBox box(QMessageBox::NoIcon, caption, text, QMessageBox::Ok);
    box.exec();
}

}  // namespace

void ServiceMessageBox(const char* caption, const char* text) {
    QString captionText = QString::fromLocal8Bit(caption ? caption : "");
    QString messageText = QString::fromLocal8Bit(text ? text : "");
    QCoreApplication* application = QCoreApplication::instance();
    if (!application) {
        return;
    }
    if (QThread::currentThread() == application->thread()) {
        ShowServiceBox(captionText, messageText);
        return;
    }
    // Holds the calling thread until the box closes, so the captured strings outlive the lambda.
    QMetaObject::invokeMethod(
        application, [&] { ShowServiceBox(captionText, messageText); },
        Qt::BlockingQueuedConnection);
}
