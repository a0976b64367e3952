#include "kscriptrunner.h"

#include "kfilenamecodec.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHash>
#include <QJsonDocument>
#include <QPixmap>
#include <QSaveFile>
#include <QScreen>
#include <QTimer>

#include <cstdio>

#include "kapplication.h"
#include "kappskin.h"
#include "kcommands.h"
#include "kcoredocumentimpl.h"
#include "klistcommand.h"
#include "kmainwindow.h"
#include "krbtabwidget.h"
#include "kterminaltext.h"

namespace
{

// Whether a person could click cmd now: it and every list above it are visible.
bool reachable(KCommand* cmd, KCommand* root)
{
    // The walk goes up the QObject parents and stops at root, whose own visibility does not count.
    // It also stops at the first parent that is not a command, and then everything below it was
    // visible, so the answer is true.
    for (QObject* o = cmd; o && o != root; o = o->parent()) {
        auto* c = qobject_cast<KCommand*>(o);
        if (!c)
            break;
        if (!c->isVisible())
            return false;
    }
    return true;
}

// The milliseconds argument at index, or why it is not one.
QString millisecondsError(const KScriptRunner::Step& step, int index)
{
    bool ok = false;
    const int ms = step.args.at(index).toInt(&ok);
    if (ok && ms >= 0)
        return QString();
    return QStringLiteral("%1 needs milliseconds, not \"%2\"").arg(step.name, step.args.at(index));
}

QString checkWait(const KScriptRunner::Step& step)
{
    return millisecondsError(step, 0);
}

QString checkExpectConsole(const KScriptRunner::Step& step)
{
    const QString ms = millisecondsError(step, 1);
    if (!ms.isEmpty())
        return ms;
    if (step.args.at(0).isEmpty())
        return QStringLiteral("%1 needs a text to wait for").arg(step.name);
    return QString();
}

// expect-no-console TEXT MS: as expect-console.
QString checkExpectNoConsole(const KScriptRunner::Step& step)
{
    return checkExpectConsole(step);
}

// expect-eval EXPR RESULT [MS]
QString checkExpectEval(const KScriptRunner::Step& step)
{
    if (step.args.at(0).trimmed().isEmpty())
        return QStringLiteral("%1 needs an expression").arg(step.name);
    return step.args.size() > 2 ? millisecondsError(step, 2) : QString();
}

} // namespace

// Every step: its argument counts, what is checked when the script is read, and what
// runs it. Steps of other parts of the host join through addStep.
struct KScriptRunner::StepKind {
    using Check = QString (*)(const Step& step); // why the step is wrong, or empty
    using Run = bool (KScriptRunner::*)(const Step& step, QString* error, bool* async);

    StepKind() = default;
    StepKind(int min, int max, Check c, Run r, bool console = false)
        : minArgs(min), maxArgs(max), check(c), run(r), wantsConsole(console)
    {
    }

    int minArgs = 0;
    int maxArgs = 0;
    Check check = nullptr;
    Run run = nullptr;
    bool wantsConsole = false; // it reads the pages' console lines
    Handler extra;             // a step added by addStep
};

QHash<QString, KScriptRunner::StepKind>& KScriptRunner::stepKinds()
{
    static QHash<QString, StepKind> kinds{
        {QStringLiteral("open"), {1, 1, nullptr, &KScriptRunner::runOpen}},
        {QStringLiteral("activate"), {1, 1, nullptr, &KScriptRunner::runActivate}},
        {QStringLiteral("move"), {1, 1, nullptr, &KScriptRunner::runActivate}},
        {QStringLiteral("trigger"), {1, 1, nullptr, &KScriptRunner::runTrigger}},
        {QStringLiteral("skin"), {1, 1, nullptr, &KScriptRunner::runSkin}},
        {QStringLiteral("wait"), {1, 1, checkWait, &KScriptRunner::runWait}},
        {QStringLiteral("screenshot"), {1, 1, nullptr, &KScriptRunner::runScreenshot}},
        {QStringLiteral("dump"), {1, 1, nullptr, &KScriptRunner::runDump}},
        {QStringLiteral("quit"), {0, 0, nullptr, &KScriptRunner::runQuit}},
        {QStringLiteral("expect-console"),
         {2, 2, checkExpectConsole, &KScriptRunner::runExpectConsole, true}},
        {QStringLiteral("expect-no-console"),
         {2, 2, checkExpectNoConsole, &KScriptRunner::runExpectNoConsole, true}},
        {QStringLiteral("fail-on-console-error"),
         {0, 0, nullptr, &KScriptRunner::runFailOnConsoleError, true}},
        {QStringLiteral("expect-eval"), {2, 3, checkExpectEval, &KScriptRunner::runExpectEval}},
    };
    return kinds;
}

