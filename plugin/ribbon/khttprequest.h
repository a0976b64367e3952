#pragma once
// One HTTP request over the host's download manager, as a single finished() signal.
// Starting again (request or retry) or cancel() drops the running transfer: a replaced
// or cancelled transfer never reports.

#include "kdownloadtypes.h"

#include <QByteArray>
#include <QMap>
#include <QObject>
#include <QString>

class KDownloadTask;

namespace tmplhost
{

class KHttpRequest : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY(KHttpRequest)

public:
    explicit KHttpRequest(QObject* parent = nullptr);
    // Stops a transfer still running (no signal) and releases its task.
    ~KHttpRequest() override;

    // A GET as the template service expects it (KDownloadParams::OpQuery).
    void get(const QString& url, const QMap<QString, QString>& headers);
    void request(const QString& url, int operation, const QMap<QString, QString>& headers);

    QString url() const { return m_url; }
    int operation() const { return m_operation; }
    bool isRunning() const { return m_task != nullptr && !m_finished; }

signals:
    void finished(bool bSuccess, const QByteArray& data);

public slots:
    void cancel();
    void retry();

private slots:
    void onSuccess(TASKID taskId, const QString& savePath);
    void onFailed(TASKID taskId, KDownloadErrorInfo errorinfo);

private:
    void startTask();

    KDownloadTask* m_task = nullptr;
    QString m_url;
    int m_operation = 0;
    QMap<QString, QString> m_headers;
    bool m_finished = false;
};

} // namespace tmplhost
