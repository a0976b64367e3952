/*
 * Signs the user in and out through the account service, from a modal dialog or from script steps.
 * The dialog hands the typed id and password to the service and then depends on its signals:
 * signInFinished closes it or shows the reason, and loginStatusChanged redraws the state line. The
 * script steps go to the service directly, without the dialog. Static initialisation registers
 * both ways in, and a start-up function creates the service.
 */
#include "ksheetaccount.h"

#include "kaccountservice.h"
#include "kapplication.h"
#include "kmainwindow.h"
#include "kscriptrunner.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QTimer>
#include <QVBoxLayout>

KLoginDialog::KLoginDialog(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(tr("Sign in"));
    setObjectName(QStringLiteral("KLoginDialog"));
    auto* layout = new QVBoxLayout(this);
    // The nickname and the service's words come from the sign-in service: never markup.
    m_state = new QLabel(this);
    m_state->setTextFormat(Qt::PlainText);
    layout->addWidget(m_state);
    auto* form = new QFormLayout;
    m_userId = new QLineEdit(this);
    m_userId->setObjectName(QStringLiteral("userId"));
    m_password = new QLineEdit(this);
    m_password->setObjectName(QStringLiteral("password"));
    m_password->setEchoMode(QLineEdit::Password);
    form->addRow(tr("User id"), m_userId);
    form->addRow(tr("Password"), m_password);
    layout->addLayout(form);
    m_remember = new QCheckBox(tr("Keep me signed in on this computer"), this);
    m_remember->setChecked(true);
    layout->addWidget(m_remember);
    m_message = new QLabel(this);
    m_message->setObjectName(QStringLiteral("message"));
    m_message->setWordWrap(true);
    m_message->setTextFormat(Qt::PlainText);
    m_message->setStyleSheet(QStringLiteral("color:#c0392b"));
    layout->addWidget(m_message);
    auto* buttons = new QDialogButtonBox(this);
    m_signIn = buttons->addButton(tr("Sign in"), QDialogButtonBox::AcceptRole);
    m_signOut = buttons->addButton(tr("Sign out"), QDialogButtonBox::ResetRole);
    buttons->addButton(QDialogButtonBox::Cancel);
    layout->addWidget(buttons);
    // Accepting happens when the service said yes, not on the click.
    disconnect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(m_signIn, &QPushButton::clicked, this, &KLoginDialog::onSignIn);
    connect(m_signOut, &QPushButton::clicked, this, &KLoginDialog::onSignOut);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    if (KAccountService* account = KAccountService::instance()) {
        connect(account, &KAccountService::signInFinished, this, &KLoginDialog::onFinished);
        connect(account, &KAccountService::loginStatusChanged, this, &KLoginDialog::refresh);
    }
    refresh();
}

KLoginDialog* KLoginDialog::showLogin(QWidget* parent)
{
    // Qt sets this pointer to null when the dialog deletes itself on closing, so the next call
    // builds a fresh one with empty fields. While it is open, a further call only brings it to the
    // front and ignores parent.
    static QPointer<KLoginDialog> open;
    if (!open) {
        open = new KLoginDialog(parent);
        open->setAttribute(Qt::WA_DeleteOnClose);
        // Window modality blocks only the parent's windows, so without a parent the whole program
        // is blocked instead.
        open->setWindowModality(parent ? Qt::WindowModal : Qt::ApplicationModal);
    }
    open->show();
    open->raise();
    open->activateWindow();
    return open;
}

void KLoginDialog::refresh()
{
    AccountUserRecord user;
    if (KAccountService* account = KAccountService::instance())
        account->getUserRecord(&user);
    // The two-argument arg() fills both places in one pass, so a nickname such as "%2" is shown as
    // it is and not replaced by the user id.
    m_state->setText(user.isLogin ? tr("Signed in as %1 (%2).").arg(user.nickname, user.userId)
                                  : tr("Sign in to use your account in templates and apps."));
    m_signOut->setVisible(user.isLogin);
}

void KLoginDialog::onSignIn()
{
    KAccountService* account = KAccountService::instance();
    if (!account)
        return;
    // Clearing and disabling come before the call: had the service answered within signIn, doing
    // them afterwards would wipe the message and undo the enabling done by onFinished. The
    // disabled button also stops a second request while one is pending.
    m_message->clear();
    m_signIn->setEnabled(false);
    account->signIn(m_userId->text(), m_password->text(), m_remember->isChecked());
}

void KLoginDialog::onSignOut()
{
    if (KAccountService* account = KAccountService::instance())
        account->logout();
    m_message->clear();
}

void KLoginDialog::onFinished(bool ok, const QString& message)
{
    m_signIn->setEnabled(true);
    // Cleared on success and failure alike; the user id stays, so after a refusal only the
    // password is typed again.
    m_password->clear();
    if (ok) {
        accept();
        return;
    }
    m_message->setText(message);
}

namespace
{

QWidget* loginParent()
{
    KxMainWindow* window = KxApplication::currentMainWindow();
    return window ? window->dialogParentWidget() : nullptr;
}

// Signs in with an id and a name but no password: "login 42" gives the name "User 42", "login 42
// Test" gives "Test". An id that is empty, holds a letter as in "12a" or has 20 digits fails the
// step before signInLocally is called.
bool loginStep(const KScriptRunner::Step& step, QString* error)
{
    KAccountService* account = KAccountService::instance();
    const QString userId = step.args.value(0);
    static const QRegularExpression digits(QStringLiteral("^[0-9]{1,19}$"));
    if (!account) {
        *error = QStringLiteral("no account service");
        return false;
    }
    if (!digits.match(userId).hasMatch()) {
        *error = QStringLiteral("a user id is decimal digits, not \"%1\"").arg(userId);
        return false;
    }
    const QString name = step.args.size() > 1 ? step.args.mid(1).join(QLatin1Char(' '))
                                              : QStringLiteral("User %1").arg(userId);
    account->signInLocally(userId, name);
    return true;
}

bool logoutStep(const KScriptRunner::Step&, QString* error)
{
    KAccountService* account = KAccountService::instance();
    if (!account) {
        *error = QStringLiteral("no account service");
        return false;
    }
    account->logout();
    return true;
}

// Registered before main() runs: the script runner and the account service keep
// their tables in function-local statics.
const bool registered = [] {
    KScriptRunner::addStep(QStringLiteral("login"), 1, 2, loginStep);
    KScriptRunner::addStep(QStringLiteral("logout"), 0, 0, logoutStep);
    // The handler ignores its three arguments and returns once the dialog is shown; the outcome
    // travels through the service's signals.
    KAccountService::setLoginHandler(
        [](int, const QString&, const QString&) { KLoginDialog::showLogin(loginParent()); });
    return true;
}();

// The account starts with the program: a remembered sign-in is read (and a file
// others can read is warned about) and every later login change refreshes commands.
void startAccount()
{
    // Start-up functions run inside the QCoreApplication constructor; the zero timer puts the
    // service's creation off until the event loop turns.
    QTimer::singleShot(0, [] { KAccountService::instance(); });
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(startAccount)
