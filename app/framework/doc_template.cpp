/*
 * Manages the program's one document and its frame, both made by factory functions on the first
 * open. Later opens reuse them and only reload or renew the document. A failed first creation
 * deletes everything it made, so no half-built window remains. Newline-separated document strings
 * loaded at construction supply the default title.
 */
#include "app/framework/doc_template.h"

#include "app/framework/app_context.h"
#include "app/framework/document.h"
#include "app/framework/message_box.h"
#include "app/framework/resources.h"
#include "lang/resource_ids.h"

CSingleDocTemplate::CSingleDocTemplate(UINT nIDResource, CDocument* (*docFactory)(),
                                       CDocumentFrame* (*frameFactory)(), CView* (*viewFactory)())
    : m_nIDResource(nIDResource),
      m_strDocStrings(AfxLoadText(nIDResource)),
      m_pDocFactory(docFactory),
      m_pFrameFactory(frameFactory),
      m_pViewFactory(viewFactory) {}

CSingleDocTemplate::~CSingleDocTemplate() = default;

std::string CSingleDocTemplate::GetDocString(DocStringIndex index) const {
    // The parts are separated by '\n'; part `index` starts after the index-th.
    std::size_t start = 0;
    for (int part = 0; part < index; ++part) {
        start = m_strDocStrings.find('\n', start);
        if (start == std::string::npos) {
            return std::string();
        }
        ++start;
    }
    // When the last part has no trailing newline, find gives npos and substr takes the rest of the
    // string.
    return m_strDocStrings.substr(start, m_strDocStrings.find('\n', start) - start);
}

void CSingleDocTemplate::SetDefaultTitle(CDocument* pDocument) const {
    std::string title = GetDocString(docName);
    // An empty docName part falls back to the shared "untitled" string.
    if (title.empty()) {
        title = AfxLoadText(AFX_IDS_UNTITLED);
    }
    pDocument->SetTitle(title);
}

CDocument* CSingleDocTemplate::OpenDocumentFile(const char* pszPathName, BOOL bMakeVisible) {
    CDocument* document = m_pOnlyDoc;
    CDocumentFrame* frame = nullptr;
    bool created = false;
    // A second open works on the same document and frame, so its contents are replaced rather than
    // a second window being opened.
    if (document) {
        // The one document is reused; its frame stays.
        frame = m_pOnlyFrame;
    } else {
        document = m_pDocFactory();
        document->m_pDocTemplate = this;
        frame = m_pFrameFactory();
        // The frame is built before the document is filled, so a missing menu or a refused view
        // fails early and its message names creation, not the file.
        if (!frame->LoadFrame(m_nIDResource, document, m_pViewFactory)) {
            AfxMessageBox(AFX_IDP_FAILED_TO_CREATE_DOC);
            frame->DestroyWindow();
            delete frame;
            delete document;
            return nullptr;
        }
        created = true;
    }

    if (!pszPathName) {
        SetDefaultTitle(document);
        if (!document->OnNewDocument()) {
            // Objects from an earlier call are kept on failure; only the ones this call made are
            // torn down.
            if (created) {
                frame->DestroyWindow();
                delete frame;
                delete document;
            }
            return nullptr;
        }
    } else {
        if (!document->OnOpenDocument(pszPathName)) {
            if (created) {
                frame->DestroyWindow();
                delete frame;
                delete document;
            }
            return nullptr;
        }
        // The path is set only after a successful open, which also adds it to the recent-file
        // list.
        document->SetPathName(pszPathName);
    }

    m_pOnlyDoc = document;
    if (created) {
        m_pOnlyFrame = frame;
    }
    CAppContext* app = AfxGetAppContext();
    // The first frame created becomes the main window unless the application already has one, so
    // closing it ends the message loop.
    if (created && app && !app->m_pMainWnd) {
        app->m_pMainWnd = frame->GetFrameWnd();
    }
    // A reused frame only needs its caption refreshed, because SetPathName or SetTitle changed the
    // title.
    if (created) {
        frame->InitialUpdateFrame(document, bMakeVisible);
    } else if (frame) {
        frame->OnUpdateFrameTitle();
    }
    return document;
}
