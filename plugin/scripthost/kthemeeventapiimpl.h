#pragma once
// Tells subscribed pages about every change of the host's skin ("OnThemeChange" /
// "OffThemeChange"): one callback per page object, called with {"code":0,"data":
// {"theme":"dark"|"light"}} at each change.

#include "kjsextension.h"

#include <QHash>
#include <QObject>

namespace tmplhost
{

class KOpenJSApi;

class KThemeEventApiImpl : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY(KThemeEventApiImpl)

public:
    explicit KThemeEventApiImpl(QObject* parent = nullptr);
    // Releases every callback it holds.
    ~KThemeEventApiImpl() override;

    // Keeps callback for page (a first subscription stands until unsubscribed) and
    // follows the host's skin from now on. A non-callback argument does nothing.
    void subscribe(KOpenJSApi* page, const VARIANT* callback);
    void unsubscribe(KOpenJSApi* page);
    bool isSubscribed(KOpenJSApi* page) const { return m_subscribers.contains(page); }
    int subscriberCount() const { return m_subscribers.size(); }

    // The answer for a skin change.
    static QString themeAnswer(bool dark);

private slots:
    void onSkinChanged();

private:
    // Page object (a key only, never dereferenced) -> its callback, one reference each.
    QHash<KOpenJSApi*, IKJsCallback*> m_subscribers;
};

} // namespace tmplhost
