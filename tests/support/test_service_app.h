// The application as the TFTP listener sees it, for tests that run the
// listener in the test process: a log store of its own, and a note when port 69
// cannot be had.
#pragma once

#include <atomic>

#include "log/log_store.h"
#include "platform/service_app.h"

class CTestServiceApp : public CServiceApp {
  public:
    virtual ~CTestServiceApp() = default;
    CLogStore* GetLogStore() override { return &m_store; }
    void OnServicePortUnavailable(const char*) override { m_bPortUnavailable = true; }

    CLogStore m_store;
    std::atomic<bool> m_bPortUnavailable{false};
};
