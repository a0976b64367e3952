/*
 * Supplies the fuzz targets with parsed input, scratch files and callbacks whose lifetimes are
 * counted. Broken promises and failed scratch writes end in fail(), which aborts the process.
 * Callbacks share a process-wide count, raised on construction and lowered on destruction, so it
 * is back at 0 once an input's references are released. The text total only grows.
 */
#include "fuzzsupport.h"

#include "kjsextension.h"
#include "kunknownimpl.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>

namespace fuzz
{

void ensureCoreApplication()
{
    if (QCoreApplication::instance())
        return;
    // Static because QCoreApplication keeps references to argc and argv for as long as it lives.
    static int argc = 1;
    static char name[] = "tmplhost-fuzz";
    static char* argv[] = {name, nullptr};
    new QCoreApplication(argc, argv); // kept: destroying it at exit races libFuzzer's exit
}

bool wireValues(const uint8_t* data, size_t size, QJsonArray* values)
{
    QJsonParseError error{};
    const QJsonDocument wire = QJsonDocument::fromJson(inputBytes(data, size), &error);
    // Valid JSON that is an object is refused too, and values is then left untouched.
    if (error.error != QJsonParseError::NoError || !wire.isArray())
        return false;
    *values = wire.array();
    return true;
}

QString scratchDir()
{
    static QTemporaryDir* dir = [] {
        auto* d = new QTemporaryDir(QDir::tempPath() + QStringLiteral("/tmplhost-fuzz-XXXXXX"));
        if (!d->isValid())
            fail("no scratch folder", d->errorString());
        // By the time the handler runs, dir is set, so scratchDir() returns the same folder and
        // makes no new one.
        std::atexit([] { QDir(scratchDir()).removeRecursively(); });
        return d;
    }();
    return dir->path();
}

void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        fail("cannot write a scratch file", path);
}

// With firstName "x", the input "a\n@@ b\nc" gives x holding "a" and b holding "c".
QVector<Part> splitParts(const QByteArray& input, const QString& firstName)
{
    QVector<Part> parts;
    Part current{firstName, QByteArray()};
    bool named = false;
    int pos = 0;
    while (pos < input.size()) {
        int end = input.indexOf('\n', pos);
        const int next = end < 0 ? input.size() : end + 1;
        if (input.mid(pos, 3) == "@@ ") {
            // A part with a header is kept even when empty, while text before the first header
            // counts only if there is some.
            if (named || !current.bytes.isEmpty()) {
                if (current.bytes.endsWith('\n'))
                    current.bytes.chop(1); // the line break before the header is no content
                parts.append(current);
            }
            const int stop = end < 0 ? input.size() : end;
            current =
                Part{QString::fromUtf8(input.mid(pos + 3, stop - pos - 3)).trimmed(), QByteArray()};
            named = true;
        } else {
            current.bytes.append(input.constData() + pos, next - pos);
        }
        pos = next;
    }
    if (named || !current.bytes.isEmpty())
        parts.append(current);
    return parts;
}

void fail(const char* what, const QString& detail)
{
    std::fprintf(stderr, "fuzz: %s%s%s\n", what, detail.isEmpty() ? "" : ": ",
                 qPrintable(detail.left(2000)));
    // abort() need not flush streams, so the message is pushed out first.
    std::fflush(stderr);
    std::abort();
}

namespace
{

int g_live = 0;
size_t g_textLength = 0;

class KFuzzCallback final : public KUnknownImpl<IKJsCallback, IID_IKJsCallback>
{
public:
    KFuzzCallback() { ++g_live; }
    HRESULT call(VARIANT* args, int count) override
    {
        // A null args is accepted only together with a count of 0.
        if (count < 0 || (count > 0 && !args))
            return E_INVALIDARG;
        for (int i = 0; i < count; ++i)
            if (args[i].vt == VT_BSTR)
                g_textLength += SysStringLen(args[i].bstrVal);
        return S_OK;
    }

private:
    ~KFuzzCallback() override { --g_live; }
};

} // namespace

IUnknown* newCallback()
{
    return new KFuzzCallback;
}

int liveCallbacks()
{
    return g_live;
}

size_t callbackTextLength()
{
    return g_textLength;
}

} // namespace fuzz
