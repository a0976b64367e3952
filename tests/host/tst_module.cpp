// Module file name and file version, read from real shared libraries built for the test.

#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

#include <dlfcn.h>

#include "kmodule.h"

namespace
{

// The buffer is filled with '?' instead of zeros, so the terminator has to come from
// osGetModuleFileName itself. A size of 0 still allocates one element but is passed on as 0. A
// result of 0 becomes a null QString.
QString moduleName(const void* address, uint32_t size = 260, uint32_t* length = nullptr)
{
    std::vector<char16_t> buf(size ? size : 1, u'?');
    const uint32_t n = osGetModuleFileName(address, buf.data(), size);
    if (length)
        *length = n;
    return n ? QString::fromUtf16(buf.data()) : QString();
}

bool version(const QString& path, uint32_t* ms, uint32_t* ls)
{
    return osGetFileVersion(reinterpret_cast<const char16_t*>(path.utf16()), ms, ls);
}

} // namespace

class TestModule : public QObject
{
    Q_OBJECT
private slots:
    void moduleFileNameOfLoadedLibrary();
    void moduleFileNameEdges();
    void fileVersion_data();
    void fileVersion();
};

void TestModule::moduleFileNameOfLoadedLibrary()
{
    void* lib = dlopen(FIXTURE_VERSIONED, RTLD_NOW);
    QVERIFY2(lib, dlerror());
    // The lookup takes an address inside the library, not its handle, so an exported symbol serves
    // as that address.
    void* symbol = dlsym(lib, "versioned_marker");
    QVERIFY(symbol);
    QCOMPARE(moduleName(symbol), QFileInfo(FIXTURE_VERSIONED).canonicalFilePath());
    // An address in the test program itself names the program.
    static int here = 0;
    QCOMPARE(moduleName(&here),
             QFileInfo(QCoreApplication::applicationFilePath()).canonicalFilePath());
}

void TestModule::moduleFileNameEdges()
{
    QCOMPARE(moduleName(nullptr), QString());
    static int here = 0;
    const QString full = moduleName(&here);
    // Too small a buffer: cut, zero-ended, and the buffer size comes back.
    uint32_t length = 0;
    // Five units hold four characters and the terminator: a path starting "/home/x" is cut to
    // "/hom", while the returned length is 5, not 4.
    const QString cut = moduleName(&here, 5, &length);
    QCOMPARE(length, 5u);
    QCOMPARE(cut, full.left(4));
    char16_t one[1] = {u'x'};
    // A null buffer with a non-zero size, then a real buffer with size 0: both must give 0.
    QCOMPARE(osGetModuleFileName(&here, nullptr, 10), 0u);
    QCOMPARE(osGetModuleFileName(&here, one, 0), 0u);
}

void TestModule::fileVersion_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("found");
    QTest::addColumn<uint>("ms");
    QTest::addColumn<uint>("ls");
    // Two 16-bit numbers per value, high half first: 0x00010002 holds 1 and 2, 0x00030004 holds 3
    // and 4.
    QTest::newRow("with section") << FIXTURE_VERSIONED << true << uint(0x00010002)
                                  << uint(0x00030004);
    QTest::newRow("without section") << FIXTURE_UNVERSIONED << false << 0u << 0u;
    QTest::newRow("malformed section") << FIXTURE_BADVERSION << false << 0u << 0u;
    QTest::newRow("missing file") << "/nonexistent/tmplhost.so" << false << 0u << 0u;
    QTest::newRow("directory") << QDir::tempPath() << false << 0u << 0u;
    QTest::newRow("not elf") << QStringLiteral(TMPLHOST_SOURCE_DIR "/CMakeLists.txt") << false << 0u
                             << 0u;
    QTest::newRow("empty path") << QString() << false << 0u << 0u;
}

void TestModule::fileVersion()
{
    QFETCH(QString, path);
    QFETCH(bool, found);
    QFETCH(uint, ms);
    QFETCH(uint, ls);
    // Non-zero start values that match no row, so a call that returns true without writing its
    // outputs fails the comparisons below.
    uint32_t gotMs = 0xdead, gotLs = 0xbeef;
    QCOMPARE(version(path, &gotMs, &gotLs), found);
    // On failure the outputs are not compared, so the zeros in those rows are placeholders.
    if (found) {
        QCOMPARE(gotMs, ms);
        QCOMPARE(gotLs, ls);
    }
}

QTEST_GUILESS_MAIN(TestModule)
#include "tst_module.moc"
