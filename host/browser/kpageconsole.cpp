#include "kpageconsole.h"

#include <QMetaMethod>

#include <cstdio>

KPageConsole* KPageConsole::instance()
{
    static KPageConsole* console = new KPageConsole; // lives as long as the pages may
    return console;
}

bool KPageConsole::wanted() const
{
    // Asks Qt about live connections, so once the last listener disconnects and printing is off,
    // formatting stops by itself.
    return m_printing || isSignalConnected(QMetaMethod::fromSignal(&KPageConsole::lineLogged));
}

void KPageConsole::report(const QUrl& pageUrl, QWebEnginePage::JavaScriptConsoleMessageLevel level,
                          const QString& message, int line, const QString& sourceUrl)
{
    if (!wanted())
        return;
    const QString text = formatLine(pageUrl, level, message, line, sourceUrl);
    if (m_printing) {
        std::fprintf(stderr, "sheetapp: %s\n", text.toUtf8().constData());
        std::fflush(stderr);
    }
    emit lineLogged(text);
}

namespace
{

QString plainAddress(const QUrl& url)
{
    return url.adjusted(QUrl::RemoveQuery | QUrl::RemoveFragment | QUrl::RemoveUserInfo)
        .toString(QUrl::FullyEncoded);
}

const char* levelName(QWebEnginePage::JavaScriptConsoleMessageLevel level)
{
    switch (level) {
    case QWebEnginePage::InfoMessageLevel:
        return "info";
    case QWebEnginePage::WarningMessageLevel:
        return "warning";
    case QWebEnginePage::ErrorMessageLevel:
        return "error";
    }
    return "info";
}

// One line whatever the page logs: a page must not be able to write lines of its own
// (a fake "sheetapp: ready", a second console line). At most limit characters of the
// line (escapes included) come from text; the rest is said by its length.
QString oneLine(const QString& text, int limit)
{
    static const char hex[] = "0123456789abcdef";
    QString out;
    out.reserve(qMin(text.size(), limit) + 8);
    int i = 0;
    for (; i < text.size() && out.size() < limit; ++i) {
        const QChar c = text.at(i);
        const ushort u = c.unicode();
        if (c == u'\n')
            out += QLatin1String("\\n");
        else if (c == u'\r')
            out += QLatin1String("\\r");
        else if (c == u'\t')
            out += u' ';
        else if (u < 0x20 || u == 0x7f) {
            out += QLatin1String("\\x");
            out += QLatin1Char(hex[u >> 4]);
            out += QLatin1Char(hex[u & 15]);
        } else if (c == QChar::LineSeparator || c == QChar::ParagraphSeparator) {
            out += QLatin1String(u == 0x2028 ? "\\x2028" : "\\x2029");
        } else {
            out += c;
        }
    }
    if (i < text.size()) {
        out += QStringLiteral("… (");
        out += QString::number(text.size());
        out += QStringLiteral(" characters)");
    }
    return out;
}

} // namespace

QString KPageConsole::formatLine(const QUrl& pageUrl,
                                 QWebEnginePage::JavaScriptConsoleMessageLevel level,
                                 const QString& message, int line, const QString& sourceUrl)
{
    const QUrl source(sourceUrl);
    const QString where = plainAddress(source.isValid() && !source.isEmpty() ? source : pageUrl);
    // Put together in one step: "%1" in an address or a message is text, not a place for
    // the next part.
    QString out = QStringLiteral("page ");
    out += oneLine(where, kMaxAddress);
    out += u':';
    out += QString::number(line);
    out += QLatin1String(": ");
    out += QLatin1String(levelName(level));
    out += QLatin1String(": ");
    out += oneLine(message, kMaxMessage);
    return out;
}
