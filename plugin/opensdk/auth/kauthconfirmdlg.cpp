/*
 * Holds the scope and description of one request and passes them to the client widget, whichever
 * of the two exists first. The frame's hooks supply size, shadow, title bar and client. Two
 * account slots act while the dialog lives: one rejects it when the login ends, the other keeps
 * the shown name current.
 */
#include "kauthconfirmdlg.h"

#include "kauthaccount.h"
#include "kauthconfirmclientwidget.h"
#include "kdrawhelper.h"
#include "kframeaction.h"
#include "kframetitlebar.h"
#include "kliteboxshadow.h"
#include "klitestyle.h"

#include <QLabel>

KAuthConfirmDlg::KAuthConfirmDlg(QWidget* parent, int flags, bool autoInit)
    : KFrameWindow(parent, flags, autoInit)
{
    // SLOT() turns the signature into text that is matched at run time, so renaming a slot or
    // changing its parameters still compiles but breaks the connection.
    opensdk::connectLoginInfoChanged(this, SLOT(onLoginInfoChanged()));
    opensdk::connectUserInfoChanged(this, SLOT(onUserInfoChanged()));
}

KAuthConfirmDlg::~KAuthConfirmDlg() = default;

QString KAuthConfirmDlg::description() const
{
    return m_description;
}

void KAuthConfirmDlg::setDescription(const QString& description)
{
    m_description = description;
    // Before the first show there is no label; the client then fetches the stored text from
    // description() when it builds itself.
    if (KAuthConfirmClientWidget* client = confirmClient()) {
        if (QLabel* label = client->descriptionLabel())
            label->setText(description);
    }
}

QString KAuthConfirmDlg::scope() const
{
    return m_scope;
}

void KAuthConfirmDlg::setScope(const QString& scope)
{
    m_scope = scope;
    if (KAuthConfirmClientWidget* client = confirmClient())
        client->setScope(scope);
}

KAuthConfirmClientWidget* KAuthConfirmDlg::confirmClient() const
{
    return qobject_cast<KAuthConfirmClientWidget*>(clientWidget());
}

void KAuthConfirmDlg::beforeInitUi()
{
    setClientSize(KLiteStyle::dpiScaledSize(380, 244));
    // An alpha of 51 out of 255 makes the shadow black at 20 percent.
    auto* shadow = new KLiteBoxShadow(this, 0, KLiteStyle::dpiScaled(8), KLiteStyle::dpiScaled(25),
                                      QColor(0, 0, 0, 51), 0);
    setShadow(shadow, true);
    // Always framed, whoever made it.
    setHasBorder(true);
}

KFrameTitleBar* KAuthConfirmDlg::createTitleBar()
{
    auto* bar = new KFrameTitleBar(this, this, windowTitleFlags(), true);
    bar->setProperty(KDrawHelper::ObjectThemeClassName, QStringLiteral("KAuthConfirmTitleBar"));
    bar->setContentsMargins(KLiteStyle::dpiScaledMargins(24, 22, 24, 10));
    bar->updateTheme();
    return bar;
}

KFrameClientWidget* KAuthConfirmDlg::createClientWidget()
{
    auto* client = new KAuthConfirmClientWidget(this, this);
    client->setFixedHeight(KLiteStyle::dpiScaled(192));
    // Hands over a scope that was set before the client existed; setScope() forwards later ones.
    client->setScope(m_scope);
    return client;
}

void KAuthConfirmDlg::onLoginInfoChanged()
{
    // Signed out: nobody is left to agree for.
    if (opensdk::currentLoginInfo().loginType != 1)
        reject();
}

void KAuthConfirmDlg::onUserInfoChanged()
{
    // No name item yet means nothing is lost: the client reads the current name when it is built.
    KAuthConfirmClientWidget* client = confirmClient();
    if (client && client->nameAction())
        client->nameAction()->setText(opensdk::currentUserInfo().displayName);
}