void KScriptRunner::addStep(const QString& name, int minArgs, int maxArgs, Handler handler)
{
    StepKind kind;
    kind.minArgs = minArgs;
    kind.maxArgs = maxArgs;
    kind.extra = std::move(handler);
    stepKinds().insert(name, kind);
}

KScriptRunner::KScriptRunner(KxApplication* app, QObject* parent)
    : QObject(parent), m_app(app), m_expectTimer(new QTimer(this))
{
    m_expectTimer->setSingleShot(true);
    connect(m_expectTimer, &QTimer::timeout, this, &KScriptRunner::expectTimedOut);
}

bool KScriptRunner::load(const QString& path, QString* error)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text)) {
        *error = QStringLiteral("cannot read script %1: %2").arg(path, f.errorString());
        return false;
    }
    // Set before loadText(), so relative paths can be found beside the script rather than only in
    // the current folder.
    m_baseDir = QFileInfo(path).absolutePath();
    // UTF-8, but a file name in it that is not UTF-8 still reaches the file system.
    return loadText(KFileNameCodec::decode(f.readAll()), path, error);
}

bool KScriptRunner::loadText(const QString& text, const QString& origin, QString* error)
{
    m_origin = origin;
    if (m_baseDir.isEmpty())
        m_baseDir = QDir::currentPath();
    m_steps.clear();
    m_wantsConsole = false;
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (int i = 0; i < lines.size(); ++i) {
        Step step;
        step.line = i + 1;
        QStringList words;
        QString why;
        if (!splitLine(lines.at(i), &words, &step.quoted, &why)) {
            *error = QStringLiteral("%1:%2: %3").arg(origin).arg(step.line).arg(why);
            return false;
        }
        if (words.isEmpty())
            continue;
        step.name = words.takeFirst();
        step.args = words;
        const auto kind = stepKinds().constFind(step.name);
        if (kind == stepKinds().constEnd()) {
            *error = QStringLiteral("%1:%2: unknown step \"%3\"")
                         .arg(origin)
                         .arg(step.line)
                         .arg(step.name);
            return false;
        }
        if (step.args.size() < kind->minArgs || step.args.size() > kind->maxArgs) {
            *error =
                QStringLiteral("%1:%2: \"%3\" takes %4 argument(s), not %5")
                    .arg(origin)
                    .arg(step.line)
                    .arg(step.name)
                    .arg(kind->minArgs == kind->maxArgs
                             ? QString::number(kind->minArgs)
                             : QStringLiteral("%1 to %2").arg(kind->minArgs).arg(kind->maxArgs))
                    .arg(step.args.size());
            return false;
        }
        const QString wrong = kind->check ? kind->check(step) : QString();
        if (!wrong.isEmpty()) {
            *error = QStringLiteral("%1:%2: %3").arg(origin).arg(step.line).arg(wrong);
            return false;
        }
        m_wantsConsole = m_wantsConsole || kind->wantsConsole;
        m_steps.append(step);
    }
    return true;
}

