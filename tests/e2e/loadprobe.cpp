// Loads the plug-in library into an application of a given name, as any program of
// the suite would, and reports what the library did: one JSON object on stdout.
//   tmplhost_loadprobe APPNAME LIBRARY [five numbers for AcceptHostMessage]

#include "kapplication.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLibrary>
#include <cstdio>

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: tmplhost_loadprobe APPNAME LIBRARY [A B C D E]\n");
        return 2;
    }
    KxApplication app(argc, argv);
    // The name is set before the library comes in, as the host does.
    QCoreApplication::setApplicationName(QString::fromUtf8(argv[1]));

    QLibrary library(QString::fromLocal8Bit(argv[2]));
    QJsonObject out;
    out.insert("loaded", library.load());
    if (!library.isLoaded())
        out.insert("error", library.errorString());
    out.insert("registered", QJsonArray::fromStringList(KApplication::pluginInstanceNames()));

    using AcceptFn = uint32_t (*)(uint32_t, uint32_t, uint32_t, uint32_t, uint32_t);
    if (auto accept = reinterpret_cast<AcceptFn>(library.resolve("AcceptHostMessage"))) {
        uint32_t a[5] = {0, 0, 0, 0, 0};
        for (int i = 0; i < 5 && 3 + i < argc; ++i)
            a[i] = uint32_t(std::strtoul(argv[3 + i], nullptr, 0));
        out.insert("accept", double(accept(a[0], a[1], a[2], a[3], a[4])));
    }
    // Let a woken plug-in run its queued work, then end as the host does.
    QMetaObject::invokeMethod(&app, &QCoreApplication::quit, Qt::QueuedConnection);
    app.exec();
    std::fputs(QJsonDocument(out).toJson(QJsonDocument::Compact).constData(), stdout);
    std::fputs("\n", stdout);
    return 0;
}
