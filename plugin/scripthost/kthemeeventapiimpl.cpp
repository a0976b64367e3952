/*
 * Keeps one referenced callback per page object and calls it with a JSON theme answer when the
 * host's skin changes. subscribe takes the reference and connects the skin signal, onSkinChanged
 * sends one answer round, and unsubscribe or the destructor gives references back. A page object
 * must unsubscribe before it dies, since its address is the key.
 */
#include "kthemeeventapiimpl.h"

#include "core/kdocumentmanager.h"
#include "core/kpagearguments.h"
#include "kapplication.h"
#include "kappskin.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace tmplhost
{

KThemeEventApiImpl::KThemeEventApiImpl(QObject* parent) : QObject(parent) {}

KThemeEventApiImpl::~KThemeEventApiImpl()
{
    const auto callbacks = m_subscribers.values();
    // Emptied before the releases, so an unsubscribe set off by one of them finds no entry and
    // cannot release twice.
    m_subscribers.clear();
    for (IKJsCallback* cb : callbacks)
        cb->Release();
}

void KThemeEventApiImpl::subscribe(KOpenJSApi* page, const VARIANT* callback)
{
    if (!page || !isCallbackArgument(callback))
        return;
    IKJsCallback* queried = nullptr;
    storeCallback(queried, callback);
    if (!m_subscribers.contains(page) && queried) {
        // The hash's own reference; the local one is released below whether or not the callback
        // was stored.
        queried->AddRef();
        m_subscribers.insert(page, queried);
    }
    // Runs at each subscription; without UniqueConnection two subscriptions would make every
    // change be told twice.
    if (KAppSkin* skin = KApplication::skin())
        connect(skin, &KAppSkin::skinChanged, this, &KThemeEventApiImpl::onSkinChanged,
                Qt::UniqueConnection);
    if (queried)
        queried->Release();
}

void KThemeEventApiImpl::unsubscribe(KOpenJSApi* page)
{
    IKJsCallback* cb = m_subscribers.take(page);
    if (cb)
        cb->Release();
}

QString KThemeEventApiImpl::themeAnswer(bool dark)
{
    const QJsonObject answer{
        {QStringLiteral("code"), 0},
        {QStringLiteral("data"),
         QJsonObject{
             {QStringLiteral("theme"), dark ? QStringLiteral("dark") : QStringLiteral("light")}}}};
    return QString::fromUtf8(QJsonDocument(answer).toJson(QJsonDocument::Compact));
}

void KThemeEventApiImpl::onSkinChanged()
{
    if (m_subscribers.isEmpty())
        return;
    const QString answer = themeAnswer(isDarkSkin());
    // A callback may end its page (and with it the entry) while we go round: look each
    // page up again instead of walking the hash itself.
    const auto pages = m_subscribers.keys();
    for (KOpenJSApi* page : pages) {
        IKJsCallback* cb = m_subscribers.value(page);
        if (!cb)
            continue;
        // Keeps the callback alive if its page unsubscribes during the call.
        cb->AddRef();
        callWithText(cb, answer);
        cb->Release();
    }
}

} // namespace tmplhost
