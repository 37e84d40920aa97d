// The single-document template: ties the one document, its frame and its
// view to a resource number.
#pragma once

#include <string>

#include "app/framework/afx.h"

class CDocument;
class CDocumentFrame;
class CView;

class CSingleDocTemplate {
  public:
    enum DocStringIndex {
        windowTitle = 0,
        docName,
        fileNewName,
        filterName,
        filterExt,
        regFileTypeId,
        regFileTypeName,
    };

    // Loads document string `nIDResource` from the current resource source.
    CSingleDocTemplate(UINT nIDResource, CDocument* (*docFactory)(),
                       CDocumentFrame* (*frameFactory)(), CView* (*viewFactory)());
    virtual ~CSingleDocTemplate();

    // Opens `pszPathName` as the document, or makes a new one when it is null.
    // The first call creates document, frame and view; a frame that cannot be
    // made is reported with string 61700. Returns null on failure, leaving no
    // new window behind. User-interface thread only.
    CDocument* OpenDocumentFile(const char* pszPathName, BOOL bMakeVisible = TRUE);

    // Part `index` of the document string ("" when absent).
    std::string GetDocString(DocStringIndex index) const;

    UINT GetResourceId() const { return m_nIDResource; }
    CDocument* GetOnlyDocument() const { return m_pOnlyDoc; }

  private:
    void SetDefaultTitle(CDocument* pDocument) const;

    UINT m_nIDResource;
    std::string m_strDocStrings;
    CDocument* (*m_pDocFactory)();
    CDocumentFrame* (*m_pFrameFactory)();
    CView* (*m_pViewFactory)();
    CDocument* m_pOnlyDoc = nullptr;
    CDocumentFrame* m_pOnlyFrame = nullptr;  // the frame that shows it
};

template <class T>
CDocument* NewDocument() {
    return new T;
}
