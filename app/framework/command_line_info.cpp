#include "app/framework/command_line_info.h"

#include <cstring>

#include "platform/program_path.h"

namespace {

// Whether `a` and `b` are the same ASCII text, letters in either case.
bool EqualIgnoringCase(const char* a, const char* b) {
    for (; *a && *b; ++a, ++b) {
        auto lower = [](char c) {
            return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
        };
        if (lower(*a) != lower(*b)) {
            return false;
        }
    }
    return *a == *b;
}

}  // namespace

void CCommandLineInfo::ParseParam(const char* pszParam, bool bFlag, bool bLast) {
    if (bFlag) {
        ParseParamFlag(pszParam);
    } else {
        ParseParamNotFlag(pszParam);
    }
    ParseLast(bLast);
}

void CCommandLineInfo::ParseParamFlag(const char* pszParam) {
    // The print and DDE switches are matched with regard to case, the others
    // without.
    if (std::strcmp(pszParam, "pt") == 0) {
        m_nShellCommand = FilePrintTo;
    } else if (std::strcmp(pszParam, "p") == 0) {
        m_nShellCommand = FilePrint;
    } else if (EqualIgnoringCase(pszParam, "Unregister") ||
               EqualIgnoringCase(pszParam, "Unregserver")) {
        m_nShellCommand = AppUnregister;
    } else if (std::strcmp(pszParam, "dde") == 0) {
        m_nShellCommand = FileDDE;
    } else if (EqualIgnoringCase(pszParam, "Embedding")) {
        m_bRunEmbedded = true;
        m_bShowSplash = false;
    } else if (EqualIgnoringCase(pszParam, "Automation")) {
        m_bRunAutomated = true;
        m_bShowSplash = false;
    }
}

void CCommandLineInfo::ParseParamNotFlag(const char* pszParam) {
    if (m_strFileName.empty()) {
        m_strFileName = pszParam;
    } else if (m_nShellCommand == FilePrintTo && m_strPrinterName.empty()) {
        m_strPrinterName = pszParam;
    } else if (m_nShellCommand == FilePrintTo && m_strDriverName.empty()) {
        m_strDriverName = pszParam;
    } else if (m_nShellCommand == FilePrintTo && m_strPortName.empty()) {
        m_strPortName = pszParam;
    }
}

void CCommandLineInfo::ParseLast(bool bLast) {
    if (bLast) {
        if (m_nShellCommand == FileNew && !m_strFileName.empty()) {
            m_nShellCommand = FileOpen;
        }
        m_bShowSplash = !m_bRunEmbedded && !m_bRunAutomated;
    }
}

namespace {

// True for the switch names the framework knows, with their case rules.
bool IsKnownSwitch(const char* name) {
    return std::strcmp(name, "p") == 0 || std::strcmp(name, "pt") == 0 ||
           std::strcmp(name, "dde") == 0 || EqualIgnoringCase(name, "Unregister") ||
           EqualIgnoringCase(name, "Unregserver") || EqualIgnoringCase(name, "Embedding") ||
           EqualIgnoringCase(name, "Automation");
}

}  // namespace

void ParseCommandLine(int argc, char** argv, CCommandLineInfo& info) {
    for (int i = 1; i < argc; ++i) {
        const char* param = argv[i];
        // Where an absolute path begins with '/' (the system writes '/'
        // between folders), '/' marks a switch only when a known switch name
        // follows; elsewhere it always does, as '-' does.
        bool bPathsStartWithSlash = kPathSeparator == '/';
        bool flag = param[0] == '-' ||
                    (param[0] == '/' && (!bPathsStartWithSlash || IsKnownSwitch(param + 1)));
        if (flag) {
            ++param;
        }
        info.ParseParam(param, flag, i == argc - 1);
    }
}
