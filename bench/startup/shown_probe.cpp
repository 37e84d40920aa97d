// Loaded with LD_PRELOAD by the start-up benchmark: writes the monotonic clock
// (nanoseconds) to $LANFEED_SHOWN_FILE when the first main window is shown.
#include <time.h>

#include <QApplication>
#include <QCoreApplication>
#include <QEvent>
#include <QMainWindow>
#include <cstdio>
#include <cstdlib>

namespace {

class CShownFilter : public QObject {
  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (!m_bDone && event->type() == QEvent::Show && qobject_cast<QMainWindow*>(watched)) {
            m_bDone = true;
            timespec now{};
            clock_gettime(CLOCK_MONOTONIC, &now);
            if (const char* path = std::getenv("LANFEED_SHOWN_FILE")) {
                if (FILE* file = std::fopen(path, "w")) {
                    std::fprintf(file, "%lld\n",
                                 static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec);
                    std::fclose(file);
                }
            }
        }
        return false;
    }

  private:
    bool m_bDone = false;
};

void Install() {
    QCoreApplication::instance()->installEventFilter(new CShownFilter);
}

}  // namespace

Q_COREAPP_STARTUP_FUNCTION(Install)
