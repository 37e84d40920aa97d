/*
 * Builds the About dialog from template IDD_ABOUTBOX and adds no behaviour of its own.
 */
#include "app/about_dlg.h"

#include "lang/resource_ids.h"

CAboutDlg::CAboutDlg() : CDialog(IDD_ABOUTBOX) {}
