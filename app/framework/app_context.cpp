/*
 * Keeps one process-wide pointer to the newest application context; only the destruction of that
 * same context clears it.
 */
#include "app/framework/app_context.h"

namespace {

CAppContext* g_pAppContext = nullptr;

}  // namespace

CAppContext::CAppContext() {
    g_pAppContext = this;
}

CAppContext::~CAppContext() {
    // Destroying an older context leaves a newer one registered.
    if (g_pAppContext == this) {
        g_pAppContext = nullptr;
    }
}

CAppContext* AfxGetAppContext() {
    return g_pAppContext;
}
