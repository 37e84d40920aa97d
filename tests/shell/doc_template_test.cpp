// The document template and the document without any window system: which
// frames are made and when, titles and paths, the boxes that report what went
// wrong, saving. The frame is a recording one, and the framework's boxes and
// pickers are answered by this file: the shared units are what is tested, so
// they run in the core's build and under Wine as well.
#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "app/framework/app_context.h"
#include "app/framework/doc_template.h"
#include "app/framework/document.h"
#include "app/framework/file_dialog.h"
#include "app/framework/message_box.h"
#include "lang/lang_resources.h"
#include "lang/resource_ids.h"
#include "platform/file_open.h"
#include "platform/res_strings.h"
#include "tests/support/temp_dir.h"

namespace {

// What the window system was asked, and what it answers.
std::vector<UINT> g_boxes;
std::string g_saveAnswer;

// Every frame that was made, with what the template did to it; kept after
// a refused frame is freed.
struct CFrameRecord {
    bool loaded = false;
    bool shown = false;
    bool destroyed = false;
    int titleUpdates = 0;
};
std::deque<CFrameRecord> g_frames;
bool g_framesLoad = true;

class CRecordingFrame : public CDocumentFrame {
  public:
    CRecordingFrame() : m_record(g_frames.emplace_back()) {}

    // As a real frame does, it shows the document it is made for.
    BOOL LoadFrame(UINT nIDResource, CDocument* pDocument, CView* (*)()) override {
        m_record.loaded = nIDResource == 128 && g_framesLoad;
        if (m_record.loaded && pDocument) {
            pDocument->m_pFrame = this;
        }
        return m_record.loaded ? TRUE : FALSE;
    }
    void InitialUpdateFrame(CDocument*, BOOL bMakeVisible) override {
        m_record.shown = bMakeVisible != FALSE;
    }
    void DestroyWindow() override { m_record.destroyed = true; }
    CFrameWnd* GetFrameWnd() override { return nullptr; }
    void OnUpdateFrameTitle() override { ++m_record.titleUpdates; }
    WindowHandle GetFrameHandle() override { return nullptr; }
    void CloseFrame() override {}

  private:
    CFrameRecord& m_record;
};

class CTestApp : public CAppContext {
  public:
    bool OnCommand(UINT) override { return false; }
    void AddToRecentFileList(const std::string& path) override { m_recent.push_back(path); }
    WindowHandle GetMainWindowHandle() const override { return nullptr; }
    std::vector<std::string> m_recent;
};

const LangString kStrings[] = {
    {128, "Veltrona\n\n\n\n\nLanfeed.Document\nLanfeed Document"},
    {AFX_IDS_UNTITLED, "Untitled"},
};
const LangResources kTable = {
    kLangResourcesVersion, kStrings, 2, nullptr, 0, nullptr, 0, nullptr, 0, nullptr, 0};

class DocTemplate : public testing::Test {
  protected:
    void SetUp() override {
        g_boxes.clear();
        g_frames.clear();
        g_framesLoad = true;
        g_saveAnswer.clear();
    }
    void TearDown() override {
        // The program keeps its one document and frame for the whole run; a
        // test ends them itself.
        if (CDocument* document = m_template.GetOnlyDocument()) {
            delete document->m_pFrame;
            delete document;
        }
        SetResStrings(nullptr);
    }

    // The strings come first: the template reads its document string when it
    // is made.
    struct CStrings {
        CStrings() { SetResStrings(&kTable); }
    } m_strings;
    CTestApp m_app;
    CSingleDocTemplate m_template{128, &NewDocument<CDocument>, &NewFrame, nullptr};
    CTempDir m_dir;

    static CDocumentFrame* NewFrame() { return new CRecordingFrame; }
};

}  // namespace

int AfxMessageBox(const std::string&) {
    g_boxes.push_back(0);
    return IDOK;
}
int AfxMessageBox(UINT nIDPrompt) {
    g_boxes.push_back(nIDPrompt);
    return IDOK;
}
int AfxPlainMessageBox(const std::string&, const std::string&) {
    return IDOK;
}
std::string AfxAskOpenFileName(WindowHandle) {
    return {};
}
std::string AfxAskSaveFileName(WindowHandle, const std::string&) {
    return g_saveAnswer;
}
std::string AfxAskFolderName(WindowHandle, UINT, const std::string&) {
    return {};
}

