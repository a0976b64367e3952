#pragma once
// The console of every script page in the process: each message a page logs (and each
// uncaught error, which the engine reports as an error message) becomes one line
// "page URL:LINE: LEVEL: MESSAGE". Lines go to whoever listens (the script runner's
// expect-console) and, when printing is on (sheetapp --console), to stderr with the
// program's "sheetapp: " prefix.

#include <QObject>
#include <QUrl>
#include <QWebEnginePage>

class KPageConsole : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY(KPageConsole)

public:
    static KPageConsole* instance();

    void setPrinting(bool on) { m_printing = on; }
    bool printing() const { return m_printing; }
    // Whether a message needs formatting at all (printing, or someone listens).
    bool wanted() const;

    // A message of a page: pageUrl is the document's address, sourceUrl the script's
    // (empty for code without a source, e.g. an evaluation).
    void report(const QUrl& pageUrl, QWebEnginePage::JavaScriptConsoleMessageLevel level,
                const QString& message, int line, const QString& sourceUrl);

    // The line without the program prefix. Addresses lose their query, fragment and
    // user information (a page's query may carry run arguments or codes); the message
    // keeps to one line, its line breaks written as \n, and to kMaxMessage characters of
    // the line (the address to kMaxAddress); what is cut is said by its length.
    static QString formatLine(const QUrl& pageUrl,
                              QWebEnginePage::JavaScriptConsoleMessageLevel level,
                              const QString& message, int line, const QString& sourceUrl);
    static constexpr int kMaxMessage = 8000;
    static constexpr int kMaxAddress = 2000;

signals:
    void lineLogged(const QString& line);

private:
    KPageConsole() = default;
    bool m_printing = false;
};
