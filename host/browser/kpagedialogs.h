#pragma once
// A page's alert(), confirm() and prompt(). Each dialog belongs to the page's window
// (window-modal: the application's other windows keep working), shows the page's text
// as plain text, and from the second dialog in a row offers to stop the page's further
// dialogs, as browsers do, so that a page looping alert() cannot hold anyone. Stopped
// dialogs answer at once (alert returns, confirm is false, prompt null) until the page
// loads a new document.

#include <QElapsedTimer>
#include <QPointer>
#include <QString>
#include <QUrl>

class QWebEnginePage;
class QWidget;

class KPageDialogs
{
public:
    enum class Kind { Alert, Confirm, Prompt };

    // Dialogs closed at most this long before the next one opens are "in a row".
    static constexpr int kInARowMs = 3000;

    explicit KPageDialogs(QWebEnginePage* page) : m_page(page) {}

    // Shows one dialog (the page may be gone when it returns: the caller guards); true
    // when accepted (OK), with *text the prompt's answer (in: its default).
    bool run(Kind kind, const QUrl& origin, const QString& message, QString* text);
    // A new main-frame document: its dialogs start afresh.
    void newDocument();

    bool stopped() const { return m_stopped; }
    // The console note when the page's dialogs are stopped.
    static QString stoppedNote();

private:
    QWidget* windowOfPage() const;

    QWebEnginePage* m_page;
    bool m_stopped = false;
    QElapsedTimer m_lastClosed; // when the document's last dialog closed (invalid: none)
};