TEST_F(DocTemplate, a_new_document_makes_one_frame_once_and_is_untitled) {
    CDocument* document = m_template.OpenDocumentFile(nullptr);
    ASSERT_NE(document, nullptr);
    ASSERT_EQ(g_frames.size(), 1u);
    EXPECT_TRUE(g_frames[0].loaded);
    EXPECT_TRUE(g_frames[0].shown);
    EXPECT_EQ(document->GetTitle(), "Untitled") << "the document string names no document";
    EXPECT_EQ(document->GetPathName(), "");
    EXPECT_EQ(m_template.GetDocString(CSingleDocTemplate::windowTitle), "Veltrona");
    EXPECT_EQ(m_template.GetDocString(CSingleDocTemplate::regFileTypeName), "Lanfeed Document");

    // The one document and its frame are reused; the caption follows.
    EXPECT_EQ(m_template.OpenDocumentFile(nullptr), document);
    EXPECT_EQ(g_frames.size(), 1u);
    EXPECT_GT(g_frames[0].titleUpdates, 0);
    EXPECT_TRUE(g_boxes.empty());
}

TEST_F(DocTemplate, opening_a_file_names_the_document_after_it_and_remembers_it) {
    const std::string path = m_dir.WriteFile("image.bin", "bytes");
    CDocument* document = m_template.OpenDocumentFile(path.c_str());
    ASSERT_NE(document, nullptr);
    EXPECT_EQ(document->GetTitle(), "image.bin");
    EXPECT_TRUE(IsAbsolutePath(document->GetPathName().c_str()));
    EXPECT_EQ(m_app.m_recent, std::vector<std::string>{document->GetPathName()});
    EXPECT_EQ(m_dir.ReadFile("image.bin"), "bytes") << "opening reads nothing and writes nothing";
}

TEST_F(DocTemplate, what_cannot_be_opened_or_made_is_reported_and_leaves_no_window) {
    struct Case {
        const char* name;
        bool frameLoads;
        bool folder;
        UINT box;
    };
    const Case cases[] = {
        {"missing.bin", true, false, AFX_IDP_FAILED_TO_OPEN_DOC},
        {"a-folder", true, true, AFX_IDP_FAILED_TO_OPEN_DOC},
        {nullptr, false, false, AFX_IDP_FAILED_TO_CREATE_DOC},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name ? test.name : "frame refused");
        g_boxes.clear();
        g_frames.clear();
        g_framesLoad = test.frameLoads;
        std::string path = test.name ? m_dir.Path() + test.name : std::string();
        if (test.folder) {
            m_dir.MakeDir(test.name);
        }
        CSingleDocTemplate fresh(128, &NewDocument<CDocument>, &NewFrame, nullptr);
        EXPECT_EQ(fresh.OpenDocumentFile(test.name ? path.c_str() : nullptr), nullptr);
        EXPECT_EQ(g_boxes, std::vector<UINT>{test.box});
        ASSERT_EQ(g_frames.size(), 1u);
        EXPECT_TRUE(g_frames[0].destroyed);
        EXPECT_FALSE(g_frames[0].shown);
        EXPECT_EQ(fresh.GetOnlyDocument(), nullptr);
        EXPECT_TRUE(m_app.m_recent.empty());
    }
}

TEST_F(DocTemplate, save_as_writes_the_chosen_file_and_a_refusal_is_reported) {
    CDocument* document = m_template.OpenDocumentFile(nullptr);
    ASSERT_NE(document, nullptr);

    // Cancelled: nothing written, nothing changed.
    EXPECT_TRUE(document->OnCommand(ID_FILE_SAVE_AS));
    EXPECT_EQ(document->GetPathName(), "");

    g_saveAnswer = m_dir.WriteFile("old.txt", "old content");
    EXPECT_TRUE(document->OnCommand(ID_FILE_SAVE_AS));
    EXPECT_EQ(m_dir.ReadFile("old.txt"), "") << "saving empties the file";
    EXPECT_EQ(document->GetTitle(), "old.txt");

    g_saveAnswer = m_dir.Path() + "no-such-folder" + "/" + "new.txt";
    EXPECT_TRUE(document->OnCommand(ID_FILE_SAVE_AS));
    EXPECT_EQ(g_boxes, std::vector<UINT>{AFX_IDP_FAILED_TO_SAVE_DOC});
    EXPECT_EQ(document->GetTitle(), "old.txt") << "a failed save keeps the document's name";
}
