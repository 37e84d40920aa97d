#include "app/framework/win_app.h"

#include <QApplication>

namespace {
CWinApp* g_pApp = nullptr;
}

CWinApp::CWinApp() { g_pApp = this; }
CWinApp::~CWinApp() = default;

CWinApp* AfxGetApp() { return g_pApp; }

int CWinApp::ExitInstance() { return 0; }

bool CWinApp::OnCommand(unsigned) { return false; }

int CWinApp::Run(int argc, char** argv) {
    QApplication application(argc, argv);
    if (!InitInstance()) {
        return ExitInstance();
    }
    application.exec();
    return ExitInstance();
}
