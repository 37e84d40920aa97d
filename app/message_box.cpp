#include "platform/message_box.h"

void ServiceMessageBox(const char*, const char*) {}
