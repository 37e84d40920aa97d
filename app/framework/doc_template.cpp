#include "app/framework/doc_template.h"

#include "app/framework/app_context.h"
#include "app/framework/document.h"
#include "app/framework/frame_wnd.h"
#include "app/framework/message_box.h"
#include "app/framework/resources.h"
#include "lang/resource_ids.h"

CSingleDocTemplate::CSingleDocTemplate(UINT nIDResource, CDocument* (*docFactory)(),
                                       CFrameWnd* (*frameFactory)(), CView* (*viewFactory)())
    : m_nIDResource(nIDResource),
      m_strDocStrings(AfxLoadString(nIDResource)),
      m_pDocFactory(docFactory),
      m_pFrameFactory(frameFactory),
      m_pViewFactory(viewFactory) {}

CSingleDocTemplate::~CSingleDocTemplate() = default;

QString CSingleDocTemplate::GetDocString(DocStringIndex index) const {
    return m_strDocStrings.section('\n', index, index);
}

void CSingleDocTemplate::SetDefaultTitle(CDocument* pDocument) const {
    QString title = GetDocString(docName);
    if (title.isEmpty()) {
        title = AfxLoadString(AFX_IDS_UNTITLED);
    }
    pDocument->SetTitle(title);
}

CDocument* CSingleDocTemplate::OpenDocumentFile(const char* pszPathName, BOOL bMakeVisible) {
    CDocument* document = m_pOnlyDoc;
    CFrameWnd* frame = nullptr;
    bool created = false;
    if (document) {
        // The one document is reused; its frame stays.
        frame = m_pOnlyFrame;
    } else {
        document = m_pDocFactory();
        document->m_pDocTemplate = this;
        frame = m_pFrameFactory();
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
        document->SetPathName(QString::fromLocal8Bit(pszPathName));
    }

    m_pOnlyDoc = document;
    if (created) {
        m_pOnlyFrame = frame;
    }
    CAppContext* app = AfxGetAppContext();
    if (created && app && !app->m_pMainWnd) {
        app->m_pMainWnd = frame;
    }
    if (created) {
        frame->InitialUpdateFrame(document, bMakeVisible);
    } else if (frame) {
        frame->OnUpdateFrameTitle();
    }
    return document;
}
