#include "app/framework/qt/dialog.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "app/framework/app_context.h"
#include "app/framework/qt/frame_wnd.h"
#include "app/framework/qt/qt_resources.h"
#include "lang/lang_resources.h"
#include "lang/resource_ids.h"

// The window of a running dialog: Enter, Escape and the close box come back to
// the CDialog as OK and Cancel.
class CDialogWindow : public QDialog {
  public:
    CDialogWindow(CDialog* owner, QWidget* parent) : QDialog(parent), m_pOwner(owner) {}
    void accept() override { m_pOwner->OnOK(); }
    void reject() override { m_pOwner->OnCancel(); }

  private:
    CDialog* m_pOwner;
};

CDialog::CDialog(UINT nIDTemplate, QWidget* pParentWnd)
    : m_nIDTemplate(nIDTemplate), m_pParentWnd(pParentWnd) {}

CDialog::~CDialog() = default;

int CDialog::DoModal() {
    const LangDialog* dialogTemplate = AfxFindDialog(m_nIDTemplate);
    if (!dialogTemplate) {
        return -1;
    }
    QWidget* parent = m_pParentWnd;
    CAppContext* app = AfxGetAppContext();
    if (!parent && app && app->m_pMainWnd && !app->m_pMainWnd->IsDestroyed()) {
        parent = app->m_pMainWnd;
    }
    CDialogWindow window(this, parent);
    window.setWindowTitle(
        QString::fromLocal8Bit(dialogTemplate->caption ? dialogTemplate->caption : ""));
    window.setFixedSize(dialogTemplate->cx, dialogTemplate->cy);
    for (uint32_t i = 0; dialogTemplate->controls && i < dialogTemplate->count; ++i) {
        const LangControl& control = dialogTemplate->controls[i];
        QString text = QString::fromLocal8Bit(control.text ? control.text : "");
        QWidget* widget = nullptr;
        QAbstractButton* button = nullptr;
        switch (control.kind) {
            case kLangControlLabel: {
                auto* label = new QLabel(text, &window);
                label->setWordWrap(true);
                label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
                widget = label;
                break;
            }
            case kLangControlEdit:
                widget = new QLineEdit(text, &window);
                break;
            case kLangControlPushButton:
            case kLangControlDefPushButton: {
                auto* push = new QPushButton(text, &window);
                push->setDefault(control.kind == kLangControlDefPushButton);
                push->setAutoDefault(true);
                widget = button = push;
                break;
            }
            case kLangControlCheckBox:
                widget = button = new QCheckBox(text, &window);
                break;
            case kLangControlGroupBox:
                widget = new QGroupBox(text, &window);
                break;
            case kLangControlIcon: {
                auto* label = new QLabel(&window);
                QIcon icon = AfxLoadIcon(text.toUInt());
                if (!icon.isNull()) {
                    label->setPixmap(icon.pixmap(control.cx, control.cy));
                }
                widget = label;
                break;
            }
            default:
                continue;
        }
        widget->setGeometry(control.x, control.y, control.cx, control.cy);
        if (control.id != IDC_STATIC) {
            widget->setObjectName(QStringLiteral("control%1").arg(control.id));
            m_controls.emplace(control.id, widget);
        }
        if (button) {
            UINT id = control.id;
            QObject::connect(button, &QAbstractButton::clicked, &window,
                             [this, id] { OnControlClicked(id); });
        }
    }
    m_pWindow = &window;
    OnInitDialog();
    int result = window.exec();
    m_pWindow = nullptr;
    m_controls.clear();
    return result;
}

void CDialog::OnControlClicked(UINT nID) {
    if (OnCommand(nID)) {
        return;
    }
    if (nID == IDOK) {
        OnOK();
    } else if (nID == IDCANCEL) {
        OnCancel();
    }
}

void CDialog::EndDialog(int nResult) {
    if (m_pWindow) {
        m_pWindow->done(nResult);
    }
}

QWidget* CDialog::GetSafeHwnd() const {
    return m_pWindow;
}

QWidget* CDialog::GetDlgItem(UINT nID) const {
    auto found = m_controls.find(nID);
    return found == m_controls.end() ? nullptr : found->second;
}

void CDialog::SetControlText(UINT nID, const QString& text) {
    QWidget* widget = GetDlgItem(nID);
    if (auto* edit = qobject_cast<QLineEdit*>(widget)) {
        edit->setText(text);
    } else if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
        button->setText(text);
    } else if (auto* label = qobject_cast<QLabel*>(widget)) {
        label->setText(text);
    } else if (auto* group = qobject_cast<QGroupBox*>(widget)) {
        group->setTitle(text);
    }
}

QString CDialog::GetControlText(UINT nID) const {
    QWidget* widget = GetDlgItem(nID);
    if (auto* edit = qobject_cast<QLineEdit*>(widget)) {
        return edit->text();
    }
    if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
        return button->text();
    }
    if (auto* label = qobject_cast<QLabel*>(widget)) {
        return label->text();
    }
    if (auto* group = qobject_cast<QGroupBox*>(widget)) {
        return group->title();
    }
    return {};
}

void CDialog::CheckDlgButton(UINT nIDButton, UINT nCheck) {
    if (auto* button = qobject_cast<QAbstractButton*>(GetDlgItem(nIDButton))) {
        button->setChecked(nCheck != 0);
    }
}

UINT CDialog::IsDlgButtonChecked(UINT nIDButton) const {
    auto* button = qobject_cast<QAbstractButton*>(GetDlgItem(nIDButton));
    return button && button->isChecked() ? 1 : 0;
}
