/*
 * Starts an empty document by deferring wholly to the base class.
 */
#include "app/lanfeed_doc.h"

BOOL CLanfeedDoc::OnNewDocument() {
    return CDocument::OnNewDocument() ? TRUE : FALSE;
}
