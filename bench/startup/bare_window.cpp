// The baseline of the start-up benchmark: a bare Qt main window of the same
// size with a menu bar and an empty list, and nothing else.
#include <QApplication>
#include <QMainWindow>
#include <QMenuBar>
#include <QTreeView>

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    QMainWindow window;
    window.menuBar()->addMenu(QStringLiteral("&File"))->addAction(QStringLiteral("E&xit"));
    window.setCentralWidget(new QTreeView);
    window.setGeometry(0, 0, 600, 400);
    window.show();
    return QApplication::exec();
}
