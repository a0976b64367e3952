#include "kdcinfoc.h"

#include "khostconfig.h"
#include "kterminaltext.h"

#include <QCoreApplication>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QTimer>

#include <utility>

namespace
{

// Function-local so that the first call from a plug-in's load-time code is safe.
QPointer<KDcInfoC>& instanceRef()
{
    // Turns null by itself when the application object deletes the collector, so a later call does
    // not see a dead object.
    static QPointer<KDcInfoC> s;
    return s;
}

bool& enabledRef()
{
    static bool enabled = true;
    return enabled;
}

} // namespace

KDcInfoC* KDcInfoC::instance()
{
    if (!enabledRef() || !QCoreApplication::instance())
        return nullptr;
    QPointer<KDcInfoC>& s = instanceRef();
    if (!s)
        s = new KDcInfoC(QCoreApplication::instance());
    return s;
}

void KDcInfoC::setEnabled(bool enabled)
{
    enabledRef() = enabled;
    if (!enabled && instanceRef()) {
        instanceRef()->flush();
        // The recent events go with the object; once switched on again, instance() builds a new
        // collector that reads the ini file afresh.
        delete instanceRef().data();
    }
}

bool KDcInfoC::isEnabled()
{
    return enabledRef();
}

KDcInfoC::KDcInfoC(QObject* parent) : QObject(parent)
{
    auto ini = KHostConfig::open(QStringLiteral("sheetapp.ini"));
    m_eventsFile = ini->value(QStringLiteral("collector/events_file")).toString();
    // Lines written lazily still reach the file when the host quits.
    connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, this, &KDcInfoC::flush);
}

KDcInfoC::~KDcInfoC()
{
    flush();
}

void KDcInfoC::setEventsFile(const QString& path)
{
    // Lines already pending belong to the old file.
    flush();
    m_eventsFile = path;
}

void KDcInfoC::postGeneralEvent(const QString& name, const QHash<QString, QString>& fields,
                                uint type, uint flags, KDcProbability probability, bool immediate)
{
    if (probability == KDcProbability_None || name.isEmpty())
        return;

    KDcEvent event;
    event.name = name;
    event.fields = fields;
    event.type = type;
    event.flags = flags;
    event.probability = probability;
    event.immediate = immediate;
    m_recent.append(event);
    while (m_recent.size() > recentLimit())
        m_recent.removeFirst();

    QJsonObject fieldObject;
    for (auto it = fields.cbegin(); it != fields.cend(); ++it)
        fieldObject.insert(it.key(), it.value());
    QJsonObject line;
    line.insert(QStringLiteral("name"), name);
    line.insert(QStringLiteral("fields"), fieldObject);
    m_pending.append(QJsonDocument(line).toJson(QJsonDocument::Compact));

    // The first pending line arms one timer and later ones share it: three lazy events in a row
    // give one flush of three lines. A timer left over after an immediate flush finds nothing to
    // do.
    if (immediate)
        flush();
    else if (m_pending.size() == 1)
        QTimer::singleShot(0, this, &KDcInfoC::flush);

    emit eventPosted(name, fields);
}

void KDcInfoC::flush()
{
    if (m_pending.isEmpty())
        return;
    const QList<QByteArray> lines = std::exchange(m_pending, {});
    if (m_eventsFile.isEmpty())
        return;
    // Only a regular file: a pipe there would hang the host at the first event.
    QFile file;
    QString why;
    if (!KHostConfig::openRegularForAppend(m_eventsFile, &file, &why)) {
        qWarning("sheetapp: cannot write the collector's events file %s: %s",
                 kterminal::printable(m_eventsFile).constData(),
                 kterminal::printable(why).constData());
        return;
    }
    for (const QByteArray& l : lines) {
        file.write(l);
        file.write("\n");
    }
}

QList<KDcEvent> KDcInfoC::recentEvents() const
{
    return m_recent;
}

void KDcInfoC::clearRecentEvents()
{
    m_recent.clear();
}
