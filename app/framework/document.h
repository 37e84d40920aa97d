// The document of the document/view framework: a title, a path and a
// modified flag; this program's document holds no data.
#pragma once

#include <string>

#include "app/framework/afx.h"

class CDocument;
class CFrameWnd;
class CSingleDocTemplate;
class CView;

// What a document and its template ask of the frame that shows it; the back
// end's frame window provides it.
class CDocumentFrame {
  public:
    virtual ~CDocumentFrame() = default;

    // Creates the frame from resource `nIDResource` with one view from
    // `viewFactory` showing `pDocument`; FALSE when it cannot be made.
    virtual BOOL LoadFrame(UINT nIDResource, CDocument* pDocument, CView* (*viewFactory)()) = 0;
    // Shows the frame with its document for the first time.
    virtual void InitialUpdateFrame(CDocument* pDocument, BOOL bMakeVisible) = 0;
    // Closes the window for good.
    virtual void DestroyWindow() = 0;
    // The frame as the application's main window.
    virtual CFrameWnd* GetFrameWnd() = 0;
    // Writes the caption anew after the document's title changed.
    virtual void OnUpdateFrameTitle() = 0;
    // The frame's window: the owner of the document's file dialogs.
    virtual WindowHandle GetFrameHandle() = 0;
    // Closes the frame, as closing the document does.
    virtual void CloseFrame() = 0;
};

class CDocument {
  public:
    CDocument();
    virtual ~CDocument();

    // Each of these runs on the user-interface thread only.

    // Clears the contents, the path name and the modified flag.
    virtual BOOL OnNewDocument();
    // Opens the file to make sure it can be read, closes it again and clears
    // the contents; nothing is read. FALSE (after a message box) when the file
    // cannot be opened.
    virtual BOOL OnOpenDocument(const char* pszPathName);
    // Creates the file or empties it; nothing is written into it. FALSE (after
    // a message box) when it cannot be written.
    virtual BOOL OnSaveDocument(const char* pszPathName);
    virtual void DeleteContents() {}
    // Closes the document: the frames showing it close, which in a program of
    // one document ends the program.
    virtual void OnCloseDocument();

    // Commands of the document: Save, Save As, Close. True when handled.
    virtual bool OnCommand(UINT nID);

    virtual BOOL IsModified() { return m_bModified; }
    virtual void SetModifiedFlag(BOOL bModified = TRUE) { m_bModified = bModified; }

    // Title and path name: bytes in the system's narrow encoding (UTF-8 on
    // Linux).
    const std::string& GetTitle() const { return m_strTitle; }
    // Sets the title and brings the captions of its frames up to date.
    virtual void SetTitle(const std::string& title);
    const std::string& GetPathName() const { return m_strPathName; }
    // Makes `path` (made absolute) the document's path, its file name the title,
    // and adds it to the recent-file list when `bAddToMRU`.
    virtual void SetPathName(const std::string& path, BOOL bAddToMRU = TRUE);

    CSingleDocTemplate* GetDocTemplate() const { return m_pDocTemplate; }

    CSingleDocTemplate* m_pDocTemplate = nullptr;
    CDocumentFrame* m_pFrame = nullptr;  // the one frame that shows the document

  protected:
    void OnFileSave();
    void OnFileSaveAs();
    // Asks for a name when `path` is empty or `bReplace`, then saves.
    BOOL DoSave(const std::string& path, BOOL bReplace = TRUE);

    std::string m_strTitle;
    std::string m_strPathName;
    BOOL m_bModified = FALSE;
};
