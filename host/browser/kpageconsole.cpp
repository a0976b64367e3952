/*
 * Turns what pages log into single lines of text for stderr, for connected listeners, or for both.
 * Messages enter at report(), which drops them early when nobody wants them; otherwise
 * formatLine() builds the line with helpers that strip the address and escape and shorten the
 * text. The one shared instance holds only the printing switch, and formatLine() uses no state at
 * all.
 */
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
// (a fake "sheetapp: ready", a second console line).
QString oneLine(const QString& message)
{
    QString out;
    // The cut counts input characters, before escaping: 8005 logged characters keep the first 8000
    // and end in "… (8005 characters)", while 8000 line breaks pass uncut and come out as 16000
    // characters.
    const int n = qMin(message.size(), int(KPageConsole::kMaxMessage));
    out.reserve(n + 8);
    // Other control characters get at least two hex digits: 0x07 becomes \x07, the line separator
    // \x2028.
    for (int i = 0; i < n; ++i) {
        const QChar c = message.at(i);
        if (c == u'\n')
            out += QLatin1String("\\n");
        else if (c == u'\r')
            out += QLatin1String("\\r");
        else if (c == u'\t')
            out += u' ';
        else if (c.unicode() < 0x20 || c.unicode() == 0x7f || c == QChar::LineSeparator ||
                 c == QChar::ParagraphSeparator)
            out += QStringLiteral("\\x%1").arg(c.unicode(), 2, 16, QLatin1Char('0'));
        else
            out += c;
    }
    if (message.size() > n)
        out += QStringLiteral("… (%1 characters)").arg(message.size());
    return out;
}

} // namespace

QString KPageConsole::formatLine(const QUrl& pageUrl,
                                 QWebEnginePage::JavaScriptConsoleMessageLevel level,
                                 const QString& message, int line, const QString& sourceUrl)
{
    const QUrl source(sourceUrl);
    // A script address that is empty or does not parse gives way to the document's.
    const QString where = plainAddress(source.isValid() && !source.isEmpty() ? source : pageUrl);
    return QStringLiteral("page %1:%2: %3: %4")
        .arg(oneLine(where))
        .arg(line)
        .arg(QLatin1String(levelName(level)), oneLine(message));
}
