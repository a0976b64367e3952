#pragma once
// The host's table of service origins: sheetapp.ini, group "domains" (openapi, openmob,
// account, ...). Each value is a scheme and host such as "https://open.example".

#include <QObject>
#include <QString>

class KDomainMgr : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY(KDomainMgr)

public:
    explicit KDomainMgr(QObject* parent = nullptr);
    ~KDomainMgr() override;

    // The process-wide table, a child of the application object; null without one.
    static KDomainMgr* instance();

    // The origin configured for key, without a trailing "/"; empty when unset.
    QString getDomainUrl(const QString& key) const;
};
