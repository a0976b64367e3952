// The script steps that look into the pages: their console lines (expect-console,
// expect-no-console, fail-on-console-error) and their state (expect-eval). Console steps
// look at every line after the one the previous expect-console matched, lines printed
// before the step began included.

#include "kscriptrunner.h"

#include <QPointer>
#include <QTimer>

namespace
{

KScriptRunner::PageEvaluator& pageEvaluator()
{
    static KScriptRunner::PageEvaluator evaluator;
    return evaluator;
}

// "page URL:LINE: LEVEL: MESSAGE": the address has no spaces (it is written encoded), so
// the level is the third word whatever the address or the message hold.
bool isErrorLine(const QString& line)
{
    return line.startsWith(QLatin1String("page ")) &&
           line.section(u' ', 2, 2) == QLatin1String("error:");
}

// How often expect-eval asks again while the result differs, and for how long when the
// step gives no time.
constexpr int kEvalRetryMs = 100;
constexpr int kEvalDefaultMs = 5000;

} // namespace

void KScriptRunner::setPageEvaluator(PageEvaluator evaluator)
{
    pageEvaluator() = std::move(evaluator);
}

void KScriptRunner::addConsoleLine(const QString& line)
{
    if (!m_wantsConsole || m_failed)
        return;
    if (m_failOnError && isErrorLine(line)) {
        fail(m_failOnErrorStep, QStringLiteral("a page logged an error: ") + line);
        return;
    }
    if (m_waiting == Waiting::NoLine && line.contains(m_expectStep.args.at(0))) {
        fail(m_expectStep, QStringLiteral("a console line contained \"%1\": %2")
                               .arg(m_expectStep.args.at(0), line));
        return;
    }
    m_console.append(line);
    m_consoleChars += line.size();
    while (m_console.size() > kConsoleKeep ||
           (m_consoleChars > kConsoleKeepChars && m_console.size() > 1))
        m_consoleChars -= m_console.takeFirst().size();
    // The lines before it were looked at already, when the step began or came.
    if (m_waiting == Waiting::Line && line.contains(m_expectStep.args.at(0))) {
        m_console.clear();
        m_consoleChars = 0;
        m_waiting = Waiting::Nothing;
        m_expectTimer->stop();
        // Not from inside the page's console call: the next step may close the page.
        QTimer::singleShot(0, this, &KScriptRunner::stepDone);
    }
}

bool KScriptRunner::takeConsoleMatch(const QString& text)
{
    for (int i = 0; i < m_console.size(); ++i) {
        if (m_console.at(i).contains(text)) {
            for (int j = 0; j <= i; ++j)
                m_consoleChars -= m_console.takeFirst().size();
            return true;
        }
    }
    return false;
}

void KScriptRunner::expectTimedOut()
{
    const Waiting waiting = m_waiting;
    m_waiting = Waiting::Nothing;
    const QStringList& args = m_expectStep.args;
    if (waiting == Waiting::Line)
        fail(m_expectStep,
             QStringLiteral("no console line contained \"%1\" within %2 ms (%3 other line(s) "
                            "since the previous match; --console prints them)")
                 .arg(args.at(0), args.at(1))
                 .arg(m_console.size()));
    else if (waiting == Waiting::NoLine)
        stepDone(); // the time passed without the line
    else if (waiting == Waiting::Eval)
        fail(m_expectStep,
             QStringLiteral("\"%1\" gave %2, not \"%3\", within %4 ms")
                 .arg(args.at(0), m_lastEval.isNull() ? QStringLiteral("no answer") : m_lastEval,
                      args.at(1), args.value(2, QString::number(kEvalDefaultMs))));
}

bool KScriptRunner::runExpectConsole(const Step& step, QString*, bool* async)
{
    // A line printed since the previous expect-console matched (or since the start),
    // whether before this step began or while it waits.
    if (takeConsoleMatch(step.args.at(0)))
        return true;
    *async = true;
    m_waiting = Waiting::Line;
    m_expectStep = step;
    m_expectTimer->start(step.args.at(1).toInt());
    return true;
}

bool KScriptRunner::runExpectNoConsole(const Step& step, QString* error, bool* async)
{
    for (const QString& line : qAsConst(m_console)) {
        if (line.contains(step.args.at(0))) {
            *error =
                QStringLiteral("a console line contained \"%1\": %2").arg(step.args.at(0), line);
            return false;
        }
    }
    *async = true;
    m_waiting = Waiting::NoLine;
    m_expectStep = step;
    m_expectTimer->start(step.args.at(1).toInt());
    return true;
}

bool KScriptRunner::runFailOnConsoleError(const Step& step, QString* error, bool*)
{
    for (const QString& line : qAsConst(m_console)) {
        if (isErrorLine(line)) {
            *error = QStringLiteral("a page logged an error: ") + line;
            return false;
        }
    }
    m_failOnError = true;
    m_failOnErrorStep = step;
    return true;
}

bool KScriptRunner::runExpectEval(const Step& step, QString* error, bool* async)
{
    if (!pageEvaluator()) {
        *error = QStringLiteral("this sheetapp shows no script pages");
        return false;
    }
    *async = true;
    m_waiting = Waiting::Eval;
    m_expectStep = step;
    m_lastEval = QString();
    m_expectTimer->start(step.args.size() > 2 ? step.args.at(2).toInt() : kEvalDefaultMs);
    evaluateExpected();
    return true;
}

void KScriptRunner::evaluateExpected()
{
    if (m_waiting != Waiting::Eval || m_failed)
        return;
    const Step step = m_expectStep;
    QString why;
    QPointer<KScriptRunner> self(this);
    const bool asked = pageEvaluator()(
        step.args.at(0),
        [self, step](bool ok, const QString& text) {
            if (!self || self->m_waiting != Waiting::Eval || self->m_expectStep.line != step.line)
                return;
            if (ok && text == step.args.at(1)) {
                self->m_waiting = Waiting::Nothing;
                self->m_expectTimer->stop();
                self->stepDone();
            } else {
                // Not yet (or it threw: the page may not have defined it yet).
                self->m_lastEval =
                    ok ? u'"' + text + u'"' : QStringLiteral("an error (%1)").arg(text);
                QTimer::singleShot(kEvalRetryMs, self, &KScriptRunner::evaluateExpected);
            }
        },
        &why);
    if (!asked) { // no page yet: it may come
        m_lastEval = QStringLiteral("no answer (%1)").arg(why);
        QTimer::singleShot(kEvalRetryMs, this, &KScriptRunner::evaluateExpected);
    }
}
