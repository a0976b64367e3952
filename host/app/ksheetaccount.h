#pragma once
// sheetapp's sign-in: the login dialog the account service shows when a plug-in (or the
// user) asks for the login, and the script steps "login USERID [NAME]" and "logout".

#include <QDialog>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

class KLoginDialog : public QDialog
{
    Q_OBJECT
    Q_DISABLE_COPY(KLoginDialog)

public:
    explicit KLoginDialog(QWidget* parent = nullptr);

    // Shows the one login dialog (window-modal over parent), without waiting.
    static KLoginDialog* showLogin(QWidget* parent);

private:
    void onSignIn();
    void onSignOut();
    void onFinished(bool ok, const QString& message);
    void refresh();

    QLabel* m_state = nullptr;
    QLineEdit* m_userId = nullptr;
    QLineEdit* m_password = nullptr;
    QCheckBox* m_remember = nullptr;
    QLabel* m_message = nullptr;
    QPushButton* m_signIn = nullptr;
    QPushButton* m_signOut = nullptr;
};
