// The document of the main window: it holds nothing; opening a file only
// checks that it can be read, saving creates or empties a file.
#pragma once

#include "app/framework/document.h"

class CLanfeedDoc : public CDocument {
  public:
    // User-interface thread only.
    BOOL OnNewDocument() override;
};
