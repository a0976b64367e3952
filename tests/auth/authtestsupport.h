#pragma once
// Shared by the authorization tests: the simulator with its credentials given to the
// host, signing the "revavava" account in and out, and the dialog that is up.

#include "kaccountsdk.h"
#include "khostconfig.h"
#include "servicesim.h"

#include <QApplication>
#include <QPushButton>
#include <QTimer>
#include <QtTest>
#include <functional>
#include <memory>

namespace authtest
{

constexpr const char* kCloudId = "test-cloud-id";
constexpr const char* kCloudSecret = "test-cloud-secret-4f1c";
constexpr const char* kOpenId = "test-open-id";
constexpr const char* kOpenSecret = "test-open-secret-9d2e";
constexpr const char* kAppId = "AK31415926BDFHJM";

// A running simulator whose origin is the host's "openmob" and "openapi" domains.
inline std::unique_ptr<ServiceSim> startSim()
{
    ServiceSim::Options options;
    options.credentials = {kCloudId, kCloudSecret, kOpenId, kOpenSecret};
    auto sim = std::make_unique<ServiceSim>(options);
    if (!sim->start(0))
        return nullptr;
    const QString base = QString::fromStdString(sim->baseUrl());
    KHostConfig::setValue("sheetapp.ini", "credentials/account_access_id", kCloudId);
    KHostConfig::setValue("sheetapp.ini", "credentials/account_secret_key", kCloudSecret);
    KHostConfig::setValue("sheetapp.ini", "credentials/openplat_access_id", kOpenId);
    KHostConfig::setValue("sheetapp.ini", "credentials/openplat_secret_key", kOpenSecret);
    KHostConfig::setValue("sheetapp.ini", "domains/openmob", base);
    KHostConfig::setValue("sheetapp.ini", "domains/openapi", base);
    KHostConfig::setValue("sheetapp.ini", "domains/account", base);
    return sim;
}

inline kacctoutsdk::KAccount* account()
{
    return kacctoutsdk::KAccountSdkProxy::instance()->getAccount(QStringLiteral("revavava"));
}

inline void signIn(const QString& userId, const QString& sessionId = QString(),
                   const QString& nickname = QStringLiteral("Lin Yue"))
{
    kacctoutsdk::KLoginInfo info;
    info.userId = userId;
    info.sessionId = sessionId;
    info.nickname = nickname;
    info.loginType = 1;
    kacctoutsdk::KUserInfo user;
    user.userId = userId;
    user.displayName = nickname;
    user.gender = QStringLiteral("female");
    user.avatarUrl = QStringLiteral("http://127.0.0.1/avatars/%1.png").arg(userId);
    account()->setAccount(info, user);
}

inline void signOut()
{
    account()->setLoginInfo(kacctoutsdk::KLoginInfo());
}

// Runs action on the modal dialog once one is up (polling, so it works for dialogs
// opened inside a call that does not return until they close).
inline void whenDialogShows(std::function<void(QWidget*)> action)
{
    auto* timer = new QTimer(qApp);
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, action] {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal || !modal->isVisible())
            return;
        timer->stop();
        timer->deleteLater();
        action(modal);
    });
    timer->start();
}

// Clicks the dialog's button with that text; false when there is none.
inline bool clickButton(QWidget* dialog, const QString& text)
{
    for (QPushButton* b : dialog->findChildren<QPushButton*>()) {
        if (b->text() == text && b->isVisible()) {
            b->click();
            return true;
        }
    }
    return false;
}

} // namespace authtest