// Words end at white space, and "#" starts a comment only where a word would begin: a#b is one
// word, while a #b is just a. Quotes likewise count only at the start of a word. An empty pair of
// quotes gives an empty word, which still counts as an argument.
bool KScriptRunner::splitLine(const QString& line, QStringList* words, bool* firstQuoted,
                              QString* error)
{
    words->clear();
    *firstQuoted = false;
    int i = 0;
    const int n = line.size();
    while (i < n) {
        while (i < n && line.at(i).isSpace())
            ++i;
        if (i >= n || line.at(i) == QLatin1Char('#'))
            break;
        QString word;
        if (line.at(i) == QLatin1Char('"')) {
            ++i;
            bool closed = false;
            while (i < n) {
                const QChar c = line.at(i++);
                if (c == QLatin1Char('"')) {
                    closed = true;
                    break;
                }
                if (c == QLatin1Char('\\') && i < n &&
                    (line.at(i) == QLatin1Char('"') || line.at(i) == QLatin1Char('\\')))
                    word += line.at(i++);
                else
                    word += c;
            }
            if (!closed) {
                *error = QStringLiteral("unterminated quote");
                return false;
            }
            // Tested before the word is appended: one word so far, the step name, means this is
            // the first argument. In trigger "Save As" the flag is set; a quoted second argument
            // leaves it alone.
            if (words->size() == 1)
                *firstQuoted = true;
        } else {
            while (i < n && !line.at(i).isSpace())
                word += line.at(i++);
        }
        words->append(word);
    }
    return true;
}

void KScriptRunner::start()
{
    m_next = 0;
    // Queued, so the caller returns to the event loop before the first step runs.
    QTimer::singleShot(0, this, &KScriptRunner::runNext);
}

void KScriptRunner::runNext()
{
    // A failure ends the chain here, even if a runNext() was already queued.
    if (m_failed)
        return;
    if (m_next >= m_steps.size()) {
        emit finished(true);
        return;
    }
    // m_next moves on before the step runs, so whatever later calls runNext() gets the following
    // step.
    const Step step = m_steps.at(m_next++);
    QString error;
    bool async = false;
    if (!runStep(step, &error, &async)) {
        fail(step, error);
        return;
    }
    // An async step has arranged its own continuation; calling stepDone() here too would start a
    // second chain running alongside it.
    if (!async)
        stepDone();
}

void KScriptRunner::stepDone()
{
    // Brings command states up to date with what the step changed, before the next step looks at
    // them.
    m_app->refreshCommandStatesNow();
    // One turn of the event loop, so queued work of the step runs before the next.
    QTimer::singleShot(0, this, &KScriptRunner::runNext);
}

void KScriptRunner::fail(const Step& step, const QString& why)
{
    if (m_failed)
        return; // the first failure is the one said
    m_failed = true;
    m_waiting = Waiting::Nothing;
    m_expectTimer->stop();
    std::fprintf(stderr, "sheetapp: %s:%d: %s: %s\n", kterminal::printable(m_origin).constData(),
                 step.line, kterminal::printable(step.name).constData(),
                 kterminal::printable(why).constData());
    emit finished(false);
}

// A relative path that exists in the current folder wins; otherwise it is taken as beside the
// script. A new output file thus lands in the script's folder, but one that already exists in the
// current folder is overwritten there.
QString KScriptRunner::resolve(const QString& path) const
{
    if (QFileInfo(path).isAbsolute())
        return path;
    if (QFileInfo::exists(path))
        return QFileInfo(path).absoluteFilePath();
    return QDir(m_baseDir).absoluteFilePath(path);
}

bool KScriptRunner::runStep(const Step& step, QString* error, bool* async)
{
    const auto kind = stepKinds().constFind(step.name);
    if (kind == stepKinds().constEnd()) {
        *error = QStringLiteral("unknown step");
        return false;
    }
    if (kind->extra)
        return kind->extra(step, error);
    return (this->*kind->run)(step, error, async);
}

bool KScriptRunner::runOpen(const Step& step, QString* error, bool*)
{
    return m_app->openWorkbook(resolve(step.args.at(0)), nullptr, error);
}

bool KScriptRunner::runActivate(const Step& step, QString* error, bool*)
{
    const QString& arg = step.args.at(0);
    KCoreDocument* doc = m_app->findWorkbook(QFileInfo(arg).fileName());
    if (!doc) {
        *error = QStringLiteral("no open workbook \"%1\"").arg(arg);
        return false;
    }
    if (step.name == QLatin1String("activate"))
        return m_app->activateWorkbook(doc);
    if (!m_app->moveWorkbook(doc)) {
        *error = QStringLiteral("cannot move \"%1\"").arg(arg);
        return false;
    }
    return true;
}

