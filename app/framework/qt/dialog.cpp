// The Qt back end's dialogs: a QDialog built from the template, its controls
// named "control<id>".
#include "app/framework/dialog.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <map>

#include "app/framework/app_context.h"
#include "app/framework/frame_wnd.h"
#include "app/framework/qt/qt_resources.h"
#include "app/framework/qt/window_handle.h"
#include "lang/lang_resources.h"
#include "lang/resource_ids.h"

// The window of a running dialog: Enter, Escape and the close box come back to
// the CDialog as OK and Cancel.
class CDialogWindow : public QDialog {
  public:
    // The owner pointer is used by accept and reject. DoModal keeps the window on its stack, so
    // the owner outlives it.
    CDialogWindow(CDialog* owner, QWidget* parent) : QDialog(parent), m_pOwner(owner) {}
    // Because accept is overridden, Enter on the default button does not close the window by
    // itself. It only runs the owner's OnOK, and the window stays open until something calls done,
    // as EndDialog does.
    void accept() override { m_pOwner->OnOK(); }
    // The same holds for Escape and the close box: they only run OnCancel.
    void reject() override { m_pOwner->OnCancel(); }

    // The controls with an identifier of their own.
    std::map<UINT, QWidget*> m_controls;

  private:
    CDialog* m_pOwner;
};

// Returns -1 when no template has the identifier m_nIDTemplate. Otherwise it returns the value the
// window's done received, which is what EndDialog passes in.
int CDialog::DoModal() {
    const LangDialog* dialogTemplate = AfxFindDialog(m_nIDTemplate);
    if (!dialogTemplate) {
        return -1;
    }
    // The parent is the given window, else the main window while it exists and is not destroyed,
    // else none, which makes the dialog top-level.
    QWidget* parent = WidgetOf(m_hParentWnd);
    CAppContext* app = AfxGetAppContext();
    if (!parent && app && app->m_pMainWnd && !app->m_pMainWnd->IsDestroyed()) {
        parent = WidgetOf(app->m_pMainWnd->GetFrameHandle());
    }
    // Every control is created as a child of this stack window, so all of them are deleted when
    // DoModal returns.
    CDialogWindow window(this, parent);
    window.setWindowTitle(
        QString::fromLocal8Bit(dialogTemplate->caption ? dialogTemplate->caption : ""));
    window.setFixedSize(dialogTemplate->cx, dialogTemplate->cy);
    // A template with a null control array builds an empty dialog instead of reading through the
    // null pointer.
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
                // Every push button is auto-default, so Enter goes to the focused button. Only the
                // DefPushButton kind is the default when no button has focus.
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
                // The control's text holds the icon's resource number in decimal, for example
                // "128" loads icon 128. Text that is not a number gives 0. An icon that cannot be
                // loaded leaves an empty label.
                QIcon icon = AfxLoadIcon(text.toUInt());
                if (!icon.isNull()) {
                    label->setPixmap(icon.pixmap(control.cx, control.cy));
                }
                widget = label;
                break;
            }
            default:
                // An unknown kind creates no widget. Here continue skips to the next control, past
                // the geometry and registration below.
                continue;
        }
        widget->setGeometry(control.x, control.y, control.cx, control.cy);
        // IDC_STATIC controls get neither a name nor a map entry, so GetDlgItem cannot reach them.
        // For a duplicate identifier, emplace keeps the first widget.
        if (control.id != IDC_STATIC) {
            widget->setObjectName(QStringLiteral("control%1").arg(control.id));
            window.m_controls.emplace(control.id, widget);
        }
        if (button) {
            UINT id = control.id;
            // Push buttons and check boxes report clicks with their identifier. Using the window
            // as the context object drops the connection when the window is destroyed.
            QObject::connect(button, &QAbstractButton::clicked, &window,
                             [this, id] { OnControlClicked(id); });
        }
    }
    // m_pWindow is set before OnInitDialog so that it can use GetDlgItem and the text and check
    // helpers. It is cleared after exec, so those helpers find nothing once the dialog has ended.
    m_pWindow = &window;
    OnInitDialog();
    int result = window.exec();
    m_pWindow = nullptr;
    return result;
}

// Outside DoModal there is no window, and this does nothing.
void CDialog::EndDialog(int nResult) {
    if (m_pWindow) {
        m_pWindow->done(nResult);
    }
}

WindowHandle CDialog::GetSafeHwnd() const {
    return HandleOf(m_pWindow);
}

// Returns null when no dialog is running or when no control has this identifier.
WindowHandle CDialog::GetDlgItem(UINT nID) const {
    if (!m_pWindow) {
        return nullptr;
    }
    auto found = m_pWindow->m_controls.find(nID);
    return found == m_pWindow->m_controls.end() ? nullptr : HandleOf(found->second);
}

// The widget types are tried in order, with QAbstractButton covering both push buttons and check
// boxes. An unknown identifier gives a null widget, every qobject_cast of null fails, and nothing
// changes.
void CDialog::SetControlText(UINT nID, const std::string& textBytes) {
    QWidget* widget = WidgetOf(GetDlgItem(nID));
    const QString text = QString::fromLocal8Bit(textBytes.c_str());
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

// Returns an empty string for an unknown identifier or an unlisted widget type. The text goes back
// to bytes in the local 8-bit encoding, as SetControlText decodes it.
std::string CDialog::GetControlText(UINT nID) const {
    QWidget* widget = WidgetOf(GetDlgItem(nID));
    QString text;
    if (auto* edit = qobject_cast<QLineEdit*>(widget)) {
        text = edit->text();
    } else if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
        text = button->text();
    } else if (auto* label = qobject_cast<QLabel*>(widget)) {
        text = label->text();
    } else if (auto* group = qobject_cast<QGroupBox*>(widget)) {
        text = group->title();
    }
    return text.toLocal8Bit().toStdString();
}

void CDialog::CheckDlgButton(UINT nIDButton, UINT nCheck) {
    if (auto* button = qobject_cast<QAbstractButton*>(WidgetOf(GetDlgItem(nIDButton)))) {
        // Any non-zero nCheck checks the box. Qt ignores setChecked on a button that is not
        // checkable, such as a plain push button.
        button->setChecked(nCheck != 0);
    }
}

UINT CDialog::IsDlgButtonChecked(UINT nIDButton) const {
    auto* button = qobject_cast<QAbstractButton*>(WidgetOf(GetDlgItem(nIDButton)));
    // Returns exactly 1 or 0, and 0 for an unknown identifier.
    return button && button->isChecked() ? 1 : 0;
}
