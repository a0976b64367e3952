#pragma once
// Why a page's image, script or style sheet did not load, said on its console: the
// engine tells the page only that it failed. Refusals of the access policy are recorded
// as they happen; the rest is found out afterwards from the address (a local file that
// is missing or unreadable) or from whether a server answered at all.

#include <QHash>
#include <QQueue>
#include <QString>
#include <QUrl>

class KPageLoadFailures
{
public:
    // At most this many lines for one document; the last one says the rest are not shown.
    static constexpr int kMaxLines = 50;

    // The access policy refused url (why as it says it).
    void refused(const QUrl& url, const QString& why);
    // A new document: its count starts again.
    void newDocument() { m_lines = 0; }

    // The console line for a resource of the current document that failed: kind is its
    // element ("img", "script", "link", …), answered whether a server sent a response,
    // document the origin of the page that asked. Empty once the document has had its
    // kMaxLines.
    QString lineFor(const QString& kind, bool answered, const QUrl& url, const QUrl& document);

    // Why url did not load, as far as can be told.
    QString reasonFor(const QString& kind, bool answered, const QUrl& url,
                      const QUrl& document) const;

private:
    // Recent refusals, oldest first, bounded.
    QHash<QUrl, QString> m_refused;
    QQueue<QUrl> m_refusedOrder;
    int m_lines = 0;
};
