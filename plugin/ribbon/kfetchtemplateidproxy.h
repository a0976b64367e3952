#pragma once
// Looks up the template store's id of a template from its script id, with one GET to the
// template service. Only the newest lookup counts: a new one, or cancel(), drops the
// one in flight, so an earlier answer never reports.

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>

namespace tmplhost
{

class KHttpRequest;

class KFetchTemplateIdProxy : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY(KFetchTemplateIdProxy)

public:
    explicit KFetchTemplateIdProxy(QObject* parent = nullptr);
    ~KFetchTemplateIdProxy() override;

    void fetchTemplateId(const QString& scriptId);
    int storeTemplateId() const { return m_storeTemplateId; }
    // Whether a lookup is waiting for its answer.
    bool isFetching() const { return !m_request.isNull(); }

    // The template service's origin: plugins.ini, tmplhostopts/template_service_url.
    static QString templateServiceUrl();
    // The lookup address up to "script_id=", every query value percent-encoded.
    static QString lookupAddressPrefix(const QString& serviceUrl, const QString& version,
                                       const QString& channel, const QString& deviceKey);
    // The address for scriptId; the part before it is made once per process.
    static QString lookupAddress(const QString& scriptId);

    // Whether a reply of the service says yes, and the store id it gives (0 when "data"
    // is not a number).
    static bool parseReply(const QByteArray& data, int* storeTemplateId);

signals:
    void fetchTemplateIdFinished(bool ok);

public slots:
    // Drops the lookup in flight; no signal follows for it.
    void cancel();

private slots:
    void onDownloadFinished(bool ok, const QByteArray& data);

private:
    int m_storeTemplateId = 0;
    QPointer<KHttpRequest> m_request;
};

} // namespace tmplhost
