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

    // Whether the script has an expect-console step (and wants the pages' console lines).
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
    bool runQuit(const Step& step, QString* error, bool* async);
    void stepDone();
    void fail(const Step& step, const QString& why);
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
    // The expect-console step waiting for a line, and its deadline.
    bool m_expecting = false;
    Step m_expectStep;
    QTimer* m_expectTimer = nullptr;
};
