// The application as the TFTP listener sees it, for tests that run the
// listener in the test process: a plain log view, and a note when port 69
// cannot be had.
#pragma once

#include <atomic>

#include "platform/service_app.h"
#include "tests/support/plain_log_view.h"

class CTestServiceApp : public CServiceApp {
  public:
    virtual ~CTestServiceApp() = default;
    ILogView* GetLogView() override { return &m_view; }
    void OnServicePortUnavailable(const char*) override { m_bPortUnavailable = true; }

    CPlainLogView m_view;
    std::atomic<bool> m_bPortUnavailable{false};
};
