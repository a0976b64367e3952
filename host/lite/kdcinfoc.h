#pragma once
// The host's usage collector. Plug-ins post named events with a field hash; the
// collector appends each one as a JSON line to the file configured in sheetapp.ini
// ([collector] events_file) and keeps the most recent ones in memory.

#include <QHash>
#include <QList>
#include <QObject>
#include <QString>

// How likely an event is to be kept when the collector samples; 1 keeps every event.
enum KDcProbability : int {
    KDcProbability_None = 0,
    KDcProbability_Always = 1,
    KDcProbability_Tenth = 10,
    KDcProbability_Hundredth = 100,
};

struct KDcEvent {
    QString name;
    QHash<QString, QString> fields;
    uint type = 0;
    uint flags = 0;
    KDcProbability probability = KDcProbability_Always;
    bool immediate = false;
};

class KDcInfoC : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY(KDcInfoC)

public:
    // The collector of this process, created on first use under the application object;
    // null when there is no application object or collection has been switched off.
    static KDcInfoC* instance();
    // Switches collection off (instance() answers null) or back on.
    static void setEnabled(bool enabled);
    static bool isEnabled();

    // Records one event. type and flags are kept as given; probability 0 drops the event.
    // immediate writes the line at once instead of on the next flush.
    void postGeneralEvent(const QString& name, const QHash<QString, QString>& fields, uint type,
                          uint flags, KDcProbability probability, bool immediate);

    // The last events posted in this process, oldest first (at most recentLimit()).
    QList<KDcEvent> recentEvents() const;
    void clearRecentEvents();
    static int recentLimit() { return 256; }

    // Where events go; read from sheetapp.ini when the collector is created.
    QString eventsFile() const { return m_eventsFile; }
    void setEventsFile(const QString& path);

    // Writes the pending lines to the events file.
    void flush();

signals:
    void eventPosted(const QString& name, const QHash<QString, QString>& fields);

private:
    explicit KDcInfoC(QObject* parent);
    ~KDcInfoC() override;

    QString m_eventsFile;
    QList<KDcEvent> m_recent;
    QList<QByteArray> m_pending;
};
