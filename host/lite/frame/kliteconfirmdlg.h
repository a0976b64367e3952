#pragma once
// The host's message and confirm box on the lite frame: a title, an optional icon, a
// message and a row of buttons. The caller translates the texts it passes. The result of
// a run is the role of the button that ended it; Esc or the close button give RejectRole.

#include "kframewindow.h"

#include <QIcon>
#include <QList>

class QLabel;
class QPushButton;
class QHBoxLayout;

class KLiteConfirmDlg : public KFrameWindow
{
    Q_OBJECT
    Q_DISABLE_COPY(KLiteConfirmDlg)

public:
    enum StandardButton {
        NoButton = 0x00,
        Ok = 0x01,
        Cancel = 0x02,
        Yes = 0x04,
        No = 0x08,
        Close = 0x10,
    };
    Q_DECLARE_FLAGS(StandardButtons, StandardButton)

    enum ButtonRole {
        InvalidRole = 0,
        // The box was closed without a button (Esc, the title bar's close button).
        RejectRole = 1,
        CancelRole = 2,
        NoRole = 3,
        YesRole = 4,
        ApplyRole = 5,
        AcceptRole = 6,
    };

    enum ButtonStyle {
        NormalStyle = 0,
        PrimaryStyle = 1,
    };

    explicit KLiteConfirmDlg(QWidget* parent = nullptr);
    ~KLiteConfirmDlg() override;

    // A modal box with the standard buttons of flags (left to right: Yes, No, Ok, Cancel,
    // Close); returns the role of the button pressed.
    static int information(QWidget* parent, const QString& title, const QString& text, int buttons,
                           const QIcon& icon = QIcon());
    static int information(QWidget* parent, const QString& title, const QString& text,
                           StandardButtons buttons, const QIcon& icon = QIcon());

    // The title shown in the title bar (the window title).
    void setTitle(const QString& title);
    void setText(const QString& text);
    QString text() const { return m_text; }
    void setIcon(const QIcon& icon);
    QIcon icon() const { return m_icon; }

    // Adds a button at the right end of the row. A default button is pressed by Enter.
    QPushButton* addButton(const QString& text, int role, int style = NormalStyle,
                           bool isDefault = false);
    QPushButton* addButton(StandardButton button);
    QList<QPushButton*> buttons() const { return m_buttons; }
    int buttonRole(QPushButton* button) const;
    // The role that ended the last run (RejectRole until a button is pressed).
    int clickedRole() const { return m_clickedRole; }
    QPushButton* clickedButton() const { return m_clickedButton; }

    int exec() override;

protected:
    void beforeInitUi() override;
    KFrameClientWidget* createClientWidget() override;
    void onSkinChanged() override;

private:
    void onButtonClicked();
    void applyButtonStyle(QPushButton* button);
    void updateMessage();

    QString m_text;
    QIcon m_icon;
    QList<QPushButton*> m_buttons;
    int m_clickedRole = RejectRole;
    QPushButton* m_clickedButton = nullptr;
    QLabel* m_iconLabel = nullptr;
    QLabel* m_textLabel = nullptr;
    QHBoxLayout* m_buttonRow = nullptr;
};

Q_DECLARE_OPERATORS_FOR_FLAGS(KLiteConfirmDlg::StandardButtons)
