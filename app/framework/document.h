// The document of the document/view framework: a title, a path and a
// modified flag; this program's document holds no data.
#pragma once

#include <QString>

#include "app/framework/afx.h"

class CSingleDocTemplate;
class QWidget;

// What a document asks of the frame that shows it.
class CDocumentFrame {
  public:
    // Writes the caption anew after the document's title changed.
    virtual void OnUpdateFrameTitle() = 0;
    // The frame as a widget: closed with the document, and the parent of its
    // file dialogs.
    virtual QWidget* GetFrameWidget() = 0;

  protected:
    ~CDocumentFrame() = default;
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

    const QString& GetTitle() const { return m_strTitle; }
    // Sets the title and brings the captions of its frames up to date.
    virtual void SetTitle(const QString& title);
    const QString& GetPathName() const { return m_strPathName; }
    // Makes `path` (made absolute) the document's path, its file name the title,
    // and adds it to the recent-file list when `bAddToMRU`.
    virtual void SetPathName(const QString& path, BOOL bAddToMRU = TRUE);

    CSingleDocTemplate* GetDocTemplate() const { return m_pDocTemplate; }

    CSingleDocTemplate* m_pDocTemplate = nullptr;
    CDocumentFrame* m_pFrame = nullptr;  // the one frame that shows the document

  protected:
    void OnFileSave();
    void OnFileSaveAs();
    // Asks for a name when `path` is empty or `bReplace`, then saves.
    BOOL DoSave(const QString& path, BOOL bReplace = TRUE);

    QString m_strTitle;
    QString m_strPathName;
    BOOL m_bModified = FALSE;
};
