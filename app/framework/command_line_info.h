// The framework's standard command line: a document to open, print switches,
// DDE, unregistration, and the embedding/automation marks.
#pragma once

#include <string>

class CCommandLineInfo {
  public:
    enum ShellCommand { FileNew, FileOpen, FilePrint, FilePrintTo, FileDDE, AppUnregister };

    virtual ~CCommandLineInfo() = default;

    // Takes one argument. `bFlag` is true for a switch, given without its
    // leading '/' or '-'; `bLast` is true for the last argument.
    virtual void ParseParam(const char* pszParam, bool bFlag, bool bLast);

    bool m_bShowSplash = true;
    bool m_bRunEmbedded = false;
    bool m_bRunAutomated = false;
    ShellCommand m_nShellCommand = FileNew;
    std::string m_strFileName;
    std::string m_strPrinterName;
    std::string m_strDriverName;
    std::string m_strPortName;

  private:
    void ParseParamFlag(const char* pszParam);
    void ParseParamNotFlag(const char* pszParam);
    void ParseLast(bool bLast);
};

// Parses argv[1..argc-1] into `info`: an argument that starts with '-' is a
// switch, and so is '/' followed by a known switch name ("/p", "/Unregister");
// any other argument, an absolute path too, is a plain argument.
// User-interface thread only.
void ParseCommandLine(int argc, char** argv, CCommandLineInfo& info);