bool KScriptRunner::runTrigger(const Step& step, QString* error, bool*)
{
    const QString& arg = step.args.at(0);
    KxMainWindow* window = KxApplication::currentMainWindow();
    if (!window) {
        *error = QStringLiteral("no main window");
        return false;
    }
    KRbTabWidget* bar = window->headerBar();
    KCommand* cmd = nullptr;
    // A quoted argument is a caption; a bare one an id first, then a caption.
    if (!step.quoted && window->commands())
        cmd = window->commands()->command(arg);
    if (!cmd && bar)
        cmd = step.quoted ? nullptr : bar->findCommand(arg);
    if (!cmd && bar && step.quoted)
        for (KCommand* c : bar->allCommands())
            if (QString(c->text()).remove(QLatin1Char('&')) == arg) {
                cmd = c;
                break;
            }
    if (!cmd) {
        *error = QStringLiteral("no command \"%1\" in the current main window").arg(arg);
        return false;
    }
    m_app->refreshCommandStatesNow();
    if (bar && !reachable(cmd, bar->command())) {
        *error = QStringLiteral("command \"%1\" is hidden").arg(arg);
        return false;
    }
    if (bar && bar->tabList()->subCommands().contains(cmd))
        bar->setCurrentTab(cmd);
    if (!cmd->trigger()) {
        *error = QStringLiteral("command \"%1\" is disabled or cannot be triggered now").arg(arg);
        return false;
    }
    return true;
}

bool KScriptRunner::runSkin(const Step& step, QString* error, bool*)
{
    const QString& arg = step.args.at(0);
    KAppSkin* skin = KApplication::skin();
    if (!skin || !skin->setCurSkinName(arg)) {
        *error = QStringLiteral("unknown skin \"%1\" (known: %2)")
                     .arg(arg, KAppSkin::availableSkins().join(QStringLiteral(", ")));
        return false;
    }
    return true;
}

bool KScriptRunner::runWait(const Step& step, QString*, bool* async)
{
    const QString& arg = step.args.at(0);
    *async = true;
    QTimer::singleShot(arg.toInt(), this, &KScriptRunner::stepDone);
    return true;
}

bool KScriptRunner::runScreenshot(const Step& step, QString* error, bool*)
{
    const QString& arg = step.args.at(0);
    KxMainWindow* window = KxApplication::currentMainWindow();
    if (!window) {
        *error = QStringLiteral("no main window");
        return false;
    }
    const QString path = QFileInfo(arg).absoluteFilePath(); // in the working folder
    // The whole screen, so that dialogs, pop-ups and browser windows over the main
    // window show; a platform without a screen image (offscreen) gives the window.
    QPixmap shot;
    if (QScreen* screen = QGuiApplication::primaryScreen())
        shot = screen->grabWindow(0);
    if (shot.isNull())
        shot = window->grab();
    if (!shot.save(path, "PNG")) {
        *error = QStringLiteral("cannot write %1").arg(path);
        return false;
    }
    return true;
}

bool KScriptRunner::runDump(const Step& step, QString* error, bool*)
{
    const QString& arg = step.args.at(0);
    KxMainWindow* window = KxApplication::currentMainWindow();
    if (!window || !window->headerBar()) {
        *error = QStringLiteral("the main window has no ribbon yet");
        return false;
    }
    const QString path = QFileInfo(arg).absoluteFilePath(); // in the working folder
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly) ||
        f.write(QJsonDocument(window->headerBar()->toJson()).toJson()) < 0 || !f.commit()) {
        *error = QStringLiteral("cannot write %1: %2").arg(path, f.errorString());
        return false;
    }
    return true;
}

bool KScriptRunner::runQuit(const Step&, QString*, bool* async)
{
    *async = true;
    QTimer::singleShot(0, m_app, [] { QCoreApplication::exit(0); });
    emit finished(true);
    return true;
}
