#pragma once
// Runs a sheetapp script: one step a line, "#" starts a comment. Each step runs after
// the previous one's effects (the event loop turns in between) and command states are
// refreshed after each. A failing step prints why and ends the program with code 1.

#include <QHash>
#include <QObject>
#include <QStringList>
#include <QVector>
#include <functional>

class QTimer;

class KxApplication;

class KScriptRunner : public QObject
{
    Q_OBJECT
public:
    struct Step {
        int line = 0;
        QString name;
        QStringList args;
        bool quoted = false; // the first argument was written in quotes
    };

    // A step added by another part of the host (for example sign-in steps). It returns
    // false with *error set when the step fails.
    using Handler = std::function<bool(const Step& step, QString* error)>;
    static void addStep(const QString& name, int minArgs, int maxArgs, Handler handler);

    explicit KScriptRunner(KxApplication* app, QObject* parent = nullptr);

    // Reads and checks the whole script; false with *error (file:line: why).
    bool load(const QString& path, QString* error);
    bool loadText(const QString& text, const QString& origin, QString* error);
    // Splits a line into words; double quotes group, \" and \\ inside them escape.
    static bool splitLine(const QString& line, QStringList* words, bool* firstQuoted,
                          QString* error);

    void start();
    bool failed() const { return m_failed; }

    // Evaluates a script expression in the newest script page (the one opened last of
    // those still shown) and calls done once with ok and the result as text: a string as
    // it is, a number or boolean as the page writes it, anything else as its JSON
    // (undefined as "undefined"); ok false and the error thrown otherwise. False with
    // *why, and done never called, when there is no page.
    using PageEvaluator =
        std::function<bool(const QString& expression,
                           std::function<void(bool ok, const QString& text)> done, QString* why)>;
    static void setPageEvaluator(PageEvaluator evaluator);

    // Whether the script has a step that reads the pages' console lines.
    bool wantsConsole() const { return m_wantsConsole; }
    // A page's console line ("page URL:LINE: LEVEL: MESSAGE"); kept from before the script
    // starts, so that lines of pages opened at start-up count too.
    void addConsoleLine(const QString& line);
    // Unmatched lines kept for expect-console (and their characters at most); older
    // ones are dropped beyond this.
    static constexpr int kConsoleKeep = 10000;
    static constexpr int kConsoleKeepChars = 4 * 1024 * 1024;

signals:
    void finished(bool ok);

private:
    void runNext();
    // Returns false with *error set; *async when the step continues on its own.
    bool runStep(const Step& step, QString* error, bool* async);
    struct StepKind;
    static QHash<QString, StepKind>& stepKinds();
    // The built-in steps, each as runStep calls it.
    bool runOpen(const Step& step, QString* error, bool* async);
    bool runActivate(const Step& step, QString* error, bool* async); // and move
    bool runTrigger(const Step& step, QString* error, bool* async);
    bool runSkin(const Step& step, QString* error, bool* async);
    bool runWait(const Step& step, QString* error, bool* async);
    bool runScreenshot(const Step& step, QString* error, bool* async);
    bool runDump(const Step& step, QString* error, bool* async);
    bool runExpectConsole(const Step& step, QString* error, bool* async);
    bool runExpectNoConsole(const Step& step, QString* error, bool* async);
    bool runFailOnConsoleError(const Step& step, QString* error, bool* async);
    bool runExpectEval(const Step& step, QString* error, bool* async);
    void evaluateExpected();
    bool runQuit(const Step& step, QString* error, bool* async);
    void stepDone();
    void fail(const Step& step, const QString& why);
    // A file to read: in the working folder, else beside the script.
    QString resolve(const QString& path) const;
    // expect-console: whether a kept line holds the step's text (and consumes up to it).
    bool takeConsoleMatch(const QString& text);
    void expectTimedOut();

    KxApplication* m_app;
    QString m_origin;
    QString m_baseDir;
    QVector<Step> m_steps;
    int m_next = 0;
    bool m_failed = false;

    bool m_wantsConsole = false;
    // Console lines after the one the last expect-console matched.
    QStringList m_console;
    qint64 m_consoleChars = 0;
    // The step waiting (for a line, for the time without one, for a page's result) and
    // its deadline.
    enum class Waiting { Nothing, Line, NoLine, Eval };
    Waiting m_waiting = Waiting::Nothing;
    Step m_expectStep;
    QTimer* m_expectTimer = nullptr;
    QString m_lastEval; // expect-eval: what the expression gave last
    // fail-on-console-error: from that step on, an error line fails the script.
    bool m_failOnError = false;
    Step m_failOnErrorStep;
};
