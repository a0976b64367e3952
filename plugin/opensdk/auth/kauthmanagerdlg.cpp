/*
 * Puts a frame window around the row list and wires that list to the authorization manager.
 * setAuthManager has to run before the client widget is created, because createClientWidget
 * connects only to the manager it finds at that moment. From then on a flipped switch travels from
 * the client to the manager's notifyAuthStateChanged, and the manager's authChanged comes back to
 * the client.
 */
#include "kauthmanagerdlg.h"

#include "kauthaccount.h"
#include "kauthmanagerclientwidget.h"
#include "kdrawhelper.h"
#include "kframetitlebar.h"
#include "kliteboxshadow.h"
#include "klitestyle.h"
#include "revavavaauthmanager.h"

#include <QIcon>

KAuthManagerDlg::KAuthManagerDlg(QWidget* parent, int flags, bool autoInit)
    : KFrameWindow(parent, flags, autoInit)
{
}

KAuthManagerDlg::~KAuthManagerDlg() = default;

void KAuthManagerDlg::setAuthManager(REvavAvaAuthManager* manager, const QString& appName,
                                     const QString& appId)
{
    m_manager = manager;
    m_appName = appName;
    m_appId = appId;
}

REvavAvaAuthManager* KAuthManagerDlg::authManager() const
{
    return m_manager;
}

QString KAuthManagerDlg::appName() const
{
    return m_appName;
}

QString KAuthManagerDlg::appId() const
{
    return m_appId;
}

KAuthManagerClientWidget* KAuthManagerDlg::managerClient() const
{
    // Null while the frame has no client widget, or one of another class.
    return qobject_cast<KAuthManagerClientWidget*>(clientWidget());
}

void KAuthManagerDlg::beforeInitUi()
{
    setWindowIcon(QIcon());
    setWindowTitle(tr("privileges manager"));
    setClientSize(KLiteStyle::dpiScaledSize(380, 244));
    // Alpha 51 of 255 makes the shadow black at 20 percent.
    auto* shadow = new KLiteBoxShadow(this, 0, KLiteStyle::dpiScaled(8), KLiteStyle::dpiScaled(25),
                                      QColor(0, 0, 0, 51), 0);
    setShadow(shadow, true);
}

KFrameTitleBar* KAuthManagerDlg::createTitleBar()
{
    auto* bar = new KFrameTitleBar(this, this, windowTitleFlags(), true);
    bar->setProperty(KDrawHelper::ObjectThemeClassName, QStringLiteral("KAuthManagerTitleBar"));
    bar->setContentsMargins(KLiteStyle::dpiScaledMargins(24, 22, 24, 10));
    bar->updateTheme();
    return bar;
}

KFrameClientWidget* KAuthManagerDlg::createClientWidget()
{
    // All connections are made before initUi and refresh, so a change signalled during the first
    // fill already reaches its receiver. The string-based ones are matched by name at run time:
    // after renaming a slot or changing its parameters the code still compiles, and the connection
    // fails with just a warning.
    auto* client = new KAuthManagerClientWidget(this, this);
    connect(client, &KAuthManagerClientWidget::authStateChanged, this,
            &KAuthManagerDlg::authStateChanged);
    if (m_manager)
        connect(client, SIGNAL(authStateChanged(QString, bool)), m_manager.data(),
                SLOT(notifyAuthStateChanged(QString, bool)));
    opensdk::connectLoginInfoChanged(client, SLOT(onLoginStatusChanged()));
    if (m_manager)
        connect(m_manager.data(), SIGNAL(authChanged()), client, SLOT(onNotifyAuthChanged()));
    client->initUi();
    client->refresh();
    return client;
}
